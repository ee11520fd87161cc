/*
 * Joins a table view to a data set's cursor through a DataSource and a model owned by the grid. A
 * cell chosen in the view moves the cursor, and a cursor moved elsewhere selects its row; syncing_
 * stops each direction from setting off the other. Key presses pass through the program's handler
 * first, then the data set shortcuts, then the view. Painting goes through a delegate that draws
 * the default cell and then calls back into the grid for custom drawing.
 */
#include "platform/ui/DBGrid.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Question.h"
#include "platform/ui/VirtualKey.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace ui {

namespace {

// Paints the cells and shows their tooltips. The grid is its parent, so grid_ outlives it.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        if (grid_->rowDisabled(index.row()))
            opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Disabled, QPalette::Text));
        const bool selected = (opt.state & QStyle::State_Selected) && grid_->showsSelection();
        // The view marks the current cell as selected even without focus. Clearing the flag makes
        // the default painting draw it as an ordinary cell.
        if (!selected)
            opt.state &= ~QStyle::State_Selected;
        const QPalette::ColorGroup group = grid_->hasFocus() ? QPalette::Active : QPalette::Inactive;
        const QColor background =
            selected ? opt.palette.color(group, QPalette::Highlight) : grid_->palette().color(QPalette::Base);
        // The order matters: background, then the default content, then the program's handler,
        // which draws over both and is given the same background colour.
        painter->fillRect(option.rect, background);
        QStyledItemDelegate::paint(painter, opt, index);
        int state = 0;
        if (selected)
            state |= gdSelected;
        // Focus is reported apart from selection, so a handler can receive either flag, both (3)
        // or neither (0).
        if (opt.state & QStyle::State_HasFocus)
            state |= gdFocused;
        grid_->paintCell(painter, option.rect, index, background, state);
    }

    // A cell whose text does not fit its column shows the whole text as its tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // Hides a tooltip left over from another cell. Returning true marks the request as
        // handled, so no other tooltip is looked up.
        if (opt.text.isEmpty() || textFits(opt, view)) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(event->globalPos(), opt.text, view->viewport(), option.rect);
        return true;
    }

private:
    static bool textFits(const QStyleOptionViewItem &opt, const QWidget *view)
    {
        const QStyle *style = view->style();
        // The text has this margin on both sides. With a text area of 100 pixels and a margin of
        // 3, a text up to 94 pixels wide fits.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, view) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view).width() - 2 * margin;
        return opt.fontMetrics.horizontalAdvance(opt.text) <= room;
    }

    DBGrid *grid_;
};

} // namespace

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), model_(std::make_unique<DataSetModel>())
{
    setModel(model_.get());
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(8);
    // A title click is an event of its own, never a column selection.
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Columns can be replaced at any time, so the section is checked against the present list
        // before it is used as an index.
        if (OnTitleClick && section >= 0 && section < Columns().size())
            guarded([&] { OnTitleClick(Columns()[section]); });
    });
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (OnCellClick && index.isValid())
            guarded([&] { OnCellClick(Columns()[index.column()]); });
    });
    watchFocus(
        this,
        [this] {
            if (OnEnter)
                OnEnter();
        },
        [this] { focusLeft(); });
    // Runs the setter on the default options so that headers, tab navigation and selection match
    // options_ from the start.
    setOptions(options_);
}

DBGrid::~DBGrid()
{
    // model_ is destroyed before the QTableView base, so the view lets go of it first.
    setModel(nullptr);
}

void DBGrid::setDataSource(DataSource *source)
{
    // Without this the grid would go on reacting to the source it has left.
    if (DataSource *old = model_->dataSource())
        disconnect(old, nullptr, this, nullptr);
    model_->setDataSource(source);
    if (source) {
        connect(source, &DataSource::dataSetChanged, this, &DBGrid::dataSetChanged);
        connect(source, &DataSource::recordChanged, this, &DBGrid::recordChanged);
        connect(source, &DataSource::cursorMoved, this, &DBGrid::syncFromDataSet);
        connect(source, &DataSource::stateChanged, this, [this] { viewport()->update(); });
    }
    // Also runs for a null source, so the rows of the old one leave the view.
    dataSetChanged();
}

DataSource *DBGrid::dataSource() const
{
    return model_->dataSource();
}

void DBGrid::setColumns(const QVector<GridColumn> &columns)
{
    model_->setColumns(columns);
    applyColumnWidths();
}

const QVector<GridColumn> &DBGrid::Columns() const
{
    return model_->columns();
}

void DBGrid::setColumnsText(const QString &text)
{
    // Only this setter updates the stored text: after a direct setColumns(), columnsText() still
    // returns the earlier one.
    columnsText_ = text;
    setColumns(GridColumn::parseList(text));
}

void DBGrid::applyColumnWidths()
{
    // Also runs after every reset of the rows, so a width dragged by the user then returns to the
    // column's own Width.
    for (int i = 0; i < Columns().size(); ++i)
        setColumnWidth(i, Columns()[i].Width);
}

void DBGrid::setOptions(int options)
{
    options_ = options;
    model_->setEditingAllowed(options_ & dgEditing);
    horizontalHeader()->setVisible(options_ & dgTitles);
    verticalHeader()->setVisible(options_ & dgIndicator);
    horizontalHeader()->setSectionResizeMode((options_ & dgColumnResize) ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
    // The view has a single switch for its lines, so either option shows both the column and the
    // row lines.
    setShowGrid(options_ & (dgColLines | dgRowLines));
    setTabKeyNavigation(options_ & dgTabs);
    setSelectionBehavior((options_ & dgRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode((options_ & dgMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
}

void DBGrid::setOption(GridOption option, bool on)
{
    // With titles and tabs on, the options are 2 | 32 = 34; switching dgTabs off leaves 2. All the
    // settings are then applied again.
    setOptions(on ? (options_ | option) : (options_ & ~option));
}

int DBGrid::SelectedIndex() const
{
    const int c = currentIndex().column();
    // Without a current cell the first column stands in, and -1 means that there are no columns.
    return c >= 0 ? c : (Columns().isEmpty() ? -1 : 0);
}

QString DBGrid::SelectedFieldName() const
{
    const int c = SelectedIndex();
    return c >= 0 && c < Columns().size() ? Columns()[c].FieldName : QString();
}

void DBGrid::setSelectedIndex(int column)
{
    // Keeps the current row, or takes the first when no cell is current.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    setCurrentIndex(model_->index(row, column));
}

GridCanvas &DBGrid::Canvas()
{
    Q_ASSERT(canvas_);
    return *canvas_;
}

void DBGrid::paintCell(QPainter *painter, const QRect &rect, const QModelIndex &index, const QColor &background,
                       int state)
{
    if (!OnDrawColumnCell)
        return;
    GridCanvas canvas(painter, background);
    // The canvas lives on this call's stack, so the pointer is set only around the handler;
    // outside it, Canvas() asserts and DrawingRow() is -1.
    canvas_ = &canvas;
    drawingRow_ = index.row();
    guarded([&] { OnDrawColumnCell(rect, index.column(), Columns()[index.column()], state); });
    canvas_ = nullptr;
    drawingRow_ = -1;
}

bool DBGrid::rowDisabled(int row) const
{
    // Without a handler every row counts as enabled.
    bool disabled = false;
    if (OnRowDisabled)
        guarded([&] { disabled = OnRowDisabled(row); });
    return disabled;
}

bool DBGrid::showsSelection() const
{
    return hasFocus() || hasOption(dgAlwaysShowSelection);
}

bool DBGrid::isEditing() const
{
    return state() == QAbstractItemView::EditingState;
}

void DBGrid::commitEdit()
{
    if (!isEditing())
        return;
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return;
    // Commits before closing, because closing alone drops the typed text. NoHint keeps the view
    // from opening an editor in a neighbouring cell.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::deleteCurrentRow(ds::ClientDataSet &set)
{
    // Tested before the question, so the user is not asked about a delete that cannot happen. The
    // data source is not null here: keyPressEvent() calls this only with the set of an active
    // source.
    if (set.IsEmpty() || !dataSource()->AutoEdit())
        return;
    if (hasOption(dgConfirmDelete) && !ask(QStringLiteral("Excluir registro?")))
        return;
    set.Delete();
}

void DBGrid::focusLeft()
{
    DataSource *source = dataSource();
    if (!hasOption(dgCancelOnExit) || !source || !source->isActive())
        return;
    ds::ClientDataSet *set = source->DataSet();
    // Only an untouched insert is dropped. An insert with typed values, or an edit of an existing
    // row, is left as it is.
    if (set->State() == ds::DataSetState::Insert && !set->Modified())
        set->Cancel();
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    quint16 key = virtualKey(event);
    // The handler takes the key by reference and may set it to 0 to swallow it, or to another key,
    // which the shortcuts below then see. The view itself still receives the original event.
    if (OnKeyDown && key != 0)
        guarded([&] { OnKeyDown(key, event->modifiers()); });
    // Asking for the key again tells a swallowed key from one that had no virtual key to begin
    // with; the latter goes on to the view.
    if (key == 0 && virtualKey(event) != 0) {
        event->accept();
        return;
    }
    // Looked up after the handler, which may have opened, closed or replaced the data set.
    ds::ClientDataSet *set = dataSource() && dataSource()->isActive() ? dataSource()->DataSet() : nullptr;
    const bool canAdd = set && hasOption(dgEditing) && dataSource()->AutoEdit();
    if (canAdd && key == vk::Insert) {
        guarded([&] { set->Insert(); });
        return;
    }
    // With three records and the cursor on the third, Down appends a fourth; on the first two it
    // falls through to the view as a plain move.
    if (canAdd && key == vk::Down && set->RecNo() == set->RecordCount()) {
        guarded([&] { set->Append(); });
        return;
    }
    // Does not depend on canAdd, so a grid without dgEditing can still delete; deleteCurrentRow()
    // checks AutoEdit itself.
    if (set && key == vk::Delete && (event->modifiers() & Qt::ControlModifier)) {
        guarded([&] { deleteCurrentRow(*set); });
        return;
    }
    // Qt usually delivers Shift+Tab as Key_Backtab, so both forms count as backwards.
    const bool backwards = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    if (key == vk::Tab && tabLeaves(backwards)) {
        // Names QWidget's version on purpose: with tab navigation on, the item view's override
        // would send the Tab back to keyPressEvent() instead of moving the focus.
        QWidget::focusNextPrevChild(!backwards);
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DBGrid::tabLeaves(bool backwards) const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return true;
    // In a grid of 3 rows and 4 columns, Tab leaves from row 2, column 3, and Shift+Tab from row
    // 0, column 0.
    return backwards ? current.row() == 0 && current.column() == 0
                     : current.row() == model()->rowCount() - 1 && current.column() == model()->columnCount() - 1;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // While syncing_ is set the change came from the data set, so neither the cursor is moved nor
    // OnColEnter run.
    if (syncing_ || !current.isValid())
        return;
    if (DataSource *source = dataSource();
        source && source->isActive() && current.row() != source->DataSet()->currentRow()) {
        // moveTo() makes the source announce a cursor move; the flag makes syncFromDataSet()
        // ignore it.
        syncing_ = true;
        guarded([&] { source->DataSet()->moveTo(current.row()); });
        syncing_ = false;
    }
    // An invalid previous index has column -1, so the first cell to become current also counts as
    // entering a column.
    if (current.column() != previous.column() && OnColEnter)
        guarded([&] { OnColEnter(); });
}

void DBGrid::syncFromDataSet()
{
    DataSource *source = dataSource();
    if (syncing_ || !source || !source->isActive())
        return;
    const int row = source->DataSet()->currentRow();
    // A negative row means there is no record to select. When the row already matches, the current
    // cell is left alone.
    if (row < 0 || row == currentIndex().row())
        return;
    syncing_ = true;
    // Only the row follows the cursor; the user stays in the same column.
    setCurrentIndex(model_->index(row, SelectedIndex()));
    syncing_ = false;
}

void DBGrid::dataSetChanged()
{
    // Read before the reset, which clears the current cell and with it the column to return to.
    const int column = SelectedIndex();
    model_->reset();
    applyColumnWidths();
    DataSource *source = dataSource();
    if (source && source->isActive() && source->DataSet()->currentRow() >= 0) {
        syncing_ = true;
        // qMax turns the -1 of a grid that had no columns into the first column. The flag keeps
        // this restored position from moving the cursor.
        setCurrentIndex(model_->index(source->DataSet()->currentRow(), qMax(column, 0)));
        syncing_ = false;
    }
}

void DBGrid::recordChanged(int row)
{
    // Announces the whole row from first to last column, since a change in one field can alter
    // what other cells show.
    if (row >= 0)
        emit model_->dataChanged(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
}

} // namespace ui
