#pragma once

#include "host/PackageInfo.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

// A screen the package folder offers, as its package's info table declares it.
struct ScreenInfo {
    QString code;
    QString caption;
    QByteArray entry;          // exported PackageEntryPoint, empty for none
    QByteArray parameterEntry; // exported PackageParameterEntryPoint, empty for none
};

// One package file of the package folder and its life in the shell:
//
//   Found --start--> Started --unload--> Unloading --(nothing of it in use)--> Found
//     ^                 |                                                      |
//     +------unload-----+ (nothing of it in use: at once)                      |
//   start fails: stays Found                 start while Unloading: refused  <-+
//
// Found: its table was read, its file is not loaded. Started: loaded once and its units started;
// its screens are opened by entry. Unloading: waits until no window of its classes is alive, no
// entry of it is running and no server call is waiting, then runs its units' shut-downs (in
// reverse, inside the package) and unloads the file.
class InstalledPackage : public QObject {
    Q_OBJECT
public:
    enum class State { Found, Started, Unloading };
    Q_ENUM(State)

    // Reads the info table of `path` (loading the file only for that); throws HostError when the
    // file cannot be loaded or has no table.
    // Destroying it leaves the file as it is: PackageLoader unloads what can go before.
    explicit InstalledPackage(const QString &path);

    const QString &path() const { return path_; }
    QString fileName() const;
    const QVector<ScreenInfo> &screens() const { return screens_; }
    State state() const { return state_; }

    // Loads and starts the package when Found, then runs the screen's entry with `parameters`
    // (an invalid value: none). Throws HostError when the package cannot be loaded, lacks an
    // entry, fails to start, is being unloaded, or the screen takes no parameters; the entry is
    // then not called.
    void open(const ScreenInfo &screen, const QVariant &parameters);
    // Asks for the package to be unloaded as soon as nothing of it is in use.
    void unload();
    // The live widgets whose class the package file defines (none while it is not loaded).
    QWidgetList windows() const;

signals:
    void stateChanged(InstalledPackage::State state);

private:
    // Loads the file and starts its units, after checking the entries of `screen`.
    void start(const ScreenInfo &screen);
    void *symbol(const char *name) const;
    void finishUnloading();
    void setState(State state);

    QString path_;
    QVector<ScreenInfo> screens_;
    State state_ = State::Found;
    void *handle_ = nullptr;
    int runningEntries_ = 0;
};
