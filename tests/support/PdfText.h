#pragma once

#include <QString>

// The text of a PDF file as poppler's pdftotext reads it (layout kept): pages parted by a form
// feed, each line's runs of blanks made one, ligatures spelt out. A text starting with
// "pdftotext failed" when it cannot be read.
QString pdfText(const QString &file);
