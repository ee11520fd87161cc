/*
 * Pins down the widget behaviour that screen code depends on: when change signals fire, in which
 * order panels and watched widgets report enter and exit, and what happens to exceptions thrown by
 * handlers. The focus tests build a form, attach handlers that count or log, wait until the window
 * is active and then move the focus with setFocus. The wait matters because Qt gives a widget the
 * keyboard focus only in an active window. Tests about errors install their own display through
 * setErrorDisplay and compare the messages it received.
 */
#include "platform/dataset/SilentAbort.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Panel.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <stdexcept>

using namespace ui;

// The toolkit behaviours the screens are written against.
class TestToolkit : public QObject {
    Q_OBJECT
private slots:
    void writingADifferentTextRunsTheChangeHandler()
    {
        QLineEdit edit;
        int changes = 0;
        connect(&edit, &QLineEdit::textChanged, [&] { ++changes; });
        edit.setText("0001");
        // Writing the same text again emits nothing, so the three writes give two changes: empty
        // to "0001", and "0001" to empty.
        edit.setText("0001");
        edit.setText("");
        QCOMPARE(changes, 2);
    }

    void checkingARadioByCodeClicksItOnlyOnChangeAfterUncheckingItsSibling()
    {
        QWidget box;
        QRadioButton all("Todas", &box), list("Lista", &box);
        // Checked before the handlers are connected, so this initial state is not logged.
        all.setChecked(true);
        QStringList clicks;
        // A radio button's click handler is bound to its becoming checked.
        connect(&list, &QRadioButton::toggled, [&](bool on) {
            // toggled also fires with false on the button that loses its check; without this test
            // each switch would log two entries.
            if (on)
                clicks << QString("Lista, Todas checked=%1").arg(all.isChecked());
        });
        connect(&all, &QRadioButton::toggled, [&](bool on) {
            if (on)
                clicks << QString("Todas, Lista checked=%1").arg(list.isChecked());
        });
        // Radio buttons with the same parent exclude each other. Qt unchecks the sibling before it
        // emits toggled here, so the handler already reads checked=0 for it.
        list.setChecked(true);
        // Already checked, so no signal: three calls leave two entries in the list.
        list.setChecked(true);
        all.setChecked(true);
        QCOMPARE(clicks, QStringList({"Lista, Todas checked=0", "Todas, Lista checked=0"}));
    }

    void panelsRaiseEnterAndExit()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *top = new Panel;
        auto *grid = new Panel;
        auto *a = new QLineEdit(top), *b = new QLineEdit(top);
        new QVBoxLayout(top);
        top->layout()->addWidget(a);
        top->layout()->addWidget(b);
        auto *c = new QLineEdit(grid);
        new QVBoxLayout(grid);
        grid->layout()->addWidget(c);
        layout->addWidget(top);
        layout->addWidget(grid);
        QStringList events;
        top->OnEnter = [&] { events << "top enter"; };
        top->OnExit = [&] { events << "top exit"; };
        grid->OnEnter = [&] { events << "grid enter"; };
        // A watch on a single edit inside a watched panel shows the nesting order: the panel
        // enters before the edit, and the edit exits before the panel.
        watchFocus(
            a, [&] { events << "a enter"; }, [&] { events << "a exit"; });
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        a->setFocus();
        b->setFocus(); // moves inside the panel: only the edit's exit
        // Crossing from one panel to the other raises the exit of the old one before the enter of
        // the new one. The edit b has no watch, so leaving it logs nothing of its own.
        c->setFocus();
        QCOMPARE(events, QStringList({"top enter", "a enter", "a exit", "top exit", "grid enter"}));
    }

    void aFailedExitKeepsTheFocusAndShowsNothingForASilentAbort()
    {
        QStringList errors;
        setErrorDisplay([&](const QString &m) { errors << m; });
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *top = new Panel;
        new QVBoxLayout(top);
        auto *month = new QLineEdit;
        top->layout()->addWidget(month);
        auto *other = new QLineEdit;
        layout->addWidget(top);
        layout->addWidget(other);
        int enters = 0;
        top->OnEnter = [&] { ++enters; };
        top->OnExit = [&] {
            month->setFocus(); // a validation puts the focus back, then aborts
            throw ds::SilentAbort();
        };
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        month->setFocus();
        // The focus reaches the other edit first; the exit handler then moves it back to month and
        // throws. That return must not count as a new enter, so enters stays at 1.
        other->setFocus();
        QCOMPARE(QApplication::focusWidget(), month);
        QCOMPARE(enters, 1); // not entered again
        QVERIFY(errors.isEmpty());
        // This handler does not move the focus itself, so its return to month has to come from the
        // toolkit. Unlike the silent abort, this exception has its text shown.
        top->OnExit = [&] { throw std::runtime_error("Falhou"); };
        other->setFocus();
        QCOMPARE(QApplication::focusWidget(), month);
        // Exactly one message: the silent abort added none, and the failed exit reported its error
        // once.
        QCOMPARE(errors, QStringList{"Falhou"});
    }

    void focusInAnotherWindowIsNoExit()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *top = new Panel;
        new QVBoxLayout(top);
        auto *edit = new QLineEdit;
        top->layout()->addWidget(edit);
        layout->addWidget(top);
        int exits = 0;
        top->OnExit = [&] { ++exits; };
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        // A separate top-level window without a parent, so the focus leaves the form without
        // moving to another widget inside it.
        QLineEdit popup;
        popup.show();
        popup.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&popup));
        popup.setFocus();
        // The panel still counts as entered while another window has the focus, so its exit
        // handler has not run.
        QCOMPARE(exits, 0);
    }

    void theFocusOnAWindowFrameIsNoMove()
    {
        QMdiArea area;
        auto *form = new QWidget;
        auto *layout = new QVBoxLayout(form);
        auto *top = new Panel;
        new QVBoxLayout(top);
        auto *edit = new QLineEdit;
        top->layout()->addWidget(edit);
        layout->addWidget(top);
        layout->addWidget(new QLineEdit);
        QMdiSubWindow *sub = area.addSubWindow(form);
        QStringList events;
        top->OnEnter = [&] { events << "top enter"; };
        top->OnExit = [&] { events << "top exit"; };
        watchFocus(
            edit, [&] { events << "edit enter"; }, [&] { events << "edit exit"; });
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        edit->setFocus();
        QCOMPARE(events, QStringList({"top enter", "edit enter"}));
        bool frameHadIt = false;
        // Records that the sub window itself really held the focus. Without this proof the test
        // would also pass if the focus had never left the edit.
        connect(qApp, &QApplication::focusChanged, &area, [&](QWidget *, QWidget *now) { frameHadIt |= now == sub; });
        // The child window's frame, as a click on its border gives it; it hands the focus on.
        sub->setFocus();
        edit->setFocus();
        QVERIFY(frameHadIt);
        // The list is the same as before the detour: neither an exit on the way to the frame nor a
        // second enter on the way back.
        QCOMPARE(events, QStringList({"top enter", "edit enter"}));
    }

    void everyWatchOfAWidgetIsRaised()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *a = new QLineEdit, *b = new QLineEdit;
        layout->addWidget(a);
        layout->addWidget(b);
        QStringList events;
        watchFocus(
            a, [&] { events << "first enter"; }, [&] { events << "first exit"; });
        // A second watch on the same widget adds to the first instead of replacing it, and both
        // are called in the order they were registered, for enter as for exit.
        watchFocus(
            a, [&] { events << "second enter"; }, [&] { events << "second exit"; });
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        a->setFocus();
        b->setFocus();
        QCOMPARE(events, QStringList({"first enter", "second enter", "first exit", "second exit"}));
    }

    void handlerGuardDropsTheSilentAbortAndShowsOtherErrors()
    {
        QStringList errors;
        setErrorDisplay([&](const QString &m) { errors << m; });
        // Each guarded call has to swallow its exception, or the next line would not be reached.
        guarded([] { throw ds::SilentAbort(); });
        guarded([] { throw std::runtime_error("Servidor indisponível"); });
        // An int carries no message text, so the fixed "Erro inesperado." is shown. Three throws
        // thus give two messages, the silent abort leaving no trace.
        guarded([] { throw 42; });
        QCOMPARE(errors, QStringList({"Servidor indisponível", "Erro inesperado."}));
    }
};

// Expands to a main function that creates the application and runs the private slots, so this file
// has to be built as a program of its own. The moc include below is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
