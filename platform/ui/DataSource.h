#pragma once

#include <QObject>
#include <memory>

namespace ds {
class ClientDataSet;
}

namespace ui {

// Binds controls to a data set. Controls hear the data set through the signals below; with
// automatic editing on, typing in a bound control puts the data set into edit mode. The data
// set must outlive its attachment (detach it, or attach another, before it is destroyed).
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    ds::ClientDataSet *DataSet() const { return dataSet_; }
    void setDataSet(ds::ClientDataSet *dataSet);
    bool AutoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on);

    bool isActive() const;
    bool isEditing() const;
    // Puts the data set into edit mode for a bound control. False, and nothing changes, when the
    // data set is closed, or automatic editing is off and the data set is not editing already.
    bool Edit();

signals:
    void dataSetChanged(); // opened, closed, rows replaced, or attached to another data set
    void recordChanged(int row);
    void cursorMoved();
    void stateChanged();

private:
    class Link;
    std::unique_ptr<Link> link_;
    ds::ClientDataSet *dataSet_ = nullptr;
    bool autoEdit_ = true;
};

} // namespace ui
