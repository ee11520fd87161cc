/*
 * Floats over the grid as its child and turns typing and keys into a direction for OnFind. Edits
 * in the box search through textEdited; the other keys are caught by an event filter on the box.
 * Both routes end in find(), which sets the outcome text.
 */
#include "platform/ui/FindBar.h"

#include "platform/ui/DBGrid.h"
#include "platform/ui/HandlerGuard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace ui {

FindBar::FindBar(DBGrid *grid) : QFrame(grid), grid_(grid), box_(new QLineEdit), outcome_(new QLabel)
{
    setObjectName(QStringLiteral("findBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    box_->setObjectName(QStringLiteral("edtLocalizar"));
    box_->setPlaceholderText(QStringLiteral("Código ou parte do nome"));
    box_->installEventFilter(this);
    auto *label = new QLabel(QStringLiteral("&Localizar:"));
    label->setBuddy(box_);
    // Reserves room for the message, so the box keeps its width when the message appears.
    outcome_->setMinimumWidth(outcome_->fontMetrics().horizontalAdvance(QStringLiteral("Não encontrado")));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(box_, 1);
    layout->addWidget(outcome_);
    // Direction 0 lets the current row stay selected while it still matches the longer text.
    connect(box_, &QLineEdit::textEdited, this, [this] { find(0); });
    hide();
}

void FindBar::open()
{
    const int width = qMin(380, grid_->width() - 4);
    const int height = sizeHint().height();
    const int scroll = grid_->horizontalScrollBar()->isVisible() ? grid_->horizontalScrollBar()->height() : 0;
    // Sits 2 pixels above the bottom edge or the horizontal scroll bar. With a grid 300 high, a
    // bar of 30 and a scroll bar of 16, the top is 300 - 30 - 16 - 2 = 252.
    setGeometry(2, grid_->height() - height - scroll - 2, width, height);
    show();
    raise();
    box_->setFocus();
    box_->selectAll();
}

void FindBar::close()
{
    hide();
    outcome_->clear();
    grid_->setFocus();
}

QString FindBar::outcome() const
{
    return outcome_->text();
}

void FindBar::find(int direction)
{
    // Stays false when OnFind is unset or raises, which then reads as not found. A blank box is no
    // failed search and clears the message.
    bool found = false;
    if (OnFind && !box_->text().trimmed().isEmpty())
        guarded([&] { found = OnFind(box_->text().trimmed(), direction); });
    outcome_->setText(found || box_->text().trimmed().isEmpty() ? QString() : QStringLiteral("Não encontrado"));
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != box_ || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        find(1);
        // Returning true consumes the key, so neither the line edit nor a parent widget acts on it
        // as well.
        return true;
    case Qt::Key_F3:
        find(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

} // namespace ui
