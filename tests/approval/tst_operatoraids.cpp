// What tells the operator where he stands on the approval screen, against the real application
// server, driven by keys and the mouse: the status line's counts (checked against the database
// after every operation) and the outcome of a decision, past-deadline rows greyed, the whole text
// of a cut-off cell as its tooltip, finding a branch, and a menu's decision history.

#include "approval/Cli_qmv31500.h"
#include "approval/MenuHistoryWindow.h"
#include "approval/MenuTotals.h"
#include "approval/TfrmAprovCardMat.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/rpc/RpcClient.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/FindBar.h"
#include "tests/support/ApprovalScreenOnServer.h"
#include "tests/support/RulesFixture.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/Sql.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <atomic>

using namespace host;

class TestOperatorAids : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    ScriptedHost *h = nullptr;
    QPointer<TfrmAprovCardMat> frm;
    const QDate today = QDate::currentDate();
    const QDate month = QDate(today.year(), today.month(), 1);

    int column(const QString &field) const
    {
        for (int c = 0; c < frm->dbgDados->Columns().size(); ++c)
            if (frm->dbgDados->Columns()[c].FieldName == field)
                return c;
        return -1;
    }
    QModelIndex cellIndex(const QString &key, const QString &field)
    {
        if (!frm->cdsAprovCardMatr.Locate({"CDFILIAL", "CDSERVFILI"}, {key.left(4), key.mid(5)}))
            return {};
        return frm->dbgDados->model()->index(frm->cdsAprovCardMatr.currentRow(), column(field));
    }
    QPoint cellCentre(const QString &key, const QString &field)
    {
        const QModelIndex index = cellIndex(key, field);
        frm->dbgDados->scrollTo(index);
        return frm->dbgDados->visualRect(index).center();
    }
    // A click on a row's marker cell, as the operator marks it.
    void clickMarker(const QString &key)
    {
        const QPoint at = cellCentre(key, "IDMARCADO");
        QTest::mouseClick(frm->dbgDados->viewport(), Qt::LeftButton, {}, at);
    }
    QString statusLine() const { return h->screenStatus.value(frm.data()); }

    // The status line the database's menus of the month call for, with `marked` rows marked.
    QString expectedLine(int marked)
    {
        const qint64 todayStart = appserver::storedStamp(today);
        SqlRows q(server->db(),
                  "SELECT COUNT(*), "
                  "SUM(CASE WHEN C.DTAPROCARDFILI IS NOT NULL AND C.DTAPROCARDMATR IS NULL THEN 1 ELSE 0 END), "
                  "SUM(CASE WHEN C.DTAPROCARDMATR IS NOT NULL THEN 1 ELSE 0 END), "
                  "SUM(CASE WHEN C.DTLIMAPROVMATR IS NULL OR C.DTLIMAPROVMATR < ? THEN 1 ELSE 0 END), "
                  "SUM(CASE WHEN F.IDRESTRAPROVCARD = 'S' THEN 1 ELSE 0 END) "
                  "FROM CARDAPIO C JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL WHERE C.DTMESCARD = ?",
                  {todayStart, appserver::storedMonth(month)});
        if (!q.next())
            return "<no row>";
        const QString line = QStringLiteral("Cardápios do mês: %1 · aguardando a matriz: %2 · aprovados pela matriz: "
                                            "%3 · prazo vencido: %4 · com restrição: %5 · marcados: %6")
                                 .arg(q.value(0).toInt())
                                 .arg(q.value(1).toInt())
                                 .arg(q.value(2).toInt())
                                 .arg(q.value(3).toInt())
                                 .arg(q.value(4).toInt())
                                 .arg(marked);
        q.finish();
        return line;
    }
    // The history table's entries of one menu: action, operator, observation.
    QStringList storedHistory(const QString &key)
    {
        QStringList out;
        SqlRows q(server->db(),
                  "SELECT IDACAO, CDOPERADOR, COALESCE(DSOBSAPROCARDMATR, '') FROM "
                  "HISTAPROCARDMATR WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ? "
                  "ORDER BY DTACAO",
                  {key.left(4), key.mid(5), appserver::storedMonth(month)});
        while (q.next())
            out << QStringList{approval::historyActionText(q.value(0).toString()), q.value(1).toString(),
                               q.value(2).toString()}
                       .join('|');
        q.finish();
        return out;
    }
    approval::MenuHistoryWindow *historyWindow() const { return frm->findChild<approval::MenuHistoryWindow *>(); }
    // Confirm (or cancel) the rows marked now, the questions and messages answered so.
    void decide(bool approving, const QList<int> &answers)
    {
        h->answers = answers;
        (approving ? frm->sbtConfirma : frm->sbtCancela)->Click();
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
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
        h = new ScriptedHost;
        h->opName = "Ana Matriz";
        frm = openApprovalScreenOnServer(*h, server->port());
        QVERIFY(frm);
        QVERIFY(statusLine().isEmpty()); // nothing loaded, nothing counted
        frm->rbtTodosFili->setChecked(true);
        frm->depMesCard->SetDate(QDateTime(month, QTime(0, 0)));
        frm->cbbTipoCust->setCurrentIndex(1);
        frm->medCdGrupo->setFocus();
        frm->dbgDados->setFocus();
        QVERIFY(frm->cdsAprovCardMatr.Active());
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join(" / ")));
        h->messages.clear();
    }

    void cleanup()
    {
        h->closeScreens();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete h;
        server.reset();
    }

    // Every mark, load, confirm and cancel leaves the counts the database and the marks call for.
    void theStatusLineCountsTheMonth()
    {
        QCOMPARE(statusLine(), expectedLine(0));
        clickMarker("0001/00001");
        QCOMPARE(statusLine(), expectedLine(1));
        frm->dbgDados->setSelectedIndex(column("IDMARCADO"));
        QTest::keyClick(frm->dbgDados, Qt::Key_Down);
        QTest::keyClick(frm->dbgDados, Qt::Key_Space); // 0001/00002
        QCOMPARE(statusLine(), expectedLine(2));
        QTest::keyClick(frm->dbgDados, Qt::Key_Space);
        QCOMPARE(statusLine(), expectedLine(1));
        clickMarker("0002/00002");
        QCOMPARE(statusLine(), expectedLine(2));

        decide(true, {mrOk, mrYes, mrOk}); // a restricted branch's menu among them
        QCOMPARE(h->statusMessages.last(), QString("2 cardápios aprovados."));
        QCOMPARE(statusLine(), expectedLine(0));

        clickMarker("0002/00002");
        decide(false, {mrYes, mrOk});
        QCOMPARE(h->statusMessages.last(), QString("1 cardápio teve a aprovação cancelada."));
        QCOMPARE(statusLine(), expectedLine(0));

        // Mark all with a click on the marker's title, from a row within its deadline.
        cellCentre("0001/00002", "IDMARCADO");
        const QHeaderView *header = frm->dbgDados->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column("IDMARCADO")) + 4, header->height() / 2));
        QCOMPARE(statusLine(), expectedLine(frm->cdsAprovCardMatr.RecordCount()));

        // The focus back in the filter panel closes the grid: nothing is counted.
        frm->medCdGrupo->setFocus();
        QTRY_VERIFY(!frm->cdsAprovCardMatr.Active());
        QCOMPARE(statusLine(), QString());
    }

    // The rows past their deadline, and only they, are painted in the palette's disabled text
    // colour; the others keep the text colour.
    void pastDeadlineRowsAreGreyed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("greyed");
        QTest::newRow("deadline ahead") << "0001/00001" << false;
        QTest::newRow("deadline yesterday") << "0004/00001" << true;
        QTest::newRow("approved, deadline yesterday") << "0004/00002" << true;
    }
    void pastDeadlineRowsAreGreyed()
    {
        QFETCH(QString, key);
        QFETCH(bool, greyed);
        QPalette palette = frm->dbgDados->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Disabled, QPalette::Text, Qt::red);
        frm->dbgDados->setPalette(palette);
        frm->cdsAprovCardMatr.First(); // the cursor off the rows looked at
        const QRect cell = frm->dbgDados->visualRect(cellIndex(key, "NMFILIAL"));
        frm->cdsAprovCardMatr.First();
        const QImage image = frm->dbgDados->viewport()->grab(cell.adjusted(1, 1, -1, -1)).toImage();
        int red = 0, dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
                dark += c.red() < 100 && c.green() < 100 && c.blue() < 100;
            }
        QVERIFY2(greyed ? red > 0 && dark == 0 : dark > 0 && red == 0,
                 qPrintable(QString("red %1, dark %2").arg(red).arg(dark)));
    }

    // A cell whose text is cut off shows it whole as its tooltip; one that fits shows none.
    void cutOffCellsShowTheirTextAsTooltip()
    {
        const auto hover = [&](const QString &key, const QString &field) {
            const QPoint at = cellCentre(key, field);
            QHelpEvent event(QEvent::ToolTip, at, frm->dbgDados->viewport()->mapToGlobal(at));
            QApplication::sendEvent(frm->dbgDados->viewport(), &event);
        };
        hover("0003/00001", "CDFILIAL");
        QVERIFY(!QToolTip::isVisible());
        frm->dbgDados->setColumnWidth(column("DTAPROVMATRIZ"), 60);
        hover("0003/00001", "DTAPROVMATRIZ");
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().endsWith(" Otávio Outro"));
        QCOMPARE(QToolTip::text(), frm->cdsAprovCardMatr.FieldByName("DTAPROVMATRIZ").AsString());
    }

    // F8, or the row's context menu, lists the menu's decisions as the history table holds them.
    void theHistoryListsTheMenusDecisions()
    {
        clickMarker("0001/00001");
        decide(true, {mrYes, mrOk});
        clickMarker("0001/00001");
        decide(false, {mrYes, mrOk});
        QCOMPARE(storedHistory("0001/00001"), QStringList({"Aprovado|MATRIZ|", "Aprovação cancelada|MATRIZ|"}));

        cellCentre("0001/00001", "NMFILIAL");
        frm->dbgDados->setFocus();
        QTest::keyClick(frm->dbgDados, Qt::Key_F8);
        QPointer<approval::MenuHistoryWindow> window = historyWindow();
        QVERIFY(window);
        QVERIFY(window->windowTitle().contains("0001/00001"));
        QStringList shown;
        ds::ClientDataSet &entries = window->entries();
        for (entries.First(); !entries.Eof(); entries.Next()) {
            shown << QStringList{entries.FieldByName("DSACAO").AsString(), entries.FieldByName("CDOPERADOR").AsString(),
                                 entries.FieldByName("DSOBSAPROCARDMATR").AsString()}
                         .join('|');
            QCOMPARE(entries.FieldByName("NMOPERADOR").AsString(), QString("Ana Matriz"));
            QCOMPARE(entries.FieldByName("DTACAO").AsDateTime().date(), today);
        }
        QCOMPARE(shown, storedHistory("0001/00001"));
        window->grid()->setFocus();
        QTest::keyClicks(window->grid(), "x");
        QTest::keyClick(window->grid(), Qt::Key_Return);
        QCOMPARE(entries.ChangeCount(), 0);              // read-only
        QTest::keyClick(window->grid(), Qt::Key_Escape); // closes the window, not the screen
        QTRY_VERIFY(!window);
        QVERIFY(frm && frm->isVisible());

        // The context menu of another row, never decided: the operator is told so.
        h->messages.clear();
        const QPoint at = cellCentre("0001/00002", "NMSERVICO");
        QTimer::singleShot(0, [] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                QTest::keyClick(menu, Qt::Key_H);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, frm->dbgDados->viewport()->mapToGlobal(at));
        QApplication::sendEvent(frm->dbgDados->viewport(), &event);
        QVERIFY(!historyWindow());
        QCOMPARE(h->messages.size(), 1);
        QCOMPARE(h->messages[0].text,
                 QString("O cardápio 0001/00002 Filial 0001 - Serviço 00002 não tem aprovações nem cancelamentos "
                         "registrados."));
    }

    // Ctrl+F opens the find bar; typing, F3 and Shift+F3 move the cursor to the rows that match,
    // round the end, nothing filtered; Escape closes the bar and leaves the screen open.
    void theFindBarMovesToTheMatchingRows()
    {
        cellCentre("0001/00001", "NMFILIAL");
        frm->dbgDados->setFocus();
        const int rows = frm->cdsAprovCardMatr.RecordCount();
        QTest::keyClick(frm->dbgDados, Qt::Key_F, Qt::ControlModifier);
        auto *bar = frm->dbgDados->findChild<ui::FindBar *>();
        QVERIFY(bar && bar->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), bar->box());
        const auto key = [&] {
            return frm->cdsAprovCardMatr.FieldByName("CDFILIAL").AsString() + "/" +
                   frm->cdsAprovCardMatr.FieldByName("CDSERVFILI").AsString();
        };
        QTest::keyClicks(bar->box(), "0004");
        QCOMPARE(key(), QString("0004/00001"));
        QTest::keyClick(bar->box(), Qt::Key_F3);
        QCOMPARE(key(), QString("0004/00002"));
        QTest::keyClick(bar->box(), Qt::Key_F3); // round the end
        QCOMPARE(key(), QString("0004/00001"));
        QTest::keyClick(bar->box(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(key(), QString("0004/00002"));
        QCOMPARE(frm->dbgDados->currentIndex().row(), frm->cdsAprovCardMatr.currentRow());

        bar->box()->clear();
        QTest::keyClicks(bar->box(), "jant"); // a part of a service's name, in any case
        QCOMPARE(key(), QString("0002/00002"));
        QTest::keyClicks(bar->box(), "xyz");
        QCOMPARE(key(), QString("0002/00002"));
        QCOMPARE(bar->outcome(), QString("Não encontrado"));
        QCOMPARE(frm->cdsAprovCardMatr.RecordCount(), rows);
        QVERIFY(!frm->cdsAprovCardMatr.Filtered());

        QTest::keyClick(bar->box(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QVERIFY(frm->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), frm->dbgDados);

        // "Localizar" in the context menu opens it again.
        const QPoint at = cellCentre("0001/00002", "NMSERVICO");
        QTimer::singleShot(0, [] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                QTest::keyClick(menu, Qt::Key_L);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, frm->dbgDados->viewport()->mapToGlobal(at));
        QApplication::sendEvent(frm->dbgDados->viewport(), &event);
        QVERIFY(bar->isVisible());
    }

    // The month lookup opens on the current month when it has menus, else on the latest before it.
    void theMonthLookupSuggestsTheMonth_data()
    {
        QTest::addColumn<QList<int>>("months"); // offsets from the current month of the menus kept
        QTest::addColumn<int>("suggested");
        QTest::newRow("this month has menus") << QList<int>{-2, -1, 0, 1} << 0;
        QTest::newRow("none this month") << QList<int>{-3, -1, 2} << -1;
        QTest::newRow("only later months") << QList<int>{1, 2} << 1;
    }
    void theMonthLookupSuggestsTheMonth()
    {
        QFETCH(QList<int>, months);
        QFETCH(int, suggested);
        appserver::Database &db = server->db();
        if (!months.contains(0))
            sql(db, "DELETE FROM CARDAPIO WHERE DTMESCARD = ?", {appserver::storedMonth(month)});
        for (int offset : months)
            if (offset != 0)
                sql(db, "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD) VALUES ('0001', '00001', ?)",
                    {appserver::storedMonth(month.addMonths(offset))});
        h->lookupRow = -1; // the operator looks, and cancels
        QTest::mouseClick(frm->btpMes, Qt::LeftButton);
        QCOMPARE(h->lookups, QStringList{"Mês"});
        QCOMPARE(frm->cdsMesCard.RecordCount(), int(months.size()));
        const QDate shown = frm->cdsMesCard.FieldByName("DTORDENA").AsDateTime().date();
        QCOMPARE(QDate(shown.year(), shown.month(), 1), month.addMonths(suggested));
    }

    // A menu's whole history, a hundred entries, comes in one call.
    void aLongHistoryTakesOneCall()
    {
        for (int i = 0; i < 100; ++i)
            sql(server->db(), "INSERT INTO HISTAPROCARDMATR VALUES ('0001', '00002', ?, ?, 'OUTRO', ?, ?)",
                {appserver::storedMonth(month), i % 2 ? "C" : "A",
                 appserver::storedStamp(today.addDays(-2), QTime(8, 0).addSecs(60 * i)), QString("Revisão %1").arg(i)});
        std::atomic<int> calls{0};
        server->instance().log().setSink([&calls](const QString &line) {
            if (line.contains("metodo=getHistoricoCardapio "))
                ++calls;
        });
        cellCentre("0001/00002", "NMFILIAL");
        frm->dbgDados->setFocus();
        QTest::keyClick(frm->dbgDados, Qt::Key_F8);
        QVERIFY(historyWindow());
        ds::ClientDataSet &entries = historyWindow()->entries();
        QCOMPARE(entries.RecordCount(), 100);
        entries.Last();
        QCOMPARE(entries.FieldByName("DSOBSAPROCARDMATR").AsString(), QString("Revisão 99"));
        QCOMPARE(entries.FieldByName("DSACAO").AsString(), QString("Aprovação cancelada"));
        QCOMPARE(entries.FieldByName("NMOPERADOR").AsString(), QString("Otávio Outro"));
        QTRY_COMPARE(calls.load(), 1);
        server->instance().log().setSink(nullptr);
    }

    // Like every read of one branch, the history of a branch not the operator's is refused.
    void theHistoryIsLimitedToTheOperatorsBranches()
    {
        sql(server->db(), "INSERT INTO FILIAL VALUES ('0005', 'Filial 0005', '0000000001', '01', 'N')");
        sql(server->db(), "INSERT INTO HISTAPROCARDMATR VALUES ('0005', '00001', ?, 'A', 'OUTRO', ?, NULL)",
            {appserver::storedMonth(month), appserver::storedStamp(today)});
        try {
            frm->rdmAprovCardMatr.getHistoricoCardapio("0005", "00001", QDateTime(month, QTime(0, 0)));
            QFAIL("the history of another operator's branch was read");
        } catch (const ds::Error &e) {
            QVERIFY2(e.message().contains("A filial '0005' não é uma das filiais do operador MATRIZ"), e.what());
        }
    }
};

QTEST_MAIN(TestOperatorAids)
#include "tst_operatoraids.moc"
