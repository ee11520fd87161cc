#pragma once

#include "platform/dataset/DataSetObserver.h"

#include <QVector>
#include <functional>
#include <optional>
#include <vector>

namespace ds {

class ClientDataSet;

// Counts of a data set's visible rows that pass each of a few tests, kept as the rows change:
// a row's values that change recount that row alone; a value set on every row recounts only the
// tests that read its field, a test that reads that field alone by one row; anything wider (a
// load, a filter) recounts every row once. Reading the counts costs nothing; a painting control
// never counts. The data set must outlive the totals or detach them first (detach()).
class RowTotals : public DataSetObserver {
public:
    // Whether the visible row at `row` counts (read with ClientDataSet::valueAt), and the data
    // fields it reads.
    struct Test {
        QVector<int> fields;
        std::function<bool(ClientDataSet &set, int row)> passes;
    };

    RowTotals(ClientDataSet &set, QVector<Test> tests);
    ~RowTotals() override;
    RowTotals(const RowTotals &) = delete;
    RowTotals &operator=(const RowTotals &) = delete;

    // The rows that pass test `test` (0 when the data set is closed).
    int count(int test) const { return counts_[test]; }
    // The visible rows.
    int rows() const { return int(passed_.size()); }
    // Stops following the data set: the counts stay as they were.
    void detach();
    // Called after the counts changed.
    std::function<void()> OnChange;

    void dataSetChanged() override;
    void recordChanged(int row) override;
    void cursorMoved() override {}
    void stateChanged() override;
    void fieldSetOnEveryRow(int field) override;

private:
    quint32 testsPassed(int row) const;
    // Counts test `test` anew, its outcome on every row being `all` when given.
    void recount(int test, std::optional<bool> all);
    void add(quint32 passed, int sign);
    void changed();

    ClientDataSet *set_;
    QVector<Test> tests_;
    QVector<int> counts_;
    std::vector<quint32> passed_; // per visible row: one bit per test
};

} // namespace ds
