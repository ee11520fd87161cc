/*
 * Merges a program's settings from defaults, INI files, environment and command line into one map
 * from name to text and origin. Each reader overwrites the entries it finds, so the order of the
 * calls is the precedence. Names are checked against the declared list, and a secret is refused
 * from a file or through set(). Values stay text until flag() or number() converts them, so a
 * malformed one is reported when it is asked for, together with its origin.
 */
#include "platform/settings/SettingsTable.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

namespace settings {

// Returns the exception for the caller to throw, so that the throw stays visible at each place
// that ends there. The text is converted to UTF-8.
static std::runtime_error error(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

QString systemConfigDir()
{
    return QStringLiteral(SYSTEM_CONFIG_DIR);
}

QString commandLineError(const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    // One-letter names get a single dash and longer ones two: `x` is shown as `-x`, `port` as
    // `--port`.
    if (!unknown.isEmpty())
        return QStringLiteral("A opção %1 não existe.")
            .arg(unknown.first().size() == 1 ? "-" + unknown.first() : "--" + unknown.first());
    // The rest name the option between quotes: "Missing value after '--listen'.".
    const QString text = parser.errorText();
    const int open = text.indexOf(QLatin1Char('\''));
    const QString option = text.mid(open + 1, text.lastIndexOf(QLatin1Char('\'')) - open - 1);
    if (text.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("Falta o valor da opção %1.").arg(option);
    // Anything from an equals sign on is cut, so `--x=1` is named as `--x`.
    if (text.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("A opção %1 não leva valor.").arg(option.section(QLatin1Char('='), 0, 0));
    return QStringLiteral("A linha de comando não pôde ser lida.");
}

SettingsTable::SettingsTable(std::vector<Setting> settings) : settings_(std::move(settings))
{
    // Every declared setting has an entry from the start, so a later lookup finds a text and an
    // origin even when no source gives one.
    for (const Setting &s : settings_)
        values_[s.name] = {s.defaultValue, QStringLiteral("padrão")};
}

const Setting &SettingsTable::setting(const QString &name) const
{
    // An undeclared name is a mistake in the program, not in its configuration, hence logic_error
    // instead of the runtime_error used for bad input.
    for (const Setting &s : settings_)
        if (s.name == name)
            return s;
    throw std::logic_error("undeclared setting " + name.toStdString());
}

void SettingsTable::addOptionsTo(QCommandLineParser &parser) const
{
    for (const Setting &s : settings_) {
        if (s.option.isEmpty())
            continue;
        QString description = s.description;
        if (!s.environment.isEmpty())
            description += QStringLiteral(" (variável %1)").arg(s.environment);
        parser.addOption(QCommandLineOption(s.option, description, s.valueName));
    }
}

void SettingsTable::readFile(const QString &path, FileRequirement requirement)
{
    const QFileInfo info(path);
    // Tested before readability, because a missing file is also unreadable and would get the wrong
    // message. A missing optional file changes no value but is still listed for report().
    if (!info.exists()) {
        if (requirement == FileRequirement::Required)
            throw error(QStringLiteral("O arquivo de configuração %1 não existe.").arg(path));
        files_ << QStringLiteral("%1 (ausente)").arg(path);
        return;
    }
    if (!info.isReadable())
        throw error(QStringLiteral("Sem permissão para ler o arquivo de configuração %1.").arg(path));
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw error(QStringLiteral("O arquivo de configuração %1 não está no formato INI.").arg(path));
    // Keys of a group come as "group/key", the form in which settings are named. Each is stored as
    // soon as it passes, so an error midway leaves the earlier keys of the file set.
    for (const QString &key : ini.allKeys()) {
        const auto declared =
            std::find_if(settings_.begin(), settings_.end(), [&key](const Setting &s) { return s.name == key; });
        if (declared == settings_.end())
            throw error(QStringLiteral("A configuração \"%1\" do arquivo %2 não existe.").arg(key, path));
        // Checked before the value is read, so the secret's text reaches neither the table nor the
        // message.
        if (declared->display == Display::Secret)
            throw error(QStringLiteral("A configuração \"%1\" é secreta e não pode ficar no arquivo %2; "
                                       "dê-a pela variável de ambiente %3.")
                            .arg(key, path, declared->environment));
        // An unquoted value with commas reads as a list; the setting is the text as written.
        const QVariant value = ini.value(key);
        // For example, `a,b` arrives as two strings and is joined back to `a,b`.
        const QString text =
            value.userType() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
        values_[key] = {text, QStringLiteral("arquivo %1").arg(path)};
    }
    files_ << path;
}

void SettingsTable::readEnvironment()
{
    // A variable that is set overrides the file even when its text is empty.
    for (const Setting &s : settings_)
        if (!s.environment.isEmpty() && qEnvironmentVariableIsSet(qPrintable(s.environment)))
            values_[s.name] = {qEnvironmentVariable(qPrintable(s.environment)),
                               QStringLiteral("variável de ambiente %1").arg(s.environment)};
}

void SettingsTable::readCommandLine(const QCommandLineParser &parser)
{
    for (const Setting &s : settings_) {
        // An option that was not given must be skipped, or its empty value would replace what the
        // file or the environment gave.
        if (s.option.isEmpty() || !parser.isSet(s.option))
            continue;
        const QString text = s.valueName.isEmpty() ? QStringLiteral("true") : parser.value(s.option);
        set(s.name, text, QStringLiteral("opção --%1").arg(s.option));
    }
}

void SettingsTable::set(const QString &name, const QString &value, const QString &origin)
{
    // This lookup also rejects undeclared names. As readCommandLine() goes through here, a secret
    // declared with an option throws when that option is used.
    if (setting(name).display == Display::Secret)
        throw std::logic_error("a secret comes from the environment only: " + name.toStdString());
    values_[name] = {value, origin};
}

QString SettingsTable::value(const QString &name) const
{
    // Called only for its throw: without it a mistyped name would quietly read as an empty text.
    setting(name);
    return values_.value(name).text;
}

QString SettingsTable::origin(const QString &name) const
{
    setting(name);
    return values_.value(name).origin;
}

// Never returns, which lets flag() end with this call and number() go on to its return only with a
// valid value.
void SettingsTable::badValue(const QString &name, const QString &expected) const
{
    throw error(QStringLiteral("A configuração \"%1\" (%2) deve ser %3; recebido \"%4\".")
                    .arg(name, origin(name), expected, value(name)));
}

bool SettingsTable::flag(const QString &name) const
{
    const QString text = value(name).trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes"))
        return true;
    // An empty text counts as false, while an unknown word is an error. Case and surrounding
    // spaces do not matter: " Yes " is true.
    if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no") || text.isEmpty())
        return false;
    badValue(name, QStringLiteral("true ou false"));
}

int SettingsTable::number(const QString &name, int lowest, int highest) const
{
    bool ok = false;
    const int n = value(name).trimmed().toInt(&ok);
    // ok is false for an empty text, for anything but a whole number and for one too large for an
    // int. Both bounds are allowed: with 1 to 10, "10" passes and "11" is refused.
    if (!ok || n < lowest || n > highest)
        badValue(name, QStringLiteral("um número de %1 a %2").arg(lowest).arg(highest));
    return n;
}

QString SettingsTable::shown(const Setting &s, const QString &text) const
{
    // Comes before the switch so that an unset secret is reported as empty and not as defined.
    if (text.isEmpty())
        return QStringLiteral("(vazio)");
    switch (s.display) {
    case Display::Secret:
        return QStringLiteral("(definida)");
    case Display::UrlWithoutPassword: {
        QUrl url(text);
        // The text of an invalid URL is not shown, since a password in it could not be located and
        // masked.
        if (!url.isValid())
            return QStringLiteral("(URL inválida)");
        if (!url.password().isEmpty())
            url.setPassword(QStringLiteral("***"));
        return url.toString();
    }
    case Display::Plain:
        break;
    }
    return text;
}

QStringList SettingsTable::report() const
{
    QStringList lines;
    for (const QString &file : files_)
        lines << QStringLiteral("arquivo de configuração: %1").arg(file);
    for (const Setting &s : settings_) {
        // On a const QMap, operator[] returns a copy and inserts nothing; the reference keeps that
        // copy alive for the loop's body.
        const Value &v = values_[s.name];
        // The three texts go into one arg() call, so a "%2" or "%3" inside a value is printed as
        // it stands and not replaced.
        lines << QStringLiteral("%1 = %2 (%3)").arg(s.name, shown(s, v.text), v.origin);
    }
    return lines;
}

} // namespace settings
