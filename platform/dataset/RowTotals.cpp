/*
 * Keeps a bit mask per visible row and a running count per test, so that a changed row costs only
 * a comparison of its old and new masks. The data set's notices drive it: dataSetChanged()
 * rebuilds everything, while the narrower notices adjust one row or some tests. These fall back on
 * the rebuild when the number of masks no longer equals RecordCount().
 */
#include "platform/dataset/RowTotals.h"

#include "platform/dataset/ClientDataSet.h"

#include <stdexcept>

namespace ds {

RowTotals::RowTotals(ClientDataSet &set, QVector<Test> tests)
    : set_(&set), tests_(std::move(tests)), counts_(tests_.size(), 0)
{
    // A mask has 32 bits, one per test. The check precedes addObserver() because no destructor
    // would unregister the object after a throw here.
    if (tests_.size() > 32)
        throw std::logic_error("RowTotals: at most 32 tests");
    set_->addObserver(this);
    dataSetChanged();
}

RowTotals::~RowTotals()
{
    detach();
}

void RowTotals::detach()
{
    if (set_)
        set_->removeObserver(this);
    // Makes a second call, such as the destructor's, do nothing.
    set_ = nullptr;
}

quint32 RowTotals::testsPassed(int row) const
{
    quint32 passed = 0;
    for (int t = 0; t < tests_.size(); ++t)
        if (tests_[t].passes(*set_, row))
            passed |= 1u << t;
    return passed;
}

void RowTotals::add(quint32 passed, int sign)
{
    // Stops once no set bit is left: a mask of 5 with sign -1 lowers counts_[0] and counts_[2].
    for (int t = 0; passed != 0; ++t, passed >>= 1)
        if (passed & 1u)
            counts_[t] += sign;
}

void RowTotals::changed()
{
    if (OnChange)
        OnChange();
}

void RowTotals::dataSetChanged()
{
    counts_.fill(0);
    passed_.clear();
    if (set_ && set_->Active()) {
        const int n = set_->RecordCount();
        passed_.resize(size_t(n));
        for (int row = 0; row < n; ++row) {
            passed_[size_t(row)] = testsPassed(row);
            add(passed_[size_t(row)], 1);
        }
    }
    changed();
}

void RowTotals::recordChanged(int row)
{
    if (!set_ || !set_->Active() || set_->RecordCount() != rows()) {
        dataSetChanged(); // rows came or went without a notice of their own
        return;
    }
    if (row < 0 || row >= rows())
        return;
    const quint32 now = testsPassed(row);
    // The same outcomes leave the counts as they are, so OnChange is not called.
    if (now == passed_[size_t(row)])
        return;
    add(passed_[size_t(row)], -1);
    add(now, 1);
    passed_[size_t(row)] = now;
    changed();
}

void RowTotals::recount(int test, std::optional<bool> all)
{
    const quint32 bit = 1u << test;
    int count = 0;
    for (int row = 0; row < rows(); ++row) {
        quint32 &passed = passed_[size_t(row)];
        const bool passes = all ? *all : tests_[test].passes(*set_, row);
        // Replaces this test's bit alone; the other tests' outcomes stay.
        passed = passes ? passed | bit : passed & ~bit;
        count += passes;
    }
    counts_[test] = count;
}

void RowTotals::fieldSetOnEveryRow(int field)
{
    if (!set_ || !set_->Active() || set_->RecordCount() != rows()) {
        dataSetChanged();
        return;
    }
    for (int t = 0; t < tests_.size(); ++t) {
        const QVector<int> &fields = tests_[t].fields;
        if (!fields.contains(field))
            continue;
        // Every row now holds the same value in the only field the test reads: one row tells.
        if (fields.size() == 1)
            recount(t, rows() > 0 && tests_[t].passes(*set_, 0));
        else
            recount(t, std::nullopt);
    }
    changed();
}

// A cancelled edit shows the row's values again without a notice of the row's own.
void RowTotals::stateChanged()
{
    if (set_)
        recordChanged(set_->currentRow());
}

} // namespace ds
