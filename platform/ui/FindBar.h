#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;

namespace ui {

class DBGrid;

// A small find bar over the bottom of a grid: what is typed is looked for from the current row
// on, Return and F3 look for the next row, Shift+F3 for the previous one, Escape closes the bar
// and gives the focus back to the grid. It never filters or reorders the rows: finding moves the
// cursor, and the owner's OnFind says how.
class FindBar : public QFrame {
    Q_OBJECT
public:
    explicit FindBar(DBGrid *grid);

    // Looks for `text` from the current row (`direction` 0), the next row (1) or the previous
    // one (-1), moving the cursor to it; false, the cursor where it was, when no row matches.
    std::function<bool(const QString &text, int direction)> OnFind;

    // Shows the bar, the focus in its box with what it holds selected.
    void open();
    void close();
    QLineEdit *box() const { return box_; }
    // "Não encontrado" after a search that found nothing, empty otherwise.
    QString outcome() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void find(int direction);

    DBGrid *grid_;
    QLineEdit *box_;
    QLabel *outcome_;
};

} // namespace ui
