/*
 * Each data row starts from a default locale of the other language, builds a ShellHost for the
 * session's language, then checks the name, month and weekday that a default-constructed QLocale
 * gives.
 */
#include "shell/SessionSettings.h"
#include "shell/ShellHost.h"

#include <QDate>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QtTest>

// The shell's session language is the locale the screens write in, not the machine's.
class TstShellLocale : public QObject {
    Q_OBJECT
private slots:
    void screensWriteInTheSessionLanguage_data();
    void screensWriteInTheSessionLanguage();
};

void TstShellLocale::screensWriteInTheSessionLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("november");
    QTest::addColumn<QString>("monday");
    QTest::newRow("pt_BR") << QStringLiteral("pt_BR") << QStringLiteral("novembro") << QStringLiteral("segunda-feira");
    QTest::newRow("en_US") << QStringLiteral("en_US") << QStringLiteral("November") << QStringLiteral("Monday");
}

void TstShellLocale::screensWriteInTheSessionLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, november);
    QFETCH(QString, monday);
    // Start from the wrong language, English for the pt_BR row and Portuguese for en_US, so the
    // checks cannot pass on a default that was already right.
    QLocale::setDefault(QLocale(language == QLatin1String("pt_BR") ? QLocale::English : QLocale::Portuguese));
    SessionSettings session;
    session.language = language;
    QMainWindow window;
    auto *mdi = new QMdiArea(&window);
    window.setCentralWidget(mdi);
    // Declared after the window, so it is destroyed before the widgets it was given.
    ShellHost shellHost(session, &window, mdi, [](const QString &, const QVariant &) {});
    QCOMPARE(QLocale().name(), language);
    QCOMPARE(QLocale().monthName(11, QLocale::LongFormat), november);
    // 2 November 2026 is a Monday, so dayOfWeek() gives 1.
    QCOMPARE(QLocale().dayName(QDate(2026, 11, 2).dayOfWeek(), QLocale::LongFormat), monday);
}

QTEST_MAIN(TstShellLocale)
#include "tst_shelllocale.moc"
