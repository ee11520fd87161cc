#pragma once

#include "platform/dataset/ClientDataSet.h"

#include <QString>

// What the approval screen's suites do to its data sets as the operator would, and how they name
// a grid row: by its key "branch/service" ("0002/00001").

// The key of the grid row under the cursor.
inline QString currentKey(ds::ClientDataSet &grid)
{
    return grid.FieldByName("CDFILIAL").AsString() + "/" + grid.FieldByName("CDSERVFILI").AsString();
}

// Moves the grid's cursor to the row of `key`; false when no row has it.
inline bool locateKey(ds::ClientDataSet &grid, const QString &key)
{
    return grid.Locate({"CDFILIAL", "CDSERVFILI"}, {key.left(4), key.mid(5)});
}

// Types into the observation memo (an edit, or an insert into an empty data set), unposted.
inline void typeObservation(ds::ClientDataSet &observation, const QString &text)
{
    observation.Edit();
    observation.FieldByName("DSGERAPROCARDMATR").setAsString(text);
}
