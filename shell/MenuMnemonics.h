#pragma once

#include <QStringList>

// Accelerator letters for the entries of one menu (or of the menu bar), so that every entry is
// reached from the keyboard: Alt+letter on the menu bar, the letter in an open menu.
//
// `fixed` are entries whose texts already mark their letter with '&'; those letters are taken
// first. Each text of `plain` comes back with a '&' before the first letter or digit that starts
// one of its words and is still free, or else before its first free letter or digit (case does
// not matter); a text whose letters are all taken comes back without one. A '&' that a plain text
// holds is doubled, so that it shows as itself.
QStringList withMnemonics(const QStringList &plain, const QStringList &fixed = {});
