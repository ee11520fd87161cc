// The client's channels as a link between two machines sees them: every client of the process to
// one address rides one connection, also one made after the others ended; and messages of a
// Call from CompressFromBytes go gzip-compressed both ways when the client offers it (as it does
// to a server on another machine), never when it does not, nor below that size, with the same
// values read either way.

#include "appserver/DemoData.h"
#include "platform/rpc/ByteBuffers.h"
#include "platform/rpc/PacketCodec.h"
#include "tests/appserver/Peer.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/SlowLink.h"
#include "tests/support/TestCertificates.h"

#include <QTcpServer>
#include <QtTest>
#include <limits>

namespace {

const QDate today = QDate::currentDate();

// A link that only counts.
std::unique_ptr<SlowLink> countingLink(int port)
{
    return std::make_unique<SlowLink>(port, std::chrono::milliseconds(0), std::numeric_limits<double>::infinity());
}

// A port of loopback nothing listens on.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

QVector<rpc::CallArgument> readArgs()
{
    return {text(""), inOut("T"), inOut("T"), date(today), text("MEDICAO")};
}

ds::DataPacket gridOf(const QVariant &reply)
{
    return reply.toList()[1].toList()[1].value<ds::DataPacket>();
}

} // namespace

class TestClientChannels : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;

private slots:
    void initTestCase()
    {
        server = std::make_unique<ServerFixture>();
        appserver::fillLargeMonth(server->db(), 200, today, "MEDICAO", "senha-medicao"); // 1,000 menus
    }
    void cleanup() { rpc::offerCompressionOnLoopback(false); }
    void cleanupTestCase() { server.reset(); }

    void everyClientOfOneAddressSharesOneConnection()
    {
        const auto link = countingLink(server->port());
        const rpc::ServerAddress address{"127.0.0.1", link->port()};
        QString token;
        {
            rpc::RpcClient login(address, nullptr, rpc::ClientSecurity::plainText());
            token = login.login("MEDICAO", "senha-medicao").token;
        }
        rpc::RpcClient screen(address, nullptr, rpc::ClientSecurity::plainText());
        rpc::RpcClient module(address, nullptr, rpc::ClientSecurity::plainText());
        screen.openModule(token, Module);
        module.openModule(token, "HZT64218.rdmCustProd");
        QVERIFY(screen.call(token, Module, "getDados", readArgs()).result.toList().value(0).toBool());
        QCOMPARE(link->connections(), 1);
    }

    // A connection opened ahead is open before the login that follows, which rides it.
    void theLoginRidesTheConnectionOpenedAhead()
    {
        const auto link = countingLink(server->port());
        rpc::RpcClient client(rpc::ServerAddress{"127.0.0.1", link->port()}, nullptr, rpc::ClientSecurity::plainText());
        client.connectAhead();
        QTRY_VERIFY(link->bytesDown() > 0); // the server's settings: the connection is open
        QVERIFY(!client.login("MEDICAO", "senha-medicao").token.isEmpty());
        QCOMPARE(link->connections(), 1);
    }

    // A server that was not there when the connection was opened ahead (the shell started first)
    // is dialled again by the login at once, not when gRPC's back-off (a second or more) ends.
    void theLoginDialsAgainAServerThatWasNotThereAhead()
    {
        const int port = freePort();
        rpc::RpcClient client(rpc::ServerAddress{"127.0.0.1", port}, nullptr, rpc::ClientSecurity::plainText());
        client.connectAhead();
        QTest::qWait(100); // refused at once on loopback
        QCOMPARE(server->startAnotherInstance(rpc::ServerSecurity::plainText(), port), port);
        QVERIFY(!client.login("MEDICAO", "senha-medicao").token.isEmpty());
    }

    // A TLS connection opened again to a server the process spoke to resumes its session: the
    // server sends no certificate the second time (its bytes down are fewer by more than one).
    void aTlsConnectionOpenedAgainResumesItsSession()
    {
        const TestCertificates certificates;
        QVERIFY2(certificates.why.isEmpty(), qPrintable(certificates.why));
        const int tlsPort = server->startAnotherInstance(certificates.trusted.server());
        QFile pem(certificates.trusted.certificate);
        QVERIFY(pem.open(QIODevice::ReadOnly));
        const qint64 certificateBytes = pem.size() * 3 / 4; // DER, about three quarters of its PEM
        const auto handshakeBytesDown = [&] {
            const auto link = countingLink(tlsPort);
            rpc::RpcClient client(rpc::ServerAddress{"127.0.0.1", link->port()}, nullptr,
                                  certificates.trusted.client());
            client.login("MEDICAO", "senha-medicao");
            return qint64(link->bytesDown());
        };
        const qint64 first = handshakeBytesDown(), again = handshakeBytesDown();
        QVERIFY2(again < first - certificateBytes / 2,
                 qPrintable(QString("%1 bytes down, then %2, for a certificate of about %3")
                                .arg(first)
                                .arg(again)
                                .arg(certificateBytes)));
    }

    void largeMessagesGoCompressedWhenOffered_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::newRow("offered") << true;
        QTest::newRow("not offered") << false;
    }
    void largeMessagesGoCompressedWhenOffered()
    {
        QFETCH(bool, offered);
        rpc::offerCompressionOnLoopback(offered);
        const auto link = countingLink(server->port());
        Peer p(link->port(), "MEDICAO", "senha-medicao");
        const QVariant plain = Peer(server->port(), "MEDICAO", "senha-medicao").call("getDados", readArgs()).result;

        uint64_t down = link->bytesDown();
        const QVariant reply = p.call("getDados", readArgs()).result;
        down = link->bytesDown() - down;
        const std::string bytes = rpc::encodePacket(gridOf(reply));
        const size_t packet = bytes.size();
        QVERIFY(packet > rpc::CompressFromBytes);
        QVERIFY(bytes == rpc::encodePacket(gridOf(plain)));
        if (offered)
            QVERIFY2(down < packet / 4, qPrintable(QString("%1 bytes for a packet of %2").arg(down).arg(packet)));
        else
            QVERIFY2(down > packet, qPrintable(QString("%1 bytes for a packet of %2").arg(down).arg(packet)));

        // The grid sent back whole, as cancelar takes it.
        const ds::DataPacket grid = gridOf(reply);
        QVector<rpc::CallArgument> args = readArgs();
        args << variant(QVariant()) << variant(QVariant::fromValue(grid));
        uint64_t up = link->bytesUp();
        const QVariantList written = p.call("cancelar", args).result.toList();
        up = link->bytesUp() - up;
        QVERIFY2(written.value(0).toBool(), qPrintable(written.value(1).toString()));
        const size_t request = rpc::encodePacket(grid).size();
        if (offered)
            QVERIFY2(up < request / 4, qPrintable(QString("%1 bytes for a packet of %2").arg(up).arg(request)));
        else
            QVERIFY2(up > request, qPrintable(QString("%1 bytes for a packet of %2").arg(up).arg(request)));
    }

    // Below the threshold a reply goes as it is, offered or not.
    void smallMessagesGoAsTheyAre()
    {
        rpc::offerCompressionOnLoopback(true);
        const auto link = countingLink(server->port());
        Peer p(link->port(), "MEDICAO", "senha-medicao");
        QString branches = "_";
        for (int b = 1; b <= 20; ++b)
            branches += appserver::largeMonthBranchCode(b) + "_";
        const uint64_t before = link->bytesDown();
        const QVariant reply =
            p.call("getDados", {text(""), inOut(branches), inOut("T"), date(today), text("MEDICAO")}).result;
        const uint64_t down = link->bytesDown() - before;
        const size_t packet = rpc::encodePacket(gridOf(reply)).size();
        QCOMPARE(gridOf(reply).rowCount(), 100);
        QVERIFY(packet < rpc::CompressFromBytes);
        QVERIFY2(down > packet, qPrintable(QString("%1 bytes for a packet of %2").arg(down).arg(packet)));
    }
};

QTEST_GUILESS_MAIN(TestClientChannels)
#include "tst_clientchannels.moc"
