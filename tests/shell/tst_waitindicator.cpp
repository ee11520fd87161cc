#include "shell/WaitIndicator.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

// The wait animation on a platform that activates every window it shows (the offscreen one):
// once the platform has handed it the activation, the window under it has it back, with the
// focus on the control that had it, whether the animation is still turning or already hidden.
class TestWaitIndicator : public QObject {
    Q_OBJECT

    QWidget main;
    QLineEdit *first = nullptr;
    QLineEdit *second = nullptr;
    WaitIndicator *wait = nullptr;
    int taken = 0; // how often the platform gave the animation the activation

    void keyboardIsBackOnTheSecondField()
    {
        QTRY_VERIFY(taken > 0);
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        QTRY_COMPARE(QApplication::focusWidget(), second);
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != "offscreen")
            QSKIP("only the offscreen platform activates every window it shows");
        auto *layout = new QVBoxLayout(&main);
        layout->addWidget(first = new QLineEdit);
        layout->addWidget(second = new QLineEdit);
        wait = new WaitIndicator(&main);
        connect(qApp, &QGuiApplication::focusWindowChanged, this,
                [this](QWindow *now) { taken += now && now == wait->windowHandle(); });
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
    }

    void init()
    {
        taken = 0;
        second->setFocus();
        QCOMPARE(QApplication::focusWidget(), second);
    }

    void whileTheAnimationTurns()
    {
        wait->start("Aguarde");
        keyboardIsBackOnTheSecondField();
        QVERIFY(wait->isVisible());
        wait->stop();
        QVERIFY(!wait->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        QCOMPARE(QApplication::focusWidget(), second);
    }

    // A call answered before the event loop ran again: the platform's activation comes after
    // the animation is hidden.
    void afterAShortWait()
    {
        wait->start(QString());
        wait->stop();
        keyboardIsBackOnTheSecondField();
    }
};

QTEST_MAIN(TestWaitIndicator)
#include "tst_waitindicator.moc"
