/*
 * Carries text both ways between the widget and one field. Data source signals run load(), which
 * pulls the field's text in. Keystrokes and pastes first pass canType(), which asks for edit mode;
 * the resulting textChanged runs textEdited(), which pushes the text back. Both directions share
 * loading_, so that neither sets off the other.
 */
#include "platform/ui/DBMemo.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/HandlerGuard.h"

#include <QKeyEvent>
#include <QMimeData>

namespace ui {

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::textEdited);
    load();
}

void DBMemo::setDataSource(DataSource *source)
{
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::dataSetChanged, this, &DBMemo::load);
        connect(source_, &DataSource::cursorMoved, this, &DBMemo::load);
        connect(source_, &DataSource::stateChanged, this, &DBMemo::load);
    }
    load();
}

void DBMemo::setDataField(const QString &name)
{
    field_ = name;
    load();
}

int DBMemo::fieldIndex() const
{
    return source_ && source_->isActive() ? source_->DataSet()->FieldIndex(field_) : -1;
}

void DBMemo::load()
{
    // Set while textEdited() writes the field: a reload triggered by that write would replace the
    // text under the user's caret.
    if (loading_)
        return;
    const int f = fieldIndex();
    QString text;
    // A read that raises leaves the text empty, so the memo is blanked rather than left showing
    // another row's value.
    if (f >= 0)
        guarded([&] { text = source_->DataSet()->FieldAt(f).AsString(); });
    const bool editable =
        f >= 0 && !source_->DataSet()->fieldDefs()[f].readOnly && (source_->AutoEdit() || source_->isEditing());
    setReadOnly(!editable);
    // setPlainText() resets the caret and the undo history, so equal text is left alone.
    if (text != toPlainText()) {
        loading_ = true;
        setPlainText(text);
        loading_ = false;
    }
}

bool DBMemo::canType()
{
    const int f = fieldIndex();
    if (f < 0 || source_->DataSet()->fieldDefs()[f].readOnly)
        return false;
    bool ok = false;
    guarded([&] { ok = source_->Edit(); });
    return ok;
}

void DBMemo::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys and the like carry no text and pass without starting an edit. Ctrl combinations
    // pass too; a Ctrl+V paste is checked in insertFromMimeData().
    const bool typing = !event->text().isEmpty() || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (typing && !(event->modifiers() & Qt::ControlModifier) && !canType())
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::insertFromMimeData(const QMimeData *source)
{
    if (canType())
        QPlainTextEdit::insertFromMimeData(source);
}

void DBMemo::textEdited()
{
    if (loading_)
        return;
    QString text = toPlainText();
    // A limit of 0 means none. With a limit of 5, "abcdefg" becomes "abcde": the excess goes from
    // the end, wherever the typing happened, and the caret moves there.
    if (maxLength_ > 0 && text.size() > maxLength_) {
        text.truncate(maxLength_);
        loading_ = true;
        setPlainText(text);
        moveCursor(QTextCursor::End);
        loading_ = false;
    }
    const int f = fieldIndex();
    if (f < 0 || !source_->isEditing())
        return;
    // guarded() lets no exception out, so the flag is cleared even when the field rejects the
    // text.
    loading_ = true;
    guarded([&] { source_->DataSet()->FieldAt(f).setAsString(text); });
    loading_ = false;
}

} // namespace ui
