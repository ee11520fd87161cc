/*
 * Hands a test's statements to the server's own helpers: sql() runs one in a single call, SqlRows
 * binds its values once and is then stepped with next().
 */
#include "tests/support/Sql.h"

#include "appserver/BoundValues.h"

int sql(const appserver::Database &db, const QString &text, const QVariantList &values)
{
    return appserver::runWith(db, text, values);
}

SqlRows::SqlRows(const appserver::Database &db, const QString &text, const QVariantList &values)
    : run_(db, text)
{
    appserver::bindValues(run_, values);
}

QVariant SqlRows::value(int column) const
{
    return run_.isNull(column) ? QVariant() : QVariant(run_.string(column));
}
