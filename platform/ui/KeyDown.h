#pragma once

#include <Qt>
#include <functional>

class QWidget;

namespace ui {

// Raises a control's key-down event: the key as a virtual-key code (by reference: a handler that
// sets it to 0 swallows the key) and the shift state, before the control handles the key.
void onKeyDown(QWidget *control, std::function<void(quint16 &key, Qt::KeyboardModifiers shift)> handler);

} // namespace ui
