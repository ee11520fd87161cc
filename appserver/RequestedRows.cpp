#include "RequestedRows.h"

#include "InputQuote.h"
#include "ServerModules.h"

using rpc::MethodError;

namespace appserver {

RequestedRows::RequestedRows(const WriteArguments &w) : w_(w)
{
    slots_.reserve(w.rows.size());
    index_.reserve(w.rows.size());
    slotOf_.reserve(w.rows.size());
    for (const GridRowRequest &r : w.rows) {
        if (r.month != w.month)
            throw MethodError(QStringLiteral("O cardápio %1/%2 não é do mês enviado.")
                                  .arg(rpc::quoteInput(r.branch), rpc::quoteInput(r.service)));
        const QByteArray key = r.branch.toUtf8() + '/' + r.service.toUtf8();
        auto at = index_.find(key);
        if (at == index_.end()) {
            at = index_.insert(key, slots_.size());
            slots_.push_back({});
        }
        slots_[*at].marked = slots_[*at].marked || r.marked;
        slotOf_.push_back(*at);
    }
}

const RequestedRows::Slot *RequestedRows::take(QByteArrayView branch, QByteArrayView service)
{
    if (slots_.isEmpty())
        return nullptr;
    key_.clear();
    key_.append(branch).append('/').append(service);
    const auto found = index_.constFind(key_);
    if (found == index_.constEnd())
        return nullptr;
    Slot &slot = slots_[*found];
    taken_ += !slot.taken;
    slot.taken = true;
    return &slot;
}

void RequestedRows::requireAllTaken() const
{
    if (taken_ == slots_.size())
        return;
    for (qsizetype i = 0; i < w_.rows.size(); ++i)
        if (!slots_[slotOf_[i]].taken)
            throw MethodError(QStringLiteral("O cardápio %1/%2 não está entre os cardápios do operador na seleção "
                                             "enviada.")
                                  .arg(rpc::quoteInput(w_.rows[i].branch), rpc::quoteInput(w_.rows[i].service)));
}

} // namespace appserver
