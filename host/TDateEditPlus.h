#pragma once

#include <QColor>
#include <QDateTime>
#include <QLineEdit>
#include <QStringList>

class QLabel;
class QToolButton;

namespace host {

// A date edit: the text is a date in the form dd/mm/yyyy (the host's date format), or empty.
// Typing takes digits only and puts in the slashes, so "122026" becomes "12/20/26", which is no
// date. With EditStyle desUpDown an up-down button sits at the right; it, and the Up and Down
// keys, move the part of the date under the cursor (day, month or year) by one. A valid date
// is drawn in ValidDateColor. With ShowDia the weekday of the date, from NomeSemana (Sunday
// first), is shown beside it. With SaveTime false the time part of a date is dropped.
class TDateEditPlus : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString EditStyle READ EditStyle WRITE setEditStyle)
    Q_PROPERTY(QColor ValidDateColor READ ValidDateColor WRITE setValidDateColor)
    Q_PROPERTY(bool ShowDia READ ShowDia WRITE setShowDia)
    Q_PROPERTY(bool SaveTime READ SaveTime WRITE setSaveTime)
    Q_PROPERTY(QStringList NomeSemana READ NomeSemana WRITE setNomeSemana)
public:
    explicit TDateEditPlus(QWidget *parent = nullptr);

    static QString dateFormat() { return QStringLiteral("dd/MM/yyyy"); }

    QString EditStyle() const { return editStyle_; }
    void setEditStyle(const QString &style);
    QColor ValidDateColor() const { return validColor_; }
    void setValidDateColor(const QColor &color);
    bool ShowDia() const { return showDia_; }
    void setShowDia(bool on);
    bool SaveTime() const { return saveTime_; }
    void setSaveTime(bool on) { saveTime_ = on; }
    QStringList NomeSemana() const { return nomeSemana_; }
    void setNomeSemana(const QStringList &names);

    // The date of the text (with the time last set when SaveTime is on, else midnight); an
    // invalid QDateTime when the text is empty or no date.
    QDateTime GetDate() const;
    void SetDate(const QDateTime &date);
    // Raises HostError with the host's message when the text is neither empty nor a valid date.
    void CheckValidDate() const;

    // Moves the part of the date under the cursor by `steps` (days, months or years); an empty
    // or invalid text starts from today. The cursor stays in the same part.
    void stepBy(int steps);
    // The weekday name shown beside the date: empty unless ShowDia is on and the text is a date.
    QString weekdayText() const;

    QToolButton *upButton() const { return up_; }
    QToolButton *downButton() const { return down_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateLook();
    void placeParts();

    QString editStyle_ = QStringLiteral("desUpDown");
    QColor validColor_ = Qt::blue;
    QColor plainColor_;
    bool showDia_ = false;
    bool saveTime_ = false;
    QStringList nomeSemana_;
    QTime time_;
    QToolButton *up_;
    QToolButton *down_;
    QLabel *weekday_;
};

} // namespace host
