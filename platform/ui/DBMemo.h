#pragma once

#include <QPlainTextEdit>
#include <QPointer>

namespace ui {

class DataSource;

// A multi-line text bound to a text field of a data source's current row. Typing puts the data
// set into edit mode (an empty data set into insert mode) when the data source allows automatic
// editing, and writes the text into the field as it is typed; otherwise the memo is read-only.
// The text never grows beyond MaxLength characters. Tab and Shift+Tab move the focus on, as in
// any other control of a form: the memo holds no typed tab characters.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
public:
    explicit DBMemo(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    const QString &DataField() const { return field_; }
    void setDataField(const QString &name);
    int MaxLength() const { return maxLength_; }
    void setMaxLength(int length) { maxLength_ = length; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void load();
    void textEdited();
    bool canType();
    int fieldIndex() const;

    QPointer<DataSource> source_;
    QString field_;
    int maxLength_ = 0;
    bool loading_ = false;
};

} // namespace ui
