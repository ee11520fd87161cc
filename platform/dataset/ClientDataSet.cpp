/*
 * Keeps an in-memory table whose rows are reached through three numbers: the cursor is a position
 * in view_, view_ holds indexes into t_.rows, and a row there names its slot in the value columns.
 * New content enters through replaceTable, from CreateDataSet or setData, and Data turns it back
 * into a packet. Assignments gather in buffer_ until Post writes them to the columns and, when
 * changes are logged, to the log. Operations that change which rows show rebuild view_ first, then
 * place the cursor, then notify the observers. Calculated values are cached by slot in calc_, so a
 * change of a row's data has to drop or replace its entry.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/DataSetError.h"
#include "platform/dataset/DataSetObserver.h"

#include <QScopeGuard>
#include <algorithm>
#include <unordered_map>

namespace ds {

ClientDataSet::ClientDataSet(QString name) : name_(std::move(name)) {}

ClientDataSet::~ClientDataSet() = default;

void ClientDataSet::setFieldDefs(const QVector<FieldDef> &defs)
{
    if (Active())
        throw DataSetError(
            QStringLiteral("Os campos de %1 não podem mudar com o conjunto de dados aberto.").arg(name_));
    adoptFieldDefs(defs);
    // An empty list takes the declaration back: the next setData then adopts the packet's own
    // fields instead of mapping them by name.
    declared_ = !defs.isEmpty();
}

// Numbers data and calculated fields separately, because their values live in different places.
// Fields A (data), B (calculated), C (data) give slot_ {0, 0, 1}, dataCount_ 2 and calcCount_ 1,
// so a slot means nothing without the field's calculated flag.
void ClientDataSet::adoptFieldDefs(const QVector<FieldDef> &defs)
{
    fields_ = defs;
    slot_.clear();
    dataCount_ = calcCount_ = 0;
    for (const FieldDef &f : fields_)
        slot_.push_back(f.calculated ? calcCount_++ : dataCount_++);
}

// Names match without regard to case; of two fields with the same name the first one wins.
int ClientDataSet::FieldIndex(const QString &name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field ClientDataSet::FieldByName(const QString &name)
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw DataSetError(name_.isEmpty() ? QStringLiteral("Campo '%1' não encontrado.").arg(name)
                                           : QStringLiteral("%1: campo '%2' não encontrado.").arg(name_, name));
    return Field(this, index);
}

// The position of a field in the result is its data slot, since adoptFieldDefs counts the data
// fields in the same order.
QVector<FieldDef> ClientDataSet::dataFieldDefs() const
{
    QVector<FieldDef> defs;
    for (const FieldDef &f : fields_)
        if (!f.calculated)
            defs.push_back(f);
    return defs;
}

// `operation` is a Portuguese phrase that has to read well before "um conjunto de dados fechado",
// such as "ler os dados de".
void ClientDataSet::requireActive(const char *operation) const
{
    if (!Active())
        throw DataSetError(
            QStringLiteral("%1: não é possível %2 um conjunto de dados fechado.")
                .arg(name_.isEmpty() ? QStringLiteral("Conjunto de dados") : name_, QLatin1String(operation)));
}

// Current and loaded columns start out as the same shared contents. The log gets one empty column
// per data field, of that field's kind, so that old values are kept in the form the data has.
ClientDataSet::Table ClientDataSet::emptyTable(const QVector<FieldDef> &dataFields) const
{
    Table t;
    t.current = Columns(dataFields);
    t.loaded = t.current;
    for (const FieldDef &f : dataFields)
        t.loggedValues.push_back(Column(f.kind));
    return t;
}

void ClientDataSet::CreateDataSet()
{
    if (fields_.isEmpty())
        throw DataSetError(QStringLiteral("%1 não tem campos para criar.").arg(name_));
    // Only data fields get columns; the full field list goes along so that calculated fields keep
    // their slots. On an open data set this discards the rows it holds.
    replaceTable(emptyTable(dataFieldDefs()), fields_);
}

void ClientDataSet::Open()
{
    if (Active())
        return;
    if (!Provider)
        throw DataSetError(QStringLiteral("%1: falta o provedor ou o pacote de dados.").arg(name_));
    // The provider is expected to load a packet into this data set. If it returns without doing
    // so, the data set simply stays closed.
    Provider(*this);
}

void ClientDataSet::Close()
{
    if (!Active())
        return;
    // A pending edit is dropped here, not posted. The field definitions stay, so the data set can
    // be opened again with the same fields.
    buffer_.clear();
    t_ = Table();
    view_.clear();
    calc_.clear();
    state_ = DataSetState::Inactive;
    cur_ = -1;
    bof_ = eof_ = true;
    // Bookmarks taken before the close carry the old number and stop matching, even if the same
    // packet is loaded again.
    ++generation_;
    notifyDataSetChanged();
}

// ---- packets ----

DataPacket ClientDataSet::Data() const
{
    // The packet is built from the stored rows alone: values still waiting in buffer_ are not part
    // of it until Post.
    requireActive("ler os dados de");
    const QVector<FieldDef> fields = dataFieldDefs();
    const std::vector<Row> &rows = t_.rows;
    // Rows in slot order with no slot left behind share the columns as they are; otherwise the
    // rows are gathered in their order.
    bool inPlace = qsizetype(rows.size()) == t_.current.rowCount();
    for (size_t i = 0; i < rows.size() && inPlace; ++i)
        inPlace = rows[i].slot == int(i);
    // Packets address rows by position while the log addresses them by slot, so this maps one to
    // the other. Rows in slots 0 and 2 of three give order {0, 2} and indexOfSlot {0, -1, 1}: a
    // change logged for slot 2 travels as row 1.
    std::vector<int> indexOfSlot(size_t(t_.current.rowCount()), -1);
    std::vector<qsizetype> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        indexOfSlot[size_t(rows[i].slot)] = int(i);
        order.push_back(rows[i].slot);
    }
    Columns current = inPlace ? t_.current : t_.current.gather(order);

    QVector<RowState> states;
    states.reserve(int(rows.size()));
    for (const Row &r : rows)
        states.push_back(r.state);

    // Loaded values differ from current ones only in columns that no longer share their contents.
    QVector<int> written;
    for (int f = 0; f < dataCount_; ++f)
        if (!t_.current[f].sharesWith(t_.loaded[f]))
            written.push_back(f);
    QVector<LoadedRow> loaded;
    if (!written.isEmpty())
        for (size_t i = 0; i < rows.size(); ++i) {
            // Only cells whose loaded value differs from the current one are sent, so a row
            // without differences adds no entry. The entry names the row by its position in the
            // packet, not by its slot.
            SparseValues diff;
            for (int f : written)
                if (!t_.loaded[f].sameCell(rows[i].slot, t_.current[f], rows[i].slot))
                    diff.append(f, t_.loaded.value(rows[i].slot, f));
            if (!diff.isEmpty())
                loaded.push_back(LoadedRow{int(i), std::move(diff)});
        }

    QVector<PacketChange> changes;
    changes.reserve(int(t_.log.size()));
    for (const Change &c : t_.log) {
        // The slot of a log entry still has a row here, deleted ones included, because removeRow
        // takes a row's log entries away together with the row.
        PacketChange change{c.kind, indexOfSlot[size_t(c.slot)], {}, c.previousState};
        for (int k = c.first; k < c.first + c.count; ++k) {
            const LoggedCell &cell = t_.logged[size_t(k)];
            change.before.append(cell.field, t_.loggedValues[cell.field].value(cell.at));
        }
        changes.push_back(std::move(change));
    }
    return DataPacket(fields, std::move(current), std::move(states), std::move(loaded), std::move(changes));
}

// Text kinds may stand in for one another because setData converts the delivered column to the
// declared kind. Other kinds must match exactly; numbers are not widened.
static bool kindsCompatible(FieldKind declared, FieldKind delivered)
{
    if (isTextKind(declared) && isTextKind(delivered))
        return true;
    return declared == delivered;
}

// Cuts the texts of `column` longer than `size` characters.
static void fitTexts(Column &column, int size)
{
    // A text of at most `size` bytes has at most `size` characters: most columns need no look.
    if (!column.hasTextLongerThan(size))
        return;
    // The byte length is compared first because it needs no decoding; only texts above the limit
    // in bytes are decoded and counted in characters. With size 5, "maçãs" takes 7 bytes but 5
    // characters and is left whole.
    for (qsizetype r = 0; r < column.size(); ++r) {
        if (column.isNull(r) || column.text(r).size() <= size)
            continue;
        const QString text = QString::fromUtf8(column.text(r));
        if (text.size() > size)
            column.setValue(r, text.left(size));
    }
}

void ClientDataSet::setData(const DataPacket &packet)
{
    if (packet.isNull())
        throw DataSetError(QStringLiteral("%1: o pacote de dados está vazio.").arg(name_));
    // Validation comes before any use of the packet's indexes below. The new table is then built
    // aside in `t`, so an error thrown while mapping fields leaves the present rows untouched.
    packet.validate();

    QVector<FieldDef> fields = fields_;
    QVector<int> source; // per data field of this data set: its column in the packet
    // Without a declaration the packet dictates the fields, and each packet column maps to itself.
    // This holds on every load, so a later packet may bring different fields.
    if (!declared_) {
        fields = packet.fields();
        for (int i = 0; i < fields.size(); ++i)
            source.push_back(i);
    } else {
        for (const FieldDef &f : fields) {
            // Calculated fields are not looked up in the packet; OnCalcFields supplies their
            // values.
            if (f.calculated)
                continue;
            const int col = packet.fieldIndex(f.name);
            if (col < 0)
                throw DataSetError(QStringLiteral("%1: o campo '%2' falta no pacote de dados.").arg(name_, f.name));
            const FieldDef &delivered = packet.fields()[col];
            if (!kindsCompatible(f.kind, delivered.kind))
                throw DataSetError(
                    QStringLiteral("%1: o campo '%2' é declarado como %3, mas o pacote de dados traz %4.")
                        .arg(name_, f.name, fieldKindName(f.kind), fieldKindName(delivered.kind)));
            source.push_back(col);
        }
    }
    QVector<FieldDef> dataDefs;
    for (const FieldDef &f : fields)
        if (!f.calculated)
            dataDefs.push_back(f);
    // The reverse of `source`, needed because the packet's loaded and logged values name packet
    // fields. Packet fields A, B, C with declared C, A give source {2, 0} and slotOf {1, -1, 0};
    // -1 marks a field that is ignored.
    QVector<int> slotOf(packet.fields().size(), -1); // per packet field: the data slot it fills
    for (int i = 0; i < source.size(); ++i)
        slotOf[source[i]] = i;

    Table t = emptyTable(dataDefs);
    t.current = packet.current().select(source);
    for (int f = 0; f < dataDefs.size(); ++f) {
        if (!isTextKind(dataDefs[f].kind))
            continue;
        if (t.current[f].kind() != dataDefs[f].kind)
            t.current.column(f) = t.current[f].asTextKind(dataDefs[f].kind);
        if (dataDefs[f].size > 0)
            fitTexts(t.current.column(f), dataDefs[f].size);
    }
    // Taken after the conversion and cutting of texts, so that neither shows up as a difference
    // between loaded and current values. Columns that get no deviating loaded value below go on
    // sharing their contents.
    t.loaded = t.current;
    for (const LoadedRow &l : packet.loaded())
        for (int i = 0; i < l.values.fields.size(); ++i)
            if (const int f = slotOf[l.values.fields[i]]; f >= 0)
                t.loaded.column(f).setValue(l.row, dataDefs[f].normalized(l.values.values[i]));
    t.rows.reserve(size_t(packet.rowCount()));
    // Slots are numbered like the packet's rows, which is why row numbers from the packet serve
    // directly as slots here. Ids go on from nextId_ and are not reused across loads.
    for (int r = 0; r < packet.rowCount(); ++r)
        t.rows.push_back(Row{nextId_++, r, packet.state(r)});
    t.log.reserve(size_t(packet.changes().size()));
    for (const PacketChange &pc : packet.changes()) {
        // The cells logged for this change start at the present end of t.logged; count grows only
        // for fields that were mapped, so ignored fields leave no gap in the range.
        Change c{pc.kind, pc.previousState, pc.row, int(t.logged.size()), 0};
        for (int i = 0; i < pc.before.fields.size(); ++i) {
            const int f = slotOf[pc.before.fields[i]];
            if (f < 0)
                continue;
            Column &values = t.loggedValues[f];
            values.appendValue(dataDefs[f].normalized(pc.before.values[i]));
            t.logged.push_back(LoggedCell{f, values.size() - 1});
            ++c.count;
        }
        t.log.push_back(c);
    }
    replaceTable(std::move(t), fields);
}

// Common last step of CreateDataSet and setData: swaps in the new table and opens the data set on
// its first visible row. An edit in progress is dropped, not posted.
void ClientDataSet::replaceTable(Table table, QVector<FieldDef> fields)
{
    // The filter is compiled against the fields the rows come with, before anything is replaced.
    std::optional<FilterExpression> filter;
    if (filtered_ && !filterText_.trimmed().isEmpty())
        filter = FilterExpression::parse(filterText_, fields);
    if (fields != fields_)
        adoptFieldDefs(fields);
    filter_ = std::move(filter);
    buffer_.clear();
    t_ = std::move(table);
    // The cache is keyed by slot, and the new table numbers its slots from 0 again, so old entries
    // would be taken for the new rows' values. It must be empty before rebuildView, whose filter
    // may read calculated fields.
    calc_.clear();
    state_ = DataSetState::Browse;
    ++generation_;
    rebuildView();
    setCursor(view_.empty() ? -1 : 0);
    // Set after setCursor, which clears both end flags when there are rows.
    bof_ = true;
    notifyDataSetChanged();
}

// ---- cursor ----

int ClientDataSet::currentIndex() const
{
    return cur_ >= 0 && cur_ < int(view_.size()) ? view_[size_t(cur_)] : -1;
}

// Clamps the position into the view, so callers may pass one that is out of range: with 3 rows, 7
// becomes 2 and -1 becomes 0. An empty view gives -1 with both end flags set. AfterScroll is
// called even while controls are disabled, and also when the position stays the same.
void ClientDataSet::setCursor(int pos, bool scrolled)
{
    cur_ = view_.empty() ? -1 : std::clamp(pos, 0, int(view_.size()) - 1);
    bof_ = eof_ = view_.empty();
    if (scrolled) {
        notifyCursorMoved();
        if (AfterScroll)
            AfterScroll(*this);
    }
}

// Cursor moves and other operations that need stored rows go through here. Post may rebuild the
// view, so positions are best computed after this call.
void ClientDataSet::checkBrowseMode()
{
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Post();
}

void ClientDataSet::First()
{
    requireActive("percorrer");
    checkBrowseMode();
    setCursor(0);
    // setCursor has just cleared the flag, so it has to be raised afterwards; Last does the same
    // with eof_.
    bof_ = true;
}

void ClientDataSet::Last()
{
    requireActive("percorrer");
    checkBrowseMode();
    setCursor(int(view_.size()) - 1);
    eof_ = true;
}

void ClientDataSet::Next()
{
    requireActive("percorrer");
    checkBrowseMode();
    // On the last row the cursor stays put and only the flag is raised, without a scroll event.
    // With 3 rows, Next goes 0, 1, 2, and the following call sets Eof, so a loop until Eof sees
    // each row once.
    if (cur_ + 1 >= int(view_.size())) {
        eof_ = true;
        return;
    }
    setCursor(cur_ + 1);
}

void ClientDataSet::Prior()
{
    requireActive("percorrer");
    checkBrowseMode();
    if (cur_ <= 0) {
        bof_ = true;
        return;
    }
    setCursor(cur_ - 1);
}

void ClientDataSet::setRecNo(int recNo)
{
    requireActive("percorrer");
    checkBrowseMode();
    // A number outside the rows is not an error: setCursor clamps it to the first or last row.
    setCursor(recNo - 1);
}

void ClientDataSet::moveTo(int row)
{
    // Asking for the current row returns before checkBrowseMode, so it does not post the edit in
    // progress on that row.
    if (!Active() || row == cur_ || row < 0 || row >= int(view_.size()))
        return;
    checkBrowseMode();
    setCursor(row);
}

bool ClientDataSet::Locate(const QStringList &fieldNames, const QVariantList &values)
{
    requireActive("buscar em");
    if (fieldNames.size() != values.size())
        throw DataSetError(QStringLiteral("%1: a busca precisa de um valor por campo.").arg(name_));
    QVector<int> indexes;
    for (const QString &n : fieldNames)
        indexes.push_back(FieldByName(n).index());
    // The pending edit is posted before the search, so its values are found too; it stays posted
    // when nothing matches. Unknown field names have already thrown by now.
    checkBrowseMode();
    for (int pos = 0; pos < int(view_.size()); ++pos) {
        bool all = true;
        for (int k = 0; k < indexes.size() && all; ++k) {
            const QVariant v = valueAt(pos, indexes[k]);
            const QVariant &want = values[k];
            // A null matches only a null. Without this case a null text would equal an empty one
            // once both are turned into strings.
            if (!v.isValid() || !want.isValid())
                all = !v.isValid() && !want.isValid();
            else if (isTextKind(fields_[indexes[k]].kind))
                all = v.toString() == want.toString();
            else
                all = QVariant::compare(v, fields_[indexes[k]].normalized(want)) == QPartialOrdering::Equivalent;
        }
        if (all) {
            setCursor(pos);
            return true;
        }
    }
    return false;
}

// ---- view and filter ----

bool ClientDataSet::passesFilter(int slot)
{
    if (!filtered_ || !filter_)
        return true;
    // The filter asks for values by field index, so data and calculated fields are told apart
    // here. A filter on a calculated field can therefore run OnCalcFields for rows the cursor is
    // not on.
    return filter_->matches([&](int field) -> QVariant {
        if (fields_[field].calculated)
            return calculated(slot)[slot_[field]];
        return t_.current.value(slot, slot_[field]);
    });
}

// Walks the rows in storage order, so view_ is ascending; setOnEveryRow relies on that for its
// binary search. The cursor is left alone and may point past the end until the caller places it.
void ClientDataSet::rebuildView()
{
    view_.clear();
    view_.reserve(t_.rows.size());
    const bool filtering = filtered_ && filter_;
    for (size_t i = 0; i < t_.rows.size(); ++i)
        if (t_.rows[i].state != RowState::Deleted && (!filtering || passesFilter(t_.rows[i].slot)))
            view_.push_back(int(i));
}

void ClientDataSet::setFilter(const QString &text)
{
    // Compiled before filterText_ changes, so that a text that fails to parse leaves the previous
    // filter in force. While filtering is off or the data set is closed, the text is only kept and
    // is compiled later.
    if (filtered_ && Active() && !text.trimmed().isEmpty())
        filter_ = FilterExpression::parse(text, fields_);
    else if (text.trimmed().isEmpty())
        filter_.reset();
    filterText_ = text;
    if (filtered_ && Active()) {
        checkBrowseMode();
        rebuildView();
        setCursor(0);
        notifyDataSetChanged();
    }
}

void ClientDataSet::setFiltered(bool on)
{
    // Compiled before filtered_ is set, so a parse error leaves filtering as it was.
    if (on && Active() && !filterText_.trimmed().isEmpty())
        filter_ = FilterExpression::parse(filterText_, fields_); // a closed data set compiles it when rows come
    filtered_ = on;
    if (Active()) {
        checkBrowseMode();
        rebuildView();
        setCursor(0);
        notifyDataSetChanged();
    }
}

// ---- calculated fields ----

void ClientDataSet::computeCalculated(CalcSource source, QVector<QVariant> &calc)
{
    // Every calculated value starts as null, so a field the handler does not set reads as null,
    // not as the value of an earlier run.
    calc = QVector<QVariant>(calcCount_);
    if (!OnCalcFields || calcCount_ == 0)
        return;
    // Saved and put back because calculations can nest: a handler that reads another row's
    // calculated value starts a second run inside the first. The guard restores the outer run even
    // when the handler throws.
    const DataSetState saved = state_;
    const CalcSource savedSource = calcSource_;
    QVector<QVariant> *savedCalc = calcValues_;
    state_ = DataSetState::CalcFields;
    calcSource_ = source;
    calcValues_ = &calc;
    const auto restore = qScopeGuard([this, saved, savedSource, savedCalc] {
        state_ = saved;
        calcSource_ = savedSource;
        calcValues_ = savedCalc;
    });
    OnCalcFields(*this);
}

const QVector<QVariant> &ClientDataSet::calculated(int slot)
{
    if (const auto known = calc_.find(slot); known != calc_.end())
        return known->second;
    // The entry exists while it is computed: a read of the same row meanwhile finds it (null).
    QVector<QVariant> &values = calc_.emplace(slot, QVector<QVariant>(calcCount_)).first->second;
    if (calcCount_ == 0)
        return values;
    auto forget = qScopeGuard([this, slot] { calc_.erase(slot); }); // values half computed stay unknown
    QVector<QVariant> computed;
    // Computed into a separate vector and moved in at the end, so reads of this row during the
    // calculation see nulls instead of half the values. The reference in `values` survives entries
    // added by nested calculations, since an unordered_map does not move its elements.
    computeCalculated(CalcSource{slot, false}, computed);
    values = std::move(computed);
    forget.dismiss();
    return values;
}

// ---- field access ----

const QVariant *ClientDataSet::bufferValue(int slot) const
{
    for (const auto &[field, value] : buffer_)
        if (field == slot)
            return &value;
    return nullptr;
}

// A value set in the buffer hides the stored one; fields not set yet show the stored row. For an
// insert there is no row below (slot -1), so they read as null.
QVariant ClientDataSet::dataValue(CalcSource source, int slot) const
{
    if (source.buffer)
        if (const QVariant *v = bufferValue(slot))
            return *v;
    return source.slot < 0 ? QVariant() : t_.current.value(source.slot, slot);
}

// The state decides where the value comes from: the row being calculated, the edit buffer over its
// row, or the stored current row. An empty view reads as null.
QVariant ClientDataSet::fieldValue(int field)
{
    requireActive("ler um campo de");
    const bool calc = fields_[field].calculated;
    const int slot = slot_[field];
    switch (state_) {
    case DataSetState::CalcFields:
        return calc ? (*calcValues_)[slot] : dataValue(calcSource_, slot);
    case DataSetState::Edit:
    case DataSetState::Insert:
        if (calc && !bufferCalcValid_) {
            bufferCalcValid_ = true;
            computeCalculated(CalcSource{bufferSlot_, true}, bufferCalc_);
        }
        return calc ? bufferCalc_[slot] : dataValue(CalcSource{bufferSlot_, true}, slot);
    default:
        break;
    }
    const int index = currentIndex();
    if (index < 0)
        return {};
    const int rowSlot = t_.rows[size_t(index)].slot;
    return calc ? calculated(rowSlot)[slot] : t_.current.value(rowSlot, slot);
}

void ClientDataSet::setFieldValue(int field, const QVariant &value)
{
    requireActive("alterar um campo de");
    const FieldDef &def = fields_[field];
    const int slot = slot_[field];
    if (state_ == DataSetState::CalcFields) {
        // Data fields are fixed during a calculation, as the cached results depend on them.
        if (!def.calculated)
            throw DataSetError(
                QStringLiteral("%1: o campo '%2' não pode mudar durante o cálculo.").arg(name_, def.name));
        (*calcValues_)[slot] = def.normalized(value);
        return;
    }
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DataSetError(QStringLiteral("%1: o conjunto de dados não está em edição nem em inclusão.").arg(name_));
    requireWritable(def);
    QVariant normalized = def.normalized(value);
    // The buffer stays in field order, so that a post logs its fields in that order.
    auto at = std::lower_bound(buffer_.begin(), buffer_.end(), slot,
                               [](const std::pair<int, QVariant> &e, int s) { return e.first < s; });
    // Setting a field again replaces its entry, so the buffer has at most one per field. With
    // slots 2 and 7 present, setting slot 5 gives 2, 5, 7.
    if (at != buffer_.end() && at->first == slot)
        at->second = std::move(normalized);
    else
        buffer_.insert(at, {slot, std::move(normalized)});
    bufferCalcValid_ = false; // recalculated when next read
    modified_ = true;
    notifyRecordChanged(cur_);
}

void ClientDataSet::requireWritable(const FieldDef &def) const
{
    if (def.calculated)
        throw DataSetError(
            QStringLiteral("%1: o campo '%2' é calculado e não pode ser alterado.").arg(name_, def.name));
    if (def.readOnly)
        throw DataSetError(QStringLiteral("%1: o campo '%2' não pode ser alterado.").arg(name_, def.name));
}

void ClientDataSet::setFieldReadOnly(int field, bool readOnly)
{
    fields_[field].readOnly = readOnly;
}

QVariant ClientDataSet::valueAt(int row, int field)
{
    if (row < 0 || row >= int(view_.size()) || field < 0 || field >= fields_.size())
        return {};
    // An insert is shown over the row at the cursor, before which it will be placed. An append
    // belongs to no visible row yet, so there the cursor's row keeps showing its stored values.
    if (row == cur_ && (state_ == DataSetState::Edit || (state_ == DataSetState::Insert && !append_)))
        return fieldValue(field);
    const int slot = t_.rows[size_t(view_[size_t(row)])].slot;
    if (fields_[field].calculated)
        return calculated(slot)[slot_[field]];
    return t_.current.value(slot, slot_[field]);
}

// ---- editing ----

void ClientDataSet::requireBrowse()
{
    requireActive("editar");
    // Despite the name, Edit and Insert states pass as well; callers deal with those themselves.
    // What is refused is a closed data set and a change from within OnCalcFields.
    if (state_ == DataSetState::CalcFields)
        throw DataSetError(QStringLiteral("%1: não é possível editar durante o cálculo dos campos.").arg(name_));
}

void ClientDataSet::Edit()
{
    requireBrowse();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    if (view_.empty()) {
        Insert();
        return;
    }
    bufferSlot_ = t_.rows[size_t(currentIndex())].slot;
    buffer_.clear();
    // Until the first assignment the buffer equals the stored row, so calculated values already
    // known for the row are reused instead of running the handler again.
    const auto cached = calc_.find(bufferSlot_);
    bufferCalcValid_ = cached != calc_.end();
    if (bufferCalcValid_)
        bufferCalc_ = cached->second;
    modified_ = false;
    state_ = DataSetState::Edit;
    notifyStateChanged();
}

void ClientDataSet::beginInsert(bool append)
{
    requireBrowse();
    checkBrowseMode();
    // Runs after the previous edit is posted and before the buffer or state is touched, so a
    // handler that throws leaves the data set in browse state.
    if (BeforeInsert)
        BeforeInsert(*this);
    buffer_.clear();
    bufferSlot_ = -1;
    bufferCalcValid_ = false;
    // With no visible row there is nothing to insert before, so the row goes to the end, after
    // rows that may be hidden by the filter.
    append_ = append || view_.empty();
    modified_ = false;
    state_ = DataSetState::Insert;
    notifyStateChanged();
}

void ClientDataSet::Insert()
{
    beginInsert(false);
}
void ClientDataSet::Append()
{
    beginInsert(true);
}

void ClientDataSet::Post()
{
    requireActive("gravar em");
    modified_ = false;
    if (state_ == DataSetState::Edit)
        postEdit();
    else if (state_ == DataSetState::Insert)
        postInsert();
}

// Writes the fields the edit changed; a logged edit keeps their old values in the log.
void ClientDataSet::postEdit()
{
    Row &row = t_.rows[size_t(currentIndex())];
    state_ = DataSetState::Browse;
    // Marks where this edit's old values begin in the log. With 4 cells logged before and 2 fields
    // changed, the entry gets first 4 and count 2.
    const int first = int(t_.logged.size());
    bool changed = false;
    for (const auto &[f, value] : buffer_) {
        Column &column = t_.current.column(f);
        // Setting a field to the value it already has is no change: it is not logged, and an edit
        // made up of such fields adds no log entry.
        if (column.holds(row.slot, value))
            continue;
        changed = true;
        // Must come before setValue, as it copies the old value out of the column.
        if (logChanges_)
            logOldValue(f, row.slot);
        column.setValue(row.slot, value);
    }
    if (changed) {
        if (logChanges_) {
            // The entry records the state before this edit, so it is built before row.state moves
            // on. An inserted row stays Inserted however often it is edited.
            t_.log.push_back(Change{ChangeKind::Edit, row.state, row.slot, first, int(t_.logged.size()) - first});
            if (row.state == RowState::Unmodified)
                row.state = RowState::Modified;
        } else {
            adoptAsLoaded(row.slot);
        }
        // Values calculated over the buffer hold for the stored row too, now that the buffer has
        // been written into it.
        if (bufferCalcValid_)
            calc_[row.slot] = bufferCalc_;
        else
            calc_.erase(row.slot);
    }
    buffer_.clear();
    // Without filtering, or while the row still passes, the set of visible rows is unchanged and
    // one record notification is enough.
    if (filtered_ && !passesFilter(row.slot)) {
        rebuildView();
        setCursor(cur_);
        notifyDataSetChanged();
    } else {
        notifyRecordChanged(cur_);
    }
    notifyStateChanged();
}

int ClientDataSet::setOnEveryRow(int field, const QVariant &value)
{
    requireBrowse();
    checkBrowseMode();
    const FieldDef &def = fields_[field];
    requireWritable(def);
    const int slot = slot_[field];
    Column &column = t_.current.column(slot);
    Column cell(column.kind(), 1); // the value as the column stores it, converted once
    cell.appendValue(def.normalized(value));
    int changed = 0;
    for (const int index : view_) {
        Row &row = t_.rows[size_t(index)];
        // Rows that already hold the value are skipped, so they get neither a log entry nor a new
        // state.
        if (column.sameCell(row.slot, cell, 0))
            continue;
        ++changed;
        if (logChanges_) {
            logOldValue(slot, row.slot);
            // logOldValue has just appended one cell, so the range is the last cell alone.
            t_.log.push_back(Change{ChangeKind::Edit, row.state, row.slot, int(t_.logged.size()) - 1, 1});
            if (row.state == RowState::Unmodified)
                row.state = RowState::Modified;
        }
        column.setCell(row.slot, cell, 0);
        if (!logChanges_)
            adoptAsLoaded(row.slot);
        if (!calc_.empty())
            calc_.erase(row.slot);
    }
    if (changed == 0)
        return 0;
    if (filtered_) { // the filter may drop rows: everything may have changed
        const int current = currentIndex();
        rebuildView();
        // view_ is ascending, so this finds the current row or the next visible one after it. If
        // row 5 was current and the view shrinks to {0, 7}, the result is position 1, row 7; past
        // the end, setCursor clamps to the last row.
        const auto at = std::lower_bound(view_.begin(), view_.end(), current);
        setCursor(int(at - view_.begin()));
        notifyDataSetChanged();
    } else {
        notifyFieldSetOnEveryRow(field);
    }
    return changed;
}

// Call it before the cell is overwritten. The value goes to the end of the field's own log column,
// and the new LoggedCell remembers its place there; the caller adds the Change that covers it.
void ClientDataSet::logOldValue(int field, int rowSlot)
{
    Column &old = t_.loggedValues[field];
    old.appendCell(t_.current[field], rowSlot);
    t_.logged.push_back(LoggedCell{field, old.size() - 1});
}

void ClientDataSet::adoptAsLoaded(int rowSlot)
{
    // Compares before writing, because a write would end the sharing between the loaded and
    // current columns. All data fields of the row are brought in line, not just the one last
    // edited.
    for (int f = 0; f < dataCount_; ++f)
        if (!t_.loaded[f].sameCell(rowSlot, t_.current[f], rowSlot))
            t_.loaded.column(f).setCell(rowSlot, t_.current[f], rowSlot);
}

// Adds the new row's values at the end of the columns and the row itself before the current one
// (at the end when appending).
void ClientDataSet::postInsert()
{
    // The new slot is the column length, wherever the row itself goes. Inserting before index 1 of
    // three untouched rows leaves the slots in row order 0, 3, 1, 2, which is when Data has to
    // gather the columns.
    const int slot = int(t_.current.rowCount());
    for (int f = 0; f < dataCount_; ++f) {
        const QVariant *v = bufferValue(f);
        const QVariant value = v ? *v : QVariant();
        t_.current.column(f).appendValue(value);
        // A logged insert has no loaded values, so nulls fill its place; both column sets must
        // grow together because one slot addresses both.
        t_.loaded.column(f).appendValue(logChanges_ ? QVariant() : value);
    }
    t_.current.rowAppended();
    t_.loaded.rowAppended();
    const int before = append_ ? -1 : currentIndex();
    const int index = before < 0 ? int(t_.rows.size()) : before;
    t_.rows.insert(t_.rows.begin() + index,
                   Row{nextId_++, slot, logChanges_ ? RowState::Inserted : RowState::Unmodified});
    if (logChanges_)
        t_.log.push_back(Change{ChangeKind::Insert, RowState::Inserted, slot, int(t_.logged.size()), 0});
    state_ = DataSetState::Browse;
    buffer_.clear();
    rebuildView();
    const auto pos = std::find(view_.begin(), view_.end(), index);
    // A new row that the filter hides is not in the view; the cursor then keeps its position.
    setCursor(pos == view_.end() ? cur_ : int(pos - view_.begin()));
    notifyDataSetChanged();
    notifyStateChanged();
}

void ClientDataSet::Cancel()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    state_ = DataSetState::Browse;
    buffer_.clear();
    modified_ = false;
    notifyDataSetChanged();
    notifyStateChanged();
}

// Drops the row together with its log entries. Its cells in t_.logged stay behind, since removing
// them would shift the ranges of other entries; its column slot stays unused as well.
void ClientDataSet::removeRow(int index)
{
    const int slot = t_.rows[size_t(index)].slot;
    t_.log.erase(std::remove_if(t_.log.begin(), t_.log.end(), [&](const Change &c) { return c.slot == slot; }),
                 t_.log.end());
    t_.rows.erase(t_.rows.begin() + index);
    calc_.erase(slot);
}

void ClientDataSet::Delete()
{
    requireBrowse();
    // An insert not yet posted has no row, so deleting it amounts to cancelling it.
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (state_ == DataSetState::Edit)
        Cancel();
    const int index = currentIndex();
    if (index < 0)
        throw DataSetError(QStringLiteral("%1: não é possível excluir de um conjunto de dados vazio.").arg(name_));
    Row &row = t_.rows[size_t(index)];
    if (!logChanges_ || row.state == RowState::Inserted) {
        removeRow(index); // an insert followed by its delete leaves nothing to send
    } else {
        // The row stays in t_.rows, hidden by its state, so that CancelUpdates can bring it back
        // and Data can send it.
        t_.log.push_back(Change{ChangeKind::Delete, row.state, row.slot, int(t_.logged.size()), 0});
        row.state = RowState::Deleted;
    }
    const int pos = cur_;
    rebuildView();
    // The same position now shows the following row, or the last one if the deleted row was at the
    // end.
    setCursor(pos);
    notifyDataSetChanged();
}

// ---- change log ----

// `base`, with the cells of unmodified rows taken from `kept` where they differ.
static Columns keepUnmodified(const Columns &base, const Columns &kept, const std::vector<int> &unmodifiedSlots)
{
    // The copy shares its columns with `base`; a column is written only where an unmodified row
    // differs, so untouched columns go on being shared.
    Columns out = base;
    for (int f = 0; f < base.count(); ++f) {
        if (base[f].sharesWith(kept[f]))
            continue;
        for (int slot : unmodifiedSlots)
            if (!out[f].sameCell(slot, kept[f], slot))
                out.column(f).setCell(slot, kept[f], slot);
    }
    return out;
}

void ClientDataSet::CancelUpdates()
{
    requireActive("cancelar as alterações de");
    Cancel();
    std::vector<Row> kept;
    std::vector<int> unmodified;
    kept.reserve(t_.rows.size());
    for (Row &r : t_.rows) {
        // Inserted rows vanish, while modified and deleted ones return as unmodified with their
        // loaded values. Cached calculated values go in both cases, because the data under them
        // changes.
        if (r.state == RowState::Inserted) {
            calc_.erase(r.slot);
            continue;
        }
        if (r.state != RowState::Unmodified) {
            r.state = RowState::Unmodified;
            calc_.erase(r.slot);
        } else {
            unmodified.push_back(r.slot);
        }
        kept.push_back(r);
    }
    // Runs while t_.current still has the values of the unmodified rows, which must outlive the
    // return to the loaded ones.
    t_.current = keepUnmodified(t_.loaded, t_.current, unmodified);
    t_.rows = std::move(kept);
    clearChangeLog();
    const int pos = cur_;
    rebuildView();
    setCursor(pos);
    notifyDataSetChanged();
}

// All three parts are emptied together: log entries point into t_.logged, whose cells point into
// t_.loggedValues. The columns are rebuilt with their kinds so that logging can go on.
void ClientDataSet::clearChangeLog()
{
    t_.log.clear();
    t_.logged.clear();
    for (Column &c : t_.loggedValues)
        c = Column(c.kind());
}

void ClientDataSet::MergeChangeLog()
{
    requireActive("incorporar as alterações de");
    checkBrowseMode();
    std::vector<Row> kept;
    std::vector<int> unmodified;
    kept.reserve(t_.rows.size());
    for (Row &r : t_.rows) {
        // A merged deletion is final: the row leaves t_.rows. Its slot remains in the columns, and
        // Data leaves it out by gathering the rows that are left.
        if (r.state == RowState::Deleted) {
            calc_.erase(r.slot);
            continue;
        }
        if (r.state != RowState::Unmodified)
            r.state = RowState::Unmodified;
        else
            unmodified.push_back(r.slot);
        kept.push_back(r);
    }
    // The mirror image of CancelUpdates: here the current values become the loaded ones.
    t_.loaded = keepUnmodified(t_.current, t_.loaded, unmodified);
    t_.rows = std::move(kept);
    clearChangeLog();
    rebuildView(); // the same rows are visible, at other indexes once deleted rows are gone
    notifyDataSetChanged();
}

// ---- bookmarks ----

Bookmark ClientDataSet::GetBookmark() const
{
    const int index = currentIndex();
    return index >= 0 ? Bookmark{t_.rows[size_t(index)].id, generation_} : Bookmark{};
}

bool ClientDataSet::BookmarkValid(const Bookmark &b) const
{
    if (b.isNull() || b.generation != generation_ || !Active())
        return false;
    // Only visible rows are searched, so a bookmark on a row the filter hides is not valid until
    // the row shows again.
    return std::any_of(view_.begin(), view_.end(), [&](int i) { return t_.rows[size_t(i)].id == b.rowId; });
}

void ClientDataSet::GotoBookmark(const Bookmark &b)
{
    requireActive("percorrer");
    // A bookmark of another generation counts as not found, without comparing ids.
    const auto it = b.generation == generation_ ? std::find_if(view_.begin(), view_.end(),
                                                               [&](int i) { return t_.rows[size_t(i)].id == b.rowId; })
                                                : view_.end();
    if (it == view_.end())
        throw DataSetError(QStringLiteral("%1: registro não encontrado.").arg(name_));
    checkBrowseMode();
    setCursor(int(it - view_.begin()));
}

// ---- controls ----

void ClientDataSet::EnableControls()
{
    // A call without a matching DisableControls is ignored, so the count cannot go below zero.
    if (disabled_ == 0)
        return;
    // However many notifications were held back, observers get a single dataSetChanged, and none
    // if nothing happened meanwhile.
    if (--disabled_ == 0 && changedWhileDisabled_) {
        changedWhileDisabled_ = false;
        notifyDataSetChanged();
    }
}

// Adding an observer twice has no effect, so it is notified once. The data set does not own its
// observers.
void ClientDataSet::addObserver(DataSetObserver *o)
{
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}

void ClientDataSet::removeObserver(DataSetObserver *o)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

template <typename F> static void notifyAll(const std::vector<DataSetObserver *> &observers, F f)
{
    const auto copy = observers; // an observer may detach itself while notified
    for (DataSetObserver *o : copy)
        f(o);
}

void ClientDataSet::notifyDataSetChanged()
{
    // While controls are disabled just the fact of a change is kept, not its kind or row. The
    // other notify methods do the same, which is why EnableControls reports a change of the whole
    // data set.
    if (disabled_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    notifyAll(observers_, [](DataSetObserver *o) { o->dataSetChanged(); });
}

void ClientDataSet::notifyFieldSetOnEveryRow(int field)
{
    if (disabled_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    notifyAll(observers_, [field](DataSetObserver *o) { o->fieldSetOnEveryRow(field); });
}

void ClientDataSet::notifyRecordChanged(int row)
{
    if (disabled_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    notifyAll(observers_, [row](DataSetObserver *o) { o->recordChanged(row); });
}

void ClientDataSet::notifyCursorMoved()
{
    if (disabled_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    notifyAll(observers_, [](DataSetObserver *o) { o->cursorMoved(); });
}

void ClientDataSet::notifyStateChanged()
{
    if (disabled_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    notifyAll(observers_, [](DataSetObserver *o) { o->stateChanged(); });
}

} // namespace ds
