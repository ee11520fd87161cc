#include "host/TButtonFlat.h"

#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QShortcutEvent>

namespace host {

TButtonFlat::TButtonFlat(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
}

void TButtonFlat::setGlyph(const QString &resource)
{
    glyph_ = resource;
    updateIcon();
}

void TButtonFlat::setNumGlyphs(int count)
{
    numGlyphs_ = qBound(1, count, 2);
    updateIcon();
}

// The hint as shown: each marker dropped, a doubled '&' kept as one.
static QString shownHint(const QString &hint)
{
    QString shown;
    for (qsizetype i = 0; i < hint.size(); ++i) {
        if (hint[i] == u'&' && ++i == hint.size())
            break;
        shown += hint[i];
    }
    return shown;
}

void TButtonFlat::setHint(const QString &hint)
{
    hint_ = hint;
    setToolTip(shownHint(hint));
    // The button's own shortcut: Qt delivers it only while the button is enabled and visible, in
    // the active window (in a multi-document area, the active child window).
    setShortcut(QKeySequence::mnemonic(hint));
}

bool TButtonFlat::event(QEvent *e)
{
    // Qt's buttons answer their shortcut with a click 100 ms later, from a timer; this one clicks
    // while the key is handled, as the form's function keys act, so what the click opens (a
    // question, a modal screen) comes up before the next key is read. A shortcut that another
    // control shares stays Qt's: it clicks nothing.
    if (e->type() == QEvent::Shortcut && !static_cast<QShortcutEvent *>(e)->isAmbiguous()) {
        Click();
        return true;
    }
    return QToolButton::event(e);
}

void TButtonFlat::updateIcon()
{
    const QPixmap all(glyph_);
    if (all.isNull()) {
        setIcon(QIcon());
        return;
    }
    const int w = numGlyphs_ == 2 ? all.width() / 2 : all.width();
    QIcon icon;
    icon.addPixmap(all.copy(0, 0, w, all.height()), QIcon::Normal);
    if (numGlyphs_ == 2)
        icon.addPixmap(all.copy(w, 0, w, all.height()), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(w, all.height()));
}

void TButtonFlat::Click()
{
    if (isEnabled())
        click();
}

} // namespace host
