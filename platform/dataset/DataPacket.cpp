/*
 * Holds a table's rows as sent between programs' parts: current values in columns, and beside them
 * only what differs, namely row states, loaded values and a change log. The loaded values are
 * sparse lists sorted by row and by field, which the lookups search by halves and fall back from
 * to the current value. Building from whole rows checks each value and works out those lists;
 * building from ready parts checks nothing until validate() runs. Validation looks at the layout
 * first, because the row checks index by it, and its success is remembered with the contents.
 */
#include "platform/dataset/DataPacket.h"

#include "platform/dataset/DataSetError.h"

#include <algorithm>
#include <functional>

namespace ds {

// The accessors return references, so a packet without contents needs lasting empty objects to
// refer to.
static const QVector<FieldDef> noFields;
static const Columns noColumns;
static const QVector<RowState> noStates;
static const QVector<LoadedRow> noLoaded;
static const QVector<PacketChange> noChanges;

int SparseValues::find(int field) const
{
    // The search needs `fields` in ascending order. The position found serves `values` too, as the
    // two lists run in parallel; -1 tells that the field is not listed.
    const auto it = std::lower_bound(fields.begin(), fields.end(), field);
    return it != fields.end() && *it == field ? int(it - fields.begin()) : -1;
}

DataPacket::DataPacket() = default;

DataPacket::DataPacket(QVector<FieldDef> fields, Columns current, QVector<RowState> states, QVector<LoadedRow> loaded,
                       QVector<PacketChange> changes)
{
    auto d = std::make_shared<Contents>();
    d->fields = std::move(fields);
    d->current = std::move(current);
    // When every row is Unmodified the list stays empty, a form checkLayout accepts besides one
    // state per row.
    if (std::any_of(states.begin(), states.end(), [](RowState s) { return s != RowState::Unmodified; }))
        d->states = std::move(states);
    d->loaded = std::move(loaded);
    d->changes = std::move(changes);
    d_ = std::move(d);
}

// The fields where `values` differ from `reference`, with the values of `values`.
static SparseValues differences(const QVector<QVariant> &values, const QVector<QVariant> &reference)
{
    SparseValues out;
    // Fields are visited in rising order, so the result is sorted as find() needs. Loaded {1, "a"}
    // against current {1, "b"} gives only field 1 with "a".
    for (int f = 0; f < values.size() && f < reference.size(); ++f)
        if (values[f] != reference[f] || values[f].isValid() != reference[f].isValid())
            out.append(f, values[f]);
    return out;
}

// Checks whole rows of values against the fields; `which` names them in the message.
static void checkRow(const QVector<FieldDef> &fields, const QVector<QVariant> &values, qsizetype r, const char *which)
{
    // The count comes first, because the loop below takes a value for each field by index.
    // Messages count rows from 1, hence r + 1.
    if (values.size() != fields.size())
        throw DataSetError(QStringLiteral("A linha %1 do pacote de dados tem %2 valores %3 para %4 campos.")
                               .arg(r + 1)
                               .arg(values.size())
                               .arg(QLatin1String(which))
                               .arg(fields.size()));
    for (int f = 0; f < fields.size(); ++f)
        if (!fields[f].accepts(values[f]))
            throw DataSetError(
                QStringLiteral("A linha %1 do pacote de dados traz um valor do tipo %2 no campo de %3 '%4'.")
                    .arg(r + 1)
                    .arg(QLatin1String(values[f].typeName()))
                    .arg(fieldKindName(fields[f].kind), fields[f].name));
}

static Columns columnsOf(const QVector<FieldDef> &fields, qsizetype rows,
                         const std::function<const QVector<QVariant> &(qsizetype)> &rowAt)
{
    Columns columns(fields, rows);
    for (qsizetype r = 0; r < rows; ++r) {
        const QVector<QVariant> &values = rowAt(r);
        // Must precede appendRow, which takes the count and the types of the values for granted
        // and would convert a value of another type silently.
        checkRow(fields, values, r, "atuais");
        columns.appendRow(values);
    }
    return columns;
}

DataPacket::DataPacket(QVector<FieldDef> fields, const QVector<PacketRow> &rows, QVector<PacketChange> changes)
{
    // The return type is written out because a lambda would otherwise return a copy, and columnsOf
    // would hold a reference to a vector already gone.
    Columns current = columnsOf(fields, rows.size(), [&](qsizetype r) -> const QVector<QVariant> & {
        return rows[r].current;
    });
    QVector<RowState> states;
    QVector<LoadedRow> loaded;
    for (int r = 0; r < rows.size(); ++r) {
        states.push_back(rows[r].state);
        // columnsOf has checked the current values only; the loaded ones are checked here, before
        // differences() would pass over a surplus or missing value.
        checkRow(fields, rows[r].loaded, r, "carregados");
        // Only the fields that differ are kept, so an unchanged row adds no entry. Rows are taken
        // in rising order, which leaves `loaded` sorted for loadedRow().
        SparseValues diff = differences(rows[r].loaded, rows[r].current);
        if (!diff.isEmpty())
            loaded.push_back(LoadedRow{r, std::move(diff)});
    }
    *this = DataPacket(std::move(fields), std::move(current), std::move(states), std::move(loaded), std::move(changes));
}

DataPacket DataPacket::fromRows(QVector<FieldDef> fields, const QVector<QVector<QVariant>> &rows)
{
    Columns current = columnsOf(fields, rows.size(), [&](qsizetype r) -> const QVector<QVariant> & { return rows[r]; });
    // With no states, loaded values or changes given, each row's loaded values read the same as
    // its current ones.
    return DataPacket(std::move(fields), std::move(current), {}, {}, {});
}

const QVector<FieldDef> &DataPacket::fields() const
{
    return d_ ? d_->fields : noFields;
}
const Columns &DataPacket::current() const
{
    return d_ ? d_->current : noColumns;
}
const QVector<RowState> &DataPacket::states() const
{
    return d_ ? d_->states : noStates;
}
const QVector<LoadedRow> &DataPacket::loaded() const
{
    return d_ ? d_->loaded : noLoaded;
}
const QVector<PacketChange> &DataPacket::changes() const
{
    return d_ ? d_->changes : noChanges;
}

int DataPacket::fieldIndex(const QString &name) const
{
    const auto &f = fields();
    // Returns the first match whatever the case of the letters. checkLayout refuses names that
    // differ only in case, so in a validated packet there is no second one.
    for (int i = 0; i < f.size(); ++i)
        if (f[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const SparseValues *DataPacket::loadedRow(int row) const
{
    const auto &l = loaded();
    // Relies on the entries being sorted by row, which checkRows enforces. A null result means
    // that the row has no loaded value that was listed apart.
    const auto it = std::lower_bound(l.begin(), l.end(), row, [](const LoadedRow &r, int n) { return r.row < n; });
    return it != l.end() && it->row == row ? &it->values : nullptr;
}

QVariant DataPacket::loadedValue(int row, int field) const
{
    // A value is looked for among the listed ones first; a field not listed was loaded with its
    // present value. A listed null is returned as null and does not fall back.
    if (const SparseValues *l = loadedRow(row)) {
        const int at = l->find(field);
        if (at >= 0)
            return l->values[at];
    }
    return value(row, field);
}

PacketRow DataPacket::row(int row) const
{
    PacketRow out{state(row), {}, current().row(row)};
    // Starts from the current values and overwrites the listed fields: current {1, "b"} with field
    // 1 listed as "a" gives loaded {1, "a"}.
    out.loaded = out.current;
    if (const SparseValues *l = loadedRow(row))
        for (int i = 0; i < l->fields.size(); ++i)
            out.loaded[l->fields[i]] = l->values[i];
    return out;
}

// ---- validation ----

static void checkSparse(const QVector<FieldDef> &fields, const SparseValues &values, int row, const char *which)
{
    // The loop below uses one index for both lists, so their lengths must agree first.
    if (values.fields.size() != values.values.size())
        throw DataSetError(QStringLiteral("A linha %1 do pacote de dados tem %2 campos para %3 valores %4.")
                               .arg(row + 1)
                               .arg(values.fields.size())
                               .arg(values.values.size())
                               .arg(QLatin1String(which)));
    // Starting at -1 lets one comparison refuse negative, repeated and unsorted fields: in 0, 2, 2
    // the last fails because 2 <= 2. The upper bound is tested before the field is used as an
    // index.
    int previous = -1;
    for (int i = 0; i < values.fields.size(); ++i) {
        const int f = values.fields[i];
        if (f <= previous || f >= fields.size())
            throw DataSetError(
                QStringLiteral("A linha %1 do pacote de dados traz valores %2 de um campo que não existe ou fora de "
                               "ordem (%3).")
                    .arg(row + 1)
                    .arg(QLatin1String(which))
                    .arg(f + 1));
        if (!fields[f].accepts(values.values[i]))
            throw DataSetError(
                QStringLiteral("A linha %1 do pacote de dados traz um valor do tipo %2 no campo de %3 '%4'.")
                    .arg(row + 1)
                    .arg(QLatin1String(values.values[i].typeName()))
                    .arg(fieldKindName(fields[f].kind), fields[f].name));
        previous = f;
    }
}

void DataPacket::validate() const
{
    // Contents that passed once are not checked again.
    if (d_ && d_->valid)
        return;
    // The layout goes first: checkRows looks up fields and row states by index, which needs their
    // counts to be right.
    checkLayout();
    checkRows();
    // Reached only when neither check threw, so a packet that failed is checked anew at the next
    // call.
    if (d_)
        d_->valid = true;
}

DataPacket DataPacket::withCheckedRows(QVector<FieldDef> fields, Columns current, QVector<RowState> states,
                                       QVector<LoadedRow> loaded, QVector<PacketChange> changes)
{
    DataPacket packet(std::move(fields), std::move(current), std::move(states), std::move(loaded), std::move(changes));
    // Only the layout is checked here; the caller answers for the loaded rows and the changes.
    // Setting `valid` afterwards makes a later validate() skip them too.
    packet.checkLayout();
    packet.d_->valid = true;
    return packet;
}

// The field definitions, the columns that hold them and the row states.
void DataPacket::checkLayout() const
{
    const auto &f = fields();
    for (int i = 0; i < f.size(); ++i) {
        if (f[i].name.isEmpty())
            throw DataSetError(QStringLiteral("O campo %1 do pacote de dados não tem nome.").arg(i + 1));
        if (f[i].calculated)
            throw DataSetError(
                QStringLiteral("O campo '%1' do pacote de dados está marcado como calculado.").arg(f[i].name));
        // Each name is compared with those before it, which covers every pair once. Case is
        // ignored, as in fieldIndex().
        for (int j = 0; j < i; ++j)
            if (f[j].name.compare(f[i].name, Qt::CaseInsensitive) == 0)
                throw DataSetError(QStringLiteral("O pacote de dados declara o campo '%1' duas vezes.").arg(f[i].name));
    }
    const Columns &c = current();
    // Equal counts are needed before the next loop pairs columns and fields by index.
    if (c.count() != f.size())
        throw DataSetError(
            QStringLiteral("O pacote de dados tem %1 colunas para %2 campos.").arg(c.count()).arg(f.size()));
    for (int i = 0; i < f.size(); ++i)
        if (c[i].kind() != f[i].kind)
            throw DataSetError(QStringLiteral("A coluna do campo de %1 '%2' do pacote de dados guarda valores de %3.")
                                   .arg(fieldKindName(f[i].kind), f[i].name, fieldKindName(c[i].kind())));
    const int rows = rowCount();
    // An empty list is accepted for any number of rows; a list that is present must have one state
    // per row.
    if (!states().isEmpty() && states().size() != rows)
        throw DataSetError(
            QStringLiteral("O pacote de dados tem %1 estados para %2 linhas.").arg(states().size()).arg(rows));
}

// The loaded rows and the change log, against the rows and the fields.
void DataPacket::checkRows() const
{
    const auto &f = fields();
    const int rows = rowCount();
    // The same test as in checkSparse, here for rows: it refuses negative, repeated and unsorted
    // entries, any of which could mislead the search in loadedRow().
    int previous = -1;
    for (const LoadedRow &l : loaded()) {
        if (l.row <= previous || l.row >= rows)
            throw DataSetError(QStringLiteral("Os valores carregados do pacote de dados referem-se à linha %1, que não "
                                              "existe ou está fora de ordem.")
                                   .arg(l.row + 1));
        checkSparse(f, l.values, l.row, "carregados");
        previous = l.row;
    }
    for (const PacketChange &change : changes()) {
        // Unlike the loaded rows, changes may name a row more than once and in any order; only the
        // range is tested, before state() is asked about the row.
        if (change.row < 0 || change.row >= rows)
            throw DataSetError(
                QStringLiteral("O registro de alterações do pacote de dados cita a linha %1, que não existe.")
                    .arg(change.row + 1));
        checkSparse(f, change.before, change.row, "registrados");
        // Checked in this direction only: a Deleted row without a logged deletion passes.
        if (change.kind == ChangeKind::Delete && state(change.row) != RowState::Deleted)
            throw DataSetError(QStringLiteral("O registro de alterações do pacote de dados registra a exclusão da "
                                              "linha %1, que não está excluída.")
                                   .arg(change.row + 1));
    }
}

bool DataPacket::operator==(const DataPacket &other) const
{
    // Packets sharing the same contents, or both without any, are equal with no cell read.
    if (d_ == other.d_)
        return true;
    // Equal row counts are settled here, so the loop below can use one index for both packets.
    if (fields() != other.fields() || rowCount() != other.rowCount() || !(current() == other.current()) ||
        changes() != other.changes())
        return false;
    for (int r = 0; r < rowCount(); ++r)
        if (state(r) != other.state(r))
            return false;
    // Loaded values compare by value: a loaded value listed though equal to the current one is the same.
    const auto sameLoaded = [&](const QVector<LoadedRow> &rows) {
        // Goes through the listed fields only, and loadedValue() supplies the current value where
        // the other packet lists none. Validity is compared as well, so that null and a value
        // count as different.
        for (const LoadedRow &l : rows)
            for (int field : l.values.fields)
                if (loadedValue(l.row, field) != other.loadedValue(l.row, field) ||
                    loadedValue(l.row, field).isValid() != other.loadedValue(l.row, field).isValid())
                    return false;
        return true;
    };
    // Both lists must be walked: if only the other packet lists row 3 as loaded with "a" over a
    // current "b", the first pass finds nothing and the second finds "b" against "a".
    return sameLoaded(loaded()) && sameLoaded(other.loaded());
}

} // namespace ds
