#include "GridRows.h"

#include "ApprovalFields.h"

#include <QDateTime>

ds::DataPacket approvalGridPacket(int rows)
{
    QVector<ds::FieldDef> fields;
    for (const ds::FieldDef &f : approval::aprovCardMatrFields())
        if (!f.calculated)
            fields.push_back(f);
    const QDateTime month(QDate(2024, 3, 1), QTime(0, 0));
    QVector<QVector<QVariant>> out;
    out.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const QString branch = QStringLiteral("%1").arg(i / 5 + 1, 4, 10, QChar('0'));
        const bool approved = i % 4 == 0;
        const QVector<QVariant> v{month.addDays(20),
                                  QStringLiteral("N"),
                                  branch,
                                  QStringLiteral("Filial %1").arg(branch),
                                  QStringLiteral("%1").arg(i % 5 + 1, 5, 10, QChar('0')),
                                  QStringLiteral("Serviço %1").arg(i % 5 + 1),
                                  month.addDays(-3).addSecs(3600 * 10),
                                  approved ? QVariant(QStringLiteral("MATRIZ")) : QVariant(),
                                  approved ? QVariant(QStringLiteral("Operador da Matriz")) : QVariant(),
                                  approved ? QVariant(month.addDays(2)) : QVariant(),
                                  QVariant(),
                                  month,
                                  QString(i % 10 == 0 ? "S" : "N")};
        out.push_back(v);
    }
    return ds::DataPacket::fromRows(fields, out);
}
