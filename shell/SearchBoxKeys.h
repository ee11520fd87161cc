#pragma once

class QAbstractItemView;
class QLineEdit;

// Up, Down, Page Up and Page Down typed in a dialog's search box move through the rows of its
// list, the focus staying in the box: the operator narrows the rows, then walks to the one he
// wants before Enter picks it.
void moveRowsFromSearchBox(QLineEdit *search, QAbstractItemView *rows);
