/*
 * Relays a data set's notifications as Qt signals through Link, an observer registered with at
 * most one data set at a time. Requests from controls travel the other way through Edit().
 */
#include "platform/ui/DataSource.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetObserver.h"

namespace ui {

class DataSource::Link : public ds::DataSetObserver {
public:
    explicit Link(DataSource *source) : source_(source) {}
    void dataSetChanged() override { emit source_->dataSetChanged(); }
    void recordChanged(int row) override { emit source_->recordChanged(row); }
    void cursorMoved() override { emit source_->cursorMoved(); }
    void stateChanged() override { emit source_->stateChanged(); }

private:
    DataSource *source_;
};

DataSource::DataSource(QObject *parent) : QObject(parent), link_(std::make_unique<Link>(this)) {}

DataSource::~DataSource()
{
    // Must come before link_ is destroyed, or the data set would keep a pointer to a dead
    // observer.
    if (dataSet_)
        dataSet_->removeObserver(link_.get());
}

void DataSource::setDataSet(ds::ClientDataSet *dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->removeObserver(link_.get());
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addObserver(link_.get());
    // Sent for a null data set as well, so bound controls can empty themselves.
    emit dataSetChanged();
}

void DataSource::setAutoEdit(bool on)
{
    if (on == autoEdit_)
        return;
    autoEdit_ = on;
    // Whether a control accepts typing depends on this setting; DBMemo, for one, recomputes its
    // read-only state on this signal.
    emit stateChanged();
}

bool DataSource::isActive() const
{
    return dataSet_ && dataSet_->Active();
}

bool DataSource::isEditing() const
{
    return dataSet_ && (dataSet_->State() == ds::DataSetState::Edit || dataSet_->State() == ds::DataSetState::Insert);
}

bool DataSource::Edit()
{
    if (!isActive())
        return false;
    if (isEditing())
        return true;
    if (!autoEdit_)
        return false;
    dataSet_->Edit();
    // The state is read back because an empty data set goes into insert mode instead, which counts
    // as editing too.
    return isEditing();
}

} // namespace ui
