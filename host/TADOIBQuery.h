#pragma once

#include "platform/dataset/ClientDataSet.h"

#include <QMap>
#include <QStringList>

namespace host {

// The host's local database (data module dtmDBGeral): an SQLite file the shell opens read-only
// under the connection name "dtbGeral".
constexpr const char *LocalDatabaseConnection = "dtbGeral";

// A read-only query on the local database. Parameters are bound by name (":P_CDOPERADOR"),
// never spliced into the text. Open runs it and fills Query, a data set with the query's
// declared fields that a data source can show.
class TADOIBQuery {
public:
    explicit TADOIBQuery(const QString &name) : Query(name)
    {
        Query.Provider = [this](ds::ClientDataSet &) { Open(); };
    }

    QStringList SQL;
    ds::ClientDataSet Query;

    QVariant &ParamByName(const QString &name) { return params_[name]; }
    void Open(); // throws HostError with the database's text
    void Close() { Query.Close(); }
    bool Active() const { return Query.Active(); }
    bool Eof() const { return Query.Eof(); }
    void Next() { Query.Next(); }

private:
    QMap<QString, QVariant> params_;
};

} // namespace host
