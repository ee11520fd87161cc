#pragma once

#include <QDialog>
#include <QStringList>

class QStandardItemModel;
class QSortFilterProxyModel;

namespace ds {
class ClientDataSet;
}

// The multi-select list dialog: one check box per row of a data set, the rows named by the
// current selection text checked, a search box (focused when the dialog opens) and mark-all /
// unmark-all (Alt+M, Alt+D) over the rows the search shows; Up and Down in the search move
// through the rows; Tab leads from the search to the rows,
// where Space checks or unchecks the current one. Enter or OK gives the checked rows' keys as a
// selection text; Escape or Cancel keeps the old text.
class ListDialog : public QDialog {
    Q_OBJECT
public:
    ListDialog(const QString &title, ds::ClientDataSet &rows, const QString &keyField, const QString &selection,
               QWidget *parent);

    QString selection() const;

    // `caption` is the title, "|", and the text shown when there are no rows.
    static void run(ds::ClientDataSet &rows, const QString &keyField, const QString &caption, QString &list,
                    QWidget *parent);

private:
    void setAll(bool checked);
    QStandardItemModel *model_;
    QSortFilterProxyModel *proxy_;
};
