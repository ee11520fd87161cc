#pragma once

class QMdiArea;
class QWidget;

namespace host {

// Shows a screen as a multi-document child of `area`: the first time in a new fixed-size child
// window at the position its layout gives (centred when it gives none), that goes with the screen when the screen is
// released; every time brought to the front and made active. A click inside the area leaves the keyboard focus where it
// is, apart from activating the child window clicked, which then focuses the control it had focused.
void showMdiChild(QMdiArea *area, QWidget *form);

// Arrange the shown child windows without changing their sizes, since screens have a fixed size:
// side by side in rows from the top left, or cascaded by one title bar each.
void tileMdiChildren(QMdiArea *area);
void cascadeMdiChildren(QMdiArea *area);

} // namespace host
