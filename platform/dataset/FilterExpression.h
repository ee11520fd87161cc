#pragma once

#include "platform/dataset/FieldDef.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace ds {

// A compiled filter over the fields of a data set.
//
// Language: field names, single-quoted texts ('' stands for one quote), numbers, the
// comparisons = <> < > <= >=, IS NULL, IS NOT NULL, AND, OR, NOT and parentheses. Keywords are
// recognised in any case, also straight after a closing quote ("'S'AND ..."). A comparison
// with a null value is false, as in SQL. Texts compare case-sensitively.
class FilterExpression {
public:
    using ValueOf = std::function<QVariant(int fieldIndex)>;

    // Throws DataSetError with the position of the fault for a text that does not parse or that
    // names a field that `fields` does not hold.
    static FilterExpression parse(const QString &text, const QVector<FieldDef> &fields);

    bool matches(const ValueOf &valueOf) const;

    struct Node;

private:
    std::shared_ptr<const Node> root_;
    QVector<FieldDef> fields_;
};

} // namespace ds
