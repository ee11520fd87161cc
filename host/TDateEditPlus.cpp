#include "TDateEditPlus.h"

#include "HostError.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace host {

TDateEditPlus::TDateEditPlus(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(10);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]{0,10}")), this));
    connect(this, &QLineEdit::textChanged, this, &TDateEditPlus::updateColour);
}

void TDateEditPlus::setValidDateColor(const QColor &color)
{
    validColor_ = color;
    updateColour();
}

static QDate parseDate(const QString &text)
{
    QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(text.trimmed(), QStringLiteral("d/M/yyyy"));
    return d;
}

QDateTime TDateEditPlus::GetDate() const
{
    const QDate d = parseDate(text());
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

void TDateEditPlus::SetDate(const QDateTime &date)
{
    setText(date.isValid() ? date.date().toString(dateFormat()) : QString());
}

void TDateEditPlus::CheckValidDate() const
{
    if (!text().trimmed().isEmpty() && !parseDate(text()).isValid())
        throw HostError(QStringLiteral("'%1' não é uma data válida.").arg(text()));
}

void TDateEditPlus::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && editStyle_ == QLatin1String("desUpDown")) {
        const QDate d = parseDate(text());
        const QDate base = d.isValid() ? d : QDate::currentDate();
        SetDate(QDateTime(d.isValid() ? base.addDays(event->key() == Qt::Key_Up ? 1 : -1) : base, QTime(0, 0)));
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDateEditPlus::updateColour()
{
    QPalette p = palette();
    p.setColor(QPalette::Text, parseDate(text()).isValid() ? validColor_ : QColor(Qt::black));
    setPalette(p);
}

} // namespace host
