/*
 * Drives the approval grid of TfrmAprovCardMat through real clicks and keys against a scripted
 * host and server. Each test loads rows with load(), which moves the focus so that the form
 * fetches them; the server's answer is built at that moment from gridRows, and a restriction check
 * is answered from restrictionReply. Tests then compare the markers, the dialogs and errors the
 * host recorded, and the calls the server received. init() opens a new form for each test or data
 * row and cleanup() ends it, so no state passes from one to the next.
 */
#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "contracts/AprovCardMatrContract.h"
#include "host/TDateEditPlus.h"
#include "platform/dataset/SilentAbort.h"
#include "platform/ui/DBGrid.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ZoneAwayFromUtc.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <climits>

using ds::FieldDef;

namespace {

// A value no real offset takes: 0 is today and -1 yesterday, so neither could stand for a missing
// deadline.
constexpr int NoDeadline = INT_MIN;

// One grid row as the server sends it.
struct Row {
    int deadlineDays = 5; // from today, NoDeadline for none
    QString marker = "N";
    QString restricted = "N";
    // Left invalid, an approval date reaches the dataset as null, which is how a row not yet
    // approved is set up.
    QVariant branchApproval;
    QVariant headApproval;
    // Empty means no approver: gridPacket then sends null for this column and for the one before
    // it.
    QString approver;
    QString branch = "0001";
    QString service = "00001";
};

// The values are matched to gridFields() by position, so their order here has to follow that list.
// Dates are counted from the day of the run: deadlineDays 5 gives midnight at the start of the
// fifth day from now, and NoDeadline gives null.
ds::DataPacket gridPacket(const QVector<Row> &rows)
{
    QVector<QVector<QVariant>> out;
    const QDate today = QDate::currentDate();
    for (const Row &r : rows) {
        const QVariant deadline =
            r.deadlineDays == NoDeadline ? QVariant() : QVariant(QDateTime(today.addDays(r.deadlineDays), QTime(0, 0)));
        out.push_back({deadline, r.marker, r.branch, "Filial " + r.branch, r.service, "Almoço", r.branchApproval,
                       r.approver.isEmpty() ? QVariant() : QVariant("OPER"),
                       r.approver.isEmpty() ? QVariant() : QVariant(r.approver), r.headApproval, QVariant(),
                       QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)), r.restricted});
    }
    return ds::DataPacket::fromRows(contracts::aprovCardMatr::gridFields(), out);
}

// Rows that differ only in their branch, padded to four digits: index 0 becomes "0001" and index 5
// becomes "0006".
QVector<Row> numbered(int count)
{
    QVector<Row> rows(count);
    for (int i = 0; i < count; ++i)
        rows[i].branch = QStringLiteral("%1").arg(i + 1, 4, 10, QChar('0'));
    return rows;
}

} // namespace

// The server's answer function reads the members below at the time of each call, so a test changes
// the next reply by assigning to them between two clicks.
class TestApprovalGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHost> h;
    std::unique_ptr<ScriptedServer> server;
    // Taken from frmAprovCardMat once init() has created the form; the helpers below use it
    // unchecked, so they work only after that.
    TfrmAprovCardMat *frm = nullptr;
    // What GetRestricoes answers: a Boolean payload, or the whole reply when it is not a Boolean.
    QVariant restrictionReply = QVariantList{true, false};
    // What the next getDados call sends. Changing it does nothing to rows already loaded.
    QVector<Row> gridRows;

    ds::ClientDataSet &grid() { return frm->cdsAprovCardMatr; }
    // Rows count from 0 here while RecNo counts from 1, so row 1 is record 2. Reading by row
    // leaves the current record where it is, which lets tests check RecNo after the markers.
    QString marker(int row) { return grid().valueAt(row, grid().FieldIndex("IDMARCADO")).toString(); }
    QStringList markers()
    {
        QStringList out;
        for (int r = 0; r < grid().RecordCount(); ++r)
            out << marker(r);
        return out;
    }
    // Counts only the restriction checks, since the server's list also holds the calls that load
    // the grid. Each comparison adds 0 or 1.
    int restrictionCalls() const
    {
        int n = 0;
        for (const auto &c : server->calls())
            n += c.method == "GetRestricoes";
        return n;
    }
    // Loads the rows as the operator does: the server sends them when the focus leaves the
    // filter panel for the grid.
    void load(const QVector<Row> &rows, bool access = true)
    {
        // Set before the focus moves, because the move itself triggers the request that reads it.
        // The focus goes to the filter field first, so that a second load() in the same test
        // leaves the panel again.
        gridRows = rows;
        frm->medCdGrupo->setFocus();
        frm->dbgDados->setFocus();
        QVERIFY(grid().Active());
        QCOMPARE(grid().RecordCount(), rows.size());
        // Set on the form directly and after the load, because the scripted start-up always grants
        // access.
        frm->boTemAcesso = access;
    }
    QPoint cellCentre(int row, int column)
    {
        return frm->dbgDados->visualRect(frm->dbgDados->model()->index(row, column)).center();
    }
    void clickCell(int row, int column)
    {
        QTest::mouseClick(frm->dbgDados->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
    }
    // Clicks the middle of the title, away from the edges where a header takes a press as a
    // resize. A column that starts at 100 and is 40 wide is clicked at x 120.
    void clickTitle(int column)
    {
        QHeaderView *header = frm->dbgDados->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
    }

private slots:
    void initTestCase()
    {
        // Fixed so that results do not vary with the locale of the machine that runs the tests.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        useZoneAwayFromUtcDay(); // deadlines are judged by the local day
    }

    void init()
    {
        // Host, server, both reply functions and the port have to be in place before
        // criaLibCardFilial(), since the form it creates may call the server while it opens.
        h = std::make_unique<ScriptedHost>();
        server = ScriptedServer::forScreens();
        restrictionReply = QVariantList{true, false};
        // Only the access question is answered here, with yes; the other start-up calls get the
        // default replies.
        server->startUp = [](const QString &method, QVector<QVariant> &args) {
            return method == "verificaAcessoOper" ? QVariant(true) : ScriptedServer::defaultStartUp(method, args);
        };
        // getDados returns a success flag with two packets, an empty one for the observations and
        // the grid rows. Any other method is taken for the restriction check and gets
        // restrictionReply.
        server->answer = [this](const QString &method, QVector<QVariant> &args) -> QVariant {
            if (method == "getDados")
                return QVariantList{true, QVariantList{QVariant::fromValue(ds::DataPacket::fromRows(
                                                           contracts::aprovCardMatr::observationFields(), {})),
                                                       QVariant::fromValue(gridPacket(gridRows))}};
            args[0] = "XXXX"; // what the server leaves in the copies is never read
            return restrictionReply;
        };
        h->serverPort = server->port();
        approval::criaLibCardFilial();
        frm = frmAprovCardMat;
        QVERIFY(frm);
        // A fixed month, so that cellClick() can compare the date sent to the server and to the
        // opened screen with 1 July 2031 whatever the day of the run.
        frm->depMesCard->SetDate(QDateTime(QDate(2031, 7, 1), QTime(0, 0)));
        frm->activateWindow();
        // Without an active window the focus changes in load() would not happen, and the grid
        // would stay closed.
        QVERIFY(QTest::qWaitForWindowActive(frm->window()));
    }

    // Qt Test runs this after a failed test as well, so a failure does not leave its form and
    // server to the next one.
    void cleanup() { endScreenTest(h, server); }

    // Each text column depends on its own date: without the date it is null, even when an approver
    // is present, as in the second row. The approver's name belongs to the head office text only.
    void approvalTextsOfTheRows()
    {
        const QDateTime saturday(QDate(2024, 3, 16), QTime(8, 5));
        const QDateTime tuesday(QDate(2005, 3, 15), QTime(10, 42));
        Row noBranchApproval;
        noBranchApproval.headApproval = tuesday;
        noBranchApproval.approver = "Ana";
        Row noHeadApproval;
        noHeadApproval.branchApproval = saturday;
        noHeadApproval.approver = "Nome que não aparece";
        Row longName;
        longName.branchApproval = tuesday;
        longName.headApproval = tuesday;
        longName.approver = "Maria Aparecida dos Santos Oliveira Pereira";
        load({noBranchApproval, noHeadApproval, longName});
        const int branchText = grid().FieldIndex("DTAPROVFILIAL"), headText = grid().FieldIndex("DTAPROVMATRIZ");
        QCOMPARE(grid().valueAt(0, branchText), QVariant());
        QCOMPARE(grid().valueAt(0, headText).toString(), QString("15/03/2005 Ter 10:42 Ana"));
        QCOMPARE(grid().valueAt(1, branchText).toString(), QString("16/03/2024 Sáb 08:05"));
        QCOMPARE(grid().valueAt(1, headText), QVariant());
        const QString cut = grid().valueAt(2, headText).toString();
        // The text is cut at 50 characters. Date, weekday and time with their spaces take 21, so
        // 29 remain for the name, which ends at "Ol".
        QCOMPARE(cut.size(), 50);
        QCOMPARE(cut, QString("15/03/2005 Ter 10:42 Maria Aparecida dos Santos Ol"));
        // The view must show the dataset's text as it is, with no formatting of its own.
        QCOMPARE(frm->dbgDados->model()->index(1, 5).data().toString(), QString("16/03/2024 Sáb 08:05"));
    }

    void theMarkerIsPaintedFromTheGlyphs()
    {
        Row checked, unchecked, empty;
        checked.marker = "S";
        empty.marker = "";
        load({checked, unchecked, empty});
        // Puts the current cell in another column, so that a current-cell highlight does not alter
        // the pixels compared below.
        frm->dbgDados->setCurrentIndex(frm->dbgDados->model()->index(0, 3));
        const QImage shot = frm->dbgDados->viewport()->grab().toImage();
        const QColor brush = frm->dbgDados->palette().color(QPalette::Base);
        // One glyph for each row: only "S" gets the checked one, and an empty marker is painted
        // like "N".
        const QImage glyphs[] = {frm->imgCheck->pixmap().toImage(), frm->imgUnC->pixmap().toImage(),
                                 frm->imgUnC->pixmap().toImage()};
        for (int row = 0; row < 3; ++row) {
            const QRect cell = frm->dbgDados->visualRect(frm->dbgDados->model()->index(row, 0));
            const QImage &glyph = glyphs[row];
            // The bounds keep to what the cell can show: its last pixel line is left out, and so
            // is its last column. In a cell 15 wide x stops at 11, and with the offset of 2 the
            // last pixel read is 13 of 0 to 14.
            for (int y = 0; y < qMin(glyph.height(), cell.height() - 1); ++y) {
                for (int x = 0; x < 2; ++x) // left of the glyph: the brush, no letter
                    QCOMPARE(QColor(shot.pixel(cell.left() + x, cell.top() + y)), brush);
                for (int x = 0; x < qMin(glyph.width(), cell.width() - 3); ++x) {
                    const QColor source(glyph.pixel(x, y));
                    // Glyph pixels of this one colour count as transparent: the cell's background
                    // must show through them.
                    const QColor expected = source == QColor(128, 128, 0) ? brush : source;
                    QCOMPARE(QColor(shot.pixel(cell.left() + 2 + x, cell.top() + y)), expected);
                }
            }
        }
    }

    // Covers two kinds of empty: first the dataset not yet opened, with the handlers called
    // directly, then an open one with no rows, reached by a real key and click. Neither may raise
    // an error, show a message or flip the mark-all state.
    void anEmptyGridPaintsAndMarksNothing()
    {
        const QImage before = frm->dbgDados->viewport()->grab().toImage();
        quint16 space = 32;
        frm->dbgDadosKeyDown(frm->dbgDados, space, {}); // the grid of the filter panel: closed
        frm->dbgDadosTitleClick(frm->dbgDados->Columns()[0]);
        QVERIFY(h->messages.isEmpty());
        QVERIFY(h->errors.isEmpty());
        QCOMPARE(frm->chMarcaTodos, QChar('N'));
        load({});
        QTest::keyClick(frm->dbgDados, Qt::Key_Space);
        clickTitle(0);
        QVERIFY(h->messages.isEmpty());
        QVERIFY(h->errors.isEmpty());
        QCOMPARE(frm->chMarcaTodos, QChar('N'));
        QVERIFY(!frm->servicoSelecionado());
        QVERIFY(!frm->restricaocardapio());
        // Opening with no rows must leave the picture exactly as it was while the dataset was
        // closed.
        QCOMPARE(frm->dbgDados->viewport()->grab().toImage(), before);
    }

    // Each row sets up one record and one click. An answer of 0 means that no dialog reply is
    // queued, an empty message that no dialog may appear, and serverCalls is the number of
    // restriction checks expected.
    void cellClick_data()
    {
        QTest::addColumn<bool>("access");
        QTest::addColumn<int>("deadline");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("restricted");
        QTest::addColumn<bool>("infringes");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("serverCalls");
        const QString noAccess = "Operador não pertence ao grupo de operadores com permissão de liberação e revisão "
                                 "de cardápio descentralizado.";
        const QString expired = "Data limite para aprovação do cardápio pela matriz expirada.";
        const QString blocked =
            "Operação bloqueada! O cardápio infringiu as restrições contratuais. Deseja visualizar?";
        using host::mrNo;
        using host::mrYes;
        QTest::newRow("no access") << false << 5 << "N"
                                   << "N" << false << 0 << "N" << noAccess << 0;
        // The deadline day itself still counts as in time; the refusal starts the day after, as
        // the rows with -1 show.
        QTest::newRow("deadline today marks") << true << 0 << "N"
                                              << "N" << false << 0 << "S"
                                              << "" << 0;
        QTest::newRow("deadline today unmarks") << true << 0 << "S"
                                                << "N" << false << 0 << "N"
                                                << "" << 0;
        // Removing a mark is always allowed: only setting one is checked.
        QTest::newRow("deadline yesterday unmarks") << true << -1 << "S"
                                                    << "N" << false << 0 << "N"
                                                    << "" << 0;
        QTest::newRow("no access unmarks") << false << 5 << "S"
                                           << "N" << false << 0 << "N"
                                           << "" << 0;
        QTest::newRow("no deadline, other value becomes N") << true << NoDeadline << "X"
                                                            << "N" << false << 0 << "N"
                                                            << "" << 0;
        // Same deadline as the unmarking case above, but here a mark would be set, so the limit
        // applies and the operator is told. A missing deadline is treated like an expired one.
        QTest::newRow("deadline yesterday keeps N") << true << -1 << "N"
                                                    << "N" << false << 0 << "N" << expired << 0;
        QTest::newRow("no deadline") << true << NoDeadline << "N"
                                     << "N" << false << 0 << "N" << expired << 0;
        QTest::newRow("empty marker becomes N") << true << 5 << ""
                                                << "N" << false << 0 << "N"
                                                << "" << 0;
        // A marker that is neither "S" nor "N" is set to "N", not to "S". As no mark results, the
        // restricted flag leads to no server call.
        QTest::newRow("other value becomes N") << true << 5 << "X"
                                               << "S" << false << 0 << "N"
                                               << "" << 0;
        QTest::newRow("restricted within its contract") << true << 5 << "N"
                                                        << "S" << false << 0 << "S"
                                                        << "" << 1;
        QTest::newRow("restricted infringing, No") << true << 5 << "N"
                                                   << "S" << true << int(mrNo) << "N" << blocked << 1;
        // Yes only opens the screen that shows the infringement; the row stays unmarked just as
        // with No.
        QTest::newRow("restricted infringing, Yes") << true << 5 << "N"
                                                    << "S" << true << int(mrYes) << "N" << blocked << 1;
        QTest::newRow("restricted marked unmarks without asking") << true << 5 << "S"
                                                                  << "S" << true << 0 << "N"
                                                                  << "" << 0;
        // The server would report an infringement here, but only "S" in the flag leads to the
        // check, so the row is marked without a call.
        QTest::newRow("restriction flag empty") << true << 5 << "N"
                                                << "" << true << 0 << "S"
                                                << "" << 0;
    }

    // The clicked row stands between two default ones, so that a change that spills over to a
    // neighbour is noticed.
    void cellClick()
    {
        QFETCH(bool, access);
        QFETCH(int, deadline);
        QFETCH(QString, before);
        QFETCH(QString, restricted);
        QFETCH(bool, infringes);
        QFETCH(int, answer);
        QFETCH(QString, after);
        QFETCH(QString, message);
        QFETCH(int, serverCalls);
        Row target;
        target.deadlineDays = deadline;
        target.marker = before;
        target.restricted = restricted;
        // Values unlike the neighbours' "0001" and "00001", so that the arguments checked below
        // prove they came from the clicked row.
        target.branch = "0042";
        target.service = "00007";
        load({Row(), target, Row()}, access);
        restrictionReply = QVariantList{true, infringes};
        // Queued only when a question is expected.
        if (answer)
            h->answers << answer;
        clickCell(1, 0);
        QCOMPARE(marker(1), after);
        QCOMPARE(marker(0), QString("N"));
        QCOMPARE(marker(2), QString("N"));
        // The click also moves the current record: view row 1 is record 2. The edit must be posted
        // by then, hence the Browse state.
        QCOMPARE(grid().RecNo(), 2);
        QCOMPARE(grid().State(), ds::DataSetState::Browse);
        QVERIFY(h->errors.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(h->messages.isEmpty());
        } else {
            QCOMPARE(h->messages.size(), 1);
            QCOMPARE(h->messages[0].text, message);
            // The whole word is needed to tell the two apart: the access refusal starts with
            // "Operador", which shares the first five letters.
            const bool question = message.startsWith("Operação");
            // The question comes as an Information dialog with Yes and No, while the refusals are
            // Error dialogs with OK alone.
            QCOMPARE(h->messages[0].type, question ? host::MsgDlgType::Information : host::MsgDlgType::Error);
            QCOMPARE(h->messages[0].buttons, question ? host::mbYes | host::mbNo : int(host::mbOK));
        }
        QCOMPARE(restrictionCalls(), serverCalls);
        if (serverCalls) {
            const auto call = server->calls().last();
            QCOMPARE(call.arguments, (QVector<QVariant>{"0042", "00007", QDateTime(QDate(2031, 7, 1), QTime(0, 0))}));
            // The check shows a wait without a caption and must have taken it down again by the
            // time the click returns.
            QCOMPARE(h->waits.last().kind, 1);
            QVERIFY(h->waits.last().caption.isEmpty());
            QVERIFY(!h->waitShown);
        }
        if (answer == host::mrYes) {
            QCOMPARE(h->bplCalls.size(), 1);
            QCOMPARE(h->bplCalls[0].first, QString("QMV28146"));
            // The opened screen gets the month as a plain date, while the server call above
            // carries it as a date with midnight.
            QCOMPARE(h->bplCalls[0].second.toList(),
                     (QVariantList{"CALCULA", "0042", "00007", QDate(2031, 7, 1), true}));
        } else {
            QVERIFY(h->bplCalls.isEmpty());
        }
    }

    // The outcome of a check is not kept: two refused clicks make two calls, and once the reply
    // changes a third click asks again and marks the row.
    void everyMarkingAttemptAsksTheServerAgain()
    {
        Row restricted;
        restricted.restricted = "S";
        load({restricted});
        restrictionReply = QVariantList{true, true};
        h->answers << host::mrNo << host::mrNo;
        clickCell(0, 0);
        clickCell(0, 0);
        QCOMPARE(restrictionCalls(), 2);
        restrictionReply = QVariantList{true, false};
        clickCell(0, 0);
        QCOMPARE(restrictionCalls(), 3);
        QCOMPARE(marker(0), QString("S"));
    }

    void aFailedRestrictionCheckLeavesTheMarker_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("error");
        // A reply whose first element is false is a refusal, and its text must reach the operator
        // unchanged.
        QTest::newRow("refused by the server")
            << QVariant(QVariantList{false, "Falha no servidor."}) << "Falha no servidor.";
        // The call succeeds but carries text where a Boolean is due. That must be reported as an
        // error and not be read as yes or no.
        QTest::newRow("no Boolean")
            << QVariant(QVariantList{true, "talvez"})
            << "Resposta inesperada de GetRestricoes: era esperado um valor lógico, veio um texto.";
    }
    void aFailedRestrictionCheckLeavesTheMarker()
    {
        QFETCH(QVariant, reply);
        QFETCH(QString, error);
        Row restricted;
        restricted.restricted = "S";
        load({restricted});
        restrictionReply = reply;
        clickCell(0, 0);
        // The failure comes as exactly one error and no question, the wait is taken down, and the
        // marker keeps its value because nothing was decided.
        QCOMPARE(h->errors, QStringList{error});
        QVERIFY(h->messages.isEmpty());
        QVERIFY(!h->waitShown);
        QCOMPARE(marker(0), QString("N"));
        QVERIFY(h->bplCalls.isEmpty());
    }

    // Only column 0 reacts to clicks. Columns 1 to 7 are tried by cell and by title, then the
    // space key with the current cell in column 1.
    void otherColumnsAndTitlesChangeNothing()
    {
        load(numbered(3));
        for (int column = 1; column < 8; ++column) {
            clickCell(1, column);
            clickTitle(column);
        }
        frm->dbgDados->setCurrentIndex(frm->dbgDados->model()->index(1, 1));
        frm->dbgDados->setFocus();
        QTest::keyClick(frm->dbgDados, Qt::Key_Space);
        QCOMPARE(markers(), QStringList({"N", "N", "N"}));
        QCOMPARE(frm->chMarcaTodos, QChar('N'));
        QVERIFY(h->messages.isEmpty());
    }

    // The space key toggles the current row with or without Shift.
    void spaceMarksTheCurrentRowOnTheMarkerColumn()
    {
        load(numbered(3));
        frm->dbgDados->setCurrentIndex(frm->dbgDados->model()->index(2, 0));
        frm->dbgDados->setFocus();
        QTest::keyClick(frm->dbgDados, Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(markers(), QStringList({"N", "N", "S"}));
        QTest::keyClick(frm->dbgDados, Qt::Key_Space);
        QCOMPARE(markers(), QStringList({"N", "N", "N"}));
        // The row is unmarked at this point, so the key would set a mark and meets the same access
        // check as a click: one message, no change. A marked row could still be unmarked without
        // access.
        frm->boTemAcesso = false;
        QTest::keyClick(frm->dbgDados, Qt::Key_Space);
        QCOMPARE(h->messages.size(), 1);
        QCOMPARE(markers(), QStringList({"N", "N", "N"}));
    }

    // Mark-all writes one value to every row and skips the checks a single click makes. The rows
    // mix an expired deadline, a restriction and an existing mark to show it.
    void titleClickMarksThenUnmarksEveryRow()
    {
        QVector<Row> rows = numbered(6);
        rows[1].deadlineDays = -3; // past its deadline: takes the value all the same
        rows[2].restricted = "S";  // no restriction check either
        rows[3].marker = "S";
        load(rows);
        // Record 4 has a deadline in the future, which mark-all requires of the current row; the
        // expired one is record 2. It must still be current afterwards, although every row was
        // written.
        grid().setRecNo(4);
        // Both spies are created after the load, so that its own model signals are not counted.
        QSignalSpy changed(frm->dbgDados->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(frm->dbgDados->model(), &QAbstractItemModel::modelReset);
        clickTitle(0);
        QCOMPARE(markers(), QStringList(6, "S"));
        QCOMPARE(frm->chMarcaTodos, QChar('S'));
        QCOMPARE(grid().RecNo(), 4);
        QCOMPARE(changed.count(), 0); // no repaint row by row
        QCOMPARE(reset.count(), 1);   // one for every row
        QCOMPARE(restrictionCalls(), 0);
        QCOMPARE(grid().State(), ds::DataSetState::Browse);
        // The second click goes by the remembered state "S" and so clears every row.
        clickTitle(0);
        QCOMPARE(markers(), QStringList(6, "N"));
        QCOMPARE(grid().RecNo(), 4);
        QVERIFY(h->messages.isEmpty());
    }

    // The direction of mark-all comes from chMarcaTodos on the form and not from the rows. After
    // the reload all rows are "N" again but the state is still "S", so the next click turns it to
    // "N" and marks nothing.
    void aReloadDoesNotResetTheMarkAllState()
    {
        load(numbered(3));
        clickTitle(0);
        QCOMPARE(markers(), QStringList(3, "S"));
        load(numbered(3));
        clickTitle(0);
        QCOMPARE(markers(), QStringList(3, "N"));
        QCOMPARE(frm->chMarcaTodos, QChar('N'));
    }

    // The same conditions that bring up a message on a cell click make a title click do nothing,
    // without a word.
    void titleClickRefusalsAreSilent_data()
    {
        QTest::addColumn<bool>("access");
        QTest::addColumn<int>("currentDeadline");
        QTest::newRow("no access") << false << 5;
        QTest::newRow("current row past its deadline") << true << -1;
        QTest::newRow("current row without a deadline") << true << NoDeadline;
    }
    void titleClickRefusalsAreSilent()
    {
        QFETCH(bool, access);
        QFETCH(int, currentDeadline);
        QVector<Row> rows = numbered(3);
        // Only this row gets the tested deadline; the other two keep 5 days. Since it is made
        // current below, the refusal shows that the current row decides for all.
        rows[1].deadlineDays = currentDeadline;
        load(rows, access);
        grid().setRecNo(2);
        clickTitle(0);
        QCOMPARE(markers(), QStringList(3, "N"));
        QCOMPARE(frm->chMarcaTodos, QChar('N'));
        QVERIFY(h->messages.isEmpty());
        QVERIFY(h->errors.isEmpty());
    }

    // The grid's editing option follows the current column: on only in column 7, the observation,
    // and off again elsewhere.
    void onlyTheRowObservationCanBeTyped()
    {
        load(numbered(2));
        frm->dbgDados->setFocus();
        for (int column = 0; column < 8; ++column) {
            frm->dbgDados->setCurrentIndex(frm->dbgDados->model()->index(0, column));
            QCOMPARE(frm->dbgDados->hasOption(ui::dgEditing), column == 7);
        }
        QTest::keyClick(frm->dbgDados, 'o'); // starts the editor, which takes the rest
        QTest::keyClicks(QApplication::focusWidget(), "k");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(grid().FieldByName("DSOBSAPROCARDMATR").AsString(), QString("ok")); // committed when queued
        // Back on the marker column, typing a letter must neither open an editor nor change a
        // marker.
        frm->dbgDados->setCurrentIndex(frm->dbgDados->model()->index(1, 0));
        frm->dbgDados->setFocus();
        QTest::keyClicks(frm->dbgDados, "x");
        QCOMPARE(markers(), QStringList({"N", "N"}));
    }

    // Starts in the last row and in the one column that can be edited, where Down or Insert would
    // be most likely to add a row.
    void noRowCanBeAdded()
    {
        load(numbered(2));
        frm->dbgDados->setFocus();
        frm->dbgDados->setCurrentIndex(frm->dbgDados->model()->index(1, 7));
        QVERIFY(frm->dbgDados->hasOption(ui::dgEditing));
        QTest::keyClick(frm->dbgDados, Qt::Key_Down);
        QTest::keyClick(frm->dbgDados, Qt::Key_Insert);
        QCOMPARE(grid().RecordCount(), 2);
        QCOMPARE(grid().State(), ds::DataSetState::Browse);
        // Code that adds a row directly is stopped as well, by the exception that ends an action
        // without a message, so the host must have recorded nothing.
        QVERIFY_THROWS_EXCEPTION(ds::SilentAbort, grid().Append());
        QVERIFY_THROWS_EXCEPTION(ds::SilentAbort, grid().Insert());
        QCOMPARE(grid().RecordCount(), 2);
        QVERIFY(h->messages.isEmpty());
        QVERIFY(h->errors.isEmpty());
    }

    // Marked and restricted must hold for the same row: in the second case row 0 is marked and row
    // 1 restricted, so the combined query is false.
    void queriesOverTheMarkedRows_data()
    {
        QTest::addColumn<QStringList>("marks");      // one per row
        QTest::addColumn<QStringList>("restricted"); // one per row
        QTest::addColumn<bool>("anyMarked");
        QTest::addColumn<bool>("anyMarkedRestricted");
        QTest::newRow("none marked") << QStringList{"N", "N"} << QStringList{"S", "N"} << false << false;
        QTest::newRow("marked, none restricted") << QStringList{"S", "N"} << QStringList{"N", "S"} << true << false;
        QTest::newRow("restricted, none marked") << QStringList{"N", "N"} << QStringList{"S", "S"} << false << false;
        QTest::newRow("one marked and restricted") << QStringList{"N", "S"} << QStringList{"N", "S"} << true << true;
    }
    void queriesOverTheMarkedRows()
    {
        QFETCH(QStringList, marks);
        QFETCH(QStringList, restricted);
        QFETCH(bool, anyMarked);
        QFETCH(bool, anyMarkedRestricted);
        QVector<Row> rows = numbered(marks.size());
        for (int i = 0; i < rows.size(); ++i)
            rows[i].restricted = restricted[i];
        load(rows);
        // Marked as the operator does, without a reload.
        grid().setFiltered(false);
        // Each mark is written through Edit and Post, so the queries read posted records. setRecNo
        // counts from 1, hence i + 1.
        for (int i = 0; i < rows.size(); ++i)
            if (marks[i] == "S") {
                grid().setRecNo(i + 1);
                grid().Edit();
                grid().FieldByName("IDMARCADO").setAsString("S");
                grid().Post();
            }
        grid().setRecNo(1);
        // Created after the edits, so that only what the two queries do to the view is counted.
        QSignalSpy reset(frm->dbgDados->model(), &QAbstractItemModel::modelReset);
        QCOMPARE(frm->servicoSelecionado(), anyMarked);
        QCOMPARE(frm->restricaocardapio(), anyMarkedRestricted);
        // The queries must leave no trace: same current record, no filter left behind and no model
        // reset, which would make the grid repaint.
        QCOMPARE(grid().RecNo(), 1);
        QVERIFY(!grid().Filtered());
        QVERIFY(grid().Filter().isEmpty());
        QCOMPARE(reset.count(), 0);
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestApprovalGrid)
#include "tst_approvalgrid.moc"
