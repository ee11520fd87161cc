/*
 * Filters the search box's key presses and passes the row-moving ones to the list.
 */
#include "shell/SearchBoxKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class RowKeys : public QObject {
public:
    RowKeys(QLineEdit *search, QAbstractItemView *rows) : QObject(search), rows_(rows)
    {
        search->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Returning true keeps the key from the search box, which would otherwise handle it
            // too.
            QApplication::sendEvent(rows_, event);
            return true;
        default:
            return false;
        }
    }

private:
    QAbstractItemView *rows_;
};

} // namespace

void moveRowsFromSearchBox(QLineEdit *search, QAbstractItemView *rows)
{
    // The filter is a child of the search box and is deleted with it. It holds rows as a plain
    // pointer, so the list must last as long as keys can reach the box.
    new RowKeys(search, rows);
}
