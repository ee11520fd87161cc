#pragma once

#include "platform/ui/GridCanvas.h"
#include "platform/ui/GridColumn.h"

#include <QTableView>
#include <functional>
#include <memory>

namespace ds {
class ClientDataSet;
}

namespace ui {

class DataSetModel;
class DataSource;

enum GridOption {
    dgEditing = 1 << 0,
    dgTitles = 1 << 1,
    dgColumnResize = 1 << 2,
    dgColLines = 1 << 3,
    dgRowLines = 1 << 4,
    dgTabs = 1 << 5,
    dgAlwaysShowSelection = 1 << 6,
    dgConfirmDelete = 1 << 7,
    dgCancelOnExit = 1 << 8,
    dgIndicator = 1 << 9,
    dgRowSelect = 1 << 10,
    dgMultiSelect = 1 << 11,
};

enum GridDrawState { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

// A data grid over a data source: one row per visible row of the data set, the current cell kept
// in step with the data set's cursor. In-place editing needs the dgEditing option, a field that is
// neither read-only nor calculated, and automatic editing on the data source.
//
// Keys, with dgEditing and automatic editing on: Insert inserts a row, Down on the last row appends
// one (the data set's BeforeInsert may refuse both). Ctrl+Delete deletes the current row when
// automatic editing is on, after the question "Excluir registro?" with dgConfirmDelete. With
// dgCancelOnExit, an insert that nothing was typed into is cancelled when the focus leaves the
// grid. With dgTabs, Tab and Shift+Tab move between the cells, row after row; from the last cell
// Tab, and from the first cell Shift+Tab, move the focus on to the next or previous control, as
// they always do without dgTabs. Without dgAlwaysShowSelection the current cell is shown selected only while the grid
// has the focus. A cell whose text does not fit its column shows the whole text as its tooltip.
class DBGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QString columns READ columnsText WRITE setColumnsText)
    Q_PROPERTY(int options READ Options WRITE setOptions)
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;

    void setColumns(const QVector<GridColumn> &columns);
    const QVector<GridColumn> &Columns() const;
    QString columnsText() const { return columnsText_; }
    void setColumnsText(const QString &text);

    int Options() const { return options_; }
    void setOptions(int options);
    void setOption(GridOption option, bool on);
    bool hasOption(GridOption option) const { return options_ & option; }

    // The column whose cell is current, and its field name (empty without rows or columns).
    int SelectedIndex() const;
    QString SelectedFieldName() const;
    void setSelectedIndex(int column);

    // Valid only inside OnDrawColumnCell: the canvas, and the data set's row (among the visible
    // rows) whose cell is being painted.
    GridCanvas &Canvas();
    int DrawingRow() const { return drawingRow_; }
    // Whether the data set's row (among the visible rows) is drawn in the palette's disabled text
    // colour (OnRowDisabled's answer).
    bool rowDisabled(int row) const;
    // Whether the current cell is painted as selected now.
    bool showsSelection() const;

    // Whether a cell's editor is open.
    bool isEditing() const;
    // Writes the open editor's text into its row (posted, as Return would) and closes the
    // editor; nothing when none is open. Whatever replaces the grid's rows, or reads them, first
    // calls it: a reset of the rows closes an open editor without writing it.
    void commitEdit();

    // Events. Each runs inside the handler guard.
    std::function<void(const QRect &rect, int dataCol, const GridColumn &column, int state)> OnDrawColumnCell;
    std::function<void(const GridColumn &column)> OnCellClick;
    std::function<void(const GridColumn &column)> OnTitleClick;
    std::function<void(quint16 &key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void()> OnEnter;
    std::function<void()> OnColEnter;
    // Asked as each cell is painted, before its default painting.
    std::function<bool(int row)> OnRowDisabled;

    // Painting entry for the delegate.
    void paintCell(QPainter *painter, const QRect &rect, const QModelIndex &index, const QColor &background, int state);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void syncFromDataSet();
    void applyColumnWidths();
    void dataSetChanged();
    void recordChanged(int row);
    void deleteCurrentRow(ds::ClientDataSet &set);
    void focusLeft();
    // Whether Tab (Shift+Tab when `backwards`) leaves the grid instead of moving to another cell.
    bool tabLeaves(bool backwards) const;

    std::unique_ptr<DataSetModel> model_;
    QString columnsText_;
    int options_ = dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs;
    GridCanvas *canvas_ = nullptr;
    int drawingRow_ = -1;
    bool syncing_ = false;
};

} // namespace ui
