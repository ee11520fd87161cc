#pragma once

#include <QToolButton>

namespace host {

// A flat speed button with a two-state glyph: the image holds the normal glyph on its left
// half and the disabled one on its right half (NumGlyphs 2), or a single glyph (NumGlyphs 1)
// that Qt greys when the button is disabled.
//
// Its hint is the text shown when the pointer rests on it. A '&' in the hint marks the letter of
// the button's accelerator ("&Cancelar": Alt+C), which stands for the click of a button that takes
// no focus: it clicks the button at once, as the mouse would, and does nothing while the button
// is disabled or hidden. The shown hint leaves the marker out; "&&" is a literal '&'.
class TButtonFlat : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Glyph READ Glyph WRITE setGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE setNumGlyphs)
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)
public:
    explicit TButtonFlat(QWidget *parent = nullptr);

    QString Glyph() const { return glyph_; }
    void setGlyph(const QString &resource);
    int NumGlyphs() const { return numGlyphs_; }
    void setNumGlyphs(int count);
    QString Hint() const { return hint_; }
    void setHint(const QString &hint);

    // Runs the click as the operator's press would, only when enabled.
    void Click();

protected:
    bool event(QEvent *event) override;

private:
    void updateIcon();
    QString glyph_;
    QString hint_;
    int numGlyphs_ = 1;
};

} // namespace host
