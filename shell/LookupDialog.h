#pragma once

#include <QDialog>

namespace ui {
class DataSource;
}

// Single-choice lookup over the rows of a data source: its visible fields as columns, the data
// set's current row preselected, a search box (focused when the dialog opens) that narrows the
// rows shown, Up and Down in it moving through them. Enter or OK picks the selected row and moves
// the data set to it; Escape cancels.
class LookupDialog : public QDialog {
    Q_OBJECT
public:
    LookupDialog(const QString &title, ui::DataSource *source, QWidget *parent);

    // Shows the dialog; true when a row was chosen. With no rows, shows `emptyText` instead.
    static bool choose(const QString &title, ui::DataSource *source, const QString &emptyText, QWidget *parent);

private:
    ui::DataSource *source_;
};
