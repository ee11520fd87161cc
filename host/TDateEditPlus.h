#pragma once

#include <QColor>
#include <QDateTime>
#include <QLineEdit>
#include <QStringList>

namespace host {

// A date edit: the text is a date in the form dd/mm/yyyy (the host's date format), or empty.
// Up and Down change the date by one day (EditStyle desUpDown). A valid date is shown in
// ValidDateColor. With SaveTime false the time part of a date is dropped.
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
    void setEditStyle(const QString &style) { editStyle_ = style; }
    QColor ValidDateColor() const { return validColor_; }
    void setValidDateColor(const QColor &color);
    bool ShowDia() const { return showDia_; }
    void setShowDia(bool on) { showDia_ = on; }
    bool SaveTime() const { return saveTime_; }
    void setSaveTime(bool on) { saveTime_ = on; }
    QStringList NomeSemana() const { return nomeSemana_; }
    void setNomeSemana(const QStringList &names) { nomeSemana_ = names; }

    // The date of the text; an invalid QDateTime when the text is empty or no date.
    QDateTime GetDate() const;
    void SetDate(const QDateTime &date);
    // Raises HostError with the host's message when the text is neither empty nor a valid date.
    void CheckValidDate() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateColour();
    QString editStyle_ = QStringLiteral("desUpDown");
    QColor validColor_ = Qt::blue;
    bool showDia_ = false;
    bool saveTime_ = false;
    QStringList nomeSemana_;
};

} // namespace host
