/*
 * Copies the rows of a data set into a checkable item model, lets the operator mark them through a
 * filtering proxy, and turns the marks back into a selection text. run() is the way in: it opens
 * the data set, builds the dialog over the caller's text and replaces that text only on
 * acceptance. The marks live in the source model, so a row the search hides keeps its mark and
 * still counts in selection(), while setAll() goes through the proxy and reaches the filtered rows
 * alone.
 */
#include "shell/ListDialog.h"

#include "contracts/SelectionList.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/NestedLoop.h"
#include "shell/SearchBoxKeys.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// The row's key sits on the item of column 0 beside the text shown there, so the key field need
// not be one of the visible columns.
static constexpr int KeyRole = Qt::UserRole + 1;

ListDialog::ListDialog(const QString &title, ds::ClientDataSet &rows, const QString &keyField, const QString &selection,
                       QWidget *parent)
    : QDialog(parent), model_(new QStandardItemModel(this)), proxy_(new QSortFilterProxyModel(this))
{
    setWindowTitle(title);
    QVector<int> shown;
    QStringList headers;
    for (int i = 0; i < rows.FieldCount(); ++i) {
        const ds::FieldDef &f = rows.fieldDefs()[i];
        // IDMARCADO stays out even when it is flagged visible. `shown` maps a model column to its
        // field: with only fields 0 and 2 visible, model column 1 reads field 2.
        if (f.visible && f.name.compare("IDMARCADO", Qt::CaseInsensitive) != 0) {
            shown << i;
            headers << f.caption();
        }
    }
    model_->setHorizontalHeaderLabels(headers);
    const int key = rows.FieldByName(keyField).index();
    const QStringList picked = contracts::selectionKeys(selection);
    model_->setRowCount(rows.RecordCount());
    for (int r = 0; r < rows.RecordCount(); ++r) {
        // Trimmed before it is compared and stored: a key held as "12 " is looked up as "12" and
        // handed back by selection() as "12".
        const QString keyValue = rows.valueAt(r, key).toString().trimmed();
        for (int c = 0; c < shown.size(); ++c) {
            auto *item = new QStandardItem(rows.valueAt(r, shown[c]).toString());
            item->setEditable(false);
            if (c == 0) {
                item->setCheckable(true);
                item->setCheckState(picked.contains(keyValue) ? Qt::Checked : Qt::Unchecked);
                item->setData(keyValue, KeyRole);
            }
            model_->setItem(r, c, item);
        }
    }
    proxy_->setSourceModel(model_);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Column -1 makes the filter look at every column, so a row stays when any of its cells holds
    // the text.
    proxy_->setFilterKeyColumn(-1);

    auto *search = new QLineEdit;
    search->setPlaceholderText(tr("Pesquisar"));
    auto *view = new QTableView;
    view->setModel(proxy_);
    // The first row the search shows is the current one, where Down and Up in the search start.
    connect(search, &QLineEdit::textChanged, this, [this, view](const QString &text) {
        proxy_->setFilterFixedString(text);
        // When nothing matches, index(0, 0) is invalid and the view is left without a current row.
        view->setCurrentIndex(proxy_->index(0, 0));
    });
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->resizeColumnToContents(0);
    view->setCurrentIndex(proxy_->index(0, 0));
    moveRowsFromSearchBox(search, view);
    auto *markAll = new QPushButton(tr("&Marcar todos"));
    auto *unmarkAll = new QPushButton(tr("&Desmarcar todos"));
    // Pressed by their letters, they leave the focus where it was, so that Enter still gives the
    // selection.
    for (QPushButton *b : {markAll, unmarkAll}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    connect(markAll, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(unmarkAll, &QPushButton::clicked, this, [this] { setAll(false); });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *marks = new QHBoxLayout;
    marks->addWidget(markAll);
    marks->addWidget(unmarkAll);
    marks->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(search);
    layout->addWidget(view);
    layout->addLayout(marks);
    layout->addWidget(buttons);
    resize(520, 420);
    search->setFocus();
}

// Rows are counted in the proxy and mapped to their source items: with 10 rows and 3 of them
// shown, 3 marks change and 7 stay. The filter reads the display text, not the check state, so the
// proxy's rows do not shift under the loop.
void ListDialog::setAll(bool checked)
{
    // Acts on the rows the search shows.
    for (int r = 0; r < proxy_->rowCount(); ++r)
        model_->itemFromIndex(proxy_->mapToSource(proxy_->index(r, 0)))
            ->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Walks the source model, so the keys come out in row order whatever the order of marking. A key
// of the old text that matches no row has no item to carry it and drops out.
QString ListDialog::selection() const
{
    QStringList keys;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (model_->item(r, 0)->checkState() == Qt::Checked)
            keys << model_->item(r, 0)->data(KeyRole).toString();
    return contracts::formatSelection(keys);
}

void ListDialog::run(ds::ClientDataSet &rows, const QString &keyField, const QString &caption, QString &list,
                     QWidget *parent)
{
    // The title ends at the first '|' and all that follows is the message: "Itens|Nada|aqui" gives
    // "Itens" and "Nada|aqui".
    const QString title = caption.section('|', 0, 0);
    rows.Open(); // a query nobody opened yet
    if (rows.IsEmpty()) {
        QMessageBox box(QMessageBox::Information, title, caption.section('|', 1), QMessageBox::Ok, parent);
        ui::runNested(nullptr, [&] { return box.exec(); });
        return;
    }
    ListDialog dialog(title, rows, keyField, list, parent);
    // Accepting with nothing marked also replaces `list`, by what formatSelection() makes of an
    // empty key list.
    if (ui::runNested(nullptr, [&] { return dialog.exec(); }) == QDialog::Accepted)
        list = dialog.selection();
}
