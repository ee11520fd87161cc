/*
 * Runs statements whose values come as a list, choosing the bind for each value by its type.
 */
#include "appserver/BoundValues.h"

namespace appserver {

void bindValues(StatementRun &run, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        // Nulls are caught before the type is looked at, since converting one would bind a zero or
        // a text.
        if (v.isNull()) {
            run.bindNull(i);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            // All the types above fit a signed 64-bit integer; true binds as 1.
            run.bind(i, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            run.bind(i, v.toDouble());
            break;
        default:
            run.bind(i, v.toString());
        }
    }
}

int runWith(const Database &db, const QString &sql, const QVariantList &values)
{
    StatementRun run(db, sql);
    bindValues(run, values);
    run.exec();
    return run.rowsAffected();
}

} // namespace appserver
