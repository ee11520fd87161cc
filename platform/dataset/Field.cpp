/*
 * Reads and writes one field by forwarding each call to the data set with the field's index, so no
 * value or definition is held here. The typed readers go through Value() and turn a null into a
 * neutral result: empty text, day zero, 0 or false.
 */
#include "platform/dataset/Field.h"

#include "platform/dataset/ClientDataSet.h"

namespace ds {

const FieldDef &Field::def() const
{
    return ds_->fieldDefs()[index_];
}

void Field::setReadOnly(bool readOnly)
{
    ds_->setFieldReadOnly(index_, readOnly);
}

QVariant Field::Value() const
{
    return ds_->fieldValue(index_);
}

bool Field::IsNull() const
{
    return !Value().isValid();
}

QDateTime Field::zeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString Field::AsString() const
{
    const QVariant v = Value();
    if (!v.isValid())
        return {};
    switch (def().kind) {
    case FieldKind::DateTime:
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case FieldKind::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

QDateTime Field::AsDateTime() const
{
    const QVariant v = Value();
    return v.isValid() ? v.toDateTime() : zeroDate();
}

qlonglong Field::AsInteger() const
{
    return Value().toLongLong();
}

double Field::AsFloat() const
{
    return Value().toDouble();
}

// Text is read by its spelling: ' s ' gives true, and a text outside the four listed gives false.
bool Field::AsBoolean() const
{
    const QVariant v = Value();
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        return s == "S" || s == "T" || s == "TRUE" || s == "1";
    }
    return v.toBool();
}

void Field::setValue(const QVariant &value)
{
    ds_->setFieldValue(index_, value);
}

} // namespace ds
