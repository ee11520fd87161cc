// The main window's status bar as the screens write to it: a screen's line shows while its
// window is the active one; passing messages on the left.

#include "shell/ScreenStatusBar.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QtTest>

class TestScreenStatus : public QObject {
    Q_OBJECT

private slots:
    void theActiveScreensLineIsShown()
    {
        QMainWindow window;
        auto *mdi = new QMdiArea;
        window.setCentralWidget(mdi);
        ScreenStatusBar status(&window, mdi);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *approval = new QWidget, *report = new QWidget;
        QMdiSubWindow *approvalWindow = mdi->addSubWindow(approval);
        QMdiSubWindow *reportWindow = mdi->addSubWindow(report);
        approvalWindow->show();
        reportWindow->show();

        mdi->setActiveSubWindow(approvalWindow);
        status.setScreenText(approval, "Cardápios do mês: 6");
        QCOMPARE(status.shownText(), QString("Cardápios do mês: 6"));
        mdi->setActiveSubWindow(reportWindow);
        QCOMPARE(status.shownText(), QString());               // the report screen has no line
        status.setScreenText(approval, "Cardápios do mês: 7"); // kept while another screen is active
        QCOMPARE(status.shownText(), QString());
        mdi->setActiveSubWindow(approvalWindow);
        QCOMPARE(status.shownText(), QString("Cardápios do mês: 7"));
        status.setScreenText(approval, QString());
        QCOMPARE(status.shownText(), QString());

        status.setScreenText(approval, "Cardápios do mês: 8");
        status.showMessage("2 cardápios aprovados.");
        QCOMPARE(window.statusBar()->currentMessage(), QString("2 cardápios aprovados."));
    }
};

QTEST_MAIN(TestScreenStatus)
#include "tst_screenstatus.moc"
