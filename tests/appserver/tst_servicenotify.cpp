/*
 * Runs the server as a child process and plays the service manager for it, checking what it
 * reports over a Unix datagram socket. Setup prepares the database and binds the socket once, and
 * both tests then share them. One test follows a server from its ready message through a login to
 * a SIGTERM and a clean exit. The other gives arguments that must make the start fail, and expects
 * exit code 1 and no message.
 */
#include "platform/rpc/RpcClient.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace rpc;

// The real server executable, started as systemd starts a unit of Type=notify: with a datagram
// socket of the service manager's named in NOTIFY_SOCKET.
class TestServiceNotify : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Unread datagrams stay queued here across tests, so a test has to consume what its server
    // sends or the next one reads it.
    int manager = -1; // the service manager's end of the notification socket

    QString db() const { return dir.filePath("notify.sqlite"); }

    // The next notification, or an empty one when none comes within the time.
    QByteArray nextNotification(int timeoutMs)
    {
        // poll gives 0 on timeout and -1 on error, and both end as an empty result. A timeout of 0
        // only looks at what is already queued.
        pollfd wait{manager, POLLIN, 0};
        if (poll(&wait, 1, timeoutMs) != 1)
            return {};
        // One recv takes exactly one datagram, so two messages never run together; one over 4096
        // bytes would be cut.
        char buffer[4096];
        const ssize_t n = recv(manager, buffer, sizeof buffer, 0);
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    }

    void startServer(QProcess &server, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NOTIFY_SOCKET", dir.filePath("notify"));
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(APPSERVER_EXE, QStringList{"--config", dir.filePath("empty.ini"), "--database", db()} + arguments);
        // A failure here returns from this helper only; the calling test goes on to its next line.
        QVERIFY(server.waitForStarted());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile(dir.filePath("empty.ini")).open(QIODevice::WriteOnly);
        QFile pw(dir.filePath("pw.ini"));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("[passwords]\nMEDICAO=senha-medicao\n");
        pw.close();
        // Blocks until the process exits, so the database is ready before a test's server opens
        // it.
        QCOMPARE(QProcess::execute(APPSERVER_EXE, {"--config", dir.filePath("empty.ini"), "--database", db(),
                                                   "--init-large-month", "1", "--demo-passwords", pw.fileName()}),
                 0);
        manager = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        QVERIFY(manager >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(dir.filePath("notify"));
        // Strictly less, so the zeroed address keeps a terminating null after the path.
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // Binding creates the socket file that NOTIFY_SOCKET names, so it must precede any server
        // start.
        QCOMPARE(bind(manager, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    }

    void cleanupTestCase() { close(manager); }

    // READY=1 comes once the port answers, with the address in its status; SIGTERM tells
    // STOPPING=1 before the server exits, cleanly.
    void readyOnceListeningAndStoppingOnTerm()
    {
        QProcess server;
        startServer(server, {"--listen", "127.0.0.1:0", "--insecure", "--port-file", dir.filePath("port")});
        const QByteArray ready = nextNotification(60000);
        QVERIFY2(ready.startsWith("READY=1\n"), ready.constData());
        QFile portFile(dir.filePath("port"));
        QVERIFY(portFile.open(QIODevice::ReadOnly));
        // Port 0 lets the kernel choose, so the real number is known only from this file.
        const int port = portFile.readAll().toInt();
        QVERIFY2(ready.contains(QByteArray("STATUS=Atendendo em 127.0.0.1:") + QByteArray::number(port)),
                 ready.constData());
        RpcClient client("127.0.0.1", port, ClientSecurity::plainText());
        QCOMPARE(client.login("MEDICAO", "senha-medicao").token.size(), 64);

        QCOMPARE(kill(pid_t(server.processId()), SIGTERM), 0);
        QCOMPARE(nextNotification(10000), QByteArray("STOPPING=1"));
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
    }

    void aStartThatFailsIsNeverReady_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("neither TLS nor --insecure") << QStringList{"--listen", "127.0.0.1:0"};
        QTest::newRow("a port another program listens on") << QStringList{"--listen", "127.0.0.1:%1", "--insecure"};
    }

    void aStartThatFailsIsNeverReady()
    {
        QFETCH(QStringList, arguments);
        // A listening socket of the test's own, without SO_REUSEPORT: nobody else may bind its port.
        const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(holder >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Binding to port 0 picks a free port, and getsockname writes it back into address.
        QVERIFY(bind(holder, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                listen(holder, 1) == 0 && getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        // The row without %1 passes through unchanged.
        arguments.replaceInStrings("%1", QString::number(ntohs(address.sin_port)));

        QProcess server;
        startServer(server, arguments);
        // Kept in a variable so that holder is closed before a failed check can leave the
        // function.
        const bool finished = server.waitForFinished(60000);
        close(holder);
        QVERIFY(finished);
        QCOMPARE(server.exitCode(), 1);
        // No wait is needed: the process has ended, so anything it sent is already queued.
        QCOMPARE(nextNotification(0), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestServiceNotify)
#include "tst_servicenotify.moc"
