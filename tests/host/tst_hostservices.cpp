/*
 * Checks the services that code reaches as free functions, such as session values, message boxes,
 * the wait animation and text helpers, together with the message table. A local ScriptedHost plays
 * the running program: the functions answer from it while it lives, and it records what they
 * showed. Its lifetime must end with the slot, because one case depends on no host being present.
 */
#include "host/Consiste.h"
#include "host/HostError.h"
#include "host/Session.h"
#include "host/ShowAvi.h"
#include "host/TMessages.h"
#include "platform/dataset/SilentAbort.h"
#include "tests/support/ScriptedHost.h"

#include <QTemporaryFile>
#include <QtTest>

using namespace host;

class TestHostServices : public QObject {
    Q_OBJECT
private slots:
    void sessionComesFromTheHost()
    {
        ScriptedHost h;
        h.op = "OPER01";
        h.perBranch = true;
        h.serverPort = 4321;
        QCOMPARE(Operador(), QString("OPER01"));
        QVERIFY(ModuFili());
        QCOMPARE(WebPort(), 4321);
        QCOMPARE(MainForm(), &h.mainWindow);
        LoadBPL("QMV28146", QVariantList{"CALCULA"});
        QCOMPARE(h.bplCalls.size(), 1);
        QCOMPARE(h.bplCalls[0].first, QString("QMV28146"));
    }

    void noHostIsAClearError()
    {
        // No ScriptedHost exists in this slot, so asking for the operator must throw instead of
        // returning an empty name.
        QVERIFY_THROWS_EXCEPTION(HostError, Operador());
        DeactiveShowAvi(); // never raises, even without a host
    }

    void messageTable()
    {
        TMessages m;
        // Each entry splits at its first bar only, so B keeps with|bars. For the repeated key A
        // the first entry wins.
        m.Messages = {"A|first", "B|with|bars", "C|", "A|second"};
        QCOMPARE(m.Msg("A"), QString("first"));
        QCOMPARE(m.Msg("B"), QString("with|bars"));
        QCOMPARE(m.Msg("C"), QString());
        // An unknown key comes back as its own text, while C yields an empty one; contains() tells
        // a missing key from an empty message.
        QCOMPARE(m.Msg("missing"), QString("missing"));
        QVERIFY(m.contains("C"));
        QVERIFY(!m.contains("missing"));

        ScriptedHost h;
        m.ShowMsg("B", MsgDlgType::Information, mbOK, 0);
        QCOMPARE(h.messages, QList<ScriptedHost::Message>({{"with|bars", MsgDlgType::Information, mbOK, {}}}));
    }

    void messageFilesKeepEscapesAndAccents()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        // The doubled backslashes put a literal \r\n on disk, which the loader turns into a real
        // line break. The blank line adds no entry, so two messages remain.
        file.write("EXISTE|\\r\\nLinha nova com \\\\ e ção\n\nOUTRO|x\n");
        file.close();
        TMessages m;
        m.loadFromFile(file.fileName());
        QCOMPARE(m.Messages.size(), 2);
        QCOMPARE(m.Msg("EXISTE"), QString("\r\nLinha nova com \\ e ção"));
        QVERIFY_THROWS_EXCEPTION(HostError, m.loadFromFile("/nonexistent/messages.txt"));
    }

    void emptyString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("empty");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks") << "   " << true;
        QTest::newRow("text") << " a " << false;
        QTest::newRow("T") << "T" << false;
    }
    void emptyString()
    {
        QFETCH(QString, text);
        QFETCH(bool, empty);
        QCOMPARE(EmptyString(text), empty);
    }

    void ajusta_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        // Digits are filled with zeros on the left and other text with blanks on the right: "10"
        // at width 10 gets eight zeros in front.
        QTest::newRow("digits get zeros") << "10" << 10 << "0000000010";
        QTest::newRow("cost type") << "3" << 2 << "03";
        QTest::newRow("text gets blanks") << "SUL" << 5 << "SUL  ";
        QTest::newRow("too long is cut") << "ABCDEFGHIJKL" << 10 << "ABCDEFGHIJ";
        QTest::newRow("exact") << "12" << 2 << "12";
        // An empty text counts as text, not as a number, so it becomes blanks instead of zeros.
        QTest::newRow("empty") << "" << 3 << "   ";
        // Blanks are trimmed before the padding is chosen; " 7 " becomes "7" and then "07".
        QTest::newRow("surrounding blanks") << " 7 " << 2 << "07";
    }
    void ajusta()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(Ajusta(text, width), expected);
    }

    void mensErroShowsThenAbortsSilently()
    {
        ScriptedHost h;
        QVERIFY_THROWS_EXCEPTION(ds::SilentAbort, MensErro("Filial deve ser informada.", true));
        MensErro("Só mostra.", false);
        // Both calls showed their message, so the throwing one displays it before it aborts;
        // nothing lands in the error list.
        QCOMPARE(h.messages.size(), 2);
        QCOMPARE(h.messages[0].text, QString("Filial deve ser informada."));
        QCOMPARE(h.messages[0].type, MsgDlgType::Error);
        QVERIFY(h.errors.isEmpty());
    }

    void waitAnimation()
    {
        ScriptedHost h;
        DeactiveShowAvi(); // harmless with none shown
        ActiveShowAvi(MainForm(), 6, "Verificando registros no servidor...");
        QVERIFY(h.waitShown);
        DeactiveShowAvi();
        QVERIFY(!h.waitShown);
        // The record outlasts the animation: one activation leaves one entry, and the two
        // DeactiveShowAvi calls add none.
        QCOMPARE(h.waits.size(), 1);
        QCOMPARE(h.waits[0].kind, 6);
        QCOMPARE(h.waits[0].caption, QString("Verificando registros no servidor..."));
    }
};

QTEST_MAIN(TestHostServices)
#include "tst_hostservices.moc"
