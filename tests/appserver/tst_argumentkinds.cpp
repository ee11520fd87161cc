// Every argument of every method as its contract declares it, checked before the method runs;
// and no refusal that grows with what the caller sent.

#include "contracts/AprovCardMatrContract.h"
#include "contracts/CustProdContract.h"
#include "contracts/RelatorioContract.h"
#include "platform/rpc/CallArgument.h"
#include "platform/rpc/CallDispatch.h"
#include "platform/rpc/VariantCodec.h"
#include "tests/support/BackEnds.h"
#include "tests/support/RulesFixture.h"

#include <QtTest>

using namespace rpc;

namespace {

const QDate today = QDate::currentDate();

QVector<const contracts::ModuleContract *> allModules()
{
    return {&contracts::aprovCardMatr::module(), &contracts::custProd::module(), &contracts::relatorio::module()};
}

// A value the method accepts for an argument, by the argument's name: the calls differ from a
// good one in the argument under test alone.
QVariant goodValue(const contracts::Argument &a)
{
    static const QHash<QString, QVariant> byName{
        {"operador", "MATRIZ"},  {"grupo", ""},          {"listaFili", "T"},      {"listaServ", "T"},
        {"tipoCusto", ""},       {"flagRestricao", "N"}, {"filiProc", "0001"},    {"idioma", "pt_BR"},
        {"filial", "0001"},      {"servico", "00001"},   {"relatorio", "QMV31510"},
        {"mes", QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0))},
    };
    return byName.value(a.name); // Null for the packets and the report's parameters
}

callwire::CallRequest request(const contracts::MethodContract &m, int argument, const QVariant &value)
{
    callwire::CallRequest r;
    r.set_module(m.module.toStdString());
    r.set_method(m.name.toStdString());
    for (int i = 0; i < m.arguments.size(); ++i) {
        callwire::Argument *w = r.add_arguments();
        w->set_kind(wireKind(m.arguments[i].kind));
        encodeVariant(i == argument ? value : goodValue(m.arguments[i]), w->mutable_value());
    }
    return r;
}

// The text of a refusal, in the envelope or failing the call; empty for a call that succeeded.
QString refusalOf(const CallOutcome &o)
{
    if (o.code != CallOutcome::Ok)
        return o.message;
    const QVariantList envelope = decodeVariant(o.reply->result()).toList();
    return envelope.value(0).toBool() ? QString() : envelope.value(1).toString();
}

// The size of what the reply says, the in-out arguments left out: they go back as the server
// left them, the caller's own value included.
size_t answerBytes(const CallOutcome &o)
{
    if (o.code != CallOutcome::Ok)
        return size_t(o.message.toUtf8().size());
    return o.reply->result().ByteSizeLong();
}

} // namespace

class TestArgumentKinds : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    std::unique_ptr<ServerFixture> server;
    const Session matriz{"MATRIZ", "Ana Matriz"};

    CallOutcome run(const contracts::MethodContract &m, int argument, const QVariant &value)
    {
        return runCall(server->modules(), matriz, request(m, argument, value));
    }

private slots:
    void initTestCase_data() { addBackEndRows(); }

    // One server for every row of a back end: the calls refused write nothing, and those that
    // succeed change only what a retry would change again.
    void init()
    {
        SKIP_UNLESS_ROW_BACK_END_RUNS(postgres);
        if (server && server->db().isPostgres() == onPostgresRow())
            return;
        server = std::make_unique<ServerFixture>(rowDatabaseUrl(postgres));
        fillRules(*server, today);
    }

    void cleanupTestCase() { server.reset(); }

    void everyTextRefusesAnotherKind_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("argument");
        QTest::addColumn<QVariant>("bad");
        const QVariant packet = QVariant::fromValue(ds::DataPacket::fromRows({ds::FieldDef::text("X", 1)}, {}));
        for (const contracts::ModuleContract *module : allModules())
            for (const contracts::MethodContract &m : module->methods)
                for (int i = 0; i < m.arguments.size(); ++i) {
                    const contracts::ArgKind kind = m.arguments[i].kind;
                    if (kind != contracts::ArgKind::Text && kind != contracts::ArgKind::TextInOut)
                        continue;
                    const QByteArray row = m.name.toUtf8() + " " + m.arguments[i].name.toUtf8();
                    QTest::newRow(row + " packet") << module->name << m.name << i << packet;
                    QTest::newRow(row + " null") << module->name << m.name << i << QVariant();
                    QTest::newRow(row + " number") << module->name << m.name << i << QVariant(qint64(1));
                }
    }

    // Today's holes among them: getServico read a packet or Null as no group, getDados the
    // number 1 as group "1", getFiliaisdoGrupo, getMesCardapio and getRelatorio a packet as an
    // empty text.
    void everyTextRefusesAnotherKind()
    {
        QFETCH(QString, module);
        QFETCH(QString, method);
        QFETCH(int, argument);
        QFETCH(QVariant, bad);
        const contracts::ModuleContract *contract = nullptr;
        for (const contracts::ModuleContract *m : allModules())
            if (m->name == module)
                contract = m;
        const contracts::MethodContract &m = contract->method(method);
        const CallOutcome o = run(m, argument, bad);
        QCOMPARE(o.code, m.enveloped ? CallOutcome::Ok : CallOutcome::FailedPrecondition);
        QCOMPARE(refusalOf(o), QString("O argumento %1 de %2 deve ser um texto.").arg(argument + 1).arg(method));
    }

    // A mebibyte in each text argument of each method: what the reply says stays small, refusal
    // or not, whatever quotes the value.
    void noReplyGrowsWithATextSent()
    {
        const QString huge(1024 * 1024, QLatin1Char('9'));
        for (const contracts::ModuleContract *module : allModules())
            for (const contracts::MethodContract &m : module->methods)
                for (int i = 0; i < m.arguments.size(); ++i) {
                    const contracts::ArgKind kind = m.arguments[i].kind;
                    if (kind != contracts::ArgKind::Text && kind != contracts::ArgKind::TextInOut)
                        continue;
                    const size_t bytes = answerBytes(run(m, i, huge));
                    QVERIFY2(bytes < 4096, qPrintable(QString("%1 %2: %3 bytes").arg(m.name, m.arguments[i].name)
                                                          .arg(bytes)));
                }
    }
};

QTEST_GUILESS_MAIN(TestArgumentKinds)
#include "tst_argumentkinds.moc"
