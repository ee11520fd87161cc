/*
 * Checks how nested event loops, closing windows and focus handlers work together. The first tests
 * enter loops through runNested, close or delete something inside, and then look at what survived
 * and whether NestedLoopScope::depth() is back to 0, since a leftover count would carry into later
 * tests. The others switch the closing state of a window with setClosing and check that handlers
 * and panel events stop while it is set and come back once it is cleared.
 */
#include "platform/dataset/SilentAbort.h"
#include "platform/ui/ClosingWindow.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/NestedLoop.h"
#include "platform/ui/Panel.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using namespace ui;

// Runs `step` from inside an event loop entered through runNested, and returns once the loop has
// gone through the events `step` left.
static void insideNestedLoop(const std::function<void()> &step)
{
    runNested(nullptr, [&] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            step();
            // Quitting from a second zero timer lets the loop deliver what step posted; a direct
            // quit() here would end it first.
            QTimer::singleShot(0, &loop, [&] { loop.quit(); });
        });
        return loop.exec();
    });
}

// The guard of nested event loops and the closing state of windows.
class TestNestedLoop : public QObject {
    Q_OBJECT

private slots:
    void aScreenReleasedInsideNestedLoopsLivesUntilTheOutermostEnds_data()
    {
        QTest::addColumn<bool>("screen");
        // The flag is both the setup and the expected result: true marks the form and expects it
        // to outlive the inner loop.
        QTest::newRow("a screen and its MDI child window: held") << true;
        QTest::newRow("any other window: released in the loop") << false;
    }
    void aScreenReleasedInsideNestedLoopsLivesUntilTheOutermostEnds()
    {
        QFETCH(bool, screen);
        QMdiArea area;
        auto *form = new QWidget;
        // Only the form is marked, yet the sub window that wraps it is expected to be held as
        // well.
        if (screen)
            keepAliveInNestedLoops(form);
        QMdiSubWindow *sub = area.addSubWindow(form);
        // With this attribute close() schedules the deletion of the sub window, which takes the
        // form, its child, along.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        area.show();
        const QPointer<QWidget> formAlive(form);
        const QPointer<QMdiSubWindow> subAlive(sub);
        bool aliveInOuterLoop = false;
        insideNestedLoop([&] {
            insideNestedLoop([&] { sub->close(); });
            // The outer loop runs its events (releases posted from the inner one among them).
            QEventLoop round;
            QTimer::singleShot(0, &round, [&] { round.quit(); });
            round.exec();
            aliveInOuterLoop = formAlive && subAlive;
        });
        QCOMPARE(aliveInOuterLoop, screen);
        // No event loop is running at this point, so pending deferred deletions are delivered by
        // hand before the pointers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!formAlive);
        QVERIFY(!subAlive);
        QCOMPARE(NestedLoopScope::depth(), 0);
    }

    void aSubjectDestroyedDuringTheLoopEndsItsCallerSilently()
    {
        auto *subject = new QObject;
        QCOMPARE(runNested(subject, [] { return 7; }), 7);
        bool aborted = false;
        try {
            // The callable still returns 7, but the caller gets an exception instead, so code
            // after the call never touches the deleted subject.
            runNested(subject, [&] {
                delete subject;
                return 7;
            });
        } catch (const ds::SilentAbort &) {
            aborted = true;
        }
        QVERIFY(aborted);
        // The depth has to be restored on the exception path too.
        QCOMPARE(NestedLoopScope::depth(), 0);
    }

    void handlersRunOnlyInAShownWindowThatIsNotClosing()
    {
        QWidget window;
        auto *child = new QLineEdit(&window);
        QVERIFY(!handlersMayRun(child)); // not shown yet
        window.show();
        QVERIFY(handlersMayRun(child));
        setClosing(&window, true);
        QVERIFY(!handlersMayRun(child));
        // The closing state counts for the window itself and for its children, although the window
        // is still visible.
        QVERIFY(!handlersMayRun(&window));
        setClosing(&window, false);
        QVERIFY(handlersMayRun(child));
        window.hide();
        QVERIFY(!handlersMayRun(child));
        QVERIFY(!handlersMayRun(nullptr));
    }

    void theFocusReachingAClosingWindowRaisesNoEnter()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *panel = new Panel;
        new QVBoxLayout(panel);
        auto *inside = new QLineEdit;
        panel->layout()->addWidget(inside);
        auto *outside = new QLineEdit;
        layout->addWidget(panel);
        layout->addWidget(outside);
        int enters = 0, exits = 0;
        panel->OnEnter = [&] { ++enters; };
        panel->OnExit = [&] { ++exits; };
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Starting outside the panel makes the next move to the inner edit cross its border.
        outside->setFocus();
        enters = exits = 0; // the activation's own focus may have gone through the panel
        setClosing(&form, true);
        inside->setFocus();
        outside->setFocus();
        QCOMPARE(enters, 0);
        QCOMPARE(exits, 0);
        // The same two moves are repeated as a control: one enter and one exit now show that the
        // zeros above came from the closing state.
        setClosing(&form, false);
        inside->setFocus();
        outside->setFocus();
        QCOMPARE(enters, 1);
        QCOMPARE(exits, 1);
    }
};

QTEST_MAIN(TestNestedLoop)
#include "tst_nestedloop.moc"
