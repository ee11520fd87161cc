/*
 * Edits a date as dd/mm/yyyy text. The text is the only store of the date: typing passes through
 * the validator, which adds slashes, and the methods that need the date parse it afresh. The time
 * of day is kept apart, in time_. Each change of text runs updateLook, which sets the colour and
 * the weekday and then has placeParts lay out the buttons and label.
 */
#include "host/TDateEditPlus.h"

#include "host/HostError.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QToolButton>
#include <QValidator>

namespace host {

namespace {

QDate parseDate(const QString &text)
{
    // The two-digit form is tried first, then one-digit days and months: "5/3/2026" is 5 March
    // 2026.
    QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(text.trimmed(), QStringLiteral("d/M/yyyy"));
    return d;
}

// Digits and slashes only, at most dd/mm/yyyy; a day or month typed on past two digits gets its
// slash, so that the text keeps the shape of a date while it is typed.
class DateTextValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        const auto slashAt = [&](int at) {
            input.insert(at, '/');
            // A cursor beyond the new slash moves with its digit: "123" with the cursor at 3
            // becomes "12/3" with it at 4.
            if (pos > at)
                ++pos;
        };
        if (input.size() > 2 && !input.left(3).contains('/')) // "123" -> "12/3"
            slashAt(2);
        if (input.size() > 5 && input[2] == '/' && !input.mid(3, 3).contains('/')) // "12/345" -> "12/34/5"
            slashAt(5);
        static const QRegularExpression shape(QStringLiteral(R"(^\d{0,2}(/\d{0,2}(/\d{0,4})?)?$)"));
        if (!shape.match(input).hasMatch())
            return Invalid;
        // Intermediate lets typing go on over a text that is not a date yet, such as "12/3".
        return input.isEmpty() || parseDate(input).isValid() ? Acceptable : Intermediate;
    }
};

// The part of dd/mm/yyyy under the cursor: 0 day, 1 month, 2 year.
int partAt(const QString &text, int cursor)
{
    return int(text.left(cursor).count('/'));
}

QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    // Keeps the focus in the edit while the buttons are pressed.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::ArrowCursor);
    return b;
}

} // namespace

TDateEditPlus::TDateEditPlus(QWidget *parent)
    : QLineEdit(parent), plainColor_(palette().color(QPalette::Text)), up_(arrowButton(Qt::UpArrow, this)),
      down_(arrowButton(Qt::DownArrow, this)), weekday_(new QLabel(this))
{
    setMaxLength(10);
    setValidator(new DateTextValidator(this));
    weekday_->setAttribute(Qt::WA_TransparentForMouseEvents);
    weekday_->hide();
    connect(this, &QLineEdit::textChanged, this, &TDateEditPlus::updateLook);
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    placeParts();
}

void TDateEditPlus::setEditStyle(const QString &style)
{
    editStyle_ = style;
    placeParts();
}

void TDateEditPlus::setValidDateColor(const QColor &color)
{
    validColor_ = color;
    updateLook();
}

void TDateEditPlus::setShowDia(bool on)
{
    showDia_ = on;
    updateLook();
}

void TDateEditPlus::setNomeSemana(const QStringList &names)
{
    nomeSemana_ = names;
    updateLook();
}

QDateTime TDateEditPlus::GetDate() const
{
    const QDate d = parseDate(text());
    // time_ outlives edits of the text, so with SaveTime on a date typed later takes the time last
    // set.
    return d.isValid() ? QDateTime(d, saveTime_ && time_.isValid() ? time_ : QTime(0, 0)) : QDateTime();
}

void TDateEditPlus::SetDate(const QDateTime &date)
{
    // Stored before setText, whose textChanged signal may lead a listener to call GetDate.
    time_ = date.isValid() ? date.time() : QTime();
    setText(date.isValid() ? date.date().toString(dateFormat()) : QString());
}

void TDateEditPlus::CheckValidDate() const
{
    if (!text().trimmed().isEmpty() && !parseDate(text()).isValid())
        throw HostError(
            QStringLiteral("'%1' não é uma data válida. Informe a data no formato dd/mm/aaaa.").arg(text()));
}

void TDateEditPlus::stepBy(int steps)
{
    const QDate d = parseDate(text());
    // With "31/01/2026" and the cursor at 4, one slash lies before it: part 1, the month. A step
    // of 1 gives "28/02/2026", as addMonths cuts the day to the month's length, and the cursor
    // goes to 3. An empty or invalid text becomes today, unstepped.
    const int part = d.isValid() ? partAt(text(), cursorPosition()) : 0;
    const QDate from = d.isValid() ? d : QDate::currentDate();
    const QDate to = !d.isValid() ? from
                     : part == 0  ? from.addDays(steps)
                     : part == 1  ? from.addMonths(steps)
                                  : from.addYears(steps);
    SetDate(QDateTime(to, time_.isValid() ? time_ : QTime(0, 0)));
    setCursorPosition(part * 3); // the start of the same part in dd/mm/yyyy
}

QString TDateEditPlus::weekdayText() const
{
    const QDate d = parseDate(text());
    if (!showDia_ || !d.isValid())
        return {};
    // Qt numbers Monday 1 to Sunday 7; the remainder makes Sunday 0 and Saturday 6, the order of
    // the names. A day past the end of a short list takes the locale's name.
    const int sundayFirst = d.dayOfWeek() % 7;
    return sundayFirst < nomeSemana_.size() ? nomeSemana_[sundayFirst] : QLocale().dayName(d.dayOfWeek());
}

void TDateEditPlus::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && editStyle_ == QLatin1String("desUpDown")) {
        stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDateEditPlus::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeParts();
}

void TDateEditPlus::updateLook()
{
    QPalette p = palette();
    p.setColor(QPalette::Text, parseDate(text()).isValid() ? validColor_ : plainColor_);
    setPalette(p);
    const QString day = weekdayText();
    weekday_->setText(day);
    // Visibility is settled before placeParts runs, which gives the label width only when it is
    // visible.
    weekday_->setVisible(!day.isEmpty());
    placeParts();
}

void TDateEditPlus::placeParts()
{
    const bool upDown = editStyle_ == QLatin1String("desUpDown");
    up_->setVisible(upDown);
    down_->setVisible(upDown);
    // At height 24 the buttons are 14 wide; the upper covers rows 1 to 11 and the lower 12 to 22.
    const int buttonWidth = upDown ? qMax(12, height() / 2 + 2) : 0;
    const int half = height() / 2;
    up_->setGeometry(width() - buttonWidth - 1, 1, buttonWidth, half - 1);
    down_->setGeometry(width() - buttonWidth - 1, half, buttonWidth, height() - half - 1);
    const int dayWidth = weekday_->isVisible() ? fontMetrics().horizontalAdvance(weekday_->text()) + 4 : 0;
    weekday_->setGeometry(width() - buttonWidth - dayWidth - 1, 0, dayWidth, height());
    // Keeps the text from running beneath the label and the buttons.
    setTextMargins(0, 0, buttonWidth + dayWidth, 0);
}

} // namespace host
