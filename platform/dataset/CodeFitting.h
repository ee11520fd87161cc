#pragma once

#include <QString>

namespace ds {

// A code fitted to its column's width, the one form in which codes are compared: blanks around it
// dropped, a longer text cut, a shorter one made only of digits zero-filled on the left (codes are
// zero-filled numbers), any other shorter one blank-filled on the right. The screens fit what the
// operator types; whoever compares a stored code with it fits the stored one too.
QString fitCode(const QString &text, int width);

// Whether a given code names the stored one: both fitted to `width` are equal. A given text longer
// than the width (blanks around it aside) is no code of that column and names nothing, so that
// cutting it can never make it match.
bool sameCode(const QString &stored, const QString &given, int width);

} // namespace ds
