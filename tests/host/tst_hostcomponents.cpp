#include "ClientDataSet.h"
#include "DataSource.h"
#include "FormLoader.h"
#include "HostError.h"
#include "ScriptedHost.h"
#include "SilentAbort.h"
#include "TBtnPesquisa.h"
#include "TButtonFlat.h"
#include "TDateEditPlus.h"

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
        QTest::newRow("empty is accepted") << "" << true << QDate();
        QTest::newRow("full date") << "15/03/2024" << true << QDate(2024, 3, 15);
        QTest::newRow("short parts") << "1/3/2024" << true << QDate(2024, 3, 1);
        QTest::newRow("impossible day") << "31/02/2024" << false << QDate();
        QTest::newRow("incomplete") << "12/2024" << false << QDate();
    }
    void dateEdit()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QDate, date);
        TDateEditPlus edit;
        edit.setText(text);
        if (valid)
            edit.CheckValidDate();
        else
            QVERIFY_THROWS_EXCEPTION(HostError, edit.CheckValidDate());
        QCOMPARE(edit.GetDate().date(), date);
    }

    void dateEditSetsDatesWithoutTime()
    {
        TDateEditPlus edit;
        edit.SetDate(QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
        QCOMPARE(edit.text(), QString("01/03/2024"));
        QCOMPARE(edit.GetDate(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        QTest::keyClick(&edit, Qt::Key_Up);
        QCOMPARE(edit.GetDate().date(), QDate(2024, 3, 2));
        edit.SetDate(QDateTime());
        QCOMPARE(edit.text(), QString());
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
        button.Click();
        QCOMPARE(clicks, 1);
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
            set.First();
        };
        button.OnAfterPesq = [&](QObject *) { events << "after:" + set.FieldByName("CDGRUPFILI").AsString(); };
        h.lookupRow = 1;
        button.click();
        h.lookupRow = -1; // the operator cancels
        button.click();
        button.OnBeforePesq = [&](QObject *, bool &proceed) { proceed = false; };
        button.click();
        QCOMPARE(events, QStringList({"before", "after:B", "before"}));
        QCOMPARE(h.lookups, QStringList({"Agrupamento de Filiais", "Agrupamento de Filiais"}));
        button.OnBeforePesq = [&](QObject *, bool &) { throw std::runtime_error("Servidor fora do ar"); };
        button.click();
        QCOMPARE(h.errors, QStringList{"Servidor fora do ar"});
    }

    void missingLayoutIsAClearError()
    {
        try {
            FormLoader::load(":/nonexistent.ui", nullptr);
            QFAIL("a missing layout loaded");
        } catch (const HostError &e) {
            QVERIFY(e.message().contains(":/nonexistent.ui"));
        }
    }
};

QTEST_MAIN(TestHostComponents)
#include "tst_hostcomponents.moc"
