#pragma once

#include <QtGlobal>

class QKeyEvent;

namespace ui {

// Key codes as the screens' handlers compare them: the classic virtual-key numbers
// (Space 32, F9 120, Insert 45 ...). 0 means "no key" (a handler that swallows the key sets it).
namespace vk {
constexpr quint16 Back = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, Left = 37, Up = 38, Right = 39, Down = 40,
                  Insert = 45, Delete = 46, F1 = 112, F2 = 113, F3 = 114, F8 = 119, F9 = 120, F12 = 123;
}

quint16 virtualKey(const QKeyEvent *event);

} // namespace ui
