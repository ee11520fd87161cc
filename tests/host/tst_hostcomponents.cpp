/*
 * Drives the host's date edit, flat button, lookup button and form loader as live Qt objects,
 * largely through synthetic keys and clicks. Cases build their own widgets as locals, so no widget
 * state passes from one slot to the next. A slot ending in _data fills a table, and Qt Test runs
 * the slot of the same name without that suffix once per row. The lookup cases also keep a
 * ScriptedHost alive while buttons are pressed: it decides which row is picked and records lookups
 * and errors. Cases that depend on focus wait until the form's window is active before sending
 * keys.
 */
#include "host/FormLoader.h"
#include "host/HostError.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SilentAbort.h"
#include "platform/ui/DataSource.h"
#include "tests/support/ScriptedHost.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <stdexcept>

using namespace host;

class TestHostComponents : public QObject {
    Q_OBJECT
private slots:
    void dateEdit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDate>("date");
        // Accepted does not mean dated: empty and blank texts pass the check, yet the date read
        // back is the null QDate().
        QTest::newRow("empty is accepted") << "" << true << QDate();
        QTest::newRow("blanks count as empty") << "  " << true << QDate();
        QTest::newRow("full date") << "15/03/2024" << true << QDate(2024, 3, 15);
        QTest::newRow("short parts") << "1/3/2024" << true << QDate(2024, 3, 1);
        QTest::newRow("leap day") << "29/02/2024" << true << QDate(2024, 2, 29);
        QTest::newRow("no leap day") << "29/02/2023" << false << QDate();
        QTest::newRow("impossible day") << "31/02/2024" << false << QDate();
        QTest::newRow("incomplete") << "12/2024" << false << QDate();
        QTest::newRow("month and year without slashes") << "122026" << false << QDate();
        // A two-digit year is refused, not completed to a century, although day and month are
        // fine.
        QTest::newRow("two-digit year") << "01/12/26" << false << QDate();
    }
    void dateEdit()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QDate, date);
        TDateEditPlus edit;
        edit.setText(text);
        if (valid) {
            edit.CheckValidDate();
        } else {
            // QFAIL returns from the slot, so the date comparison at the end is reached only when
            // the check threw as expected.
            try {
                edit.CheckValidDate();
                QFAIL("the date edit accepted a text that is no date");
            } catch (const HostError &e) {
                // The message quotes what the edit holds now, not the row's text, so the
                // expectation still fits if setText reshapes the input.
                QCOMPARE(e.message(),
                         "'" + edit.text() + "' não é uma data válida. Informe a data no formato dd/mm/aaaa.");
            }
        }
        // Runs for accepted and refused rows alike: a refused text must read back as the null
        // date, never as a partly parsed one.
        QCOMPARE(edit.GetDate().date(), date);
    }

    void typingKeepsTheShapeOfADate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("digits get their slashes") << QString("01122026") << QString("01/12/2026") << true;
        // Slashes go in after the second and fourth digits whatever was meant: 122026 becomes
        // 12/20/26, which has no valid month and only two year digits.
        QTest::newRow("a month typed as mmyyyy is no date") << QString("122026") << QString("12/20/26") << false;
        QTest::newRow("slashes typed") << QString("1/3/2024") << QString("1/3/2024") << true;
        QTest::newRow("letters are refused") << QString("ab12") << QString("12") << false;
        // Eight digits complete the date, so the trailing 99 is dropped and the text stays valid.
        QTest::newRow("nothing past the year") << QString("0112202699") << QString("01/12/2026") << true;
    }
    void typingKeepsTheShapeOfADate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        TDateEditPlus edit;
        // Keys arrive one at a time here, unlike setText in dateEdit(), so the slash insertion and
        // the refusal of letters take effect.
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.text(), text);
        QCOMPARE(edit.GetDate().isValid(), valid);
        // Compares two booleans: the text has the valid colour exactly when the date is valid, so
        // an invalid text must show in a different colour.
        QCOMPARE(edit.palette().color(QPalette::Text) == edit.ValidDateColor(), valid);
    }

    void dateEditSetsDatesWithoutTime()
    {
        TDateEditPlus edit;
        // Without setSaveTime the 10:30 is discarded and the date reads back at midnight; the same
        // call after setSaveTime(true) keeps it.
        edit.SetDate(QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
        QCOMPARE(edit.text(), QString("01/03/2024"));
        QCOMPARE(edit.GetDate(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        edit.setSaveTime(true);
        edit.SetDate(QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
        QCOMPARE(edit.GetDate(), QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
        // A null date clears the text instead of leaving the previous date standing.
        edit.SetDate(QDateTime());
        QCOMPARE(edit.text(), QString());
        QVERIFY(!edit.GetDate().isValid());
    }

    void upDownMovesThePartUnderTheCursor_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QDate>("up");
        // Positions refer to 29/02/2024: 1 lies in the day, 4 in the month and 8 in the year. One
        // day up rolls over into 1 March.
        QTest::newRow("day") << 1 << QDate(2024, 3, 1);
        QTest::newRow("month") << 4 << QDate(2024, 3, 29);
        // 29 February does not exist in 2025, so stepping the year falls back to the 28th instead
        // of spilling into March.
        QTest::newRow("year") << 8 << QDate(2025, 2, 28);
    }
    void upDownMovesThePartUnderTheCursor()
    {
        QFETCH(int, cursor);
        QFETCH(QDate, up);
        TDateEditPlus edit;
        edit.resize(100, 21);
        edit.show();
        // The up and down buttons count as visible only once the edit itself is shown, and the
        // mouse clicks below are aimed at them.
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QVERIFY(edit.upButton()->isVisible() && edit.downButton()->isVisible());
        edit.setText("29/02/2024");
        edit.setCursorPosition(cursor);
        QTest::mouseClick(edit.upButton(), Qt::LeftButton);
        QCOMPARE(edit.GetDate().date(), up);
        // The click has already moved the date, so text and cursor are set again to give the Up
        // key the same starting point.
        edit.setText("29/02/2024");
        edit.setCursorPosition(cursor);
        QTest::keyClick(&edit, Qt::Key_Up);
        QCOMPARE(edit.GetDate().date(), up);
        QTest::mouseClick(edit.downButton(), Qt::LeftButton);
        QTest::keyClick(&edit, Qt::Key_Down);
        // One click and one key go down from the stepped date, two steps in all. Positions below 3
        // are the day, below 6 the month, the rest the year. The year row ends on 28/02/2023: once
        // the day was cut to 28, stepping back does not restore the 29th.
        QCOMPARE(edit.GetDate().date(), cursor < 3 ? up.addDays(-2) : cursor < 6 ? up.addMonths(-2) : up.addYears(-2));
    }

    void upDownStartsFromTodayAndOnlyInItsStyle()
    {
        TDateEditPlus edit;
        // The first step on an empty edit lands on today itself, not on tomorrow.
        edit.stepBy(1);
        QCOMPARE(edit.GetDate().date(), QDate::currentDate());
        edit.setEditStyle("desNormal");
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QVERIFY(!edit.upButton()->isVisible());
        // In this style the Up key is ignored along with the hidden buttons, so the date stays
        // where stepBy left it.
        QTest::keyClick(&edit, Qt::Key_Up);
        QCOMPARE(edit.GetDate().date(), QDate::currentDate());
    }

    void theWeekdayShowsOnlyWithShowDia()
    {
        TDateEditPlus edit;
        // The list starts on Sunday, while QDate::dayOfWeek() counts Monday as 1 and Sunday as 7.
        // Friday therefore picks index 5, and Sunday has to wrap round to index 0, which the
        // second date checks.
        edit.setNomeSemana({"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"});
        edit.SetDate(QDateTime(QDate(2026, 12, 18), QTime())); // a Friday
        QCOMPARE(edit.weekdayText(), QString());
        edit.setShowDia(true);
        QCOMPARE(edit.weekdayText(), QString("Sexta"));
        edit.SetDate(QDateTime(QDate(2026, 12, 20), QTime()));
        QCOMPARE(edit.weekdayText(), QString("Domingo"));
        // An incomplete date has no weekday, so the name of the previous date must vanish.
        edit.setText("20/12");
        QCOMPARE(edit.weekdayText(), QString());
    }

    void flatButtonGlyphStatesAndClick()
    {
        TButtonFlat button;
        button.setNumGlyphs(2);
        button.setGlyph(":/host/glyphs/confirma.xpm"); // 16 wide: two 8-pixel halves
        QCOMPARE(button.iconSize(), QSize(8, 16));
        QVERIFY(!button.icon().isNull());
        int clicks = 0;
        connect(&button, &QToolButton::clicked, [&] { ++clicks; });
        button.Click();
        button.setEnabled(false);
        // Click() on a disabled button emits nothing, which keeps the count at 1.
        button.Click();
        QCOMPARE(clicks, 1);
    }

    void flatButtonAcceleratorClicksLikeTheMouse_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("clicks");
        // The table columns are plain int, so the enum values are stored as numbers and converted
        // back when the key is sent.
        const int alt = Qt::AltModifier, none = Qt::NoModifier;
        QTest::newRow("first letter") << QString("&Cancelar") << QString("Cancelar") << int(Qt::Key_C) << alt << true
                                      << true << 1;
        QTest::newRow("disabled") << QString("&Cancelar") << QString("Cancelar") << int(Qt::Key_C) << alt << false
                                  << true << 0;
        QTest::newRow("hidden") << QString("&Cancelar") << QString("Cancelar") << int(Qt::Key_C) << alt << true << false
                                << 0;
        QTest::newRow("letter without Alt")
            << QString("&Cancelar") << QString("Cancelar") << int(Qt::Key_C) << none << true << true << 0;
        QTest::newRow("another letter") << QString("&Cancelar") << QString("Cancelar") << int(Qt::Key_A) << alt << true
                                        << true << 0;
        QTest::newRow("inside a word") << QString("Salvar &como") << QString("Salvar como") << int(Qt::Key_C) << alt
                                       << true << true << 1;
        // The accelerator is the letter after the marker, not the first letter of the hint: Alt+S
        // does nothing when the c is marked.
        QTest::newRow("only the marked letter")
            << QString("Salvar &como") << QString("Salvar como") << int(Qt::Key_S) << alt << true << true << 0;
        QTest::newRow("no marker") << QString("Fechar") << QString("Fechar") << int(Qt::Key_F) << alt << true << true
                                   << 0;
        // A doubled ampersand shows as one and marks no letter, so P&&D reads P&D and Alt+D clicks
        // nothing.
        QTest::newRow("literal ampersand")
            << QString("P&&D") << QString("P&D") << int(Qt::Key_D) << alt << true << true << 0;
    }

    // The accelerator clicks the button while the key is handled; the focus stays in the edit.
    void flatButtonAcceleratorClicksLikeTheMouse()
    {
        QFETCH(QString, hint);
        QFETCH(QString, shown);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        QFETCH(int, clicks);
        QWidget form;
        // The layout hands both widgets to the form, which deletes them when it goes out of scope.
        auto *layout = new QVBoxLayout(&form);
        auto *edit = new QLineEdit;
        auto *button = new TButtonFlat;
        layout->addWidget(edit);
        layout->addWidget(button);
        button->setHint(hint);
        button->setEnabled(enabled);
        // An explicit setVisible(false) survives form.show(), so the hidden row really tests a
        // hidden button in a visible form.
        button->setVisible(visible);
        // Hint() gives back the text with its marker; only the tooltip loses it.
        QCOMPARE(button->Hint(), hint);
        QCOMPARE(button->toolTip(), shown);
        int clicked = 0;
        connect(button, &QToolButton::clicked, [&] { ++clicked; });
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked, clicks);
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    void flatAndLookupButtonsAreNeverTabbedTo()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *first = new QLineEdit, *last = new QLineEdit;
        layout->addWidget(first);
        layout->addWidget(new TButtonFlat);
        layout->addWidget(new TBtnPesquisa);
        layout->addWidget(last);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Both buttons sit between the two edits in the tab order, so one Tab must jump over them,
        // and one Backtab must do the same on the way back.
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), last);
        QTest::keyClick(last, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), first);
    }

    void lookupButtonRunsItsEventsInOrder()
    {
        ScriptedHost h;
        ds::ClientDataSet set;
        set.setFieldDefs({ds::FieldDef::text("CDGRUPFILI", 10)});
        set.CreateDataSet();
        for (const char *code : {"A", "B"}) {
            set.Append();
            set.FieldByName("CDGRUPFILI").setAsString(code);
            set.Post();
        }
        ui::DataSource source;
        source.setDataSet(&set);
        TBtnPesquisa button;
        button.setTitle("Agrupamento de Filiais");
        button.setDataSource(&source);
        QStringList events;
        button.OnBeforePesq = [&](QObject *sender, bool &) {
            events << (sender == &button ? "before" : "?");
            // Puts the cursor on A before each lookup that gets this far, so "after:B" can only
            // come from the row the lookup picked.
            set.First();
        };
        button.OnAfterPesq = [&](QObject *) { events << "after:" + set.FieldByName("CDGRUPFILI").AsString(); };
        // Rows count from zero, so 1 picks B; a negative row stands for a cancelled lookup.
        h.lookupRow = 1;
        button.click();
        h.lookupRow = -1; // the operator cancels
        button.click();
        // Clearing proceed stops the click before the lookup opens, and the after event does not
        // run either.
        button.OnBeforePesq = [&](QObject *, bool &proceed) { proceed = false; };
        button.click();
        // The first click gives before and after:B. The cancelled one gives only before, and the
        // third replaced the handler and logs nothing. Two lookups are recorded because a
        // cancelled one was still opened.
        QCOMPARE(events, QStringList({"before", "after:B", "before"}));
        QCOMPARE(h.lookups, QStringList({"Agrupamento de Filiais", "Agrupamento de Filiais"}));
        // The button has to catch what a handler throws and report it to the host; the exception
        // must not escape from click().
        button.OnBeforePesq = [&](QObject *, bool &) { throw std::runtime_error("Servidor fora do ar"); };
        button.click();
        QCOMPARE(h.errors, QStringList{"Servidor fora do ar"});
    }

    // F4 and Alt+Down in the associated edit press the lookup button while it is enabled; other
    // keys, other edits and a disabled button do nothing. The edit is the nearest one of its name.
    void lookupKeysInTheAssociatedEditPressTheButton()
    {
        ScriptedHost h;
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *panel = new QWidget;
        auto *panelLayout = new QVBoxLayout(panel);
        auto *edit = new QLineEdit, *other = new QLineEdit;
        edit->setObjectName("medCdGrupo");
        auto *button = new TBtnPesquisa;
        button->setAssociate("medCdGrupo");
        button->setTitle("Agrupamento de Filiais");
        panelLayout->addWidget(edit);
        panelLayout->addWidget(button);
        // Carries the same object name but sits outside the button's panel, so a search by name
        // alone could bind the wrong edit.
        auto *farther = new QLineEdit;
        farther->setObjectName("medCdGrupo");
        layout->addWidget(farther);
        layout->addWidget(panel);
        layout->addWidget(other);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        int presses = 0;
        connect(button, &QToolButton::clicked, [&] { ++presses; });
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F4);
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(presses, 2);
        // Each key press ran a whole lookup, not just the clicked signal.
        QCOMPARE(h.lookups.size(), 2);
        // Down needs Alt, and F4 must come without Shift: a near match must not press the button.
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_F4, Qt::ShiftModifier);
        QTest::keyClick(edit, Qt::Key_F9);
        QTest::keyClick(farther, Qt::Key_F4);
        QTest::keyClick(other, Qt::Key_F4);
        QCOMPARE(presses, 2);
        button->setEnabled(false);
        QTest::keyClick(edit, Qt::Key_F4);
        QCOMPARE(presses, 2);
        QCOMPARE(edit->text(), QString());
    }

    void missingLayoutIsAClearError()
    {
        try {
            FormLoader::load(":/nonexistent.ui", nullptr);
            QFAIL("a missing layout loaded");
        } catch (const HostError &e) {
            // The message has to name the path, so that whoever reads it can tell which layout
            // failed to load.
            QVERIFY(e.message().contains(":/nonexistent.ui"));
        }
    }
};

QTEST_MAIN(TestHostComponents)
#include "tst_hostcomponents.moc"
