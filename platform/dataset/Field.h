#pragma once

#include "platform/dataset/FieldDef.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace ds {

class ClientDataSet;

// A field of the data set's active record: the current row, the edit buffer while editing or
// inserting, the row being calculated inside the calculated-fields handler. A cheap handle: it
// refers to its data set and must not outlive it.
class Field {
public:
    Field(ClientDataSet *dataSet, int index) : ds_(dataSet), index_(index) {}

    const FieldDef &def() const;
    QString FieldName() const { return def().name; }
    int index() const { return index_; }
    bool ReadOnly() const { return def().readOnly; }
    void setReadOnly(bool readOnly);

    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    // A null date-time reads as day zero of the date scale (30 December 1899, midnight).
    QDateTime AsDateTime() const;
    qlonglong AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;

    void setValue(const QVariant &value);
    // Texts longer than the field's size are cut to the size.
    void setAsString(const QString &text) { setValue(text); }
    void setAsDateTime(const QDateTime &value) { setValue(value); }
    void setAsInteger(qlonglong value) { setValue(value); }
    void setAsBoolean(bool value) { setValue(value); }
    void Clear() { setValue(QVariant()); }

    static QDateTime zeroDate();

private:
    ClientDataSet *ds_;
    int index_;
};

} // namespace ds
