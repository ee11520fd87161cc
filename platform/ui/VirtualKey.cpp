/*
 * Translates a Qt key event into the number that the screens' handlers compare, with 0 for a key
 * it does not map.
 */
#include "platform/ui/VirtualKey.h"

#include <QKeyEvent>

namespace ui {

quint16 virtualKey(const QKeyEvent *event)
{
    const int k = event->key();
    // Relies on Qt numbering F1 to F12 without gaps: Key_F9 lies 8 above Key_F1, so 112 + 8 gives
    // 120.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return quint16(vk::F1 + (k - Qt::Key_F1));
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return quint16(k);
    switch (k) {
    case Qt::Key_Backspace:
        return vk::Back;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab; both become Tab, so a handler tells the direction from
    // the modifiers.
    case Qt::Key_Backtab:
        return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::Return;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_Space:
        return vk::Space;
    case Qt::Key_Left:
        return vk::Left;
    case Qt::Key_Up:
        return vk::Up;
    case Qt::Key_Right:
        return vk::Right;
    case Qt::Key_Down:
        return vk::Down;
    case Qt::Key_Insert:
        return vk::Insert;
    case Qt::Key_Delete:
        return vk::Delete;
    default:
        return 0;
    }
}

} // namespace ui
