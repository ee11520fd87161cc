#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

class QCommandLineParser;

namespace settings {

// How a configuration report shows a setting's value.
enum class Display {
    Plain,
    Secret,            // never shown; taken from the environment only, never from a file or the command line
    UrlWithoutPassword // shown with the password of the URL's user replaced
};

// One setting of a program. `name` is also its key in the configuration files ("group/key").
// A setting without `option` cannot be given on the command line, one without `environment`
// not by the environment. An option without `valueName` is a flag: giving it sets "true".
struct Setting {
    QString name;
    QString option = {};
    QString valueName = {};
    QString description = {};
    QString defaultValue = {};
    QString environment = {};
    Display display = Display::Plain;
};

// The folder of the installed configuration files (/etc/menuapproval for a package).
QString systemConfigDir();

// Why `parser` refused the command line, in Portuguese (Qt's own texts are English): the option
// unknown, the value missing after an option, or a value given to a flag.
QString commandLineError(const QCommandLineParser &parser);

// A program's settings and where each value came from. The sources are read in rising
// precedence, each one overriding what the ones before gave: the defaults, then readFile() for
// each file, then readEnvironment(), then readCommandLine(). Every error is a std::runtime_error
// with a text in Portuguese that names the file, variable or option at fault.
class SettingsTable {
public:
    enum class FileRequirement { Optional, Required };

    explicit SettingsTable(std::vector<Setting> settings);

    // Adds an option to `parser` for every setting that has one.
    void addOptionsTo(QCommandLineParser &parser) const;

    // Reads an INI file. An optional file that does not exist is skipped (and reported as
    // absent); a key no setting declares, or a secret written in the file, is an error.
    void readFile(const QString &path, FileRequirement requirement);
    void readEnvironment();
    void readCommandLine(const QCommandLineParser &parser);
    // Sets a value from a source the program decodes itself (an option that sets two settings).
    void set(const QString &name, const QString &value, const QString &origin);

    QString value(const QString &name) const;
    bool flag(const QString &name) const;
    int number(const QString &name, int lowest, int highest) const;
    QString origin(const QString &name) const;

    const std::vector<Setting> &settings() const { return settings_; }

    // One line per file looked at, then one per setting: "name = value (origin)", secrets and
    // URL passwords masked.
    QStringList report() const;

private:
    struct Value {
        QString text;
        QString origin;
    };
    const Setting &setting(const QString &name) const;
    QString shown(const Setting &s, const QString &text) const;
    [[noreturn]] void badValue(const QString &name, const QString &expected) const;

    std::vector<Setting> settings_;
    QMap<QString, Value> values_;
    QStringList files_;
};

} // namespace settings
