#include "DataPacket.h"

#include "DataSetError.h"

namespace ds {

static const QVector<FieldDef> noFields;
static const QVector<PacketRow> noRows;
static const QVector<PacketChange> noChanges;

DataPacket::DataPacket() = default;

DataPacket::DataPacket(QVector<FieldDef> fields, QVector<PacketRow> rows, QVector<PacketChange> changes)
    : d_(std::make_shared<const Contents>(std::move(fields), std::move(rows), std::move(changes)))
{
}

DataPacket DataPacket::fromRows(QVector<FieldDef> fields, const QVector<QVector<QVariant>> &rows)
{
    QVector<PacketRow> out;
    out.reserve(rows.size());
    for (const QVector<QVariant> &r : rows)
        out.push_back(PacketRow{RowState::Unmodified, r, r});
    return DataPacket(std::move(fields), std::move(out));
}

const QVector<FieldDef> &DataPacket::fields() const
{
    return d_ ? d_->fields : noFields;
}
const QVector<PacketRow> &DataPacket::rows() const
{
    return d_ ? d_->rows : noRows;
}
const QVector<PacketChange> &DataPacket::changes() const
{
    return d_ ? d_->changes : noChanges;
}

int DataPacket::fieldIndex(const QString &name) const
{
    const auto &f = fields();
    for (int i = 0; i < f.size(); ++i)
        if (f[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

static void checkValues(const DataPacket &p, const QVector<QVariant> &values, int row, const char *which)
{
    const auto &fields = p.fields();
    if (values.size() != fields.size())
        throw DataSetError(QStringLiteral("A linha %1 do pacote de dados tem %2 valores %3 para %4 campos.")
                               .arg(row + 1)
                               .arg(values.size())
                               .arg(QLatin1String(which))
                               .arg(fields.size()));
    for (int i = 0; i < fields.size(); ++i)
        if (!fields[i].accepts(values[i]))
            throw DataSetError(
                QStringLiteral("A linha %1 do pacote de dados traz um valor do tipo %2 no campo de %3 '%4'.")
                    .arg(row + 1)
                    .arg(QLatin1String(values[i].typeName()))
                    .arg(fieldKindName(fields[i].kind), fields[i].name));
}

void DataPacket::validate() const
{
    if (d_ && d_->valid)
        return;
    const auto &f = fields();
    for (int i = 0; i < f.size(); ++i) {
        if (f[i].name.isEmpty())
            throw DataSetError(QStringLiteral("O campo %1 do pacote de dados não tem nome.").arg(i + 1));
        if (f[i].calculated)
            throw DataSetError(
                QStringLiteral("O campo '%1' do pacote de dados está marcado como calculado.").arg(f[i].name));
        for (int j = 0; j < i; ++j)
            if (f[j].name.compare(f[i].name, Qt::CaseInsensitive) == 0)
                throw DataSetError(QStringLiteral("O pacote de dados declara o campo '%1' duas vezes.").arg(f[i].name));
    }
    const auto &r = rows();
    for (int i = 0; i < r.size(); ++i) {
        checkValues(*this, r[i].loaded, i, "carregados");
        checkValues(*this, r[i].current, i, "atuais");
    }
    for (const PacketChange &c : changes()) {
        if (c.row < 0 || c.row >= r.size())
            throw DataSetError(
                QStringLiteral("O registro de alterações do pacote de dados cita a linha %1, que não existe.")
                    .arg(c.row + 1));
        if (c.kind != ChangeKind::Insert)
            checkValues(*this, c.before, c.row, "registrados");
        if (c.kind == ChangeKind::Delete && r[c.row].state != RowState::Deleted)
            throw DataSetError(QStringLiteral("O registro de alterações do pacote de dados registra a exclusão da "
                                              "linha %1, que não está excluída.")
                                   .arg(c.row + 1));
    }
    if (d_)
        d_->valid = true;
}

bool DataPacket::operator==(const DataPacket &other) const
{
    if (d_ == other.d_)
        return true;
    return fields() == other.fields() && rows() == other.rows() && changes() == other.changes();
}

} // namespace ds
