#include "appserver/RequestedRows.h"

#include "platform/rpc/ServerModules.h"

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

QByteArray keyOf(const GridRowRequest &r)
{
    QByteArray key;
    appendKey(key, r.branch, r.service);
    return key;
}

// Whether `r` comes strictly after `previous` in key order, branch first, byte by byte.
bool comesAfter(const GridRowRequest &r, const GridRowRequest &previous)
{
    const int branch = QByteArrayView(r.branch).compare(QByteArrayView(previous.branch));
    return branch > 0 || (branch == 0 && QByteArrayView(r.service).compare(QByteArrayView(previous.service)) > 0);
}

} // namespace

RequestedRows::RequestedRows(const WriteArguments &w) : w_(w)
{
    bool ascending = true; // then no key is named twice, and no index is needed to find out
    for (qsizetype i = 0; i < w.rows.size(); ++i) {
        const GridRowRequest &r = w.rows[i];
        if (r.month != w.month)
            throw MethodError(QStringLiteral("O cardápio %1/%2 não é do mês enviado.")
                                  .arg(quotedCode(r.branch), quotedCode(r.service)));
        ascending = ascending && (i == 0 || comesAfter(r, w.rows[i - 1]));
    }
    slots_.reserve(w.rows.size());
    slotOf_.reserve(w.rows.size());
    if (ascending) {
        for (qsizetype i = 0; i < w.rows.size(); ++i) {
            slots_.push_back({.marked = w.rows[i].marked, .firstRow = i});
            slotOf_.push_back(i);
        }
        return;
    }
    index_.reserve(w.rows.size());
    for (qsizetype i = 0; i < w.rows.size(); ++i) {
        const QByteArray key = keyOf(w.rows[i]);
        auto at = index_.find(key);
        if (at == index_.end()) {
            at = index_.insert(key, slots_.size());
            slots_.push_back({.firstRow = i});
        }
        slots_[*at].marked = slots_[*at].marked || w.rows[i].marked;
        slotOf_.push_back(*at);
    }
}

bool RequestedRows::isSlotOf(qsizetype slot, QByteArrayView branch, QByteArrayView service) const
{
    const GridRowRequest &r = w_.rows[slots_[slot].firstRow];
    return QByteArrayView(r.branch) == branch && QByteArrayView(r.service) == service;
}

void RequestedRows::index()
{
    if (!index_.isEmpty())
        return;
    index_.reserve(slots_.size());
    for (qsizetype slot = 0; slot < slots_.size(); ++slot)
        index_.insert(keyOf(w_.rows[slots_[slot].firstRow]), slot);
}

const RequestedRows::Slot *RequestedRows::take(QByteArrayView branch, QByteArrayView service)
{
    if (slots_.isEmpty())
        return nullptr;
    // A request names its rows in the order of the grid it was made from, which is the order
    // they are read in: the slot after the last one taken is checked before the index.
    qsizetype at = next_ < slots_.size() && isSlotOf(next_, branch, service) ? next_ : -1;
    if (at < 0) {
        index();
        key_.resize(0);
        appendKey(key_, branch, service);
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
