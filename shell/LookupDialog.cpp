/*
 * Shows the rows of a data source in a searchable table and moves the data set to the row picked.
 * DataSetModel presents the source, a proxy above it filters, and the choice travels back through
 * the proxy to a row number of the data set. choose() is the way in; its caller learns from the
 * result whether a row was picked, and from the data set's current row which one.
 */
#include "shell/LookupDialog.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/NestedLoop.h"
#include "shell/SearchBoxKeys.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

// Widths are 7 pixels for each display character, at least 40: a field 3 wide would get 21 and is
// raised to 40, one 20 wide gets 140.
static QVector<ui::GridColumn> visibleColumns(const ds::ClientDataSet &set)
{
    QVector<ui::GridColumn> columns;
    for (const ds::FieldDef &f : set.fieldDefs())
        if (f.visible)
            columns.push_back(ui::GridColumn{f.name, f.caption(), qMax(40, f.effectiveDisplayWidth() * 7)});
    return columns;
}

LookupDialog::LookupDialog(const QString &title, ui::DataSource *source, QWidget *parent)
    : QDialog(parent), source_(source)
{
    setWindowTitle(title);
    auto *model = new ui::DataSetModel(this);
    model->setDataSource(source);
    model->setColumns(visibleColumns(*source->DataSet()));
    auto *shown = new QSortFilterProxyModel(this);
    shown->setSourceModel(model);
    shown->setFilterCaseSensitivity(Qt::CaseInsensitive);
    shown->setFilterKeyColumn(-1);
    auto *search = new QLineEdit;
    search->setPlaceholderText(tr("Pesquisar"));
    auto *view = new QTableView;
    view->setModel(shown);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click picks the row, so it must not open a cell editor.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    for (int i = 0; i < model->columns().size(); ++i)
        view->setColumnWidth(i, model->columns()[i].Width);
    view->horizontalHeader()->setStretchLastSection(true);
    // No filter is set yet, so proxy rows and data set rows still have the same numbers and no
    // mapping is needed. A negative current row selects the first.
    view->selectRow(qMax(0, source->DataSet()->currentRow()));
    // The search narrows the rows shown; the first of them is then the one Enter picks.
    connect(search, &QLineEdit::textChanged, this, [shown, view](const QString &text) {
        shown->setFilterFixedString(text);
        view->selectRow(0);
    });
    moveRowsFromSearchBox(search, view);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(search);
    layout->addWidget(view);
    layout->addWidget(buttons);
    resize(460, 360);
    search->setFocus();
    // The view counts filtered rows, the data set its own: if the search leaves data set rows 4
    // and 9, picking the second must move to 9, not to 1. Without a current row, as when nothing
    // matches, the dialog stays open and the data set does not move.
    const auto accept = [this, view, shown] {
        const QModelIndex i = shown->mapToSource(view->currentIndex());
        if (!i.isValid())
            return;
        source_->DataSet()->moveTo(i.row());
        QDialog::accept();
    };
    connect(buttons, &QDialogButtonBox::accepted, this, accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(view, &QTableView::doubleClicked, this, accept);
}

bool LookupDialog::choose(const QString &title, ui::DataSource *source, const QString &emptyText, QWidget *parent)
{
    // The order counts: the data set is asked for its rows only when there is a source and it is
    // active.
    if (!source || !source->isActive() || source->DataSet()->IsEmpty()) {
        QMessageBox box(QMessageBox::Information, title, emptyText, QMessageBox::Ok, parent);
        ui::runNested(nullptr, [&] { return box.exec(); });
        return false;
    }
    LookupDialog dialog(title, source, parent);
    return ui::runNested(nullptr, [&] { return dialog.exec(); }) == QDialog::Accepted;
}
