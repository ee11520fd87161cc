#include "RequestedRows.h"

#include "ServerModules.h"

using rpc::MethodError;

namespace appserver {

namespace {

// A menu's key as one run of bytes: the branch's length first, so that no two keys run together
// ("ab" and "c" against "a" and "bc").
void appendKey(QByteArray &out, QByteArrayView branch, QByteArrayView service)
{
    const qsizetype length = branch.size();
    out.append(reinterpret_cast<const char *>(&length), sizeof length).append(branch).append(service);
}

} // namespace

RequestedRows::RequestedRows(const WriteArguments &w) : w_(w)
{
    slots_.reserve(w.rows.size());
    index_.reserve(w.rows.size());
    slotOf_.reserve(w.rows.size());
    keys_.reserve(w.rows.size());
    for (const GridRowRequest &r : w.rows) {
        if (r.month != w.month)
            throw MethodError(QStringLiteral("O cardápio %1/%2 não é do mês enviado.")
                                  .arg(quotedCode(r.branch), quotedCode(r.service)));
        QByteArray key;
        appendKey(key, r.branch, r.service);
        auto at = index_.find(key);
        if (at == index_.end()) {
            at = index_.insert(key, slots_.size());
            slots_.push_back({.firstRow = slotOf_.size()});
            keys_.push_back(key);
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
    appendKey(key_, branch, service);
    // A request names its rows in the order of the grid it was made from, which is the order
    // they are read in: the slot after the last one taken is checked before the index.
    qsizetype at = next_ < keys_.size() && keys_[next_] == key_ ? next_ : -1;
    if (at < 0) {
        const auto found = index_.constFind(key_);
        if (found == index_.constEnd())
            return nullptr;
        at = *found;
    }
    next_ = at + 1;
    Slot &slot = slots_[at];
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
                                  .arg(quotedCode(w_.rows[i].branch), quotedCode(w_.rows[i].service)));
}

} // namespace appserver
