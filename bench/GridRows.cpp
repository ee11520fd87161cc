/*
 * Makes synthetic approval-grid packets and puts them through the edits and text formatting a
 * client would do. Row contents are computed from the row's index, so the same size gives the same
 * packet on each run; only the marking step brings in the current time. Edits go through a
 * ClientDataSet loaded from the packet, and its data is returned as the result.
 */
#include "bench/GridRows.h"

#include "approval/ApprovalFields.h"
#include "contracts/AprovCardMatrContract.h"

#include <QDateTime>
#include <string>

namespace gridField = contracts::aprovCardMatr::gridField;

ds::DataPacket approvalGridPacket(int rows)
{
    QVector<ds::FieldDef> fields;
    // The values below are matched to these fields by position: the 13 of each row must follow the
    // order of the fields that are not calculated.
    for (const ds::FieldDef &f : approval::aprovCardMatrFields())
        if (!f.calculated)
            fields.push_back(f);
    const QDateTime month(QDate(2024, 3, 1), QTime(0, 0));
    QVector<QVector<QVariant>> out;
    out.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        // Five consecutive rows share a branch: row 7 gets branch 7/5+1 = 2, "0002", and service
        // 7%5+1 = 3, "00003".
        const QString branch = QStringLiteral("%1").arg(i / 5 + 1, 4, 10, QChar('0'));
        // Four and five share no factor, so approval falls on a different service from branch to
        // branch: rows 0, 4, 8, 12 and 16 are services 1, 5, 4, 3 and 2.
        const bool approved = i % 4 == 0;
        const QVector<QVariant> v{month.addDays(20),
                                  QStringLiteral("N"),
                                  branch,
                                  QStringLiteral("Filial %1").arg(branch),
                                  QStringLiteral("%1").arg(i % 5 + 1, 5, 10, QChar('0')),
                                  QStringLiteral("Serviço %1").arg(i % 5 + 1),
                                  month.addDays(-3).addSecs(3600 * 8 + 37 * i),
                                  approved ? QVariant(QStringLiteral("MATRIZ")) : QVariant(),
                                  approved ? QVariant(QStringLiteral("Operador da Matriz")) : QVariant(),
                                  approved ? QVariant(month.addDays(2).addSecs(3600 * 9 + 11 * i)) : QVariant(),
                                  QVariant(),
                                  month,
                                  QString(i % 10 == 0 ? "S" : "N")};
        out.push_back(v);
    }
    return ds::DataPacket::fromRows(fields, out);
}

// Writes no header and quotes nothing; a null cell leaves nothing between its commas.
std::string asCsv(const ds::DataPacket &packet)
{
    std::string out;
    for (int row = 0; row < packet.rowCount(); ++row) {
        for (int f = 0; f < packet.fields().size(); ++f) {
            if (f > 0)
                out += ',';
            const QVariant v = packet.value(row, f);
            if (v.metaType().id() == QMetaType::QDateTime)
                out += v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
            else
                out += v.toString().toStdString();
        }
        out += '\n';
    }
    return out;
}

ds::DataPacket markedForConfirm(const ds::DataPacket &grid, const QString &operatorCode, const QString &operatorName)
{
    ds::ClientDataSet set;
    set.setData(grid);
    for (set.First(); !set.Eof(); set.Next()) {
        set.Edit();
        set.FieldByName(gridField::Marked).setAsString("S");
        set.Post();
    }
    // Taken once, so all rows approved in this pass carry the same time.
    const QDateTime stamp = QDateTime::currentDateTime();
    for (set.First(); !set.Eof(); set.Next()) {
        // Rows already approved keep their stamp and approver. Of the default 10,000 rows 2,500
        // are skipped, which makes 10,000 + 7,500 posts in all.
        if (!set.FieldByName(gridField::Approval).IsNull())
            continue;
        set.Edit();
        set.FieldByName(gridField::Approval).setAsDateTime(stamp);
        set.FieldByName(gridField::ApproverCode).setAsString(operatorCode);
        set.FieldByName(gridField::ApproverName).setAsString(operatorName);
        set.Post();
    }
    return set.Data();
}

// Works on the set's current row and calls neither Edit nor Post: the caller must have the set
// ready to take the values. A null date gives an empty text.
void approvalCalcTexts(ds::ClientDataSet &set)
{
    const auto text = [&](const char *field) {
        const ds::Field f = set.FieldByName(field);
        return f.IsNull() ? QString() : f.AsDateTime().toString(QStringLiteral("dd/MM/yyyy ddd HH:mm"));
    };
    set.FieldByName("DTAPROVFILIAL").setAsString(text(gridField::BranchApproval));
    set.FieldByName("DTAPROVMATRIZ").setAsString(text(gridField::Approval));
}

const char *const approvalGridColumns = "IDMARCADO||17\nCDFILIAL||36\nNMFILIAL||77\nCDSERVFILI||36\nNMSERVICO||82\n"
                                        "DTAPROVFILIAL||111\nDTAPROVMATRIZ||146\nDSOBSAPROCARDMATR||126";
