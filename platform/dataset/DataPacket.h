#pragma once

#include "platform/dataset/Columns.h"
#include "platform/dataset/FieldDef.h"

#include <QVarLengthArray>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>

namespace ds {

enum class RowState : quint8 { Unmodified, Modified, Inserted, Deleted };
enum class ChangeKind : quint8 { Edit, Insert, Delete };

// Values of some of a row's fields: the field indexes, strictly increasing, with their values.
// A change or a loaded row mostly differs in a few fields (a mark; the approval screen's stamp of
// three): those stay inline, unallocated.
struct SparseValues {
    QVarLengthArray<int, 4> fields;
    QVarLengthArray<QVariant, 4> values;
    bool isEmpty() const { return fields.isEmpty(); }
    // The position of `field` in `fields`, or -1.
    int find(int field) const;
    void append(int field, QVariant value)
    {
        fields.push_back(field);
        values.push_back(std::move(value));
    }
    bool operator==(const SparseValues &) const = default;
};

// The values a row was loaded with, where they differ from its current values.
struct LoadedRow {
    int row = 0;
    SparseValues values;
    bool operator==(const LoadedRow &) const = default;
};

// One entry of the change log, in the order the posts happened. `row` indexes the packet's rows;
// `before` holds the fields the change altered, with their values before it (empty for an insert
// and a delete); `previousState` is the state the row had before the change.
struct PacketChange {
    ChangeKind kind = ChangeKind::Edit;
    int row = 0;
    SparseValues before;
    RowState previousState = RowState::Unmodified;
    bool operator==(const PacketChange &) const = default;
};

// One row with all its values, loaded and current, built on request from a packet's columns.
struct PacketRow {
    RowState state = RowState::Unmodified;
    QVector<QVariant> loaded;
    QVector<QVariant> current;
    bool operator==(const PacketRow &) const = default;
};

// The whole content of a data set as one immutable value: field definitions (data fields only,
// never calculated ones), the current values of every row as columns, one state per row, the
// loaded values of the rows where they differ, and the change log. Deleted rows are kept (with
// their last values) so that the change log can be replayed. Copies share their contents, so
// taking and handing on a packet costs no encoding.
class DataPacket {
public:
    DataPacket();
    // `states` is empty when every row is unmodified; `loaded` is in increasing row order.
    DataPacket(QVector<FieldDef> fields, Columns current, QVector<RowState> states, QVector<LoadedRow> loaded,
               QVector<PacketChange> changes);
    // A packet from whole rows, for small packets and tests.
    DataPacket(QVector<FieldDef> fields, const QVector<PacketRow> &rows, QVector<PacketChange> changes = {});
    // As the constructor above, for a reader that checked the loaded rows and the change log while
    // it built them (rows in order and in range, values in field order, in range and of their
    // fields' kinds, deletes of deleted rows only): the rest is checked here, as validate() does,
    // and the packet is sound from the start, with no second pass over its rows.
    static DataPacket withCheckedRows(QVector<FieldDef> fields, Columns current, QVector<RowState> states,
                                      QVector<LoadedRow> loaded, QVector<PacketChange> changes);
    // A packet of rows as loaded, nothing pending: each row's loaded values are its current ones.
    static DataPacket fromRows(QVector<FieldDef> fields, const QVector<QVector<QVariant>> &rows);

    bool isNull() const { return !d_; }
    const QVector<FieldDef> &fields() const;
    int fieldIndex(const QString &name) const; // -1 when absent

    int rowCount() const { return d_ ? int(d_->current.rowCount()) : 0; }
    const Columns &current() const;
    QVariant value(int row, int field) const { return current().value(row, field); }
    RowState state(int row) const { return d_->states.isEmpty() ? RowState::Unmodified : d_->states[row]; }
    // Empty when every row is unmodified.
    const QVector<RowState> &states() const;
    const QVector<LoadedRow> &loaded() const;
    QVariant loadedValue(int row, int field) const;
    PacketRow row(int row) const;
    const QVector<PacketChange> &changes() const;

    // Checks the packet's own consistency (columns for the fields, value kinds, row states,
    // loaded rows and change log references). Throws DataSetError naming the first fault. A packet
    // found sound is not checked again: its contents never change.
    void validate() const;

    bool operator==(const DataPacket &other) const;

private:
    struct Contents {
        QVector<FieldDef> fields;
        Columns current;
        QVector<RowState> states;
        QVector<LoadedRow> loaded;
        QVector<PacketChange> changes;
        mutable std::atomic<bool> valid{false};
    };
    const SparseValues *loadedRow(int row) const;
    void checkLayout() const;
    void checkRows() const;
    std::shared_ptr<const Contents> d_;
};

} // namespace ds

Q_DECLARE_METATYPE(ds::DataPacket)
