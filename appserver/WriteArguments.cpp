#include "appserver/WriteArguments.h"

#include "appserver/Selection.h"
#include "appserver/Stamps.h"
#include "contracts/AprovCardMatrContract.h"
#include "platform/dataset/DataPacket.h"
#include "platform/rpc/InputQuote.h"
#include "platform/rpc/ServerModules.h"

using rpc::MethodError;
namespace gridField = contracts::aprovCardMatr::gridField;
namespace observationField = contracts::aprovCardMatr::observationField;

namespace appserver {

namespace {

constexpr int GroupWidth = 10;
constexpr int RowObservationWidth = 80;
constexpr int GeneralObservationWidth = 2000;

// The index of a field the packet must carry, of a text kind or (when `dateTime`) a date-time.
int requiredField(const ds::DataPacket &packet, const QString &name, bool dateTime, const QString &what)
{
    const int i = packet.fieldIndex(name);
    if (i < 0)
        throw MethodError(QStringLiteral("O pacote %1 não tem o campo %2.").arg(what, name));
    const ds::FieldKind kind = packet.fields()[i].kind;
    if (dateTime ? kind != ds::FieldKind::DateTime : !ds::isTextKind(kind))
        throw MethodError(QStringLiteral("O campo %1 do pacote %2 deve ser %3.")
                              .arg(name, what, dateTime ? QStringLiteral("data") : QStringLiteral("texto")));
    return i;
}

bool isLive(ds::RowState state)
{
    return state == ds::RowState::Unmodified || state == ds::RowState::Modified;
}

QString monthText(qint64 month)
{
    return wallClock(month).date().toString(QStringLiteral("MM/yyyy"));
}

// The changed general observation of an observation packet sent for `month`. Its row names its
// own month: one of another month is refused, so that an observation is never stored under a
// month it was not written for (a packet without one, or with it empty, takes the call's).
std::optional<QString> changedGeneralObservation(const ds::DataPacket &packet, qint64 month)
{
    const int text = requiredField(packet, QLatin1String(observationField::Text), false, QStringLiteral("da observação"));
    const int ownMonth =
        packet.fieldIndex(QLatin1String(observationField::Month)) < 0
            ? -1
            : requiredField(packet, QLatin1String(observationField::Month), true, QStringLiteral("da observação"));
    if (packet.changes().isEmpty())
        return std::nullopt;
    for (int row = 0; row < packet.rowCount(); ++row) {
        if (packet.state(row) == ds::RowState::Deleted)
            continue;
        const QString value = packet.value(row, text).toString();
        if (value.size() > GeneralObservationWidth)
            throw MethodError(QStringLiteral("A observação geral excede %1 caracteres.").arg(GeneralObservationWidth));
        const QDateTime written = ownMonth < 0 ? QDateTime() : packet.value(row, ownMonth).toDateTime();
        if (written.isValid() && monthOf(written) != month)
            throw MethodError(QStringLiteral("A observação geral enviada é do mês %1, não do mês %2 da chamada.")
                                  .arg(monthText(monthOf(written)), monthText(month)));
        return value;
    }
    return std::nullopt;
}

// A text cell as a QString; empty for Null (as the grid sends an empty text).
QString textCell(const ds::Column &column, int row)
{
    return QString::fromUtf8(column.text(row));
}

// A text cell's UTF-8 bytes where the packet holds them, not copied; empty for Null.
QByteArray textBytes(const ds::Column &column, int row)
{
    const QByteArrayView t = column.text(row);
    return QByteArray::fromRawData(t.data(), t.size());
}

// The menu months of a column's date-time cells, as stored; nothing for Null. The rows of a
// month's grid share their month: the cell read last and its month are kept, and a row with the
// same cell needs no calendar.
class MonthCells {
public:
    explicit MonthCells(const ds::Column &column) : column_(column) {}

    std::optional<qint64> at(int row)
    {
        if (column_.isNull(row))
            return std::nullopt;
        const qint64 cell = column_.number(row);
        if (!last_ || cell != lastCell_) {
            const QDate day = QDate::fromJulianDay(cell / ds::MsecsPerDay);
            if (!day.isValid())
                return std::nullopt;
            lastCell_ = cell;
            last_ = storedMonth(day);
        }
        return last_;
    }

private:
    const ds::Column &column_;
    qint64 lastCell_ = 0;
    std::optional<qint64> last_; // the month of lastCell_; nothing before the first valid cell
};

// The row observation a loaded row held before its edits, when the edits changed it.
std::optional<QString> loadedObservation(const ds::LoadedRow &loaded, int obs)
{
    const int at = loaded.values.find(obs);
    if (at < 0)
        return std::nullopt;
    return loaded.values.values[at].toString();
}

// Reads the cells straight from the packet's columns, with no QVariant per cell: a month's whole
// grid, ten thousand rows and more, passes through here on every write.
QVector<GridRowRequest> rowsAskingForWrites(const ds::DataPacket &packet)
{
    const QString what = QStringLiteral("da grade");
    const ds::Columns &cells = packet.current();
    const ds::Column &marks = cells[requiredField(packet, QLatin1String(gridField::Marked), false, what)];
    const ds::Column &branches = cells[requiredField(packet, QLatin1String(gridField::Branch), false, what)];
    const ds::Column &services = cells[requiredField(packet, QLatin1String(gridField::Service), false, what)];
    MonthCells months(cells[requiredField(packet, QLatin1String(gridField::Month), true, what)]);
    const int obs = requiredField(packet, QLatin1String(gridField::Observation), false, what);
    const ds::Column &observations = cells[obs];
    // Only rows whose loaded values differ from their current ones can have an edited observation.
    const QVector<ds::LoadedRow> &loaded = packet.loaded();
    auto nextLoaded = loaded.begin();
    QVector<GridRowRequest> out;
    out.reserve(packet.rowCount()); // a confirmation of the whole month asks for a write on every row
    for (int row = 0; row < packet.rowCount(); ++row) {
        while (nextLoaded != loaded.end() && nextLoaded->row < row)
            ++nextLoaded;
        if (!isLive(packet.state(row)))
            continue;
        GridRowRequest r;
        r.marked = !marks.isNull(row) && marks.text(row) == QByteArrayView("S");
        const std::optional<QString> before =
            nextLoaded != loaded.end() && nextLoaded->row == row ? loadedObservation(*nextLoaded, obs) : std::nullopt;
        const QString observation = before || r.marked ? textCell(observations, row) : QString();
        if (before && observation != *before)
            r.observation = observation;
        if (!r.marked && !r.observation)
            continue;
        r.branch = textBytes(branches, row);
        r.service = textBytes(services, row);
        const std::optional<qint64> month = months.at(row);
        if (!month)
            throw MethodError(
                QStringLiteral("O cardápio %1/%2 não tem mês.").arg(quotedCode(r.branch), quotedCode(r.service)));
        r.month = *month;
        if (observation.size() > RowObservationWidth)
            throw MethodError(QStringLiteral("A observação do cardápio %1/%2 excede %3 caracteres.")
                                  .arg(quotedCode(r.branch), quotedCode(r.service))
                                  .arg(RowObservationWidth));
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace

QString quotedCode(const QByteArray &utf8)
{
    return rpc::quoteInput(QString::fromUtf8(utf8));
}

qint64 monthOf(const QDateTime &date)
{
    return storedMonth(date.date());
}

WriteArguments readWriteArguments(const rpc::MethodArguments &a)
{
    WriteArguments w;
    w.group = a.text(u"grupo");
    if (w.group.size() > GroupWidth)
        throw MethodError(QStringLiteral("Grupo de filiais inválido: '%1'.").arg(rpc::quoteInput(w.group)));
    w.branches = a.text(u"listaFili");
    parseSelection(w.branches, 4, QStringLiteral("filiais"));
    w.services = a.text(u"listaServ");
    parseSelection(w.services, 9, QStringLiteral("serviços"));
    w.month = monthOf(a.date(u"mes"));
    w.operatorCode = a.text(u"operador");
    if (const auto obs = a.packet(u"observacao"))
        w.generalObservation = changedGeneralObservation(*obs, w.month);
    w.grid = a.packet(u"grade");
    if (w.grid)
        w.rows = rowsAskingForWrites(*w.grid);
    return w;
}

} // namespace appserver
