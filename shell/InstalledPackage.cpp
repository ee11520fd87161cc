/*
 * Loads a package file of screens, runs their entries and unloads it when nothing uses it. The
 * constructor opens the file briefly to copy its table; open loads it for good through start on
 * first use. unload only changes the state and calls finishUnloading, which returns early while
 * something is in use and is called again when that ends. state_, handle_ and runningEntries_ tie
 * these together: handle_ is set while the package is Started or Unloading.
 */
#include "shell/InstalledPackage.h"

#include "host/HostError.h"
#include "host/RunningCalls.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QWidget>
#include <dlfcn.h>

using host::HostError;
using host::RunningCalls;

// dlerror clears the error it returns, so it is called once and its text kept.
static QString loadError()
{
    const char *text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

static void *openFile(const QString &path, int mode)
{
    // RTLD_LOCAL keeps a package's symbols to itself, which matters because every package exports
    // the same names, such as Initialize and Finalize.
    return dlopen(QFile::encodeName(path).constData(), mode | RTLD_LOCAL);
}

// Where the code of a loaded file starts: what dladdr names as the base of its addresses.
static const void *fileBase(const void *address)
{
    Dl_info info{};
    return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

static QByteArray entryName(const char *name)
{
    // A deep copy: the table's strings lie in the file, which the constructor closes before it
    // ends.
    return name ? QByteArray(name) : QByteArray();
}

InstalledPackage::InstalledPackage(const QString &path) : path_(path)
{
    void *handle = openFile(path, RTLD_LAZY);
    if (!handle)
        throw HostError(QStringLiteral("O pacote de telas %1 não pôde ser carregado: %2").arg(path, loadError()));
    const auto closeFile = qScopeGuard([handle] { dlclose(handle); });
    auto info = reinterpret_cast<PackageInfoFunction>(dlsym(handle, "GetPackageInfoTable"));
    if (!info)
        throw HostError(QStringLiteral("O arquivo %1 não é um pacote de telas: falta GetPackageInfoTable.").arg(path));
    const PackageInfoTable *table = info();
    for (int i = 0; table && i < table->screenCount; ++i) {
        const PackageScreenInfo &s = table->screens[i];
        screens_.append({QString::fromUtf8(s.code).trimmed(), QString::fromUtf8(s.caption), entryName(s.entry),
                         entryName(s.parameterEntry)});
    }
}

QString InstalledPackage::fileName() const
{
    return QFileInfo(path_).fileName();
}

void *InstalledPackage::symbol(const char *name) const
{
    void *address = dlsym(handle_, name);
    if (!address)
        throw HostError(QStringLiteral("O pacote de telas %1 não tem o ponto de entrada %2.")
                            .arg(fileName(), QString::fromLatin1(name)));
    return address;
}

void InstalledPackage::start(const ScreenInfo &screen)
{
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not in the
    // middle of a screen's work.
    handle_ = openFile(path_, RTLD_NOW);
    if (!handle_)
        throw HostError(QStringLiteral("O pacote de telas %1 não pôde ser carregado: %2").arg(path_, loadError()));
    // Any throw below closes the file and clears handle_, so the package stays Found and a later
    // open can try again.
    auto closeFile = qScopeGuard([this] {
        dlclose(handle_);
        handle_ = nullptr;
    });
    auto initialize = reinterpret_cast<PackageInitializeFunction>(symbol("Initialize"));
    // The address is not needed yet; the lookup refuses a package without Finalize now, before its
    // units start, because finishUnloading will depend on it.
    symbol("Finalize");
    for (const QByteArray &entry : {screen.entry, screen.parameterEntry})
        if (!entry.isEmpty())
            symbol(entry.constData());
    QString error;
    if (!initialize(&error))
        throw HostError(QStringLiteral("O pacote de telas %1 não pôde ser iniciado: %2").arg(fileName(), error));
    closeFile.dismiss();
    setState(State::Started);
}

void InstalledPackage::open(const ScreenInfo &screen, const QVariant &parameters)
{
    if (state_ == State::Unloading)
        throw HostError(QStringLiteral("A tela %1 não pode ser aberta agora: o pacote %2 está sendo descarregado.")
                            .arg(screen.code, fileName()));
    // A screen that has only a parameter entry is opened through it even without parameters and
    // then receives an invalid QVariant. A screen with both entries uses the plain one in that
    // case.
    const bool withParameters = parameters.isValid() || screen.entry.isEmpty();
    if (withParameters && screen.parameterEntry.isEmpty())
        throw HostError(QStringLiteral("A tela %1 não recebe parâmetros.").arg(screen.code));
    if (state_ == State::Found)
        start(screen);
    // Counted because unload may be called while an entry is still running, for example from an
    // event loop inside it. The guard lowers the count on an exception too, and then completes an
    // unload that was waiting for it.
    ++runningEntries_;
    const auto returned = qScopeGuard([this] {
        --runningEntries_;
        if (state_ == State::Unloading)
            finishUnloading();
    });
    if (withParameters)
        reinterpret_cast<PackageParameterEntryPoint>(symbol(screen.parameterEntry.constData()))(&parameters);
    else
        reinterpret_cast<PackageEntryPoint>(symbol(screen.entry.constData()))();
}

QWidgetList InstalledPackage::windows() const
{
    QWidgetList own;
    if (!handle_)
        return own;
    // A class's meta-object lies in the file that defines the class, so comparing load bases tells
    // this package's widgets from those of the shell and of other packages.
    const void *base = fileBase(dlsym(handle_, "GetPackageInfoTable"));
    for (QWidget *w : QApplication::allWidgets())
        if (fileBase(w->metaObject()) == base)
            own.append(w);
    return own;
}

void InstalledPackage::unload()
{
    if (state_ != State::Started)
        return;
    setState(State::Unloading);
    finishUnloading();
}

void InstalledPackage::finishUnloading()
{
    if (state_ != State::Unloading)
        return; // an earlier check, queued too, has finished already
    if (runningEntries_ > 0)
        return; // checked again when the entry returns
    if (RunningCalls::count() > 0) {
        // The count takes no package, so a waiting call from anywhere puts off the unloading.
        RunningCalls::whenIdle(this, [this] { finishUnloading(); });
        return;
    }
    const QWidgetList alive = windows();
    if (!alive.isEmpty()) {
        // destroyed is emitted while the widget's destructor may still be running code of this
        // file, so the check is queued until that has returned. UniqueConnection keeps repeated
        // checks from connecting the same widget twice.
        for (QWidget *w : alive)
            connect(w, &QObject::destroyed, this, &InstalledPackage::finishUnloading,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        return;
    }
    // Finalize is code of the file and has to run before dlclose. handle_ is cleared before the
    // state changes, so whoever receives the signal can open the package again.
    reinterpret_cast<PackageFinalizeFunction>(symbol("Finalize"))();
    dlclose(handle_);
    handle_ = nullptr;
    setState(State::Found);
}

void InstalledPackage::setState(State state)
{
    state_ = state;
    emit stateChanged(state);
}
