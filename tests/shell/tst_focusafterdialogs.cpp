#include "shell/FocusAfterDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <QtTest>

// Where the activation goes when a modal window closes, on a platform that, like X without a
// window manager, hands it to no window by itself (the offscreen one).
class TestFocusAfterDialogs : public QObject {
    Q_OBJECT

private slots:
    void theWindowUnderAClosedDialogIsActiveAgain()
    {
        const FocusAfterDialogs focus;
        QMainWindow main;
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QDialog outer(&main), inner(&outer);
        bool outerActiveAgain = false;
        QTimer::singleShot(0, &outer, [&] {
            QTimer::singleShot(0, &inner, [&] { inner.reject(); });
            inner.exec();
            outerActiveAgain = QTest::qWaitFor([&] { return QApplication::activeWindow() == &outer; }, 2000);
            outer.reject();
        });
        outer.exec();
        QVERIFY(outerActiveAgain);
        QTRY_COMPARE(QApplication::activeWindow(), &main);
    }
};

QTEST_MAIN(TestFocusAfterDialogs)
#include "tst_focusafterdialogs.moc"
