#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class ReportDocument;

// The report's pages on screen: one page at a time at the chosen zoom, first / previous / next /
// last page, and printing. Only the page shown is rendered.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(const ReportDocument &document, std::function<void()> print, QWidget *parent);

    int currentPage() const { return page_; }
    double zoom() const { return zoom_; }
    void showPage(int page);
    void setZoom(double zoom);
    // The image of the page now shown.
    QImage pageImage() const;

private:
    void refresh();

    const ReportDocument &document_;
    std::function<void()> print_;
    int page_ = 0;
    double zoom_ = 1.0;
    QLabel *pageView_;
    QScrollArea *scroll_;
    QSpinBox *pageBox_;
    QLabel *pageCount_;
    QComboBox *zoomBox_;
};
