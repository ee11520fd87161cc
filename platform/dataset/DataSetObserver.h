#pragma once

#include <QtGlobal>

namespace ds {

// What a bound control hears from its data set. Notifications stop while the data set's
// controls are disabled; enabling them again sends one dataSetChanged.
class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    // Opened, closed, rows replaced, filtered or re-ordered: everything may have changed.
    virtual void dataSetChanged() = 0;
    // The values of the row at this position of the visible rows changed.
    virtual void recordChanged(int row) = 0;
    // The current row moved.
    virtual void cursorMoved() = 0;
    // Browse, edit, insert: the editing state changed.
    virtual void stateChanged() = 0;
    // A data field was set to one value on every visible row (ClientDataSet::setOnEveryRow), the
    // rows themselves staying as they were. Heard as dataSetChanged unless an observer can do
    // with less.
    virtual void fieldSetOnEveryRow(int field)
    {
        Q_UNUSED(field);
        dataSetChanged();
    }
};

} // namespace ds
