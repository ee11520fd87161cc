#include "RequestedRows.h"

#include "InputQuote.h"
#include "ServerModules.h"

using rpc::MethodError;

namespace appserver {

RequestedRows::RequestedRows(const WriteArguments &w) : w_(w)
{
    slots_.reserve(w.rows.size());
    for (const GridRowRequest &r : w.rows) {
        if (r.month != w.month)
            throw MethodError(QStringLiteral("O cardápio %1/%2 não é do mês enviado.")
                                  .arg(rpc::quoteInput(r.branch), rpc::quoteInput(r.service)));
        slots_[r.branch.toUtf8() + '/' + r.service.toUtf8()].marked |= r.marked;
    }
    // Pointers taken once every slot is in: the table does not move them afterwards.
    slotOf_.reserve(w.rows.size());
    for (const GridRowRequest &r : w.rows)
        slotOf_.push_back(&slots_[r.branch.toUtf8() + '/' + r.service.toUtf8()]);
}

const RequestedRows::Slot *RequestedRows::take(QByteArrayView branch, QByteArrayView service)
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
    return &*found;
}

void RequestedRows::requireAllTaken() const
{
    if (taken_ == slots_.size())
        return;
    for (qsizetype i = 0; i < w_.rows.size(); ++i)
        if (!slotOf_[i]->taken)
            throw MethodError(QStringLiteral("O cardápio %1/%2 não está entre os cardápios do operador na seleção "
                                             "enviada.")
                                  .arg(rpc::quoteInput(w_.rows[i].branch), rpc::quoteInput(w_.rows[i].service)));
}

} // namespace appserver
