#include "PostgresMenuStore.h"

#include "AprovCardMatrContract.h"
#include "PacketBuilder.h"

#include <QHash>
#include <vector>

namespace appserver {

PostgresMenuStore::PostgresMenuStore(const Database &db) : MenuStore(db, QString(), u'$') {}

namespace {

// The menus of a batch, as the three arrays of their keys' columns (bound after the statement's
// own values).
const char *const InBatch = " (CDFILIAL, CDSERVFILI, DTMESCARD) IN "
                            "(SELECT * FROM UNNEST(?::text[], ?::text[], ?::int8[]))";

// A one-dimensional array in PostgreSQL's text form, its texts quoted.
class ArrayText {
public:
    void add(QByteArrayView text)
    {
        separate();
        bytes_ += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\')
                bytes_ += '\\';
            bytes_ += c;
        }
        bytes_ += '"';
    }
    void add(qint64 value)
    {
        separate();
        bytes_ += QByteArray::number(value);
    }
    void addNull()
    {
        separate();
        bytes_ += "NULL";
    }
    QByteArray finish() const { return bytes_ + '}'; }
    bool isEmpty() const { return bytes_.size() == 1; }

private:
    void separate()
    {
        if (!isEmpty())
            bytes_ += ',';
    }
    QByteArray bytes_ = "{";
};

// The keys of some menus, as InBatch binds them.
struct MenuKeys {
    ArrayText branches, services, months;
    void add(const StatementRun &row)
    {
        branches.add(row.text(Branch));
        services.add(row.text(Service));
        months.add(row.integer(Month));
    }
    void bind(StatementRun &q, int position) const
    {
        q.bind(position, QByteArrayView(branches.finish()));
        q.bind(position + 1, QByteArrayView(services.finish()));
        q.bind(position + 2, QByteArrayView(months.finish()));
    }
};

QByteArray keyOf(QByteArrayView branch, QByteArrayView service, qint64 month)
{
    return branch.toByteArray() + '\0' + service.toByteArray() + '\0' + QByteArray::number(month);
}

QByteArray keyOf(const StatementRun &row, int branch, int service, int month)
{
    return keyOf(row.text(branch), row.text(service), row.integer(month));
}

// A read menu waiting for its batch: its row in the read's run, and whether it is marked.
struct Waiting {
    int row;
    bool marked;
};

} // namespace

ds::DataPacket PostgresMenuStore::writeMarked(const MenuFilter &filter, qsizetype expectedRows,
                                              const MenuChange &change, const MarkedMenus &marked) const
{
    StatementRun update(db_, QStringLiteral("UPDATE CARDAPIO SET ") + change.setAndCondition +
                                 QStringLiteral(" AND") + QLatin1String(InBatch) +
                                 QStringLiteral(" RETURNING CDFILIAL, CDSERVFILI, DTMESCARD"));
    change.bind(update);
    const int keysAt = int(change.setAndCondition.count(QLatin1Char('?')));
    StatementRun stored(db_, QStringLiteral("SELECT CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDMATR, "
                                            "CDOPERAPROCARDMATR, NMOPERADOR FROM CARDAPIO WHERE") +
                                 QLatin1String(InBatch));
    int written = 0;
    ds::PacketBuilder out(contracts::aprovCardMatr::gridFields(), int(expectedRows));
    std::vector<Waiting> waiting; // the menus read since the last batch, in the grid's order
    MenuKeys batch;
    int inBatch = 0;
    // Writes the batch, then hands on every menu waiting, as the write left it.
    const auto writeBatch = [&](StatementRun &run) {
        QSet<QByteArray> changed;
        QHash<QByteArray, MenuApproval> kept; // of the menus the write did not change, as stored now
        if (inBatch > 0) {
            batch.bind(update, keysAt);
            while (update.next())
                changed.insert(keyOf(update, 0, 1, 2));
            update.reset();
        }
        if (changed.size() < inBatch) {
            MenuKeys unchanged;
            for (const Waiting &w : waiting) {
                run.moveTo(w.row);
                if (w.marked && !changed.contains(keyOf(run, Branch, Service, Month)))
                    unchanged.add(run);
            }
            unchanged.bind(stored, 0);
            while (stored.next())
                kept.insert(keyOf(stored, 0, 1, 2),
                            stored.isNull(3) ? MenuApproval{}
                                             : MenuApproval{stored.integer(3), stored.text(4).toByteArray(),
                                                            stored.text(5).toByteArray()});
            stored.reset();
        }
        for (const Waiting &w : waiting) {
            run.moveTo(w.row);
            if (!w.marked) {
                appendGridRow(out, run);
                continue;
            }
            const bool isChanged = changed.contains(keyOf(run, Branch, Service, Month));
            const MenuApproval approval = isChanged ? MenuApproval{} : kept.value(keyOf(run, Branch, Service, Month));
            written += isChanged;
            marked.written(run, isChanged, approval);
            appendGridRow(out, run, isChanged ? &change.leaves : &approval);
        }
        waiting.clear();
        batch = {};
        inBatch = 0;
    };
    readMenus(
        filter,
        [&](StatementRun &row) {
            const bool isMarked = marked.toWrite(row).has_value(); // the statement's condition decides
            waiting.push_back({row.row(), isMarked});
            if (!isMarked)
                return;
            batch.add(row);
            if (++inBatch < WriteBatch)
                return;
            const int at = row.row();
            writeBatch(row);
            row.moveTo(at);
        },
        writeBatch);
    marked.afterRead();
    for (; written > 0; --written)
        marked.afterEachWrite();
    return out.finish();
}

void PostgresMenuStore::appendHistory(const QVector<MenuDecision> &decided, QByteArrayView action,
                                      QByteArrayView operatorCode, qint64 when) const
{
    if (decided.isEmpty())
        return;
    ArrayText branches, services, months, observations;
    for (const MenuDecision &d : decided) {
        branches.add(d.branch);
        services.add(d.service);
        months.add(d.month);
        if (d.observation.isEmpty())
            observations.addNull();
        else
            observations.add(d.observation);
    }
    StatementRun insert(db_, QStringLiteral("INSERT INTO HISTAPROCARDMATR (CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, "
                                            "CDOPERADOR, DTACAO, DSOBSAPROCARDMATR) "
                                            "SELECT F, S, M, ?::text, ?::text, ?::int8, O FROM UNNEST(?::text[], ?::text[], ?::int8[], "
                                            "?::text[]) AS H(F, S, M, O)"));
    insert.bind(0, action);
    insert.bind(1, operatorCode);
    insert.bind(2, when);
    insert.bind(3, QByteArrayView(branches.finish()));
    insert.bind(4, QByteArrayView(services.finish()));
    insert.bind(5, QByteArrayView(months.finish()));
    insert.bind(6, QByteArrayView(observations.finish()));
    insert.exec();
}

} // namespace appserver
