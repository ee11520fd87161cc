#include "Selection.h"

#include "InputQuote.h"
#include "ServerModules.h"

#include <functional>

namespace appserver {

namespace {

// The keys between the underscores of `inner` ("k1_k2_..._kn"), checked.
Selection keysOf(const QString &inner, int keyWidth, const std::function<rpc::MethodError()> &bad)
{
    Selection s;
    for (const QString &key : inner.split('_')) {
        if (key.isEmpty() || key.size() > keyWidth)
            throw bad();
        for (QChar c : key)
            if (!(c.isLetterOrNumber() && c.unicode() < 128))
                throw bad();
        s.keys.insert(key);
    }
    return s;
}

rpc::MethodError badList(const QString &what, const QString &text)
{
    return rpc::MethodError(QStringLiteral("Lista de %1 inválida: '%2'.").arg(what, rpc::quoteInput(text)));
}

} // namespace

Selection parseSelection(const QString &text, int keyWidth, const QString &what)
{
    if (text == QLatin1String("T"))
        return Selection{true, {}};
    const auto bad = [&] { return badList(what, text); };
    if (text.size() < 3 || !text.startsWith('_') || !text.endsWith('_'))
        throw bad();
    return keysOf(text.mid(1, text.size() - 2), keyWidth, bad);
}

Selection parseReportList(const QString &text, int keyWidth, const QString &what)
{
    if (text == QLatin1String("T"))
        return Selection{true, {}};
    if (text.isEmpty())
        return Selection{};
    const auto bad = [&] { return badList(what, text); };
    if (text.size() < 2 || !text.startsWith('_'))
        throw bad();
    const QString inner = text.endsWith('_') ? text.mid(1, text.size() - 2) : text.mid(1);
    return keysOf(inner, keyWidth, bad);
}

} // namespace appserver
