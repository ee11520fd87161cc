/*
 * Turns the text of a list into a Selection or a MethodError. The select-all text is settled here,
 * before either contracts parser runs, and carries no keys. Other text goes to the strict parser
 * of its kind, and selectionOf turns a missing result into the refusal that badList words.
 */
#include "appserver/Selection.h"

#include "contracts/SelectionList.h"
#include "platform/rpc/InputQuote.h"
#include "platform/rpc/ServerModules.h"

namespace appserver {

namespace {

rpc::MethodError badList(const QString &what, const QString &text)
{
    // Both values go in through one arg() call, so a "%1" typed in the text is not taken for a
    // placeholder.
    return rpc::MethodError(QStringLiteral("Lista de %1 inválida: '%2'.").arg(what, rpc::quoteInput(text)));
}

// The selection of the keys a strict reading found, or the refusal naming the list.
Selection selectionOf(const std::optional<QStringList> &keys, const QString &what, const QString &text)
{
    if (!keys)
        throw badList(what, text);
    // A key listed twice is held once.
    return Selection{false, QSet<QString>(keys->begin(), keys->end())};
}

} // namespace

Selection parseSelection(const QString &text, int keyWidth, const QString &what)
{
    if (text == QLatin1String(contracts::SelectAll))
        return Selection{true, {}};
    return selectionOf(contracts::parseSelection(text, keyWidth), what, text);
}

Selection parseReportList(const QString &text, int keyWidth, const QString &what)
{
    if (text == QLatin1String(contracts::SelectAll))
        return Selection{true, {}};
    return selectionOf(contracts::parseKeyList(text, keyWidth), what, text);
}

} // namespace appserver
