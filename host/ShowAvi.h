#pragma once

#include <QString>

class QWidget;

// The host's wait animation, shown modeless over `form` until DeactiveShowAvi. Kind 6 carries a
// caption; kinds 0 (start-up) and 1 (restriction check) show none.
void ActiveShowAvi(QWidget *form, int kind, const QString &text = QString());
// Hides the animation; harmless when none is shown.
void DeactiveShowAvi();
