/*
 * Checks two text helpers against fixed tables: one turns a short date format into a
 * month-and-year format, the other writes a date and time as a stamp with its weekday. Qt Test
 * runs each test slot once per row of the slot named the same plus "_data", so those name pairs
 * must stay in step. Expected values are exact strings, separators included.
 */
#include "approval/DateTexts.h"

#include <QtTest>

class TestDateTexts : public QObject {
    Q_OBJECT

private slots:
    void monthDisplayFormat_data()
    {
        QTest::addColumn<QString>("shortDateFormat");
        QTest::addColumn<QString>("monthFormat");
        QTest::newRow("day first, two digits") << "dd/MM/yyyy"
                                               << "MM/yyyy";
        // "d/M/yy" loses "d/", and the single M left is doubled, giving "MM/yy".
        QTest::newRow("day first, one digit, month one digit") << "d/M/yy"
                                                               << "MM/yy";
        // With the day in the middle just one separator goes with it, so one slash still parts
        // month and year.
        QTest::newRow("month first") << "M/d/yyyy"
                                     << "MM/yyyy";
        QTest::newRow("year first") << "yyyy-MM-dd"
                                    << "yyyy-MM";
        QTest::newRow("German") << "dd.MM.yy"
                                << "MM.yy";
        QTest::newRow("Finnish") << "d.M.yyyy"
                                 << "MM.yyyy";
        QTest::newRow("US") << "M/d/yy"
                            << "MM/yy";
        QTest::newRow("Japanese") << "yyyy/MM/dd"
                                  << "yyyy/MM";
        QTest::newRow("Chinese") << "yyyy/M/d"
                                 << "yyyy/MM";
        QTest::newRow("Dutch") << "dd-MM-yyyy"
                               << "MM-yyyy";
        // One character goes with the day, here the space before it: "yyyy. MM. dd." less " dd"
        // leaves both dots side by side.
        QTest::newRow("Hungarian") << "yyyy. MM. dd."
                                   << "yyyy. MM..";
        QTest::newRow("Korean") << "yy. M. d."
                                << "yy. MM..";
        QTest::newRow("no day") << "MM/yyyy"
                                << "MM/yyyy";
        // With no month to double, a single M lands in front of what remains: "dd/yyyy" becomes
        // "yyyy", then "Myyyy".
        QTest::newRow("no month") << "dd/yyyy"
                                  << "Myyyy";
        // Cut to fifteen before the day goes.
        QTest::newRow("longer than fifteen") << "dd/MM/yyyy 'de calendário'"
                                             << "MM/yyyy 'de ";
    }
    void monthDisplayFormat()
    {
        QFETCH(QString, shortDateFormat);
        QFETCH(QString, monthFormat);
        QCOMPARE(approval::monthDisplayFormat(shortDateFormat), monthFormat);
    }

    // Feeds in Qt's own short formats and renders a real date. March 1st has a one-digit month, so
    // a missing leading zero would show, as would a day left in.
    void theLocalesOwnFormatsGiveTwoDigitMonths_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("march2024");
        QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "03/2024";
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "03/24";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "03.24";
        QTest::newRow("sv_SE") << QLocale(QLocale::Swedish, QLocale::Sweden) << "2024-03";
    }
    void theLocalesOwnFormatsGiveTwoDigitMonths()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, march2024);
        const QString format = approval::monthDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
        QCOMPARE(locale.toString(QDate(2024, 3, 1), format), march2024);
    }

    void approvalStamp_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        // A named locale keeps the expected text independent of the machine's regional settings.
        const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
        QTest::newRow("Tuesday") << pt << QDateTime(QDate(2005, 3, 15), QTime(10, 42)) << "15/03/2005 Ter 10:42";
        QTest::newRow("Saturday keeps its accent")
            << pt << QDateTime(QDate(2024, 3, 16), QTime(8, 5)) << "16/03/2024 Sáb 08:05";
        // Seconds are dropped, not rounded: 23:59:59 stays 23:59 on the same day.
        QTest::newRow("afternoon in 24 hours")
            << pt << QDateTime(QDate(2024, 3, 17), QTime(23, 59, 59)) << "17/03/2024 Dom 23:59";
        QTest::newRow("midnight") << pt << QDateTime(QDate(2024, 3, 18), QTime(0, 0)) << "18/03/2024 Seg 00:00";
        // Date order and weekday name follow the locale, but the time stays in 24 hours: 15:07,
        // without PM.
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                 << QDateTime(QDate(2005, 3, 15), QTime(15, 7)) << "3/15/05 Tue 15:07";
    }
    void approvalStamp()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        QCOMPARE(approval::approvalStamp(when, locale), text);
    }
};

QTEST_MAIN(TestDateTexts)
#include "tst_datetexts.moc"
