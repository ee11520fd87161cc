#include "restrictions/Cli_qmv28146.h"

#include "host/FormLoader.h"
#include "host/HostServices.h"
#include "restrictions/TfrmRestrCardapio.h"

#include <QHash>
#include <memory>

namespace restrictions {

namespace {

// The open windows by the menu they show; a window leaves when it is released.
QHash<QString, TfrmRestrCardapio *> &windows()
{
    static QHash<QString, TfrmRestrCardapio *> open;
    return open;
}

host::TMessages parameterMessages()
{
    host::TMessages messages;
    messages.loadFromFile(host::screenResource(QStringLiteral("QMV28146"), QStringLiteral("messages.txt")));
    return messages;
}

} // namespace

void iniProc(const QVariant &parameters)
{
    const RestrictionParameters menu = RestrictionParameters::read(parameters, parameterMessages());
    const QString key = menu.key();
    TfrmRestrCardapio *window = windows().value(key);
    if (!window) {
        // A window opens only with the server's judgement: a refusal leaves no empty window.
        auto made = std::make_unique<TfrmRestrCardapio>(menu);
        made->calcula();
        window = made.release();
        windows().insert(key, window);
        QObject::connect(window, &QObject::destroyed, [key] { windows().remove(key); });
    }
    host::theHost().addMdiChild(window);
}

void initializeUnit() {}

void finalizeUnit() {}

} // namespace restrictions
