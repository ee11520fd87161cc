#pragma once

#include "FieldDef.h"

#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>

namespace ds {

enum class RowState { Unmodified, Modified, Inserted, Deleted };
enum class ChangeKind { Edit, Insert, Delete };

// One row of a packet: the values as loaded from the server and as they stand now.
// Deleted rows are kept (with their last values) so that the change log can be replayed.
struct PacketRow {
    RowState state = RowState::Unmodified;
    QVector<QVariant> loaded;
    QVector<QVariant> current;
    bool operator==(const PacketRow &) const = default;
};

// One entry of the change log, in the order the posts happened. `row` indexes rows();
// `before` holds the row's values before the change (empty for an insert);
// `previousState` is the state the row had before a delete.
struct PacketChange {
    ChangeKind kind = ChangeKind::Edit;
    int row = 0;
    QVector<QVariant> before;
    RowState previousState = RowState::Unmodified;
    bool operator==(const PacketChange &) const = default;
};

// The whole content of a data set as one immutable value: field definitions (data fields only,
// never calculated ones), rows with loaded and current values, and the change log. Copies share
// their contents, so taking and handing on a packet costs no encoding.
class DataPacket {
public:
    DataPacket();
    DataPacket(QVector<FieldDef> fields, QVector<PacketRow> rows, QVector<PacketChange> changes = {});
    // A packet of rows as loaded, nothing pending: each row's loaded values are its current ones.
    static DataPacket fromRows(QVector<FieldDef> fields, const QVector<QVector<QVariant>> &rows);

    bool isNull() const { return !d_; }
    const QVector<FieldDef> &fields() const;
    const QVector<PacketRow> &rows() const;
    const QVector<PacketChange> &changes() const;
    int rowCount() const { return int(rows().size()); }
    PacketRow row(int row) const { return rows()[row]; }
    QVariant value(int row, int field) const { return rows()[row].current[field]; }
    QVariant loadedValue(int row, int field) const { return rows()[row].loaded[field]; }
    int fieldIndex(const QString &name) const; // -1 when absent

    // Checks the packet's own consistency (row widths, value kinds, row states, change log
    // references). Throws DataSetError naming the first fault. A packet found sound is not
    // checked again: its contents never change.
    void validate() const;

    bool operator==(const DataPacket &other) const;

private:
    struct Contents {
        Contents(QVector<FieldDef> f, QVector<PacketRow> r, QVector<PacketChange> c)
            : fields(std::move(f)), rows(std::move(r)), changes(std::move(c))
        {
        }
        QVector<FieldDef> fields;
        QVector<PacketRow> rows;
        QVector<PacketChange> changes;
        mutable std::atomic<bool> valid{false};
    };
    std::shared_ptr<const Contents> d_;
};

} // namespace ds

Q_DECLARE_METATYPE(ds::DataPacket)
