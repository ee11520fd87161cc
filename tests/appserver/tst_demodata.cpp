#include "ClientDataSet.h"
#include "DemoData.h"
#include "Peer.h"
#include "ServerFixture.h"

#include <QtTest>

// What the demo company lets a person try on the approval screen, group by group, in this
// month's grid with all branches and services: menus the head office may approve, and menus of a
// restricted branch that the contract check refuses (the question and the restrictions screen).
class TestDemoData : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    const QDate today = QDate::currentDate();

private slots:
    void init()
    {
        server = std::make_unique<ServerFixture>();
        appserver::fillDemoData(server->db(), {{"MATRIZ", "senha-matriz"}, {"FILIAL01", "senha-filial"}}, today);
    }
    void cleanup() { server.reset(); }

    void everyGroupShowsApprovableAndRefusedMenus_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("Região Sul") << "0000000001";
        QTest::newRow("Região Sudeste") << "0000000002";
        QTest::newRow("Região Nordeste") << "NE";
    }
    void everyGroupShowsApprovableAndRefusedMenus()
    {
        QFETCH(QString, group);
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        ds::ClientDataSet grid("cdsAprovCardMatr");
        grid.setData(p.payload("getDados", {text(group), inOut("T"), inOut("T"), date(today), text(p.op)})
                         .toList()[1]
                         .value<ds::DataPacket>());
        int approvable = 0;
        QStringList refused;
        for (grid.First(); !grid.Eof(); grid.Next()) {
            if (grid.FieldByName("DTAPROCARDFILI").IsNull() || !grid.FieldByName("DTAPROCARDMATR").IsNull())
                continue; // not ready for the head office, or approved already
            ++approvable;
            if (grid.FieldByName("IDRESTRAPROVCARD").AsString() != "S")
                continue;
            QString branch = grid.FieldByName("CDFILIAL").AsString();
            QString service = grid.FieldByName("CDSERVFILI").AsString();
            if (p.payload("GetRestricoes", {inOut(branch), inOut(service), date(today)}).toBool())
                refused << branch + "/" + service;
        }
        QVERIFY(approvable > refused.size());
        QVERIFY2(!refused.isEmpty(), "no menu of a restricted branch infringes its contract");
    }
};

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
