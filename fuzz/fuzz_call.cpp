// Feeds arbitrary bytes to the server's request path as a Call reaches it: the bytes are the
// CallRequest, read with its depth check, then the module and method, the argument kinds against
// the contract, the arguments' decoding and the method's own validation, against the real
// modules on a database with the demo data. Whatever the bytes, the answer must be an ordinary
// refusal or success, never an internal fault, and no refusal may grow with the input.
//
// With FUZZ_CALL_SEEDS set to a folder, the target first writes there one well-formed call per
// method of every contract, so that the search starts from calls the methods accept.

#include "appserver/AprovCardMatrModule.h"
#include "appserver/CustProdModule.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/ReportModule.h"
#include "appserver/Schema.h"
#include "contracts/AprovCardMatrContract.h"
#include "contracts/CustProdContract.h"
#include "contracts/RelatorioContract.h"
#include "platform/dataset/LocalTime.h"
#include "platform/rpc/CallArgument.h"
#include "platform/rpc/CallDispatch.h"
#include "platform/rpc/VariantCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

// A refusal quotes at most a short prefix of what it refuses: its text stays within this.
constexpr int LongestRefusal = 400;

struct Server {
    QTemporaryDir dir;
    appserver::Database db{appserver::DatabaseConfig{dir.filePath("fuzz.sqlite"), {}, {}}};
    rpc::ModuleRegistry modules;
    appserver::AprovCardMatrModule approval{db};
    appserver::CustProdModule costs{db};
    appserver::ReportModule report{db};
    const rpc::Session session{QStringLiteral("MATRIZ"), QStringLiteral("Operador da Matriz")};

    Server()
    {
        appserver::migrateSchema(db);
        appserver::fillDemoData(db, {{"MATRIZ", "senha"}, {"FILIAL01", "senha"}}, QDate::currentDate());
        approval.registerIn(modules);
        costs.registerIn(modules);
        report.registerIn(modules);
    }
};

Server *server = nullptr;

void writeSeeds(const QString &folder)
{
    QDir().mkpath(folder);
    const QDateTime month(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1), QTime(0, 0));
    int n = 0;
    for (const contracts::ModuleContract *module :
         {&contracts::aprovCardMatr::module(), &contracts::custProd::module(), &contracts::relatorio::module()})
        for (const contracts::MethodContract &method : module->methods) {
            rpc::callwire::CallRequest request;
            request.set_module(method.module.toStdString());
            request.set_method(method.name.toStdString());
            for (const contracts::Argument &a : method.arguments) {
                rpc::callwire::Argument *arg = request.add_arguments();
                arg->set_kind(rpc::wireKind(a.kind));
                const QVariant value = a.kind == contracts::ArgKind::Date      ? QVariant(month)
                                       : a.kind == contracts::ArgKind::Variant ? QVariant()
                                       : a.name.contains(QLatin1String("oper"), Qt::CaseInsensitive)
                                           ? QVariant(QStringLiteral("MATRIZ"))
                                           : QVariant(QStringLiteral("T"));
                rpc::encodeVariant(value, arg->mutable_value());
            }
            QFile f(QDir(folder).filePath(QStringLiteral("seed-%1").arg(++n)));
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray::fromStdString(request.SerializeAsString()));
        }
}

[[noreturn]] void fault(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(text));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ds::cacheLocalTimeZone();
    static QCoreApplication app(*argc, *argv);
    rpc::silenceParserComplaints();
    server = new Server;
    if (qEnvironmentVariableIsSet("FUZZ_CALL_SEEDS"))
        writeSeeds(qEnvironmentVariable("FUZZ_CALL_SEEDS"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const rpc::CallOutcome outcome =
        rpc::dispatchCall(server->modules, server->session, std::string(reinterpret_cast<const char *>(data), size));
    if (outcome.code == rpc::CallOutcome::Internal)
        fault("internal fault on a caller's input", outcome.message);
    if (outcome.message.size() > LongestRefusal)
        fault("a refusal grew with its input", outcome.message.left(200));
    if (outcome.refusedInEnvelope) {
        rpc::callwire::CallReply reply;
        if (!reply.ParseFromString(outcome.reply->SerializeAsString()))
            fault("an unreadable reply", {});
        const QString text = rpc::decodeVariant(reply.result()).toList().value(1).toString();
        if (text.size() > LongestRefusal)
            fault("a refusal in the envelope grew with its input", text.left(200));
    }
    return 0;
}
