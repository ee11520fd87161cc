#pragma once

#include <QPointer>
#include <QToolButton>
#include <functional>

#include "platform/ui/DataSource.h"

namespace host {

// A lookup button tied to an edit. Pressed, it raises OnBeforePesq (the screen fills and
// positions the data set; it may clear `proceed`), shows the data source's rows under Title for
// a single choice (or EmptyError when there are none) and, when the operator picks a row, raises
// OnAfterPesq with the data set positioned on it. Every step runs inside the handler guard.
// The button takes no focus; from the keyboard, F4 or Alt+Down in the associated edit presses it
// while it is enabled, as those keys open the list of a combo box.
class TBtnPesquisa : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Associate READ Associate WRITE setAssociate)
    Q_PROPERTY(QString Title READ Title WRITE setTitle)
    Q_PROPERTY(QString EmptyError READ EmptyError WRITE setEmptyError)
public:
    explicit TBtnPesquisa(QWidget *parent = nullptr);

    QString Associate() const { return associate_; }
    void setAssociate(const QString &editName) { associate_ = editName; }
    QString Title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }
    QString EmptyError() const { return emptyError_; }
    void setEmptyError(const QString &text) { emptyError_ = text; }
    ui::DataSource *DataSource() const { return source_; }
    void setDataSource(ui::DataSource *source) { source_ = source; }

    std::function<void(QObject *sender, bool &proceed)> OnBeforePesq;
    std::function<void(QObject *sender)> OnAfterPesq;

    // The whole lookup, as a press runs it. Exceptions propagate (the press guards them).
    void Pesquisa();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Finds the associated edit, the nearest control of that name around the button, once the
    // layout that holds both is shown.
    void watchAssociate();

    QString associate_, title_, emptyError_;
    QPointer<ui::DataSource> source_;
    QPointer<QWidget> associated_;
};

} // namespace host
