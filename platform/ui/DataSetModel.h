#pragma once

#include "platform/ui/GridColumn.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace ui {

class DataSource;

// Table model over the visible rows of a data source's data set, one model column per grid
// column. Values are read on demand, row by row as the view asks, so calculated fields are only
// computed for the rows shown.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return source_; }
    void setColumns(const QVector<GridColumn> &columns);
    const QVector<GridColumn> &columns() const { return columns_; }
    // Index of the column's field in the data set; -1 when the data set is closed or lacks it.
    int fieldIndex(int column) const;
    // Whether in-place editing would change the cell's field (editing itself is the grid's option).
    bool fieldEditable(int column) const;
    void setEditingAllowed(bool on) { editingAllowed_ = on; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void reset();

private:
    QPointer<DataSource> source_;
    QVector<GridColumn> columns_;
    bool editingAllowed_ = false;
};

// The display text of a field value.
QString displayText(const QVariant &value);

} // namespace ui
