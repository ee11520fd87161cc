#include "appserver/StatementRun.h"

#include <QSqlError>
#include <stdexcept>

namespace appserver {

StatementRun::StatementRun(const Database &db, const QString &sql, Rows rows)
{
    if (db.isPostgres()) {
        query_ = &db.statement(sql);
        query_->setForwardOnly(rows == Rows::Streamed);
    } else {
        sqlite_ = &db.sqliteStatement(sql);
    }
}

StatementRun::~StatementRun()
{
    reset();
    if (sqlite_)
        sqlite_->clearBindings();
}

void StatementRun::bind(int position, qint64 value)
{
    if (sqlite_)
        sqlite_->bind(position, value);
    else
        query_->bindValue(position, value);
}

void StatementRun::bind(int position, double value)
{
    if (sqlite_)
        sqlite_->bind(position, value);
    else
        query_->bindValue(position, value);
}

void StatementRun::bind(int position, const QString &text)
{
    if (sqlite_)
        sqlite_->bind(position, text);
    else
        query_->bindValue(position, text);
}

void StatementRun::bind(int position, QByteArrayView utf8)
{
    if (sqlite_)
        sqlite_->bind(position, utf8);
    else
        query_->bindValue(position, QString::fromUtf8(utf8));
}

void StatementRun::bindKept(int position, QByteArrayView utf8)
{
    if (sqlite_)
        sqlite_->bindKept(position, utf8);
    else
        bind(position, utf8); // QtSql keeps its own copy
}

void StatementRun::bindNull(int position)
{
    if (sqlite_)
        sqlite_->bindNull(position);
    else
        query_->bindValue(position, QVariant(QMetaType::fromType<QString>()));
}

void StatementRun::start()
{
    started_ = true;
    if (query_ && !query_->exec())
        throw std::runtime_error(QStringLiteral("Um comando SQL falhou: %1").arg(query_->lastError().text()).toStdString());
}

void StatementRun::exec()
{
    start();
    if (sqlite_) {
        sqlite_->exec();
        affected_ = sqlite_->changes();
    } else {
        affected_ = query_->numRowsAffected();
    }
}

bool StatementRun::next()
{
    if (!started_)
        start();
    if (sqlite_)
        return sqlite_->next();
    texts_.clear();
    return query_->next();
}

int StatementRun::rowsAffected() const
{
    return affected_;
}

void StatementRun::reset()
{
    if (sqlite_)
        sqlite_->reset();
    else if (started_)
        query_->finish();
    started_ = false;
}

bool StatementRun::isNull(int column) const
{
    return sqlite_ ? sqlite_->isNull(column) : query_->isNull(column);
}

qint64 StatementRun::integer(int column) const
{
    return sqlite_ ? sqlite_->integer(column) : query_->value(column).toLongLong();
}

double StatementRun::real(int column) const
{
    return sqlite_ ? sqlite_->real(column) : query_->value(column).toDouble();
}

QByteArrayView StatementRun::text(int column) const
{
    if (sqlite_)
        return sqlite_->text(column);
    if (texts_.size() <= size_t(column))
        texts_.resize(size_t(column) + 1);
    texts_[size_t(column)] = query_->value(column).toString().toUtf8();
    return texts_[size_t(column)];
}

QString StatementRun::string(int column) const
{
    return sqlite_ ? QString::fromUtf8(sqlite_->text(column)) : query_->value(column).toString();
}

} // namespace appserver
