#include "Cli_qmv28146.h"

#include "FormLoader.h"
#include "HostServices.h"
#include "TfrmRestrCardapio.h"

#include <QHash>
#include <QPointer>
#include <memory>

namespace restrictions {

namespace {

// The open windows by the menu they show; a closed window leaves a null pointer behind.
QHash<QString, QPointer<TfrmRestrCardapio>> &windows()
{
    static QHash<QString, QPointer<TfrmRestrCardapio>> open;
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
    QPointer<TfrmRestrCardapio> &window = windows()[menu.key()];
    if (!window) {
        // A window opens only with the server's judgement: a refusal leaves no empty window.
        auto made = std::make_unique<TfrmRestrCardapio>(menu);
        made->calcula();
        window = made.release();
    }
    host::theHost().addMdiChild(window);
}

void initializeUnit() {}

void finalizeUnit()
{
    windows().clear();
}

} // namespace restrictions
