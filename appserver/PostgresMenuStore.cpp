#include "appserver/PostgresMenuStore.h"

#include <charconv>
#include <string>
#include <vector>

namespace appserver {

PostgresMenuStore::PostgresMenuStore(const Database &db, int writeBatch)
    : MenuStore(db, QString()), writeBatch_(writeBatch)
{
}

namespace {

// The menus of a batch, as the three arrays of their keys' columns numbered by their position in
// the batch (from 1): K(KF, KS, KM, KN).
const char *const Batch = "UNNEST($%1::text[], $%2::text[], $%3::int8[]) WITH ORDINALITY AS K(KF, KS, KM, KN)";
const char *const InBatch = "CDFILIAL = K.KF AND CDSERVFILI = K.KS AND DTMESCARD = K.KM";

// The UPDATE of a change on a batch of menus, joined with their keys as the arrays bound after
// the change's own values (numbered after them, since the join comes before the change's
// condition in the text). Answers the batch positions of the menus it changed.
QString batchUpdate(const QString &setAndCondition)
{
    const qsizetype where = setAndCondition.indexOf(QLatin1String(" WHERE "));
    const qsizetype values = setAndCondition.count(QLatin1Char('?'));
    return QStringLiteral("UPDATE CARDAPIO SET %1 FROM %2 WHERE %3 AND %4 RETURNING K.KN")
        .arg(setAndCondition.left(where), QString::fromLatin1(Batch).arg(values + 1).arg(values + 2).arg(values + 3),
             setAndCondition.mid(where + 7), QLatin1String(InBatch));
}

// A one-dimensional array in PostgreSQL's text form, its texts quoted. It is built for every
// menu a write touches, seven values a menu: texts go in whole up to the next character to
// escape, numbers through a buffer of their own, all into one standard string whose appends are
// inline (a month's write makes some seventy thousand of them).
class ArrayText {
public:
    void add(QByteArrayView text)
    {
        separate();
        bytes_ += '"';
        const char *from = text.data();
        const char *const end = from + text.size();
        for (const char *c = from; c != end; ++c)
            if (*c == '"' || *c == '\\') {
                bytes_.append(from, c).append(1, '\\');
                from = c;
            }
        bytes_.append(from, end).append(1, '"');
    }
    void add(qint64 value)
    {
        separate();
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        bytes_.append(digits, written.ptr);
    }
    void addNull()
    {
        separate();
        bytes_ += "NULL";
    }
    std::string finish() const { return bytes_ + '}'; }

private:
    void separate()
    {
        if (bytes_.size() > 1)
            bytes_ += ',';
    }
    std::string bytes_ = "{";
};

// The keys of some menus, as Batch binds them.
struct MenuKeys {
    ArrayText branches, services, months;
    int count = 0;
    void add(const StatementRun &row)
    {
        branches.add(row.text(Branch));
        services.add(row.text(Service));
        months.add(row.integer(Month));
        ++count;
    }
    void bind(StatementRun &q, int position) const
    {
        q.bind(position, QByteArrayView(branches.finish()));
        q.bind(position + 1, QByteArrayView(services.finish()));
        q.bind(position + 2, QByteArrayView(months.finish()));
    }
};

// A read menu waiting for its batch: its row in the read's run, and its position in the batch
// (-1 for a menu not marked).
struct Waiting {
    int row;
    int inBatch;
};

} // namespace

ds::DataPacket PostgresMenuStore::writeMarked(const MenuFilter &filter, qsizetype expectedRows,
                                              const MenuChange &change, const MarkedMenus &marked) const
{
    StatementRun update(db_, batchUpdate(change.setAndCondition));
    change.bind(update);
    const int keysAt = int(change.setAndCondition.count(QLatin1Char('?')));
    StatementRun stored(db_, QStringLiteral("SELECT K.KN, DTAPROCARDMATR, CDOPERAPROCARDMATR, NMOPERADOR FROM %1 "
                                            "JOIN CARDAPIO ON %2")
                                 .arg(QString::fromLatin1(Batch).arg(1).arg(2).arg(3), QLatin1String(InBatch)));
    int written = 0;
    ds::DataPacket grid;
    // The grid's rows, appended a column at a time once the last batch is written: each menu's
    // row of the read's run, and the approval that stands in for the one read, if any.
    std::vector<int> rows;
    std::vector<std::optional<MenuApproval>> approvals;
    rows.reserve(size_t(expectedRows));
    approvals.reserve(size_t(expectedRows));
    std::vector<Waiting> waiting; // the menus read since the last batch, in the grid's order
    MenuKeys batch;
    std::vector<char> changed;      // by position in the batch
    std::vector<MenuApproval> kept; // by position in the batch, of the menus not changed: as stored now
    // Writes the batch, then hands on every menu waiting, as the write left it.
    const auto writeBatch = [&](StatementRun &run) {
        changed.assign(size_t(batch.count), 0);
        int changes = 0;
        if (batch.count > 0) {
            batch.bind(update, keysAt);
            for (; update.next(); ++changes)
                changed[size_t(update.integer(0) - 1)] = 1;
            update.reset();
        }
        if (changes < batch.count) {
            kept.assign(size_t(batch.count), {});
            MenuKeys unchanged;
            std::vector<int> positions; // in the batch, of each menu of `unchanged`
            for (const Waiting &w : waiting)
                if (w.inBatch >= 0 && !changed[size_t(w.inBatch)]) {
                    run.moveTo(w.row);
                    unchanged.add(run);
                    positions.push_back(w.inBatch);
                }
            unchanged.bind(stored, 0);
            while (stored.next())
                if (!stored.isNull(1))
                    kept[size_t(positions[size_t(stored.integer(0) - 1)])] = {
                        stored.integer(1), stored.text(2).toByteArray(), stored.text(3).toByteArray()};
            stored.reset();
        }
        for (const Waiting &w : waiting) {
            rows.push_back(w.row);
            if (w.inBatch < 0) {
                approvals.emplace_back();
                continue;
            }
            run.moveTo(w.row);
            const bool isChanged = changed[size_t(w.inBatch)];
            const MenuApproval &approval = isChanged ? change.leaves : kept[size_t(w.inBatch)];
            written += isChanged;
            marked.written(run, isChanged, isChanged ? MenuApproval{} : approval);
            approvals.push_back(approval);
        }
        waiting.clear();
        batch = {};
    };
    readMenus(
        filter,
        [&](StatementRun &row) {
            if (!marked.toWrite(row)) { // when it names the menu, the statement's condition decides
                waiting.push_back({row.row(), -1});
                return;
            }
            waiting.push_back({row.row(), batch.count});
            batch.add(row);
            if (batch.count < writeBatch_)
                return;
            const int at = row.row();
            writeBatch(row);
            row.moveTo(at);
        },
        [&](StatementRun &run) {
            writeBatch(run);
            MenuGridBuilder out(qsizetype(rows.size()));
            out.appendRows(run, rows, &approvals);
            grid = out.finish();
        });
    marked.afterRead();
    for (; written > 0; --written)
        marked.afterEachWrite();
    return grid;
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
    StatementRun insert(
        db_, QStringLiteral("INSERT INTO HISTAPROCARDMATR (CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, "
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
