#pragma once

class QMdiArea;
class QWidget;

namespace host {

// Shows a screen as a multi-document child of `area`: the first time in a new fixed-size child
// window, centred, that goes with the screen when the screen is released; every time brought to
// the front and made active. A click inside the area leaves the keyboard focus where it is, apart
// from activating the child window clicked, which then focuses the control it had focused.
void showMdiChild(QMdiArea *area, QWidget *form);

} // namespace host
