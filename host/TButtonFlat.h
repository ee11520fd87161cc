#pragma once

#include <QToolButton>

namespace host {

// A flat speed button with a two-state glyph: the image holds the normal glyph on its left
// half and the disabled one on its right half (NumGlyphs 2), or a single glyph (NumGlyphs 1)
// that Qt greys when the button is disabled.
class TButtonFlat : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Glyph READ Glyph WRITE setGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE setNumGlyphs)
public:
    explicit TButtonFlat(QWidget *parent = nullptr);

    QString Glyph() const { return glyph_; }
    void setGlyph(const QString &resource);
    int NumGlyphs() const { return numGlyphs_; }
    void setNumGlyphs(int count);

    // Runs the click as the operator's press would, only when enabled.
    void Click();

private:
    void updateIcon();
    QString glyph_;
    int numGlyphs_ = 1;
};

} // namespace host
