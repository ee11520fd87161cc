#include "LookupDialog.h"

#include "ClientDataSet.h"
#include "DataSetModel.h"
#include "DataSource.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableView>
#include <QVBoxLayout>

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
    auto *view = new QTableView;
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    for (int i = 0; i < model->columns().size(); ++i)
        view->setColumnWidth(i, model->columns()[i].Width);
    view->horizontalHeader()->setStretchLastSection(true);
    view->selectRow(qMax(0, source->DataSet()->currentRow()));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->addWidget(buttons);
    resize(460, 360);
    const auto accept = [this, view] {
        const QModelIndex i = view->currentIndex();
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
    if (!source || !source->isActive() || source->DataSet()->IsEmpty()) {
        QMessageBox::information(parent, title, emptyText);
        return false;
    }
    LookupDialog dialog(title, source, parent);
    return dialog.exec() == QDialog::Accepted;
}
