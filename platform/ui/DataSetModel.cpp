/*
 * Serves a data set to Qt views by resolving model column to field name to field index on each
 * call, with no cell values cached. The model does not listen to the data source, so reset() has
 * to be called when the rows change. Edits pass the checks in flags() before setData() writes and
 * posts them.
 */
#include "platform/ui/DataSetModel.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/HandlerGuard.h"

#include <QDateTime>
#include <QLocale>

namespace ui {

QString displayText(const QVariant &value)
{
    if (!value.isValid())
        return {};
    // Dates follow the user's locale, whereas booleans below have fixed texts.
    if (value.metaType().id() == QMetaType::QDateTime)
        return QLocale().toString(value.toDateTime(), QLocale::ShortFormat);
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSource(DataSource *source)
{
    beginResetModel();
    source_ = source;
    endResetModel();
}

void DataSetModel::setColumns(const QVector<GridColumn> &columns)
{
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

void DataSetModel::reset()
{
    // An empty reset is enough: attached views drop their indexes and ask for counts and values
    // again.
    beginResetModel();
    endResetModel();
}

int DataSetModel::fieldIndex(int column) const
{
    // The range check protects the columns_ lookup below; callers rely on -1 instead of checking
    // the column themselves.
    if (!source_ || !source_->isActive() || column < 0 || column >= columns_.size())
        return -1;
    return source_->DataSet()->FieldIndex(columns_[column].FieldName);
}

bool DataSetModel::fieldEditable(int column) const
{
    const int f = fieldIndex(column);
    if (f < 0)
        return false;
    const ds::FieldDef &def = source_->DataSet()->fieldDefs()[f];
    // With automatic editing on, a cell counts as editable before the data set is in edit mode,
    // because setData() enters it on demand.
    return !def.readOnly && !def.calculated && (source_->AutoEdit() || source_->isEditing());
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a question about a cell's children, and a flat table has none.
    if (parent.isValid() || !source_ || !source_->isActive())
        return 0;
    return source_->DataSet()->RecordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int f = fieldIndex(index.column());
    if (f < 0)
        return {};
    QVariant value;
    guarded([&] { value = source_->DataSet()->valueAt(index.row(), f); });
    // The editor gets the plain conversion, the cell the formatted one: a true boolean is "true"
    // for EditRole and "True" for DisplayRole. A failed read leaves the value invalid and yields
    // empty text.
    return role == Qt::EditRole ? QVariant(value.toString()) : QVariant(displayText(value));
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn &c = columns_[section];
    if (!c.Title.isEmpty())
        return c.Title;
    // Asks only for an attached data set, not an open one as fieldIndex() does. Without a matching
    // field the raw field name serves as the title.
    const int f = source_ && source_->DataSet() ? source_->DataSet()->FieldIndex(c.FieldName) : -1;
    return f >= 0 ? source_->DataSet()->fieldDefs()[f].caption() : c.FieldName;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editingAllowed_ && fieldEditable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    bool done = false;
    guarded([&] {
        ds::ClientDataSet *set = source_->DataSet();
        // The cursor must move first, since Edit() and FieldAt() work on the current row. Post()
        // then stores this single cell's change at once. The success flag is set last, so a
        // refused edit or an exception at any step returns false to the view.
        set->moveTo(index.row());
        if (!source_->Edit())
            return;
        set->FieldAt(fieldIndex(index.column())).setValue(value);
        set->Post();
        done = true;
    });
    return done;
}

} // namespace ui
