/*
 * Runs the operator sub-commands of the server's executable, from the command line to an exit
 * status. Control goes from parsing the options to checking the usage, then to finding and opening
 * the configured database, running one sub-command on OperatorAdmin and printing the change it
 * returns. Two nested handlers turn exceptions into the status: those before the database stage
 * mean a wrong command, those from it on mean a refusal or a failure. Nothing is opened until the
 * usage is known to be right.
 */
#include "appserver/OperatorCommand.h"

#include "appserver/OperatorAdmin.h"
#include "appserver/PasswordPrompt.h"
#include "appserver/Schema.h"
#include "appserver/ServerSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace appserver {

namespace {

constexpr int Refused = 1;    // refused, or the database failed; nothing was written
constexpr int BadCommand = 2; // the command line itself is wrong

// The limits of 12, 40 and 8 characters are written out here and do not follow OperatorAdmin's
// constants, so a change there needs one here as well. The sub-commands likewise have to match the
// table below.
const char *const Usage =
    "Uso: appserver operator SUBCOMANDO [ARGUMENTOS] [OPÇÕES]\n\n"
    "Administra os operadores no banco de dados do servidor (o mesmo que --config, --database, --postgres, "
    "APPSERVER_POSTGRES_URL e APPSERVER_POSTGRES_PASSWORD indicam ao servidor). Cada alteração é uma transação, "
    "registrada com o usuário do sistema que a fez (nunca a senha); uma alteração recusada não grava nada e "
    "termina com status diferente de zero.\n\n"
    "Subcomandos:\n"
    "  add CÓDIGO NOME [--head-office]   inclui o operador (código de até 12 caracteres, nome de até 40) e pede a "
    "sua senha; --head-office dá o acesso da matriz (aprovar e revisar cardápios)\n"
    "  link CÓDIGO FILIAL…               liga o operador às filiais\n"
    "  unlink CÓDIGO FILIAL…             desliga o operador das filiais\n"
    "  password CÓDIGO                   define uma nova senha, encerra as sessões abertas do operador e desfaz o "
    "bloqueio por tentativas de login\n"
    "  disable CÓDIGO                    desativa o operador: ele não entra mais e as suas sessões terminam\n"
    "  enable CÓDIGO                     ativa de novo o operador\n"
    "  list                              lista os operadores, as suas filiais e se estão desativados ou "
    "bloqueados\n"
    "  history [CÓDIGO]                  mostra o registro das alterações\n\n"
    "A senha nunca vai na linha de comando: é digitada duas vezes no terminal, sem eco, ou lida da primeira linha "
    "da entrada padrão com --password-stdin (para scripts). Ela deve ter pelo menos 8 caracteres.\n\n"
    "Opções:\n"
    "  --config ARQUIVO     arquivo de configuração do servidor\n"
    "  --database ARQUIVO   banco SQLite (deve existir: o servidor o cria na primeira partida)\n"
    "  --postgres URL       banco PostgreSQL, em vez do SQLite\n"
    "  --head-office        (add) com acesso da matriz\n"
    "  --password-stdin     (add, password) lê a senha da entrada padrão\n"
    "  -h, --help           mostra esta ajuda\n\n"
    "Rode o comando como o usuário do serviço (sudo -u menuapproval …), para que o banco SQLite continue dele.\n";

std::runtime_error usageError(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

// Who runs the command, as the log records him: the effective user, and the one who ran sudo.
QString systemUser()
{
    // getpwuid() returns null for a user id without an account entry; the number is then logged
    // instead, as in "uid 1234".
    const passwd *pw = getpwuid(geteuid());
    QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("uid %1").arg(geteuid());
    const QString sudoUser = qEnvironmentVariable("SUDO_USER");
    // Run by deploy through sudo -u menuapproval, this gives "menuapproval (sudo de deploy)".
    // SUDO_USER is added only when it names someone other than the effective user.
    if (!sudoUser.isEmpty() && sudoUser != user)
        user += QStringLiteral(" (sudo de %1)").arg(sudoUser);
    // Limits what goes into each line of the log, however long the names are.
    return user.left(80);
}

DatabaseConfig configuredDatabase(const QCommandLineParser &parser, settings::SettingsTable &table,
                                  const QCommandLineOption &configFile)
{
    using Requirement = settings::SettingsTable::FileRequirement;
    // The file must exist only when --config names it; the default one may be missing, as the
    // settings can also come from the environment or the options.
    table.readFile(parser.value(configFile), parser.isSet(configFile) ? Requirement::Required : Requirement::Optional);
    table.readEnvironment();
    table.readCommandLine(parser);
    DatabaseConfig config = ServerSettings::from(table).database;
    // A mistyped file name would otherwise become a new, empty database.
    if (!config.isPostgres() && !QFileInfo::exists(config.sqliteFile))
        throw OperatorAdminError(QStringLiteral("O banco de dados %1 não existe. Confira --database (ou [database] "
                                                "file), ou inicie o servidor uma vez: ele cria o banco.")
                                     .arg(config.sqliteFile)
                                     .toStdString());
    return config;
}

// A sub-command's name, how many arguments it takes and its form for the usage error.
struct Subcommand {
    const char *name;
    // Both bounds are inclusive and count what follows the sub-command's name. Options are not
    // counted: "add 12 Nome --head-office" has 2 arguments.
    qsizetype least, most;
    const char *form;
};

// A new sub-command needs a row here and a branch in runSubcommand(), whose last branch takes
// whatever the others did not.
constexpr Subcommand Subcommands[] = {
    {"add", 2, 2, "add CÓDIGO NOME [--head-office] [--password-stdin]"},
    {"link", 2, 1000, "link CÓDIGO FILIAL…"},
    {"unlink", 2, 1000, "unlink CÓDIGO FILIAL…"},
    {"password", 1, 1, "password CÓDIGO [--password-stdin]"},
    {"disable", 1, 1, "disable CÓDIGO"},
    {"enable", 1, 1, "enable CÓDIGO"},
    {"list", 0, 0, "list"},
    {"history", 0, 1, "history [CÓDIGO]"},
};

// Checked before the database is opened: a mistyped command touches nothing.
void checkUsage(const QString &command, const QStringList &arguments)
{
    for (const Subcommand &s : Subcommands)
        if (command == QLatin1String(s.name)) {
            // For "link 12 0001 0002" the size is 3, within 2 to 1000; "link 12" has 1 and is
            // refused with the form from the table.
            if (arguments.size() < s.least || arguments.size() > s.most)
                throw usageError(
                    QStringLiteral("Uso: appserver operator %1 (veja appserver operator --help).").arg(s.form));
            return;
        }
    throw usageError(QStringLiteral("Subcomando desconhecido: \"%1\" (veja appserver operator --help).").arg(command));
}

QString situation(const OperatorEntry &e)
{
    // Enabled and locked out are independent, so a disabled operator can show both, the lockout
    // after the comma.
    QString text = e.enabled ? QStringLiteral("ativo") : QStringLiteral("desativado");
    if (e.lockedUntil.isValid())
        text += QStringLiteral(", bloqueado até %1").arg(e.lockedUntil.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return text;
}

void printList(const std::vector<OperatorEntry> &operators)
{
    if (operators.empty()) {
        std::printf("Nenhum operador cadastrado.\n");
        return;
    }
    const auto row = [](const QString &code, const QString &name, const QString &headOffice, const QString &state,
                        const QString &branches) {
        // leftJustified() pads a short cell with spaces and leaves a longer one whole, so a long
        // text moves the columns after it but is not cut.
        const QStringList cells{code.leftJustified(OperatorAdmin::CodeWidth),
                                name.leftJustified(OperatorAdmin::NameWidth), headOffice.leftJustified(6),
                                state.leftJustified(34), branches};
        std::printf("%s\n", qPrintable(cells.join(QStringLiteral("  ")).trimmed()));
    };
    row(QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Matriz"), QStringLiteral("Situação"),
        QStringLiteral("Filiais"));
    // A dash stands for no branches, so the last column is never blank.
    for (const OperatorEntry &e : operators)
        row(e.code, e.name, e.headOffice ? QStringLiteral("sim") : QStringLiteral("não"), situation(e),
            e.branches.isEmpty() ? QStringLiteral("-") : e.branches.join(QStringLiteral(" ")));
}

void printHistory(const std::vector<OperatorChange> &changes)
{
    if (changes.empty())
        std::printf("Nenhuma alteração registrada.\n");
    for (const OperatorChange &c : changes)
        std::printf("%s  %s  %s  %s\n", qPrintable(c.at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))),
                    qPrintable(c.operatorCode), qPrintable(c.systemUser), qPrintable(c.change));
}

// Runs one sub-command, its usage checked; returns what it changed, empty for one that only reads.
QString runSubcommand(OperatorAdmin &admin, const QString &command, const QStringList &arguments,
                      const QCommandLineParser &parser)
{
    const bool fromStdin = parser.isSet(QStringLiteral("password-stdin"));
    if (command == QLatin1String("add")) {
        // Checked before the prompt, so that nobody types a password twice only to learn that the
        // code is taken. add() checks again inside its transaction.
        admin.checkNewOperator(arguments[0], arguments[1]);
        const QString password = readNewPassword(arguments[0], fromStdin);
        return admin.add(arguments[0], arguments[1], parser.isSet(QStringLiteral("head-office")), password);
    }
    // The first argument is the operator and the rest are branches; checkUsage() has made sure
    // there is at least one.
    if (command == QLatin1String("link"))
        return admin.link(arguments[0], arguments.mid(1));
    if (command == QLatin1String("unlink"))
        return admin.unlink(arguments[0], arguments.mid(1));
    if (command == QLatin1String("password")) {
        // The same early check as for add, repeated by setPassword() once the password has been
        // read.
        admin.requireOperator(arguments[0]);
        return admin.setPassword(arguments[0], readNewPassword(arguments[0], fromStdin));
    }
    if (command == QLatin1String("disable"))
        return admin.disable(arguments[0]);
    if (command == QLatin1String("enable"))
        return admin.enable(arguments[0]);
    // After "list" only "history" is left, because checkUsage() let no other name through.
    // value(0) gives an empty string when no code was typed, which history() takes as every
    // operator.
    if (command == QLatin1String("list"))
        printList(admin.list());
    else
        printHistory(admin.history(arguments.value(0)));
    return {};
}

} // namespace

bool isOperatorCommand(int argc, char *argv[])
{
    // Only the first argument counts, compared in full: "operator" placed after an option does not
    // select this command.
    return argc > 1 && std::strcmp(argv[1], "operator") == 0;
}

QString operatorCommandHelp()
{
    return QStringLiteral("\nOperadores: appserver operator add | link | unlink | password | disable | enable | list "
                          "| history, no banco de dados destas mesmas configurações (appserver operator --help).\n");
}

int runOperatorCommand(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // parse() expects the program's name in front, so only the word after it is removed. That
    // needs at least two arguments, which isOperatorCommand() has established.
    QStringList commandLine = app.arguments();
    commandLine.removeAt(1); // "operator"
    QCommandLineParser parser;
    settings::SettingsTable table = serverSettingsTable();
    table.addOptionsTo(parser);
    const QCommandLineOption configFile(QStringLiteral("config"), QString(), QStringLiteral("file"),
                                        defaultConfigFile());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    parser.addOptions({configFile, help, QCommandLineOption(QStringLiteral("head-office"), QString()),
                       QCommandLineOption(QStringLiteral("password-stdin"), QString())});
    try {
        // parse() only reports failure, whereas process() would print Qt's own message and exit,
        // passing over the texts and statuses used here.
        if (!parser.parse(commandLine)) {
            // With no unknown name, the failure is taken as an option lacking its value. Otherwise
            // the dashes are put back by length: x becomes -x, and foo becomes --foo.
            const QStringList unknown = parser.unknownOptionNames();
            throw usageError(unknown.isEmpty()
                                 ? QStringLiteral("Falta o valor de uma opção (veja appserver operator --help).")
                                 : QStringLiteral("Opção desconhecida: %1 (veja appserver operator --help).")
                                       .arg((unknown.first().size() == 1 ? "-" : "--") + unknown.first()));
        }
        QStringList arguments = parser.positionalArguments();
        // Help comes before the usage check, so "operator add --help" prints it without
        // complaining about arguments. Asked for, it goes to stdout with status 0; shown for want
        // of a sub-command, it goes to stderr with status 2.
        if (parser.isSet(help) || arguments.isEmpty()) {
            std::fputs(Usage, parser.isSet(help) ? stdout : stderr);
            return parser.isSet(help) ? 0 : BadCommand;
        }
        // Takes the name off the list, leaving just the arguments that the bounds in the table
        // count.
        const QString command = arguments.takeFirst();
        checkUsage(command, arguments);
        // From here on an exception means status 1, a failure to read the configuration included;
        // the outer handler keeps status 2 for errors in the command line.
        try {
            const Database db(configuredDatabase(parser, table, configFile));
            // Runs for every sub-command, list and history included, before OperatorAdmin makes
            // its first query.
            migrateSchema(db);
            OperatorAdmin admin(db, systemUser());
            const QString change = runSubcommand(admin, command, arguments, parser);
            // The test also guards first(), which must not be called on an empty list: "list" has
            // no arguments, but it returns no change either. Each sub-command that returns a text
            // has at least one argument, the operator's code.
            if (!change.isEmpty())
                std::printf("Operador %s: %s.\n", qPrintable(arguments.first()), qPrintable(change));
            return 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "appserver operator %s: %s\n", qPrintable(command), e.what());
            return Refused;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "appserver operator: %s\n", e.what());
        return BadCommand;
    }
}

} // namespace appserver
