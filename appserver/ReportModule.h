#pragma once

#include "appserver/Database.h"
#include "platform/dataset/DataPacket.h"
#include "platform/rpc/ServerModules.h"

#include <QDateTime>
#include <QMap>

namespace appserver {

// The module "rdmRelatorio" (contracts/RelatorioContract.h): the rows of the host's reports, one
// query per report code.
//
// getRelatorio(code, parameters) answers the rows of the report `code` as a data packet;
// `parameters` is the list of the report's query parameters as [name, value] pairs. Each query
// binds its values (no value ever enters the SQL text) and returns only rows of branches that
// the session's operator is linked to, whatever the parameters name.
//
// getRelatorioParte(code, parameters, after, limit) answers the same rows a part at a time, in
// the report's order (branch, service, month): at most `limit` rows after the key `after` (Null
// for the first part), with the count of all the report's rows in the first part.
class ReportModule {
public:
    explicit ReportModule(const Database &db) : db_(db) {}
    void registerIn(rpc::ModuleRegistry &registry);

    // The query parameters of one call by name; MethodError names a malformed one.
    class Parameters {
    public:
        Parameters(const QString &report, const QVariant &list);
        bool has(const QString &name) const { return values_.contains(name); }
        // A parameter the query needs: MethodError when it is missing, null or not of the type.
        QString text(const QString &name) const;
        QDateTime date(const QString &name) const;
        // A parameter the query may do without: the empty text when it is missing.
        QString optionalText(const QString &name) const;

    private:
        const QVariant &required(const QString &name) const;
        QString report_; // the report's code as refusals quote it
        QMap<QString, QVariant> values_;
    };

    // One part of a report: the rows after a key (none: from the first row), at most `limit`.
    struct Part {
        bool fromStart = true;
        QString branch, service; // the key of the last row received
        qint64 month = 0;
        int limit = 0;
    };

    // The approval report QMV31510 (see the report's definition for its parameters): every row,
    // or only `part`'s rows; `count`, when given, takes the count of all the rows after the
    // part's key.
    ds::DataPacket approvals(const rpc::Session &session, const Parameters &p, const Part *part = nullptr,
                             int *count = nullptr) const;

private:
    QVariant getRelatorio(const rpc::Session &s, rpc::MethodArguments &a);
    QVariant getRelatorioParte(const rpc::Session &s, rpc::MethodArguments &a);

    const Database &db_;
};

} // namespace appserver
