#pragma once

#include "platform/dataset/Columns.h"
#include "platform/dataset/DataPacket.h"

#include <QVariant>

// The rows of a report fetched in parts, joined as they arrive into one packet of loaded rows.
// Every part must have the first one's fields (HostError otherwise: the server changed in
// between); lastKey() is the key the next part is asked after.
class ReportParts {
public:
    // `expectedRows` (the count the first part came with) sizes the columns once.
    ReportParts(const ds::DataPacket &first, int expectedRows);

    void append(const ds::DataPacket &part);
    int rowCount() const { return int(columns_.rowCount()); }
    // [CDFILIAL, CDSERVFILI, DTMESCARD] of the last row received.
    QVariant lastKey() const;
    ds::DataPacket rows() const;

private:
    QVector<ds::FieldDef> fields_;
    ds::Columns columns_;
    QVector<int> keyFields_;
};
