/*
 * Runs the SQL text on the local database and copies the rows into Query. The work goes from the
 * connection to the prepared text, the bound parameters, the columns matched to Query's declared
 * fields, and the rows. The failures raised here all come before Query is closed, so its earlier
 * rows stay.
 */
#include "host/TADOIBQuery.h"

#include "host/HostError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace host {

void TADOIBQuery::Open()
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(LocalDatabaseConnection));
    if (!db.isOpen())
        throw HostError(QStringLiteral("O banco de dados local não está aberto."));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(SQL.join('\n')))
        throw HostError(QStringLiteral("Consulta local inválida (%1): %2").arg(Query.Name(), q.lastError().text()));
    // The colon is added here: ParamByName("P_CDOPERADOR") supplies :P_CDOPERADOR.
    for (auto it = params_.begin(); it != params_.end(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        throw HostError(QStringLiteral("A consulta local %1 falhou: %2").arg(Query.Name(), q.lastError().text()));
    QVector<ds::FieldDef> fields;
    // Calculated fields are left out, so the SELECT need not return a column for them.
    for (const ds::FieldDef &f : Query.fieldDefs())
        if (!f.calculated)
            fields.push_back(f);
    QVector<int> columns;
    for (const ds::FieldDef &f : fields) {
        // Matched by name, so the SELECT may order its columns freely: fields A, B over columns B,
        // X, A give 2, 0.
        const int c = q.record().indexOf(f.name);
        if (c < 0)
            throw HostError(QStringLiteral("A consulta local %1 não devolve a coluna %2.").arg(Query.Name(), f.name));
        columns.push_back(c);
    }
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> v;
        // A driver may return a null that carries a type; a plain empty QVariant replaces it.
        for (int i = 0; i < fields.size(); ++i)
            v.push_back(fields[i].normalized(q.value(columns[i]).isNull() ? QVariant() : q.value(columns[i])));
        rows.push_back(v);
    }
    Query.Close();
    Query.setData(ds::DataPacket::fromRows(fields, rows));
}

} // namespace host
