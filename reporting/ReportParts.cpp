/*
 * Joins report parts by copying their cells, column by column, onto the end of one growing set of
 * columns. The first part fixes the fields, and the positions of the key fields are looked up once
 * from it.
 */
#include "reporting/ReportParts.h"

#include "contracts/RelatorioContract.h"
#include "host/HostError.h"

ReportParts::ReportParts(const ds::DataPacket &first, int expectedRows)
    : fields_(first.fields()), columns_(fields_, std::max(expectedRows, first.rowCount()))
{
    // These positions stay valid for later parts because append() refuses a part with different
    // fields.
    for (const QString &name : contracts::relatorio::partKeyFields())
        keyFields_ << first.fieldIndex(name);
    append(first);
}

void ReportParts::append(const ds::DataPacket &part)
{
    if (part.fields() != fields_)
        throw host::HostError(
            QStringLiteral("Os campos do relatório mudaram no servidor durante a leitura; gere o relatório de novo."));
    const ds::Columns &from = part.current();
    for (int row = 0; row < part.rowCount(); ++row) {
        for (int c = 0; c < from.count(); ++c)
            columns_.column(c).appendCell(from[c], row);
        // Called once per row, after every column has received its cell.
        columns_.rowAppended();
    }
}

QVariant ReportParts::lastKey() const
{
    // Needs at least one row: the key is read from row rowCount() - 1.
    QVariantList key;
    for (int field : keyFields_)
        key << columns_.value(columns_.rowCount() - 1, field);
    return key;
}

ds::DataPacket ReportParts::rows() const
{
    return ds::DataPacket(fields_, columns_, {}, {}, {});
}
