#include "ClientDataSet.h"

#include "DataSetError.h"
#include "DataSetObserver.h"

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
    declared_ = !defs.isEmpty();
}

void ClientDataSet::adoptFieldDefs(const QVector<FieldDef> &defs)
{
    fields_ = defs;
    slot_.clear();
    dataCount_ = calcCount_ = 0;
    for (const FieldDef &f : fields_)
        slot_.push_back(f.calculated ? calcCount_++ : dataCount_++);
}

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

QVector<FieldDef> ClientDataSet::dataFieldDefs() const
{
    QVector<FieldDef> defs;
    for (const FieldDef &f : fields_)
        if (!f.calculated)
            defs.push_back(f);
    return defs;
}

void ClientDataSet::requireActive(const char *operation) const
{
    if (!Active())
        throw DataSetError(
            QStringLiteral("%1: não é possível %2 um conjunto de dados fechado.")
                .arg(name_.isEmpty() ? QStringLiteral("Conjunto de dados") : name_, QLatin1String(operation)));
}

std::unique_ptr<ClientDataSet::Row> ClientDataSet::newRow(RowState state, QVector<QVariant> loaded,
                                                          QVector<QVariant> current)
{
    auto row = std::make_unique<Row>();
    row->id = nextId_++;
    row->state = state;
    row->loaded = std::move(loaded);
    row->current = std::move(current);
    return row;
}

void ClientDataSet::CreateDataSet()
{
    if (fields_.isEmpty())
        throw DataSetError(QStringLiteral("%1 não tem campos para criar.").arg(name_));
    replaceRows({}, {}, fields_);
}

void ClientDataSet::Open()
{
    if (Active())
        return;
    if (!Provider)
        throw DataSetError(QStringLiteral("%1: falta o provedor ou o pacote de dados.").arg(name_));
    Provider(*this);
}

void ClientDataSet::Close()
{
    if (!Active())
        return;
    buffer_.clear();
    rows_.clear();
    view_.clear();
    log_.clear();
    state_ = DataSetState::Inactive;
    cur_ = -1;
    bof_ = eof_ = true;
    ++generation_;
    notifyDataSetChanged();
}

// ---- packets ----

DataPacket ClientDataSet::Data() const
{
    requireActive("ler os dados de");
    QVector<PacketRow> rows;
    rows.reserve(int(rows_.size()));
    std::unordered_map<const Row *, int> indexOf;
    indexOf.reserve(rows_.size());
    for (const auto &r : rows_) {
        indexOf.emplace(r.get(), int(rows.size()));
        rows.push_back(PacketRow{r->state, r->loaded, r->current});
    }
    QVector<PacketChange> changes;
    changes.reserve(int(log_.size()));
    for (const Change &c : log_)
        changes.push_back(PacketChange{c.kind, indexOf.at(c.row), c.before, c.previousState});
    return DataPacket(dataFieldDefs(), std::move(rows), std::move(changes));
}

static bool kindsCompatible(FieldKind declared, FieldKind delivered)
{
    if (isTextKind(declared) && isTextKind(delivered))
        return true;
    return declared == delivered;
}

void ClientDataSet::setData(const DataPacket &packet)
{
    if (packet.isNull())
        throw DataSetError(QStringLiteral("%1: o pacote de dados está vazio.").arg(name_));
    packet.validate();

    QVector<FieldDef> fields = fields_;
    QVector<int> source; // per data field of this data set: its column in the packet
    if (!declared_) {
        fields = packet.fields();
        for (int i = 0; i < fields.size(); ++i)
            source.push_back(i);
    } else {
        for (const FieldDef &f : fields) {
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

    const bool identity = [&] {
        if (source.size() != packet.fields().size())
            return false;
        for (int i = 0; i < source.size(); ++i)
            if (source[i] != i)
                return false;
        return true;
    }();
    QVector<FieldDef> dataDefs;
    for (const FieldDef &f : fields)
        if (!f.calculated)
            dataDefs.push_back(f);
    const auto map = [&](const QVector<QVariant> &values) {
        if (identity) {
            bool fits = true;
            for (int i = 0; i < dataDefs.size() && fits; ++i)
                fits = !(isTextKind(dataDefs[i].kind) && dataDefs[i].size > 0 && values[i].isValid() &&
                         values[i].toString().size() > dataDefs[i].size);
            if (fits)
                return values;
        }
        QVector<QVariant> out;
        out.reserve(source.size());
        for (int i = 0; i < source.size(); ++i)
            out.push_back(dataDefs[i].normalized(values[source[i]]));
        return out;
    };

    std::vector<std::unique_ptr<Row>> rows;
    rows.reserve(packet.rows().size());
    for (const PacketRow &pr : packet.rows())
        rows.push_back(newRow(pr.state, map(pr.loaded), map(pr.current)));
    std::vector<Change> log;
    log.reserve(packet.changes().size());
    for (const PacketChange &pc : packet.changes())
        log.push_back(Change{pc.kind, rows[pc.row].get(),
                             pc.kind == ChangeKind::Insert ? QVector<QVariant>() : map(pc.before), pc.previousState});
    replaceRows(std::move(rows), std::move(log), fields);
}

void ClientDataSet::replaceRows(std::vector<std::unique_ptr<Row>> rows, std::vector<Change> log,
                                QVector<FieldDef> fields)
{
    // The filter is compiled against the fields the rows come with, before anything is replaced.
    std::optional<FilterExpression> filter;
    if (filtered_ && !filterText_.trimmed().isEmpty())
        filter = FilterExpression::parse(filterText_, fields);
    if (fields != fields_)
        adoptFieldDefs(fields);
    filter_ = std::move(filter);
    buffer_.clear();
    rows_ = std::move(rows);
    log_ = std::move(log);
    state_ = DataSetState::Browse;
    ++generation_;
    rebuildView();
    setCursor(view_.empty() ? -1 : 0);
    bof_ = true;
    notifyDataSetChanged();
}

// ---- cursor ----

ClientDataSet::Row *ClientDataSet::currentRowPtr() const
{
    return cur_ >= 0 && cur_ < int(view_.size()) ? view_[cur_] : nullptr;
}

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
    setCursor(recNo - 1);
}

void ClientDataSet::moveTo(int row)
{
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
    checkBrowseMode();
    for (int pos = 0; pos < int(view_.size()); ++pos) {
        bool all = true;
        for (int k = 0; k < indexes.size() && all; ++k) {
            const QVariant v = valueAt(pos, indexes[k]);
            const QVariant &want = values[k];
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

bool ClientDataSet::passesFilter(Row &row)
{
    if (!filtered_ || !filter_)
        return true;
    return filter_->matches([&](int field) -> QVariant {
        if (fields_[field].calculated) {
            ensureCalculated(row);
            return row.calc[slot_[field]];
        }
        return row.current[slot_[field]];
    });
}

void ClientDataSet::rebuildView()
{
    view_.clear();
    view_.reserve(rows_.size());
    for (auto &r : rows_)
        if (r->state != RowState::Deleted && passesFilter(*r))
            view_.push_back(r.get());
}

void ClientDataSet::setFilter(const QString &text)
{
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

void ClientDataSet::computeCalculated(QVector<QVariant> &data, QVector<QVariant> &calc)
{
    calc = QVector<QVariant>(calcCount_);
    if (!OnCalcFields || calcCount_ == 0)
        return;
    const DataSetState saved = state_;
    QVector<QVariant> *savedData = calcData_, *savedCalc = calcValues_;
    stateBeforeCalc_ = saved;
    state_ = DataSetState::CalcFields;
    calcData_ = &data;
    calcValues_ = &calc;
    const auto restore = qScopeGuard([this, saved, savedData, savedCalc] {
        state_ = saved;
        calcData_ = savedData;
        calcValues_ = savedCalc;
    });
    OnCalcFields(*this);
}

void ClientDataSet::ensureCalculated(Row &row)
{
    if (row.calcValid || calcCount_ == 0)
        return;
    row.calcValid = true;
    auto invalid = qScopeGuard([&row] { row.calcValid = false; }); // values half computed stay invalid
    computeCalculated(row.current, row.calc);
    invalid.dismiss();
}

// ---- field access ----

QVariant ClientDataSet::fieldValue(int field)
{
    requireActive("ler um campo de");
    const bool calc = fields_[field].calculated;
    const int slot = slot_[field];
    switch (state_) {
    case DataSetState::CalcFields:
        return calc ? (*calcValues_)[slot] : (*calcData_)[slot];
    case DataSetState::Edit:
    case DataSetState::Insert:
        if (calc && !bufferCalcValid_) {
            bufferCalcValid_ = true;
            computeCalculated(buffer_, bufferCalc_);
        }
        return calc ? bufferCalc_[slot] : buffer_[slot];
    default:
        break;
    }
    Row *row = currentRowPtr();
    if (!row)
        return {};
    if (calc) {
        ensureCalculated(*row);
        return row->calc[slot];
    }
    return row->current[slot];
}

void ClientDataSet::setFieldValue(int field, const QVariant &value)
{
    requireActive("alterar um campo de");
    const FieldDef &def = fields_[field];
    const int slot = slot_[field];
    if (state_ == DataSetState::CalcFields) {
        if (!def.calculated)
            throw DataSetError(
                QStringLiteral("%1: o campo '%2' não pode mudar durante o cálculo.").arg(name_, def.name));
        (*calcValues_)[slot] = def.normalized(value);
        return;
    }
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DataSetError(QStringLiteral("%1: o conjunto de dados não está em edição nem em inclusão.").arg(name_));
    if (def.calculated)
        throw DataSetError(
            QStringLiteral("%1: o campo '%2' é calculado e não pode ser alterado.").arg(name_, def.name));
    if (def.readOnly)
        throw DataSetError(QStringLiteral("%1: o campo '%2' não pode ser alterado.").arg(name_, def.name));
    buffer_[slot] = def.normalized(value);
    bufferCalcValid_ = false; // recalculated when next read
    modified_ = true;
    notifyRecordChanged(cur_);
}

void ClientDataSet::setFieldReadOnly(int field, bool readOnly)
{
    fields_[field].readOnly = readOnly;
}

QVariant ClientDataSet::valueAt(int row, int field)
{
    if (row < 0 || row >= int(view_.size()) || field < 0 || field >= fields_.size())
        return {};
    if (row == cur_ && (state_ == DataSetState::Edit || (state_ == DataSetState::Insert && !append_)))
        return fieldValue(field);
    Row &r = *view_[row];
    if (fields_[field].calculated) {
        ensureCalculated(r);
        return r.calc[slot_[field]];
    }
    return r.current[slot_[field]];
}

// ---- editing ----

void ClientDataSet::requireBrowse()
{
    requireActive("editar");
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
    Row *row = currentRowPtr();
    buffer_ = row->current;
    bufferCalc_ = row->calc;
    bufferCalcValid_ = row->calcValid;
    modified_ = false;
    state_ = DataSetState::Edit;
    notifyStateChanged();
}

void ClientDataSet::beginInsert(bool append)
{
    requireBrowse();
    checkBrowseMode();
    if (BeforeInsert)
        BeforeInsert(*this);
    buffer_ = QVector<QVariant>(dataCount_);
    bufferCalcValid_ = false;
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
    if (state_ == DataSetState::Edit) {
        Row *row = currentRowPtr();
        state_ = DataSetState::Browse;
        if (buffer_ != row->current) {
            if (logChanges_) {
                log_.push_back(Change{ChangeKind::Edit, row, row->current, row->state});
                if (row->state == RowState::Unmodified)
                    row->state = RowState::Modified;
            } else {
                row->loaded = buffer_;
            }
            row->current = std::move(buffer_);
            row->calc = bufferCalc_;
            row->calcValid = bufferCalcValid_;
        }
        buffer_.clear();
        if (filtered_ && !passesFilter(*row)) {
            rebuildView();
            setCursor(cur_);
            notifyDataSetChanged();
        } else {
            notifyRecordChanged(cur_);
        }
        notifyStateChanged();
    } else if (state_ == DataSetState::Insert) {
        auto row = newRow(logChanges_ ? RowState::Inserted : RowState::Unmodified,
                          logChanges_ ? QVector<QVariant>(dataCount_) : buffer_, buffer_);
        Row *raw = row.get();
        Row *before = append_ ? nullptr : currentRowPtr();
        auto at = before ? std::find_if(rows_.begin(), rows_.end(), [&](const auto &r) { return r.get() == before; })
                         : rows_.end();
        rows_.insert(at, std::move(row));
        if (logChanges_)
            log_.push_back(Change{ChangeKind::Insert, raw, {}, RowState::Inserted});
        state_ = DataSetState::Browse;
        buffer_.clear();
        rebuildView();
        const auto pos = std::find(view_.begin(), view_.end(), raw);
        setCursor(pos == view_.end() ? cur_ : int(pos - view_.begin()));
        notifyDataSetChanged();
        notifyStateChanged();
    }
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

void ClientDataSet::removeRow(Row *row)
{
    log_.erase(std::remove_if(log_.begin(), log_.end(), [&](const Change &c) { return c.row == row; }), log_.end());
    rows_.erase(std::find_if(rows_.begin(), rows_.end(), [&](const auto &r) { return r.get() == row; }));
}

void ClientDataSet::Delete()
{
    requireBrowse();
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (state_ == DataSetState::Edit)
        Cancel();
    Row *row = currentRowPtr();
    if (!row)
        throw DataSetError(QStringLiteral("%1: não é possível excluir de um conjunto de dados vazio.").arg(name_));
    if (!logChanges_ || row->state == RowState::Inserted) {
        removeRow(row); // an insert followed by its delete leaves nothing to send
    } else {
        log_.push_back(Change{ChangeKind::Delete, row, row->current, row->state});
        row->state = RowState::Deleted;
    }
    const int pos = cur_;
    rebuildView();
    setCursor(pos);
    notifyDataSetChanged();
}

// ---- change log ----

void ClientDataSet::CancelUpdates()
{
    requireActive("cancelar as alterações de");
    Cancel();
    std::vector<std::unique_ptr<Row>> kept;
    kept.reserve(rows_.size());
    for (auto &r : rows_) {
        if (r->state == RowState::Inserted)
            continue;
        if (r->state != RowState::Unmodified) {
            r->current = r->loaded;
            r->state = RowState::Unmodified;
            r->calcValid = false;
        }
        kept.push_back(std::move(r));
    }
    rows_ = std::move(kept);
    log_.clear();
    const int pos = cur_;
    rebuildView();
    setCursor(pos);
    notifyDataSetChanged();
}

void ClientDataSet::MergeChangeLog()
{
    requireActive("incorporar as alterações de");
    checkBrowseMode();
    std::vector<std::unique_ptr<Row>> kept;
    kept.reserve(rows_.size());
    for (auto &r : rows_) {
        if (r->state == RowState::Deleted)
            continue;
        if (r->state != RowState::Unmodified) {
            r->loaded = r->current;
            r->state = RowState::Unmodified;
        }
        kept.push_back(std::move(r));
    }
    rows_ = std::move(kept);
    log_.clear();
    notifyDataSetChanged();
}

// ---- bookmarks ----

Bookmark ClientDataSet::GetBookmark() const
{
    const Row *row = currentRowPtr();
    return row ? Bookmark{row->id, generation_} : Bookmark{};
}

bool ClientDataSet::BookmarkValid(const Bookmark &b) const
{
    if (b.isNull() || b.generation != generation_ || !Active())
        return false;
    return std::any_of(view_.begin(), view_.end(), [&](const Row *r) { return r->id == b.rowId; });
}

void ClientDataSet::GotoBookmark(const Bookmark &b)
{
    requireActive("percorrer");
    const auto it = b.generation == generation_
                        ? std::find_if(view_.begin(), view_.end(), [&](const Row *r) { return r->id == b.rowId; })
                        : view_.end();
    if (it == view_.end())
        throw DataSetError(QStringLiteral("%1: registro não encontrado.").arg(name_));
    checkBrowseMode();
    setCursor(int(it - view_.begin()));
}

// ---- controls ----

void ClientDataSet::EnableControls()
{
    if (disabled_ == 0)
        return;
    if (--disabled_ == 0 && changedWhileDisabled_) {
        changedWhileDisabled_ = false;
        notifyDataSetChanged();
    }
}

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
    if (disabled_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    notifyAll(observers_, [](DataSetObserver *o) { o->dataSetChanged(); });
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
