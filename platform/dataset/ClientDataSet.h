#pragma once

#include "platform/dataset/Bookmark.h"
#include "platform/dataset/DataPacket.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDef.h"
#include "platform/dataset/FilterExpression.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ds {

class DataSetObserver;

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

// An in-memory table of rows with a cursor, filled from and delivered as data packets.
//
// Rows keep their loaded values beside their current ones, both held by columns shared with the
// packet they came from until written; every post of an edit, insert or
// delete is recorded in an ordered change log, so that the whole content, pending changes
// included, travels as one packet and can be cancelled or merged. Rows carry stable ids: the
// change log and bookmarks never depend on row positions.
//
// Calculated fields are computed lazily, the first time a row's calculated value is read, and
// again after the row's values change, by the OnCalcFields handler.
class ClientDataSet {
public:
    using Handler = std::function<void(ClientDataSet &)>;

    explicit ClientDataSet(QString name = {});
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet &) = delete;
    ClientDataSet &operator=(const ClientDataSet &) = delete;

    const QString &Name() const { return name_; }

    // Declared fields, data and calculated, in their defined order. Only while closed.
    void setFieldDefs(const QVector<FieldDef> &defs);
    const QVector<FieldDef> &fieldDefs() const { return fields_; }
    int FieldCount() const { return int(fields_.size()); }
    int FieldIndex(const QString &name) const; // -1 when absent
    Field FieldByName(const QString &name);    // throws DataSetError naming the field
    Field FieldAt(int index) { return Field(this, index); }

    bool Active() const { return state_ != DataSetState::Inactive; }
    DataSetState State() const { return state_; }
    // Opens the data set empty with its declared fields.
    void CreateDataSet();
    // Opens the data set from its provider (a query that fills it); a data set without one
    // cannot be opened this way. Does nothing when already open.
    void Open();
    // Fills the data set when Open() is called, normally by loading a packet with setData().
    Handler Provider;
    void Close();

    // The whole content as a packet (data fields, rows, change log).
    DataPacket Data() const;
    // Replaces the content with a packet and opens the data set on its first row. With declared
    // fields, columns are mapped by name; a declared column missing from the packet or of another
    // kind is an error, further columns are ignored. The packet is validated whole before
    // anything is replaced: a bad packet leaves the data set as it was.
    void setData(const DataPacket &packet);

    // Cursor over the visible rows (not deleted, passing the filter).
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecNo() const { return cur_ + 1; } // 1-based; 0 when there are no rows
    void setRecNo(int recNo);
    int RecordCount() const { return int(view_.size()); }
    bool IsEmpty() const { return view_.empty(); }
    // Moves to the first visible row whose fields equal the values (texts exactly, case-sensitive).
    bool Locate(const QStringList &fieldNames, const QVariantList &values);

    // Editing. Edit on an empty data set starts an insert. Moving the cursor posts a pending edit.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Whether a field of the edit or insert buffer was set since the edit or insert began.
    bool Modified() const { return modified_; }
    // Sets a data field to one value on every visible row, as Edit, the assignment and Post
    // would row by row, a pending edit posted first: each row whose value changes gets its own
    // change in the log, its calculated fields are computed anew when next read, and bound
    // controls hear of it once. The cursor stays on its row (the nearest one when a filter drops
    // it). Returns the number of rows changed.
    int setOnEveryRow(int field, const QVariant &value);

    int ChangeCount() const { return int(t_.log.size()); }
    void CancelUpdates();
    void MergeChangeLog();
    bool LogChanges() const { return logChanges_; }
    void setLogChanges(bool on) { logChanges_ = on; }

    const QString &Filter() const { return filterText_; }
    void setFilter(const QString &text);
    bool Filtered() const { return filtered_; }
    void setFiltered(bool on);

    Bookmark GetBookmark() const;
    bool BookmarkValid(const Bookmark &bookmark) const;
    void GotoBookmark(const Bookmark &bookmark);
    void FreeBookmark(Bookmark &bookmark) const { bookmark = Bookmark{}; }

    // Suspends the notifications to bound controls; nested calls count.
    void DisableControls() { ++disabled_; }
    void EnableControls();
    bool ControlsDisabled() const { return disabled_ > 0; }

    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);

    // Events. A BeforeInsert handler that throws (SilentAbort or anything else) cancels the
    // insert before any row exists.
    Handler BeforeInsert;
    Handler OnCalcFields;
    Handler AfterScroll;

    // Row access for controls: the value of a field of the visible row at `row`, without moving
    // the cursor. Shows the edit buffer for the row being edited.
    QVariant valueAt(int row, int field);
    int currentRow() const { return cur_; }
    void moveTo(int row);

    // Used by Field.
    QVariant fieldValue(int field);
    void setFieldValue(int field, const QVariant &value);
    void setFieldReadOnly(int field, bool readOnly);

private:
    // A row: its stable id, its slot in the columns (slots never move; rows may), its state.
    struct Row {
        quint64 id = 0;
        int slot = 0;
        RowState state = RowState::Unmodified;
    };
    // A logged value: the field (data slot) and where its value lies in the log's own column.
    struct LoggedCell {
        int field = 0;
        qsizetype at = 0;
    };
    // An entry of the change log; its values before the change are the cells [first, first + count).
    struct Change {
        ChangeKind kind = ChangeKind::Edit;
        RowState previousState = RowState::Unmodified;
        int slot = 0;
        int first = 0;
        int count = 0;
    };
    // The rows and their values. Current and loaded values share their columns until one is
    // written, and both share them with the packet they came from.
    struct Table {
        Columns current;
        Columns loaded;
        std::vector<Row> rows; // storage order, deleted rows included
        std::vector<Change> log;
        std::vector<LoggedCell> logged;
        QVector<Column> loggedValues; // per data field
    };
    // Whose data values the calculated fields are computed from: a row's slot, or the edit buffer
    // over the row at `slot` (-1 for an insert).
    struct CalcSource {
        int slot = -1;
        bool buffer = false;
    };

    int currentIndex() const; // into rows; -1 when there is no current row
    void requireActive(const char *operation) const;
    void requireBrowse();
    void checkBrowseMode();
    void rebuildView();
    bool passesFilter(int slot);
    const QVector<QVariant> &calculated(int slot);
    void computeCalculated(CalcSource source, QVector<QVariant> &calc);
    QVariant dataValue(CalcSource source, int slot) const;
    const QVariant *bufferValue(int slot) const;
    void setCursor(int pos, bool scrolled = true);
    Table emptyTable(const QVector<FieldDef> &dataFields) const;
    void replaceTable(Table table, QVector<FieldDef> fields);
    void removeRow(int index);
    void clearChangeLog(); // the entries and the values they logged
    void postEdit();
    // Refuses a write to a calculated or read-only field.
    void requireWritable(const FieldDef &def) const;
    // Logs the value the cell of data column `field` in the row at `rowSlot` holds before an edit.
    void logOldValue(int field, int rowSlot);
    // Unlogged, an edit is what was loaded: the row's loaded values become its current ones.
    void adoptAsLoaded(int rowSlot);
    void postInsert();
    void beginInsert(bool append);
    QVector<FieldDef> dataFieldDefs() const;
    void adoptFieldDefs(const QVector<FieldDef> &defs);

    void notifyDataSetChanged();
    void notifyRecordChanged(int row);
    void notifyFieldSetOnEveryRow(int field);
    void notifyCursorMoved();
    void notifyStateChanged();

    QString name_;
    QVector<FieldDef> fields_;
    bool declared_ = false;
    QVector<int> slot_; // per field: index into the data values, or into the calculated values
    int dataCount_ = 0;
    int calcCount_ = 0;

    DataSetState state_ = DataSetState::Inactive;
    Table t_;
    std::vector<int> view_; // indexes into t_.rows of the visible rows
    std::unordered_map<int, QVector<QVariant>> calc_; // by slot, for the rows read since they last changed
    int cur_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    quint64 nextId_ = 1;
    quint64 generation_ = 1;
    bool logChanges_ = true;

    // Edit and insert buffer: the fields set since the edit began, by data slot, over the row edited.
    std::vector<std::pair<int, QVariant>> buffer_;
    int bufferSlot_ = -1;
    QVector<QVariant> bufferCalc_;
    bool bufferCalcValid_ = false;
    bool append_ = false;
    bool modified_ = false;

    // Row being calculated while state_ is CalcFields.
    CalcSource calcSource_;
    QVector<QVariant> *calcValues_ = nullptr;

    QString filterText_;
    bool filtered_ = false;
    std::optional<FilterExpression> filter_;

    int disabled_ = 0;
    bool changedWhileDisabled_ = false;
    std::vector<DataSetObserver *> observers_;
};

} // namespace ds
