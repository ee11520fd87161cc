#pragma once

#include "platform/dataset/DataPacket.h"
#include "platform/rpc/MethodArguments.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

namespace appserver {

// The menu month of a date, as stored: its first day at midnight.
qint64 monthOf(const QDateTime &date);

// One row of a client's grid packet as a write request: the row's key and month, whether it is
// marked, and its row observation when the packet changed it (empty text stands for none). The
// key is in UTF-8, the bytes the database stores and compares, ready to bind and to look up:
// the very bytes of the packet's cells (see WriteArguments::grid), since a month's write names
// ten thousand rows and more, so a copy of a key must not outlive its WriteArguments.
struct GridRowRequest {
    QByteArray branch, service;
    qint64 month = 0;
    bool marked = false;
    std::optional<QString> observation;
};

// A code of a request row's key as a refusal quotes it.
QString quotedCode(const QByteArray &utf8);

// The arguments that confirmar and cancelar share, read and checked as a whole before anything
// is written: a call that fails here has touched nothing.
struct WriteArguments {
    QString group, branches, services, operatorCode;
    qint64 month = 0;
    // The general observation when its packet carries a change.
    std::optional<QString> generalObservation;
    // The grid packet when one was sent (the marked-rows path), which holds the bytes of the
    // rows' keys, and its rows that ask for a write: marked, or with a changed row observation.
    // Rows the packet inserted or deleted are none of them: the rows are the server's.
    std::optional<ds::DataPacket> grid;
    QVector<GridRowRequest> rows;
};

// Reads the arguments that confirmar and cancelar share (group, branch list, service list, month,
// operator, observation packet or Null, grid packet or Null).
WriteArguments readWriteArguments(const rpc::MethodArguments &a);

} // namespace appserver
