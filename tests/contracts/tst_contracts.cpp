/*
 * Checks that the remote-call contracts, the screens and clients that rely on them, and the
 * written protocol agree. The first tests compare tables in memory: the protocol document, the
 * field lists of the screens, and the checks of argument kinds and payload shapes. The next ones
 * run a client through a TNetConnection against a ScriptedServer, whose answer function plays the
 * remote side and whose record shows what arrived. One test then runs the same client against the
 * server of ServerFixture filled with demo data, and the last ones pin the text form of selected
 * keys. In the tests with a server, the host and the server exist before connectTo opens the
 * connection, and the client is used only after that.
 */
#include "approval/ApprovalFields.h"
#include "appserver/DemoData.h"
#include "clients/AprovCardMatrClient.h"
#include "clients/CustProdClient.h"
#include "contracts/AprovCardMatrContract.h"
#include "contracts/CustProdContract.h"
#include "contracts/RelatorioContract.h"
#include "contracts/SelectionList.h"
#include "filters/FilterFields.h"
#include "filters/FilterOptions.h"
#include "host/HostError.h"
#include "host/TNetConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/RpcClient.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerFixture.h"

#include <QFile>
#include <QtTest>

using contracts::AprovCardMatrClient;
using contracts::ArgKind;
using contracts::ContractError;
using namespace contracts::aprovCardMatr;

// Test tables pass their columns by meta-type, so the vector types used as columns are declared.
// The macro specialises a global template and has to stay outside any namespace.
Q_DECLARE_METATYPE(QVector<ArgKind>)
Q_DECLARE_METATYPE(QVector<ds::FieldDef>)

namespace {

// Has the fields and no rows, which is enough wherever only the kind of a value or its layout is
// checked. It is wrapped in a QVariant because that is how a packet sits in a reply or in a list.
QVariant packetOf(const QVector<ds::FieldDef> &fields)
{
    return QVariant::fromValue(ds::DataPacket::fromRows(fields, {}));
}

// The using directive above makes module() the approval one here. A name the module does not have
// throws std::logic_error, so a misspelt method in a table cannot pass for an accepted call.
const contracts::MethodContract &approvalMethod(const QString &name)
{
    return module().method(name);
}

// ServerName picks the module on the server, so a connection serves one module, and a test that
// needs two modules opens two connections.
void connectTo(host::TNetConnection &net, const QString &module, int port)
{
    net.ServerName = module;
    // The handler has to be in place before setConnected(true), as it supplies the address. It
    // captures the port by value because the connection keeps the handler after this function has
    // returned.
    net.BeforeConnect = [port](host::TNetConnection &c) {
        c.Host = "127.0.0.1";
        c.Port = port;
    };
    net.setConnected(true);
}

} // namespace

class TestContracts : public QObject {
    Q_OBJECT

private slots:
    // The protocol document lists each module's methods as its contract has them.
    void theWireDocumentListsTheTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("rdmAprovCardMatr") << module().markdownTable();
        QTest::newRow("rdmCustProd") << contracts::custProd::module().markdownTable();
        QTest::newRow("rdmRelatorio") << contracts::relatorio::module().markdownTable();
    }
    void theWireDocumentListsTheTables()
    {
        QFETCH(QString, table);
        QFile doc(WIRE_DOCUMENT);
        QVERIFY(doc.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(doc.readAll());
        // The generated table must stand in the document character for character. After a change
        // to a contract this fails and prints the new table, ready to be put in place of the old
        // one.
        QVERIFY2(text.contains(table), qPrintable("docs/wire.md should hold this table:\n" + table));
    }

    // A screen's data set declares the fields of the packet it loads as the layout has them
    // (name, kind, size, order); only its display settings and calculated fields are its own.
    void theScreensDataSetsFollowTheLayouts_data()
    {
        QTest::addColumn<QVector<ds::FieldDef>>("screen");
        QTest::addColumn<QVector<ds::FieldDef>>("layout");
        QTest::newRow("cdsAprovCardMatr") << approval::aprovCardMatrFields() << gridFields();
        QTest::newRow("cdsObservacao") << approval::observacaoFields() << observationFields();
        QTest::newRow("cdsMesCard") << approval::mesCardFields() << monthFields();
        QTest::newRow("cdsParametros") << approval::parametrosFields() << parameterFields();
        QTest::newRow("cdsAgrupFili") << filters::agrupFiliFields() << groupFields();
        // Both presets of the filter load their branches from one layout, so a field added for one
        // screen has to be declared by the other too.
        QTest::newRow("cdsFilial, approval") << filters::FilterOptions::approval().cdsFilialFields << branchFields();
        QTest::newRow("cdsFilial, report") << filters::FilterOptions::report().cdsFilialFields << branchFields();
        QTest::newRow("cdsServico") << filters::servicoFields() << serviceFields();
    }
    void theScreensDataSetsFollowTheLayouts()
    {
        QFETCH(QVector<ds::FieldDef>, screen);
        QFETCH(QVector<ds::FieldDef>, layout);
        // Each field becomes one text of name, kind and size. Comparing the two lists then checks
        // the order as well, and a failure shows the first field that differs in readable form.
        QStringList declared, expected;
        for (const ds::FieldDef &f : screen)
            if (!f.calculated)
                declared << QStringLiteral("%1 %2 %3").arg(f.name, ds::fieldKindName(f.kind)).arg(f.size);
        // Calculated fields are skipped on the screen's side only. One that found its way into a
        // layout would have no partner in the declared list and fail the comparison.
        for (const ds::FieldDef &f : layout)
            expected << QStringLiteral("%1 %2 %3").arg(f.name, ds::fieldKindName(f.kind)).arg(f.size);
        QCOMPARE(declared, expected);
    }

    // Each method carries the name of its module as well, and the two must not drift apart. The
    // literal names below are fixed because a client sends them as ServerName.
    void theTablesNameTheirModules()
    {
        for (const contracts::ModuleContract *m :
             {&module(), &contracts::custProd::module(), &contracts::relatorio::module()})
            for (const contracts::MethodContract &method : m->methods)
                QCOMPARE(method.module, m->name);
        QCOMPARE(module().name, QString("QMV31500.rdmAprovCardMatr"));
        QCOMPARE(contracts::custProd::module().name, QString("HZT64218.rdmCustProd"));
        // Looking up a method respects case: this name differs from getDados in one letter only.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, module().method("getdados"));
    }

    // An empty error means that the kinds are accepted. The messages count arguments from 1, so
    // the kind at index 1 is reported as argument 2.
    void argumentsAreCheckedInCountAndKind_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVector<ArgKind>>("kinds");
        QTest::addColumn<QString>("error");
        const ArgKind t = ArgKind::Text, io = ArgKind::TextInOut, d = ArgKind::Date, v = ArgKind::Variant;
        QTest::newRow("getMesCardapio") << "getMesCardapio" << QVector<ArgKind>{t, io, t, io} << "";
        // getMesCardapio wants text, in-out, text, in-out. Here both the second and the third
        // argument are wrong, and the message names the first of them.
        QTest::newRow("operator second") << "getMesCardapio" << QVector<ArgKind>{t, t, io, io}
                                         << "O argumento 2 (listaFili) de getMesCardapio deve ser texto de entrada e "
                                            "saída, não texto.";
        QTest::newRow("confirmar") << "confirmar" << QVector<ArgKind>{t, io, io, d, t, v, v, t, io} << "";
        QTest::newRow("confirmar, last by value")
            << "confirmar" << QVector<ArgKind>{t, io, io, d, t, v, v, t, t}
            << "O argumento 9 (flagRestricao) de confirmar deve ser texto de entrada e saída, não texto.";
        // The first seven kinds are the ones cancelar wants, so the surplus eighth is the only
        // thing wrong and the message is about the count.
        QTest::newRow("cancelar, one more")
            << "cancelar" << QVector<ArgKind>{t, io, io, d, t, v, v, t} << "cancelar recebe 7 argumentos, não 8.";
        QTest::newRow("month as text") << "GetRestricoes" << QVector<ArgKind>{io, io, t}
                                       << "O argumento 3 (mes) de GetRestricoes deve ser data, não texto.";
        QTest::newRow("no arguments") << "getGrupoFili" << QVector<ArgKind>{t}
                                      << "getGrupoFili recebe 0 argumentos, não 1.";
    }
    void argumentsAreCheckedInCountAndKind()
    {
        QFETCH(QString, method);
        QFETCH(QVector<ArgKind>, kinds);
        QFETCH(QString, error);
        try {
            approvalMethod(method).checkArguments(kinds);
            // Reached only when nothing was thrown. It compares the expected error with an empty
            // text, so a row that expects a refusal fails here if the check let the kinds through.
            QCOMPARE(QString(), error);
        } catch (const ContractError &e) {
            QCOMPARE(e.message(), error);
        }
    }

    // A payload is what follows the success flag in a reply, and the check looks at its shape, not
    // at its rows. Elements of a list are counted from 0 in the messages, unlike arguments: the
    // second element is "elemento 1".
    void payloadsAreCheckedForTheirShape_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<QString>("error");
        const QVariant grid = packetOf(gridFields()), obs = packetOf(observationFields());
        QTest::newRow("packet") << "getGrupoFili" << packetOf(groupFields()) << "";
        QTest::newRow("text for a packet") << "getGrupoFili" << QVariant("x")
                                           << "Resposta inesperada de getGrupoFili: era esperado um pacote de dados, "
                                              "veio um texto.";
        QTest::newRow("null for a packet")
            << "getServico" << QVariant()
            << "Resposta inesperada de getServico: era esperado um pacote de dados, veio "
               "nulo.";
        QTest::newRow("getDados") << "getDados" << QVariant(QVariantList{obs, grid}) << "";
        // The observation may come as a packet or as a plain text. The grid beside it has no such
        // choice and must be a packet.
        QTest::newRow("getDados, observation as text")
            << "getDados" << QVariant(QVariantList{"Sem observação", grid}) << "";
        QTest::newRow("getDados, one element")
            << "getDados" << QVariant(QVariantList{obs})
            << "Resposta inesperada de getDados: era esperado uma lista de 2 elementos, veio uma lista de 1 elementos.";
        QTest::newRow("getDados, grid as text")
            << "getDados" << QVariant(QVariantList{obs, "x"})
            << "Resposta inesperada de getDados: no elemento 1, era esperado um pacote de dados, veio um texto.";
        // getParametros has two valid shapes: a bare text that explains why there are no
        // parameters, or a list of a packet and a name. Code that calls it has to tell the two
        // apart.
        QTest::newRow("getParametros, text") << "getParametros" << QVariant("Filial 0009 não cadastrada.") << "";
        QTest::newRow("getParametros, list")
            << "getParametros" << QVariant(QVariantList{packetOf(parameterFields()), "Custo"}) << "";
        QTest::newRow("getParametros, name missing")
            << "getParametros" << QVariant(QVariantList{packetOf(parameterFields()), QVariant()})
            << "Resposta inesperada de getParametros: no elemento 1, era esperado um texto, veio nulo.";
        QTest::newRow("verificaAcessoOper") << "verificaAcessoOper" << QVariant(false) << "";
        // This method answers with a bare boolean, so a list that looks like a success envelope is
        // refused and not unpacked.
        QTest::newRow("verificaAcessoOper, envelope") << "verificaAcessoOper" << QVariant(QVariantList{true, true})
                                                      << "Resposta inesperada de verificaAcessoOper: era esperado um "
                                                         "valor lógico, veio uma lista de 2 elementos.";
        QTest::newRow("GetRestricoes, text")
            << "GetRestricoes" << QVariant("S")
            << "Resposta inesperada de GetRestricoes: era esperado um valor lógico, veio "
               "um texto.";
        // Null is valid for confirmar and cancelar and means that no grid came back. With a grid,
        // confirmar returns three elements, the last one a flag, while cancelar returns the packet
        // alone.
        QTest::newRow("confirmar, no grid") << "confirmar" << QVariant() << "";
        QTest::newRow("confirmar, grid") << "confirmar" << QVariant(QVariantList{obs, grid, "N"}) << "";
        QTest::newRow("confirmar, flag missing") << "confirmar" << QVariant(QVariantList{obs, grid})
                                                 << "Resposta inesperada de confirmar: era esperado uma lista de 3 "
                                                    "elementos, veio uma lista de 2 elementos.";
        QTest::newRow("cancelar, no grid") << "cancelar" << QVariant() << "";
        QTest::newRow("cancelar, a list")
            << "cancelar" << QVariant(QVariantList{obs, grid, "N"})
            << "Resposta inesperada de cancelar: era esperado um pacote de dados, veio uma lista de 3 elementos.";
    }
    void payloadsAreCheckedForTheirShape()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, payload);
        QFETCH(QString, error);
        try {
            approvalMethod(method).checkPayload(payload);
            QCOMPARE(QString(), error);
        } catch (const ContractError &e) {
            QCOMPARE(e.message(), error);
        }
    }

    // Every client function sends its arguments in the contract's order and takes back every
    // in-out text the server rewrote.
    void theClientSendsInOrderAndTakesBackInOutTexts()
    {
        ScriptedHost h;
        ScriptedServer server;
        // Each in-out argument is overwritten with the method's name and its own index, such as
        // "getMesCardapio:3". The caller's variables then show which call wrote them and from
        // which position, so two swapped texts cannot go unnoticed.
        server.answer = [](const QString &method, QVector<QVariant> &args) -> QVariant {
            const contracts::MethodContract &m = approvalMethod(method);
            for (int i = 0; i < args.size(); ++i)
                if (m.arguments[i].kind == ArgKind::TextInOut)
                    args[i] = QStringLiteral("%1:%2").arg(method).arg(i);
            // Stays null for confirmar and cancelar, whose contracts allow it. The other methods
            // need a payload of the right shape, or the client would throw before the texts could
            // be compared.
            QVariant payload;
            if (method == "getMesCardapio")
                payload = packetOf(monthFields());
            else if (method == "getServico")
                payload = packetOf(serviceFields());
            else if (method == "getDados")
                payload = QVariantList{packetOf(observationFields()), packetOf(gridFields())};
            else if (method == "GetRestricoes")
                payload = true;
            return QVariantList{true, payload};
        };
        host::TNetConnection net;
        connectTo(net, module().name, server.port());
        AprovCardMatrClient client(net);
        const QDateTime month(QDate(2024, 3, 1), QTime(0, 0));
        // The same variables go from call to call, so what one call wrote back is what the next
        // one must send.
        QString fili = "F", serv = "S", flag = "S", branch = "0001", service = "00001";

        client.getServico("G", fili, "OP");
        QCOMPARE(fili, QString("getServico:1"));
        client.getMesCardapio("G", fili, "OP", serv);
        QCOMPARE(fili + serv, QString("getMesCardapio:1getMesCardapio:3"));
        client.getDados("G", fili, serv, month, "OP");
        QCOMPARE(fili + serv, QString("getDados:1getDados:2"));
        // Uses variables of its own, so fili and serv still hold what getDados left in them when
        // confirmar sends them.
        QVERIFY(client.GetRestricoes(branch, service, month));
        QCOMPARE(branch + service, QString("GetRestricoes:0GetRestricoes:1"));
        client.confirmar("G", fili, serv, month, "OP", "obs", "grade", "02", flag);
        QCOMPARE(fili + serv + flag, QString("confirmar:1confirmar:2confirmar:8"));
        client.cancelar("G", fili, serv, month, "OP", "obs", "grade");
        QCOMPARE(fili + serv, QString("cancelar:1cancelar:2"));

        const QList<ScriptedServer::Call> calls = server.calls();
        // One record for each call made above: the client sends nothing extra.
        QCOMPARE(calls.size(), 6);
        // The record holds the arguments as they arrived, "F" and not "getServico:1", although the
        // answer function rewrites them in place.
        QCOMPARE(calls[0].arguments, (QVector<QVariant>{"G", "F", "OP"}));
        QCOMPARE(calls[1].arguments, (QVector<QVariant>{"G", "getServico:1", "OP", "S"}));
        QCOMPARE(calls[2].arguments, (QVector<QVariant>{"G", "getMesCardapio:1", "getMesCardapio:3", month, "OP"}));
        QCOMPARE(calls[3].arguments, (QVector<QVariant>{"0001", "00001", month}));
        // The last argument is still the "S" the test began with, since confirmar is the first
        // call to rewrite the flag.
        QCOMPARE(calls[4].arguments,
                 (QVector<QVariant>{"G", "getDados:1", "getDados:2", month, "OP", "obs", "grade", "02", "S"}));
        QCOMPARE(calls[5].arguments,
                 (QVector<QVariant>{"G", "confirmar:1", "confirmar:2", month, "OP", "obs", "grade"}));
    }

    // The rows follow the layers of a reply: a false flag brings the server's own message, a value
    // that is no envelope gives the general format error, and a true flag lets the payload through
    // to the contract's check.
    void replyChecks_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << QVariant(QVariantList{false, "Banco indisponível."}) << "Banco indisponível.";
        QTest::newRow("no envelope") << QVariant(packetOf(groupFields()))
                                     << "O servidor enviou uma resposta em formato inesperado.";
        QTest::newRow("wrong payload") << QVariant(QVariantList{true, "x"})
                                       << "Resposta inesperada de getGrupoFili: era esperado um pacote de dados, veio "
                                          "um texto.";
        QTest::newRow("accepted") << QVariant(QVariantList{true, packetOf(groupFields())}) << "";
    }
    void replyChecks()
    {
        QFETCH(QVariant, reply);
        QFETCH(QString, error);
        ScriptedHost h;
        ScriptedServer server;
        server.answer = [reply](const QString &, QVector<QVariant> &) { return reply; };
        host::TNetConnection net;
        connectTo(net, module().name, server.port());
        try {
            const ds::DataPacket groups = AprovCardMatrClient(net).getGrupoFili();
            QCOMPARE(groups.fields(), groupFields());
            QCOMPARE(QString(), error);
        } catch (const ds::Error &e) {
            // A refusal, a malformed envelope and a payload of the wrong shape are all caught as
            // ds::Error, so one handler is enough for a caller.
            QCOMPARE(e.message(), error);
        }
    }

    // verificaAcessoOper's bare answer is used as it comes: no result check.
    void theAccessAnswerIsBare()
    {
        ScriptedHost h;
        ScriptedServer server;
        QVariant reply = false;
        // Captured by reference, so assigning to reply below changes what the server answers next
        // without setting the function again.
        server.answer = [&reply](const QString &, QVector<QVariant> &) { return reply; };
        host::TNetConnection net;
        connectTo(net, module().name, server.port());
        AprovCardMatrClient client(net);
        QVERIFY(!client.verificaAcessoOper("MATRIZ"));
        reply = true;
        QVERIFY(client.verificaAcessoOper("MATRIZ"));
        // Reading this list as true would grant access on a reply of the wrong form, so it has to
        // throw.
        reply = QVariantList{true, true};
        QVERIFY_THROWS_EXCEPTION(ContractError, client.verificaAcessoOper("MATRIZ"));
    }

    // The readers are stricter than the contract: a null payload is valid for confirmar and
    // cancelar, yet it makes the readers throw. They are meant for calls that sent a grid.
    void theMarkedRowsReaders()
    {
        const ds::DataPacket grid = ds::DataPacket::fromRows(gridFields(), {});
        const AprovCardMatrClient::Confirmed confirmed = AprovCardMatrClient::confirmedRows(
            QVariantList{packetOf(observationFields()), QVariant::fromValue(grid), "S"});
        QCOMPARE(confirmed.grid.fields(), gridFields());
        QCOMPARE(confirmed.restricao, QString("S"));
        QCOMPARE(AprovCardMatrClient::cancelledRows(QVariant::fromValue(grid)).fields(), gridFields());
        try {
            AprovCardMatrClient::confirmedRows(QVariant());
            QFAIL("no grid was read as a grid");
        } catch (const ContractError &e) {
            QCOMPARE(e.message(),
                     QString("Resposta inesperada de confirmar: era esperado uma lista de 3 elementos, veio nulo."));
        }
        QVERIFY_THROWS_EXCEPTION(ContractError, AprovCardMatrClient::cancelledRows(QVariant()));
    }

    // The real server publishes every method of both contracts, and its replies pass the clients'
    // checks.
    void theRealServerHonoursTheContracts()
    {
        ServerFixture real;
        const QDate today = QDate::currentDate();
        // The demo data is laid out around today, and the month asked for below is taken from the
        // same date, so the two have to stay together.
        appserver::fillDemoData(real.db(), {{"MATRIZ", "m"}, {"FILIAL01", "f"}}, today);
        QCOMPARE(real.modules().missing(module()), QStringList());
        QCOMPARE(real.modules().missing(contracts::custProd::module()), QStringList());
        QCOMPARE(real.modules().missing(contracts::relatorio::module()), QStringList());

        ScriptedHost h;
        // The login goes through an RpcClient of its own, and its token is in the host before
        // either connection opens.
        h.token = rpc::RpcClient("127.0.0.1", real.port(), rpc::ClientSecurity::plainText()).login("MATRIZ", "m").token;
        host::TNetConnection net, costs;
        connectTo(net, module().name, real.port());
        connectTo(costs, contracts::custProd::module().name, real.port());
        AprovCardMatrClient client(net);
        QVERIFY(client.verificaAcessoOper("MATRIZ"));
        // A registered branch gives the list of two, an unknown one the bare text. Both shapes of
        // the contract are thus seen from the real server.
        QCOMPARE(client.getParametros("0001", "pt_BR").toList().size(), 2);
        QVERIFY(client.getParametros("9999", "pt_BR").metaType().id() == QMetaType::QString);
        QVERIFY(client.getGrupoFili().rowCount() > 0);
        QVERIFY(client.getFiliaisdoGrupo("0000000001", "MATRIZ").rowCount() > 0);
        // "T" asks for all, the word the strict readings further down refuse as a list of keys.
        // Both variables are in-out, so later calls send whatever the server left in them.
        QString fili = "T", serv = "T";
        QVERIFY(client.getServico("", fili, "MATRIZ").rowCount() > 0);
        QVERIFY(client.getMesCardapio("", fili, "MATRIZ", serv).rowCount() > 0);
        // A month is sent as its first day at midnight.
        const QDateTime month(QDate(today.year(), today.month(), 1), QTime(0, 0));
        const QVariantList data = client.getDados("", fili, serv, month, "MATRIZ");
        ds::ClientDataSet grid("cdsAprovCardMatr");
        grid.setData(data[1].value<ds::DataPacket>());
        QVERIFY(grid.RecordCount() > 0);
        // GetRestricoes takes both texts by reference and may rewrite them, hence the copies from
        // the grid's first row. Its result is not looked at: the call only has to pass the
        // contract's check.
        QString branch = grid.FieldByName("CDFILIAL").AsString(), service = grid.FieldByName("CDSERVFILI").AsString();
        client.GetRestricoes(branch, service, month);
        QString flag = "N";
        // Without a grid the answer is null, so it is compared directly and not handed to
        // confirmedRows. With the grid, confirmar and cancelar must each return as many rows as
        // were sent.
        QCOMPARE(client.confirmar("", fili, serv, month, "MATRIZ", QVariant(), QVariant(), "", flag), QVariant());
        const AprovCardMatrClient::Confirmed confirmed = AprovCardMatrClient::confirmedRows(
            client.confirmar("", fili, serv, month, "MATRIZ", QVariant(), QVariant::fromValue(grid.Data()), "", flag));
        QCOMPARE(confirmed.grid.rowCount(), grid.RecordCount());
        QCOMPARE(AprovCardMatrClient::cancelledRows(
                     client.cancelar("", fili, serv, month, "MATRIZ", QVariant(), QVariant::fromValue(grid.Data())))
                     .rowCount(),
                 grid.RecordCount());
        QVERIFY(contracts::CustProdClient(costs).getTiposCusto().rowCount() > 0);
    }
    // What the screens write, the server reads back key for key.
    void selectionTextsRoundTrip()
    {
        // A selection ends with an underscore and a key list does not. No keys at all give an
        // empty text in both forms.
        QCOMPARE(contracts::formatSelection({"0001", "0003"}), QString("_0001_0003_"));
        QCOMPARE(contracts::formatSelection({}), QString());
        QCOMPARE(contracts::formatKeyList({"0001", "0003"}), QString("_0001_0003"));
        QCOMPARE(contracts::formatKeyList({}), QString());
        QCOMPARE(contracts::selectionKeys("_0001_0003_"), QStringList({"0001", "0003"}));
        QCOMPARE(contracts::selectionKeys("_0001_"), QStringList({"0001"}));
        QVERIFY(contracts::selectionKeys("").isEmpty());
        const QStringList keys{"0001", "0003", "0010"};
        QCOMPARE(contracts::parseSelection(contracts::formatSelection(keys), 4), keys);
        QCOMPARE(contracts::parseKeyList(contracts::formatKeyList(keys), 4), keys);
        // parseKeyList accepts the closing underscore too, so it reads either form, whereas
        // parseSelection insists on it.
        QCOMPARE(contracts::parseKeyList(contracts::formatSelection(keys), 4), keys);
    }

    // All rows are read with a width of 9. A key of nine characters, 000100001, still fits, and
    // the ten of 0001000010 do not. The empty text is a valid key list with no keys but not a
    // valid selection.
    void strictReadingsRefuseOtherTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selection"); // whether parseSelection takes it
        QTest::addColumn<bool>("keyList");   // whether parseKeyList takes it
        QTest::newRow("one key") << "_0001_" << true << true;
        QTest::newRow("key at the width") << "_000100001_" << true << true;
        QTest::newRow("no closing underscore") << "_0001" << false << true;
        QTest::newRow("empty") << "" << false << true;
        QTest::newRow("all") << "T" << false << false;
        QTest::newRow("underscore alone") << "_" << false << false;
        QTest::newRow("two underscores") << "__" << false << false;
        QTest::newRow("empty key between") << "_0001__0002_" << false << false;
        QTest::newRow("no opening underscore") << "0001_" << false << false;
        QTest::newRow("key too long") << "_0001000010_" << false << false;
        QTest::newRow("not a letter or digit") << "_00%1_" << false << false;
        QTest::newRow("letter beyond ASCII") << "_000é_" << false << false;
    }
    void strictReadingsRefuseOtherTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, selection);
        QFETCH(bool, keyList);
        // Only acceptance is compared here; the keys themselves are covered by the round trip
        // above.
        QCOMPARE(contracts::parseSelection(text, 9).has_value(), selection);
        QCOMPARE(contracts::parseKeyList(text, 9).has_value(), keyList);
    }
};

QTEST_MAIN(TestContracts)
#include "tst_contracts.moc"
