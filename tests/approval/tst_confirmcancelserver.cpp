// The approval screen confirming and cancelling against the real application server: after
// each operation the database holds what the grid and the observation show.

#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "clients/Cvr31700.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/dataset/FilteredCopy.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/DBGrid.h"
#include "tests/support/ApprovalScreenOnServer.h"
#include "tests/support/ApprovalScreenSteps.h"
#include "tests/support/RulesFixture.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/Sql.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace host;

class TestConfirmCancel : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<ScriptedHost> h;
    TfrmAprovCardMat *frm = nullptr;
    const QDate today = QDate::currentDate();
    const QDate month = QDate(today.year(), today.month(), 1);

    // The screen as leaving the filter panel leaves it: all branches and services of the month,
    // cost type "02", loaded from the server; the cursor on the third row.
    // The month as an operator loads it: filters chosen, then the focus leaves the filter panel
    // for the grid, which runs the screen's own validations and getDados. Loading with the focus
    // elsewhere would leave the screen free to close its data sets when the window later gets
    // the focus back inside the filter panel.
    void load()
    {
        frm->stListaFili = "T";
        frm->stListaServ = "T";
        frm->depMesCard->SetDate(QDateTime(month, QTime(0, 0)));
        frm->cbbTipoCust->setCurrentIndex(1); // "02 - Custo Contratual", the restricted branch's contract
        frm->medCdGrupo->setFocus();
        frm->dbgDados->setFocus();
        QVERIFY(frm->cdsAprovCardMatr.Active());
        QVERIFY(frm->cdsObservacao.Active());
        frm->cdsAprovCardMatr.setRecNo(3);
        QVERIFY(frm->sbtConfirma->isEnabled());
        QVERIFY(frm->sbtCancela->isEnabled());
    }
    void edit(const QString &key, const QString &field, const QString &value)
    {
        QVERIFY(locateKey(frm->cdsAprovCardMatr, key));
        frm->cdsAprovCardMatr.Edit();
        frm->cdsAprovCardMatr.FieldByName(field).setAsString(value);
        frm->cdsAprovCardMatr.Post();
    }

    // Approval date, operator and row observation of every row, as the grid shows them and as
    // the database holds them; and the general observation.
    QStringList shown()
    {
        QStringList out;
        ds::ClientDataSet copy;
        copy.setData(frm->cdsAprovCardMatr.Data());
        for (copy.First(); !copy.Eof(); copy.Next()) {
            const ds::Field approval = copy.FieldByName("DTAPROCARDMATR");
            out << QStringList{copy.FieldByName("CDFILIAL").AsString(), copy.FieldByName("CDSERVFILI").AsString(),
                               approval.IsNull() ? QString() : approval.AsDateTime().toString(Qt::ISODate),
                               copy.FieldByName("CDOPERAPROCARDMATR").AsString(),
                               copy.FieldByName("DSOBSAPROCARDMATR").AsString()}
                       .join('|');
        }
        out << (frm->cdsObservacao.IsEmpty() ? QString()
                                             : frm->cdsObservacao.FieldByName("DSGERAPROCARDMATR").AsString());
        return out;
    }
    QStringList stored()
    {
        QStringList out;
        SqlRows q(server->db(),
                  "SELECT CDFILIAL, CDSERVFILI, DTAPROCARDMATR, COALESCE(CDOPERAPROCARDMATR, ''), "
                  "COALESCE(DSOBSAPROCARDMATR, '') FROM CARDAPIO WHERE DTMESCARD = ? ORDER BY CDFILIAL, CDSERVFILI",
                  {appserver::storedMonth(month)});
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), isoOf(q.value(2)), q.value(3).toString(),
                               q.value(4).toString()}
                       .join('|');
        q.finish();
        SqlRows obs(server->db(), "SELECT DSGERAPROCARDMATR FROM OBSMES WHERE DTMESCARDAPROVMATR = ?",
                    {appserver::storedMonth(month)});
        out << (obs.next() ? obs.value(0).toString() : QString());
        obs.finish();
        return out;
    }
    QString stamp(const QString &key)
    {
        for (const QString &row : stored())
            if (row.startsWith(key.left(4) + "|" + key.mid(5) + "|"))
                return row.section('|', 2, 3);
        return "<none>";
    }

private slots:
    void init()
    {
        try {
            server = std::make_unique<ServerFixture>();
            fillRules(*server, today);
            addMenuWithinContract(*server, today);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        h = std::make_unique<ScriptedHost>();
        h->opName = "Ana Matriz";
        frm = openApprovalScreenOnServer(*h, server->port());
        QVERIFY(frm);
        load();
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        h->messages.clear();
        h->waits.clear();
    }

    void cleanup() { endScreenTest(h, server); }

    void confirmMarkedRows()
    {
        QCOMPARE(shown(), stored());
        for (const char *key : {"0001/00001", "0002/00001", "0002/00002", "0003/00001"})
            edit(key, "IDMARCADO", "S");
        edit("0001/00002", "DSOBSAPROCARDMATR", "Aguardando a filial");
        frm->cdsAprovCardMatr.setRecNo(3);
        h->answers = {mrOk, mrYes, mrOk, mrOk};
        frm->sbtConfirma->Click();
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(h->messages.size(), 4);
        QVERIFY(h->messages[0].text.startsWith("Serão aprovados somente"));
        QCOMPARE(h->messages[1].text, QString("Os cardápios já aprovados serão desconsiderados. Confirma operação?"));
        QVERIFY(h->messages[2].text.contains("Alguns cardápios não foram aprovados"));
        // After the restriction message, the marked menus the server left as they were, and why.
        QCOMPARE(h->messages[3].text, QString("2 de 4 cardápios marcados foram aprovados. Não foram aprovados:\n\n"
                                              "0002/00001 Filial 0002 - Serviço 00001: infringiu restrições "
                                              "contratuais\n"
                                              "0003/00001 Filial 0003 - Serviço 00001: já estava aprovado pela "
                                              "matriz"));
        QVERIFY(stamp("0001/00001").endsWith("|MATRIZ"));
        QVERIFY(stamp("0002/00002").endsWith("|MATRIZ"));
        QCOMPARE(stamp("0002/00001"), QString("|"));
        QCOMPARE(stamp("0003/00001"), OldStamp.toString(Qt::ISODate) + "|OUTRO");
        QCOMPARE(shown(), stored());
        QVERIFY(stored().join('\n').contains("Aguardando a filial"));
        QCOMPARE(currentKey(frm->cdsAprovCardMatr), QString("0002/00001"));
        QVERIFY(locateKey(frm->cdsAprovCardMatr, "0001/00001"));
        QCOMPARE(frm->cdsAprovCardMatr.FieldByName("NMOPERADOR").AsString(), QString("Ana Matriz"));
    }

    // Mark all, then confirm: every menu the head office may approve is approved, the others keep
    // what they had.
    void confirmEveryRowMarkedByTheTitle()
    {
        const QString expired = stamp("0004/00002");
        frm->dbgDados->OnTitleClick(frm->dbgDados->Columns()[0]);
        QVERIFY(!ds::anyRowMatches(frm->cdsAprovCardMatr, "IDMARCADO <> 'S'"));
        h->answers = {mrOk, mrYes, mrOk};
        frm->sbtConfirma->Click();
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QVERIFY(stamp("0001/00001").endsWith("|MATRIZ"));
        QVERIFY(stamp("0002/00002").endsWith("|MATRIZ"));
        QCOMPARE(stamp("0002/00001"), QString("|")); // its contract keeps it out
        QCOMPARE(stamp("0003/00001"), OldStamp.toString(Qt::ISODate) + "|OUTRO");
        QCOMPARE(stamp("0004/00002"), expired);
        QCOMPARE(shown(), stored());
        QCOMPARE(frm->cdsAprovCardMatr.ChangeCount(), 0);
    }

    void confirmObservationOnly()
    {
        typeObservation(frm->cdsObservacao, "Revisar as sobremesas.");
        h->answers = {mrYes};
        frm->sbtConfirma->Click();
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(stored().last(), QString("Revisar as sobremesas."));
        QCOMPARE(shown(), stored());
        QCOMPARE(frm->cdsObservacao.ChangeCount(), 0);
        QCOMPARE(currentKey(frm->cdsAprovCardMatr), QString("0002/00001"));
    }

    void cancelMarkedRows()
    {
        edit("0003/00001", "IDMARCADO", "S");
        edit("0001/00002", "IDMARCADO", "S");
        h->answers = {mrYes, mrOk};
        frm->sbtCancela->Click();
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(h->messages.size(), 2);
        QCOMPARE(h->messages[0].text, QString("Os cardápios já cancelados serão desconsiderados. Confirma operação?"));
        QCOMPARE(h->messages[1].text,
                 QString("1 de 2 cardápios marcados tiveram a aprovação cancelada. Não foram cancelados:\n\n"
                         "0001/00002 Filial 0001 - Serviço 00002: não estava aprovado pela matriz"));
        QCOMPARE(stamp("0003/00001"), QString("|"));
        QCOMPARE(shown(), stored());

        // Past its deadline: the whole call is refused, nothing changes.
        const QStringList before = stored();
        edit("0004/00002", "IDMARCADO", "S");
        edit("0001/00001", "IDMARCADO", "S");
        h->answers = {mrYes};
        frm->sbtCancela->Click();
        QCOMPARE(h->errors,
                 QStringList{"Data de aprovação pela matriz expirada.\n\n"
                             "Cardápios marcados com a data limite expirada:\n0004/00002 Filial 0004 - Serviço 00002"});
        QVERIFY(!h->waitShown);
        QCOMPARE(stored(), before);
        QVERIFY(locateKey(frm->cdsAprovCardMatr, "0004/00002"));
        QCOMPARE(frm->cdsAprovCardMatr.FieldByName("IDMARCADO").AsString(), QString("S")); // kept for a retry

        // Its mark comes off with Space although its deadline has passed, and the retry goes
        // through without it.
        const QString expired = stamp("0004/00002");
        frm->dbgDados->setFocus();
        frm->dbgDados->setSelectedIndex(0);
        QVERIFY(locateKey(frm->cdsAprovCardMatr, "0004/00002"));
        QTest::keyClick(frm->dbgDados, Qt::Key_Space);
        QCOMPARE(frm->cdsAprovCardMatr.FieldByName("IDMARCADO").AsString(), QString("N"));
        h->errors.clear();
        h->answers = {mrYes, mrOk};
        frm->sbtCancela->Click();
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(stamp("0004/00002"), expired);
        QCOMPARE(shown(), stored());
    }

    void cancelObservationOnly()
    {
        typeObservation(frm->cdsObservacao, "Cancelamento revisto.");
        h->answers = {mrYes};
        frm->sbtCancela->Click();
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(h->waits.last().caption, QString("Cancelando aprovações..."));
        QCOMPARE(stored().last(), QString("Cancelamento revisto."));
        QCOMPARE(shown(), stored());
    }
};

QTEST_MAIN(TestConfirmCancel)
#include "tst_confirmcancelserver.moc"
