// Confirming and cancelling approvals on the approval screen, with a scripted host answering
// the dialogs and a scripted server answering the calls.

#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "contracts/AprovCardMatrContract.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/rpc/ServerModules.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/VirtualKey.h"
#include "tests/support/ApprovalScreenSteps.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"

#include <QLineEdit>
#include <QtTest>

using namespace host;
using Message = ScriptedHost::Message;

namespace {

// The tests compare these texts character by character with what the screen shows, unusual
// spellings included, so a wording change in the screen has to be repeated here.
const QString Caption = "Confirmação";
const QString CardInf = "Cardápio deve ser informado.";
const QString SemAcesso =
    "Operador não pertence ao grupo de operadores com permissão de liberação e revisão de cardápio descentralizado.";
const QString VerificaRestr =
    "Serão aprovados somente os cardápios das filiais que não infrigiram nenhuma restrição "
    "contratual, conforme parametrizado para a filial na tela \"Parâmetros do Planejamento\".";
const QString ExisteRestricao =
    "\r\nAlguns cardápios não foram aprovados por terem infrigido restrições contratuais. Ao "
    "selecionar o cardápio não aprovado (coluna \"Aprovação da Matriz\" em branco) , as "
    "restrições serão exibidas.";
// A fixed moment for approvals that exist before the test acts. It lies well before any run, so it
// can't be mistaken for a stamp the screen takes from the clock.
const QDateTime Stamp(QDate(2024, 3, 10), QTime(9, 30));

// Expected value of a yes/no style question. Yes is the expected default button whatever the
// button set, so a question that also offers Cancel is built here too.
Message question(const QString &text, int buttons)
{
    return {text, MsgDlgType::Confirmation, buttons, Caption, MsgBoxIcon::Question, mbYes};
}
// Leaves the caption empty and names neither icon nor default button; those two keep the values
// Message gives them by itself.
Message information(const QString &text)
{
    return {text, MsgDlgType::Information, mbOK, {}};
}
Message error(const QString &text)
{
    return {text, MsgDlgType::Error, mbOK, {}};
}

// A grid row: key "branch/service", approved (by `approver`, OUTRO at Stamp unless said) or not,
// restricted or not.
struct Row {
    // Four characters of branch, a slash, five of service. gridRow cuts at these fixed positions:
    // "0001/00002" gives "0001" from left(4) and "00002" from mid(5), so a key of another length
    // would be split wrongly.
    QString key;
    bool approved = false;
    bool restricted = false;
    // Only read while `approved` is true; gridRow writes nulls otherwise. OUTRO marks an approval
    // that was there before, MATRIZ one made by the operator of these tests.
    QString approver = "OUTRO";
};

// The values are matched to contracts::aprovCardMatr::gridFields() by position alone. A field
// added, removed or moved there needs the same change in this list.
QVector<QVariant> gridRow(const Row &r, const QDate &month)
{
    // Invalid variants stand for null columns. An unapproved row must have null approval columns,
    // not empty ones, because the tests ask IsNull() on them.
    const QVariant noDate;
    const QVariant noText;
    // The dates are derived from the month passed in: for 1 March 2024, addDays(20) gives 21 March
    // at 23:00 and addDays(2) gives 3 March at 08:00.
    return {QDateTime(month.addDays(20), QTime(23, 0)),
            "N",
            r.key.left(4),
            "Filial " + r.key.left(4),
            r.key.mid(5),
            "Serviço " + r.key.mid(5),
            QDateTime(month.addDays(2), QTime(8, 0)),
            r.approved ? QVariant(r.approver) : noText,
            r.approved ? QVariant(r.approver == "OUTRO" ? "Otávio Outro" : "Operador da Matriz") : noText,
            r.approved ? QVariant(Stamp) : noDate,
            noText,
            QDateTime(month, QTime(0, 0)),
            r.restricted ? "S" : "N"};
}

// With no rows the packet still carries the field definitions, which is how a test sends an empty
// but well-formed grid.
ds::DataPacket gridPacket(const QVector<Row> &rows, const QDate &month)
{
    QVector<QVector<QVariant>> out;
    for (const Row &r : rows)
        out << gridRow(r, month);
    return ds::DataPacket::fromRows(contracts::aprovCardMatr::gridFields(), out);
}

// confirmar's payload: the observation, the new grid and the restriction outcome.
QVariant confirmReply(const ds::DataPacket &grid, const QString &outcome)
{
    // confirmar answers with this list of three, in this order, while cancelar answers with the
    // bare grid packet. Tests that run both methods therefore build the payload separately for
    // each. The outcome is "S" when restrictions left rows unapproved and "N" when they did not.
    return QVariantList{
        QVariant::fromValue(ds::DataPacket::fromRows(contracts::aprovCardMatr::observationFields(), {})),
        QVariant::fromValue(grid), outcome};
}

} // namespace

namespace QTest {
// QCOMPARE calls this to print a Message when a comparison fails. It has to be declared in
// namespace QTest and before the first comparison that uses it.
template <> char *toString(const Message &m)
{
    // QTest releases the returned text with delete[], so it must be a copy made by qstrdup and not
    // a pointer into the temporary QString.
    return qstrdup(qPrintable(QString("{%1, type %2, buttons %3, caption %4, icon %5, default %6}")
                                  .arg(m.text)
                                  .arg(int(m.type))
                                  .arg(m.buttons)
                                  .arg(m.caption)
                                  .arg(int(m.icon))
                                  .arg(m.defaultButton)));
}
} // namespace QTest

// Drives the real screen between two scripted ends. A test calls load(), makes pending edits with
// mark() or typeObservation(), sets `payload` or `failure` for the server, queues the dialog
// answers in h->answers and presses a button. It then compares the messages shown, the arguments
// the server received and the state left in the two data sets. The order matters: load() fills
// `rows`, which decidedGrid() reads, and replaces whatever edits were made earlier.
class TestConfirmCancel : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHost> h;
    std::unique_ptr<ScriptedServer> server;
    // Not owned here. init() reads it again from the global for every test, since each test
    // creates the screen anew.
    TfrmAprovCardMat *frm = nullptr;
    // One month for everything: init() puts it in the screen's date field, and the grid and
    // observation rows are dated from it.
    const QDate month = QDate(2024, 3, 1);
    // The grid as load() last set it up. Marks and server replies do not change it, so
    // gridPacket(rows, month) yields the grid without any decision.
    QVector<Row> rows;
    // What the scripted server answers to confirmar and cancelar: a payload, or an error text.
    QVariant payload;
    // Takes precedence: while it is not empty the server refuses every write, whatever `payload`
    // holds.
    QString failure;

    // The screen as loading leaves it: four rows, the observation "Antiga", cursor on the third.
    void load(const QString &observation = "Antiga")
    {
        // One row for each case: the first and fourth are open, the second is already approved by
        // OUTRO, the third is open but restricted. Expected questions and summaries depend on
        // this, so changing a flag here changes what many tests must expect.
        rows = {{"0001/00001"}, {"0001/00002", true}, {"0002/00001", false, true}, {"0003/00001"}};
        frm->cdsAprovCardMatr.setData(gridPacket(rows, month));
        // An empty argument leaves the observation set without rows, which makes a typed
        // observation an insert instead of an edit.
        ds::DataPacket obs = ds::DataPacket::fromRows(contracts::aprovCardMatr::observationFields(), {});
        if (!observation.isEmpty())
            obs = ds::DataPacket::fromRows(contracts::aprovCardMatr::observationFields(),
                                           {{QDateTime(month, QTime(0, 0)), observation}});
        frm->cdsObservacao.setData(obs);
        // Record numbers start at 1, so 3 is "0002/00001". That is the key later tests look for
        // when they check that the cursor came back.
        frm->cdsAprovCardMatr.setRecNo(3);
    }
    // The grid as the server answers a write of the `marked` rows that decides each it can:
    // confirmar approves those not approved (by MATRIZ), cancelar withdraws every approval.
    ds::DataPacket decidedGrid(const QString &method, const QStringList &marked) const
    {
        // Works on a copy, so `rows` keeps the state before the decision and can serve for another
        // reply.
        QVector<Row> out = rows;
        for (Row &r : out) {
            if (!marked.contains(r.key))
                continue;
            // Clearing the flag is enough, as gridRow then writes nulls whatever approver the row
            // still names. For confirmar with "0001/00001" and "0001/00002" marked, the first
            // becomes approved by MATRIZ and the second stays with OUTRO.
            if (method == "cancelar")
                r.approved = false;
            else if (!r.approved)
                r = {r.key, true, r.restricted, "MATRIZ"};
        }
        return gridPacket(out, month);
    }
    // Marks a row through Edit and Post, as a pending change of the data set. A failed QVERIFY in
    // here leaves only this helper: the test is recorded as failed, but its remaining lines still
    // run.
    void mark(const QString &key)
    {
        QVERIFY(locateKey(frm->cdsAprovCardMatr, key));
        frm->cdsAprovCardMatr.Edit();
        frm->cdsAprovCardMatr.FieldByName("IDMARCADO").setAsString("S");
        frm->cdsAprovCardMatr.Post();
        // Locating the key moved the cursor, so it goes back to the third row, the position from
        // which the tests judge whether an operation restored it.
        frm->cdsAprovCardMatr.setRecNo(3);
    }
    // The screen may make other calls as well, for instance at start-up, so the tests count only
    // the two writing methods.
    QList<ScriptedServer::Call> writes() const
    {
        QList<ScriptedServer::Call> out;
        for (const ScriptedServer::Call &c : server->calls())
            if (c.method == "confirmar" || c.method == "cancelar")
                out << c;
        return out;
    }
    // The rows of a sent grid packet, by key: approval date and operator code.
    static QMap<QString, QPair<QDateTime, QString>> stampsOf(const QVariant &packet)
    {
        // The packet is read in a data set of its own, so walking through it doesn't move the
        // cursor of the screen's grid.
        ds::ClientDataSet set;
        set.setData(packet.value<ds::DataPacket>());
        QMap<QString, QPair<QDateTime, QString>> out;
        // A null date becomes an invalid QDateTime and a null operator an empty string. A row
        // without approval therefore equals a default-constructed pair, which the tests use as the
        // expected value.
        for (set.First(); !set.Eof(); set.Next())
            out[set.FieldByName("CDFILIAL").AsString() + "/" + set.FieldByName("CDSERVFILI").AsString()] = {
                set.FieldByName("DTAPROCARDMATR").IsNull() ? QDateTime()
                                                           : set.FieldByName("DTAPROCARDMATR").AsDateTime(),
                set.FieldByName("CDOPERAPROCARDMATR").AsString()};
        return out;
    }
    // Any name other than "confirmar" presses the cancel button, so a misspelt method in a data
    // row would quietly test cancelling.
    void click(const QString &method) { (method == "confirmar" ? frm->sbtConfirma : frm->sbtCancela)->Click(); }

private slots:
    void init()
    {
        h = std::make_unique<ScriptedHost>();
        server = ScriptedServer::forScreens();
        // Stands in for the server on each call. The arguments come by reference, so what is
        // written into `a` goes back to the screen along with the reply.
        server->answer = [this](const QString &method, QVector<QVariant> &a) -> QVariant {
            // Calls other than the two writes get a failure reply. The errors this may raise while
            // the screen starts are cleared further down.
            if (method != "confirmar" && method != "cancelar")
                return rpc::failureReply("não previsto");
            // Done before the failure check, so a refused call also brings back a changed list;
            // the failure tests rely on that.
            a[1] = QString("_0001_"); // the server rewrites the lists
            if (!failure.isEmpty())
                return rpc::failureReply(failure);
            // Argument 6 is the grid. When only the observation is sent it is invalid, and the
            // reply then carries no payload and must leave the grid as it is.
            return rpc::successReply(a[6].isValid() ? payload : QVariant());
        };
        h->serverPort = server->port();
        approval::criaLibCardFilial();
        frm = frmAprovCardMat;
        QVERIFY(frm);
        // The window takes the focus now, not in the middle of a call's wait, where the focus
        // entering the filter panel would close the data sets under the operation.
        frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm->window()));
        // Access and buttons are set by hand, so the tests don't depend on what the start-up calls
        // decided.
        frm->boTemAcesso = true;
        frm->sbtConfirma->setEnabled(true);
        frm->sbtCancela->setEnabled(true);
        // observationOnly expects the group and the two lists back, unchanged, as the first three
        // arguments of the call.
        frm->medCdGrupo->setText("0000000001");
        frm->stListaFili = "T";
        frm->stListaServ = "T";
        frm->depMesCard->SetDate(QDateTime(month, QTime(0, 0)));
        // What the start-up showed is no part of these tests.
        h->errors.clear();
        h->messages.clear();
        h->waits.clear();
        // QTest runs all tests on one object, so a reply or failure set by the previous test would
        // still be in force here.
        failure.clear();
        payload = QVariant();
    }

    // Runs after every data row, also after one that failed.
    void cleanup() { endScreenTest(h, server); }

    void nothingToSendAndTheAccessCheck_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("refusal"); // empty: the question comes
        QTest::newRow("confirmar nothing") << "confirmar" << true << false << CardInf;
        QTest::newRow("cancelar nothing") << "cancelar" << true << false << CardInf;
        // Lacking both a mark and access gives the message about the menu: whether there is
        // anything to send is checked before access.
        QTest::newRow("cancelar nothing, no access") << "cancelar" << false << false << CardInf;
        QTest::newRow("cancelar marked, no access") << "cancelar" << false << true << SemAcesso;
        // Only cancelling refuses for lack of access at this level. The confirming method asks its
        // question all the same; the F2 key handler is where access is checked for it, as the last
        // test shows.
        QTest::newRow("confirmar marked, no access") << "confirmar" << false << true << QString();
    }

    void nothingToSendAndTheAccessCheck()
    {
        QFETCH(QString, method);
        QFETCH(bool, access);
        QFETCH(bool, marked);
        QFETCH(QString, refusal);
        load();
        if (marked)
            mark("0001/00001");
        frm->boTemAcesso = access;
        h->answers = {mrNo};
        // The operations are called directly instead of through the buttons, so the outcome can't
        // depend on whether a button is enabled.
        ui::guarded([&] { method == "confirmar" ? frm->confirmarOperacao() : frm->cancelarOperacao(); });
        if (refusal.isEmpty())
            QCOMPARE(h->messages, (QList<Message>{question("Confirma operação?", mbYes | mbNo)}));
        else
            QCOMPARE(h->messages, (QList<Message>{error(refusal)}));
        // Holds for every data row: either the refusal stops the operation or the answer No does.
        QVERIFY(writes().isEmpty());
    }

    void observationOnly_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wait");
        QTest::newRow("confirmar") << "confirmar"
                                   << "Nenhum cardápio foi selecionado para aprovação. Confirma observação geral?"
                                   << "Gravando observações...";
        // Cancelling shows the same wait text with and without marked rows, while confirming has a
        // separate one for saving only the observation.
        QTest::newRow("cancelar") << "cancelar"
                                  << "Nenhum cardápio foi selecionado para cancelamento. Confirma observação geral?"
                                  << "Cancelando aprovações...";
    }

    // With no row marked, a changed observation is enough to send, after a question with three
    // buttons. No must leave the typed text pending; Yes sends it alone and merges it.
    void observationOnly()
    {
        QFETCH(QString, method);
        QFETCH(QString, text);
        QFETCH(QString, wait);
        load();
        typeObservation(frm->cdsObservacao, "Nova");
        const Message asked = question(text, mbYes | mbNo | mbCancel);

        h->answers = {mrNo, mrNo};
        click(method);
        click(method); // No changes nothing: the same question again
        QCOMPARE(h->messages, (QList<Message>{asked, asked}));
        QVERIFY(writes().isEmpty());
        QCOMPARE(frm->cdsObservacao.FieldByName("DSGERAPROCARDMATR").AsString(), QString("Nova"));

        // The messages accumulate, so they are cleared to let the next comparison see only what
        // the third click showed.
        h->messages.clear();
        h->answers = {mrYes};
        click(method);
        QCOMPARE(h->messages, (QList<Message>{asked}));
        QCOMPARE(writes().size(), 1);
        const QVector<QVariant> a = writes()[0].arguments;
        // Both methods share the first seven arguments; confirmar adds two, the last of which
        // tells whether restricted rows are among the marked ones.
        QCOMPARE(a.size(), method == "confirmar" ? 9 : 7);
        QCOMPARE(a[0], QVariant("0000000001"));
        QCOMPARE(a[1], QVariant("T"));
        QCOMPARE(a[2], QVariant("T"));
        QCOMPARE(a[3].toDateTime(), QDateTime(month, QTime(0, 0)));
        QCOMPARE(a[4], QVariant("MATRIZ"));
        ds::ClientDataSet sent;
        sent.setData(a[5].value<ds::DataPacket>());
        QCOMPARE(sent.FieldByName("DSGERAPROCARDMATR").AsString(), QString("Nova"));
        // The packet keeps its pending change: loaded into a fresh data set it still counts one,
        // and not merely a row with the new text.
        QCOMPARE(sent.ChangeCount(), 1);
        QVERIFY(!a[6].isValid());
        if (method == "confirmar") {
            QCOMPARE(a[7], QVariant(""));
            QCOMPARE(a[8], QVariant("N"));
        }
        QCOMPARE(h->waits.size(), 1);
        QCOMPARE(h->waits[0].kind, 6);
        QCOMPARE(h->waits[0].caption, wait);
        QVERIFY(!h->waitShown);
        QCOMPARE(frm->cdsObservacao.ChangeCount(), 0); // merged: no longer informed
        // The screen takes over the list as the server rewrote it, in place of the "T" set by
        // init().
        QCOMPARE(frm->stListaFili, QString("_0001_"));
        // The reply carried no grid, so the four loaded rows and the cursor must be untouched.
        QCOMPARE(frm->cdsAprovCardMatr.RecordCount(), 4);
        QCOMPARE(currentKey(frm->cdsAprovCardMatr), QString("0002/00001"));
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
    }

    void observationOnlyCancelShowsTheLoadedText_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("confirmar") << "confirmar"
                                   << "Antiga";
        QTest::newRow("cancelar") << "cancelar"
                                  << "Antiga";
        QTest::newRow("confirmar, none loaded") << "confirmar"
                                                << "";
    }

    // Cancel differs from No: it drops the typed text and goes back to what was loaded, where No
    // keeps the text for another try.
    void observationOnlyCancelShowsTheLoadedText()
    {
        QFETCH(QString, method);
        QFETCH(QString, loaded);
        load(loaded);
        typeObservation(frm->cdsObservacao, "Nova");
        h->answers = {mrCancel};
        click(method);
        QCOMPARE(h->messages.size(), 1);
        QVERIFY(writes().isEmpty());
        QCOMPARE(frm->cdsObservacao.ChangeCount(), 0);
        // When nothing was loaded the typed observation was a new row, so undoing it must remove
        // the row and not just blank its text.
        QCOMPARE(frm->cdsObservacao.RecordCount(), loaded.isEmpty() ? 0 : 1);
        if (!loaded.isEmpty())
            QCOMPARE(frm->cdsObservacao.FieldByName("DSGERAPROCARDMATR").AsString(), loaded);
        QCOMPARE(currentKey(frm->cdsAprovCardMatr), QString("0002/00001"));
    }

    void aNewObservationTakesTheMenuMonthBeforeTheQuestion()
    {
        load("");
        typeObservation(frm->cdsObservacao, "Primeira");
        // Makes sure the case is really the intended one: the new row is still being inserted and
        // not yet posted when the button is pressed.
        QCOMPARE(frm->cdsObservacao.State(), ds::DataSetState::Insert);
        h->answers = {mrNo};
        click("confirmar");
        // The row is posted, with the month taken from the screen's date field, before the
        // question appears. Answering No doesn't undo this, so one pending change remains.
        QCOMPARE(frm->cdsObservacao.State(), ds::DataSetState::Browse);
        QCOMPARE(frm->cdsObservacao.FieldByName("DTMESCARDAPROVMATR").AsDateTime(), QDateTime(month, QTime(0, 0)));
        QCOMPARE(frm->cdsObservacao.ChangeCount(), 1);
    }

    void markedRowsQuestionAndStamps_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("summary"); // of the marked rows the call left undecided
        // Of the two marked rows only "0001/00001" can still be approved, hence "1 de 2" and a
        // line for the other. The question also warns that approved rows will be skipped.
        QTest::newRow("confirmar, one already approved")
            << "confirmar" << QStringList{"0001/00001", "0001/00002"}
            << "Os cardápios já aprovados serão desconsiderados. Confirma operação?"
            << "1 de 2 cardápios marcados foram aprovados. Não foram aprovados:\n\n"
               "0001/00002 Filial 0001 - Serviço 00002: já estava aprovado pela matriz";
        // An empty summary means that every marked row was decided, and then no message may follow
        // the question.
        QTest::newRow("confirmar, none approved")
            << "confirmar" << QStringList{"0001/00001", "0003/00001"} << "Confirma operação?" << QString();
        // The mirror image of the first case: the same two rows, but now the unapproved one is
        // skipped.
        QTest::newRow("cancelar, one not approved")
            << "cancelar" << QStringList{"0001/00001", "0001/00002"}
            << "Os cardápios já cancelados serão desconsiderados. Confirma operação?"
            << "1 de 2 cardápios marcados tiveram a aprovação cancelada. Não foram cancelados:\n\n"
               "0001/00001 Filial 0001 - Serviço 00001: não estava aprovado pela matriz";
        QTest::newRow("cancelar, all approved")
            << "cancelar" << QStringList{"0001/00002"} << "Confirma operação?" << QString();
    }

    void markedRowsQuestionAndStamps()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, marked);
        QFETCH(QString, text);
        QFETCH(QString, summary);
        load();
        for (const QString &k : marked)
            mark(k);
        // Built after load(), because decidedGrid() starts from `rows`.
        payload = method == "confirmar" ? confirmReply(decidedGrid(method, marked), "N")
                                        : QVariant::fromValue(decidedGrid(method, marked));

        h->answers = {mrNo};
        click(method);
        QCOMPARE(h->messages, (QList<Message>{question(text, mbYes | mbNo)}));
        QVERIFY(writes().isEmpty());
        for (const auto &[key, stamp] : stampsOf(QVariant::fromValue(frm->cdsAprovCardMatr.Data())).asKeyValueRange())
            QCOMPARE(stamp.second.isEmpty(), key != "0001/00002"); // No stamped nothing

        h->messages.clear();
        h->answers = {mrYes};
        // The window is a second wider on both sides than the click itself, which leaves room for
        // a stamp kept with less precision than the clock.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        click(method);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QList<Message> expected{question(text, mbYes | mbNo)};
        if (!summary.isEmpty())
            expected << information(summary);
        QCOMPARE(h->messages, expected);
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(writes().size(), 1);
        const QVector<QVariant> a = writes()[0].arguments;
        QVERIFY(!a[5].isValid()); // the observation was not changed
        const auto sent = stampsOf(a[6]);
        for (auto it = sent.begin(); it != sent.end(); ++it) {
            // An approval that already exists goes out as it was, marked or not, and under both
            // methods: the operator pressing the button must not replace the earlier approver.
            if (it.key() == "0001/00002") {
                QCOMPARE(it.value(), (QPair<QDateTime, QString>{Stamp, "OUTRO"}));
            } else if (marked.contains(it.key())) {
                // A marked row without an approval is stamped with the current time and operator,
                // and this applies to cancelling as well as confirming.
                QVERIFY(it.value().first >= before && it.value().first <= after);
                QCOMPARE(it.value().second, QString("MATRIZ"));
            } else {
                QCOMPARE(it.value(), (QPair<QDateTime, QString>{}));
            }
        }
        // The reply replaced the grid: no marks, no pending edits, the cursor where it was.
        QCOMPARE(frm->cdsAprovCardMatr.ChangeCount(), 0);
        QCOMPARE(currentKey(frm->cdsAprovCardMatr), QString("0002/00001"));
        QCOMPARE(h->waits.size(), 1);
        QCOMPARE(h->waits[0].caption,
                 method == "confirmar" ? QString("Aprovando cardápios...") : QString("Cancelando aprovações..."));
        QVERIFY(!h->waitShown);
    }

    // The stamp goes to the server with the operator's code and name; the grid never shows it:
    // a refused call leaves the approval columns as the server stores them.
    void theStampIsSentNotShown()
    {
        load();
        mark("0001/00001");
        // The call has to fail here: a successful reply would replace the grid and hide whether
        // the stamp had ever been written into it.
        failure = "recusado";
        h->answers = {mrYes};
        click("confirmar");
        ds::ClientDataSet sent;
        sent.setData(writes()[0].arguments[6].value<ds::DataPacket>());
        QVERIFY(sent.Locate({"CDFILIAL", "CDSERVFILI"}, {"0001", "00001"}));
        QCOMPARE(sent.FieldByName("NMOPERADOR").AsString(), QString("Operador da Matriz"));
        QCOMPARE(sent.FieldByName("CDOPERAPROCARDMATR").AsString(), QString("MATRIZ"));
        QVERIFY(!sent.FieldByName("DTAPROCARDMATR").IsNull());
        QVERIFY(frm->cdsAprovCardMatr.Locate({"CDFILIAL", "CDSERVFILI"}, {"0001", "00001"}));
        QVERIFY(frm->cdsAprovCardMatr.FieldByName("DTAPROCARDMATR").IsNull());
        QVERIFY(frm->cdsAprovCardMatr.FieldByName("CDOPERAPROCARDMATR").IsNull());
        QCOMPARE(frm->cdsAprovCardMatr.FieldByName("DTAPROVMATRIZ").AsString(), QString());
    }

    void restrictedRowsAreAnnouncedAndReported_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("answer");
        // "S" and "N" are the outcomes the server reports. The last row leaves the outcome empty
        // because, after No, no call is made and no reply is read.
        QTest::newRow("some left out") << "S" << int(mrYes);
        QTest::newRow("none left out") << "N" << int(mrYes);
        QTest::newRow("answer No") << "" << int(mrNo);
    }

    void restrictedRowsAreAnnouncedAndReported()
    {
        QFETCH(QString, outcome);
        QFETCH(int, answer);
        load();
        mark("0002/00001");
        // For "S" the reply is the grid as loaded, so the marked row comes back unapproved.
        // Otherwise the row comes back approved by MATRIZ.
        payload =
            confirmReply(outcome == "S" ? gridPacket(rows, month) : decidedGrid("confirmar", {"0002/00001"}), outcome);
        // The notice about restrictions comes first and takes mrOk; the second answer is for the
        // question.
        h->answers = {mrOk, answer};
        click("confirmar");
        QList<Message> expected{information(VerificaRestr), question("Confirma operação?", mbYes | mbNo)};
        // Two messages follow the reply: the general notice about restrictions, then the summary
        // naming the row. With "N" the only marked row was approved, so neither appears.
        if (outcome == "S")
            expected << information(ExisteRestricao)
                     << information("0 de 1 cardápios marcados foram aprovados. Não foram aprovados:\n\n"
                                    "0002/00001 Filial 0002 - Serviço 00001: data limite para aprovação pela "
                                    "matriz expirada");
        QCOMPARE(h->messages, expected);
        QCOMPARE(writes().size(), answer == mrYes ? 1 : 0);
        // The flag depends on what was marked and not on the outcome: it is "S" even when the
        // server then approves the restricted row.
        if (answer == mrYes)
            QCOMPARE(writes()[0].arguments[8], QVariant("S"));
    }

    void markedRowsAndObservationTravelTogether_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("confirmar") << "confirmar";
        QTest::newRow("cancelar") << "cancelar";
    }

    void markedRowsAndObservationTravelTogether()
    {
        QFETCH(QString, method);
        load();
        mark("0001/00002");
        typeObservation(frm->cdsObservacao, "Junto");
        // The reply returns the loaded grid unchanged, as this test is about the arguments sent
        // and the observation left behind, not about the decision.
        payload = method == "confirmar" ? confirmReply(gridPacket(rows, month), "N")
                                        : QVariant::fromValue(gridPacket(rows, month));
        h->answers = {mrYes};
        click(method);
        QCOMPARE(writes().size(), 1);
        ds::ClientDataSet obs;
        obs.setData(writes()[0].arguments[5].value<ds::DataPacket>());
        QCOMPARE(obs.FieldByName("DSGERAPROCARDMATR").AsString(), QString("Junto"));
        QVERIFY(frm->observacaoInformada()); // not merged on this path
    }

    void theCursorReturnsOnlyToARowTheReplyHolds_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("reply");
        QTest::addColumn<QString>("current");
        QTest::newRow("confirmar, row kept") << "confirmar" << QStringList{"0002/00001", "0003/00001"} << "0002/00001";
        // When the row is missing from the reply the cursor ends on the first row, here
        // "0001/00001".
        QTest::newRow("confirmar, row gone") << "confirmar" << QStringList{"0001/00001", "0003/00001"} << "0001/00001";
        QTest::newRow("confirmar, empty reply") << "confirmar" << QStringList{} << "";
        QTest::newRow("cancelar, row kept") << "cancelar" << QStringList{"0001/00001", "0002/00001"} << "0002/00001";
        QTest::newRow("cancelar, empty reply") << "cancelar" << QStringList{} << "";
    }

    void theCursorReturnsOnlyToARowTheReplyHolds()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, reply);
        QFETCH(QString, current);
        load();
        mark("0001/00002");
        // The reply holds just the named rows, all open and unrestricted. "0002/00001" was record
        // 3 but is record 1 in the first case and 2 in the cancelling one, so only a search by key
        // can find it again.
        QVector<Row> back;
        for (const QString &k : reply)
            back << Row{k};
        const ds::DataPacket grid = gridPacket(back, month);
        payload = method == "confirmar" ? confirmReply(grid, "N") : QVariant::fromValue(grid);
        h->answers = {mrYes};
        click(method);
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        QCOMPARE(frm->cdsAprovCardMatr.RecordCount(), reply.size());
        // An empty reply has no current row to compare; there the row count and the absence of
        // errors are the whole check.
        if (!current.isEmpty())
            QCOMPARE(currentKey(frm->cdsAprovCardMatr), current);
    }

    void aFailureKeepsMarksAndObservationNotStamps_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("retryQuestion"); // asked again at the retry, the row being unapproved
        QTest::newRow("confirmar") << "confirmar"
                                   << "Falha ao gravar."
                                   << "Falha ao gravar."
                                   << "Confirma operação?";
        QTest::newRow("confirmar DATA_EXPIRADA") << "confirmar"
                                                 << "DATA_EXPIRADA"
                                                 << "DATA_EXPIRADA"
                                                 << "Confirma operação?";
        // The marked row isn't approved, so cancelling warns about skipped rows both the first
        // time and at the retry.
        QTest::newRow("cancelar") << "cancelar"
                                  << "Falha ao gravar."
                                  << "Falha ao gravar."
                                  << "Os cardápios já cancelados serão desconsiderados. Confirma operação?";
        // Cancelling with marked rows turns this server text into a readable message; confirming
        // shows it unchanged.
        QTest::newRow("cancelar DATA_EXPIRADA")
            << "cancelar"
            << "DATA_EXPIRADA"
            << "Data de aprovação pela matriz expirada."
            << "Os cardápios já cancelados serão desconsiderados. Confirma operação?";
    }

    // After a refusal the operator must be able to press the button again without redoing
    // anything. The first half checks what stayed on the screen, the second that a retry sends the
    // same things again.
    void aFailureKeepsMarksAndObservationNotStamps()
    {
        QFETCH(QString, method);
        QFETCH(QString, serverText);
        QFETCH(QString, shown);
        QFETCH(QString, retryQuestion);
        load();
        mark("0001/00001");
        typeObservation(frm->cdsObservacao, "Pendente");
        failure = serverText;
        h->answers = {mrYes};
        click(method);
        QCOMPARE(h->errors, QStringList{shown});
        QVERIFY(!h->waitShown);
        QCOMPARE(frm->stListaFili, QString("_0001_")); // the in-out list is the server's, also on failure
        QCOMPARE(currentKey(frm->cdsAprovCardMatr), QString("0002/00001"));
        QVERIFY(frm->observacaoInformada());
        // The stamp was in the packet that was sent, while the grid checked below still has null
        // approval columns. The two must be kept apart for the retry to work.
        QVERIFY(stampsOf(writes()[0].arguments[6])["0001/00001"].first.isValid());
        QVERIFY(frm->cdsAprovCardMatr.Locate({"CDFILIAL", "CDSERVFILI"}, {"0001", "00001"}));
        QCOMPARE(frm->cdsAprovCardMatr.FieldByName("IDMARCADO").AsString(), QString("S"));
        QVERIFY(frm->cdsAprovCardMatr.FieldByName("DTAPROCARDMATR").IsNull());
        QCOMPARE(frm->cdsAprovCardMatr.FieldByName("DTAPROVMATRIZ").AsString(), QString());

        h->messages.clear();
        // `failure` is still set, so this second call is refused too; only its question and
        // arguments matter.
        h->answers = {mrYes};
        click(method);
        // Had the first attempt left its stamp in the grid, the row would now count as approved
        // and the question would have the other wording.
        QCOMPARE(h->messages.first(), question(retryQuestion, mbYes | mbNo));
        QCOMPARE(writes().size(), 2);
        QVERIFY(stampsOf(writes()[1].arguments[6])["0001/00001"].first.isValid());
        QCOMPARE(writes()[1].arguments[5].value<ds::DataPacket>().rowCount(), 1); // the observation again
    }

    // No row is marked, so cancelling sends only the observation. On this path the server's text
    // isn't translated, unlike the cancelling case with marked rows.
    void dataExpiradaOnTheObservationPathPassesUnchanged()
    {
        load();
        typeObservation(frm->cdsObservacao, "Pendente");
        failure = "DATA_EXPIRADA";
        h->answers = {mrYes};
        click("cancelar");
        QCOMPARE(h->errors, QStringList{"DATA_EXPIRADA"});
        QVERIFY(!h->waitShown);
        QVERIFY(frm->observacaoInformada()); // nothing was merged
    }

    void f2ConfirmsForAnOperatorWithAccess_data()
    {
        QTest::addColumn<bool>("access");
        QTest::newRow("with access") << true;
        QTest::newRow("without access") << false;
    }

    void f2ConfirmsForAnOperatorWithAccess()
    {
        QFETCH(bool, access);
        load();
        mark("0001/00001");
        frm->boTemAcesso = access;
        // With access the key leads to the question, and No ends the operation there, before any
        // write.
        h->answers = {mrNo};
        quint16 key = ui::vk::F2;
        frm->FormKeyDown(frm, key, {});
        // Without access the key does nothing visible, not even an error message, although
        // confirmarOperacao() called directly would ask.
        QCOMPARE(h->messages.size(), access ? 1 : 0);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included at the end, after the
// declaration it refers to.
QTEST_MAIN(TestConfirmCancel)
#include "tst_confirmcancel.moc"
