#include "RequestedRows.h"

#include "InputQuote.h"
#include "ServerModules.h"

using rpc::MethodError;

namespace appserver {

static QByteArray keyOf(const QString &branch, const QString &service)
{
    return branch.toUtf8() + '/' + service.toUtf8();
}

RequestedRows::RequestedRows(const WriteArguments &w) : w_(w)
{
    slots_.reserve(w.rows.size());
    for (const GridRowRequest &r : w.rows) {
        if (r.month != w.month)
            throw MethodError(QStringLiteral("O cardápio %1/%2 não é do mês enviado.")
                                  .arg(rpc::quoteInput(r.branch), rpc::quoteInput(r.service)));
        slots_[keyOf(r.branch, r.service)].marked |= r.marked;
    }
}

const bool *RequestedRows::take(QByteArrayView branch, QByteArrayView service)
{
    if (slots_.isEmpty())
        return nullptr;
    key_.clear();
    key_.append(branch).append('/').append(service);
    const auto found = slots_.find(key_);
    if (found == slots_.end())
        return nullptr;
    taken_ += !found->taken;
    found->taken = true;
    return &found->marked;
}

void RequestedRows::requireAllTaken() const
{
    if (taken_ == slots_.size())
        return;
    for (const GridRowRequest &r : w_.rows)
        if (!slots_.value(keyOf(r.branch, r.service)).taken)
            throw MethodError(QStringLiteral("O cardápio %1/%2 não está entre os cardápios do operador na seleção "
                                             "enviada.")
                                  .arg(rpc::quoteInput(r.branch), rpc::quoteInput(r.service)));
}

} // namespace appserver
