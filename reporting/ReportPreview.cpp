/*
 * Shows one report page at a time in a scrollable dialog, with a toolbar for moving, zooming and
 * printing. The buttons, the page box and the zoom box lead to showPage() or setZoom(), which
 * bring the request into range, store it and call refresh() to draw the page again. Both boxes
 * also have to follow changes made elsewhere, so their signals are blocked while code updates
 * them. The document is held by reference and must outlive the dialog.
 */
#include "reporting/ReportPreview.h"

#include "platform/ui/HandlerGuard.h"
#include "reporting/ReportDocument.h"
#include "reporting/ReportOutput.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

ReportPreview::ReportPreview(const ReportDocument &document, std::function<void()> print, QWidget *parent)
    : QDialog(parent), document_(document), print_(std::move(print)), pageView_(new QLabel), scroll_(new QScrollArea),
      pageBox_(new QSpinBox), pageCount_(new QLabel), zoomBox_(new QComboBox)
{
    setWindowTitle(QStringLiteral("Visualização: %1").arg(document.run().title));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *bar = new QToolBar;
    bar->addAction(QStringLiteral("Imprimir..."), this, [this] { ui::guarded([this] { print_(); }); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("|<"), this, [this] { showPage(0); })->setToolTip(QStringLiteral("Primeira página"));
    bar->addAction(QStringLiteral("<"), this, [this] { showPage(page_ - 1); })
        ->setToolTip(QStringLiteral("Página anterior"));
    // The upper limit is at least 1, so a document without pages still gives the box a valid
    // range.
    pageBox_->setRange(1, std::max(1, document.pageCount()));
    bar->addWidget(pageBox_);
    pageCount_->setText(QStringLiteral(" de %1 ").arg(document.pageCount()));
    bar->addWidget(pageCount_);
    bar->addAction(QStringLiteral(">"), this, [this] { showPage(page_ + 1); })
        ->setToolTip(QStringLiteral("Próxima página"));
    bar->addAction(QStringLiteral(">|"), this, [this] { showPage(document_.pageCount() - 1); })
        ->setToolTip(QStringLiteral("Última página"));
    bar->addSeparator();
    // Each entry carries its factor as data (75 % holds 0.75), which setZoom() later searches for.
    for (int percent : {50, 75, 100, 125, 150, 200})
        zoomBox_->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    // Index 2 is 100 %, matching the initial zoom_ of 1.0. The boxes' signals are connected
    // further down, so filling them here draws nothing.
    zoomBox_->setCurrentIndex(2);
    bar->addWidget(zoomBox_);
    bar->addSeparator();
    bar->addAction(QStringLiteral("Fechar"), this, &QDialog::accept);
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int value) { showPage(value - 1); });
    connect(zoomBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setZoom(zoomBox_->itemData(index).toDouble()); });

    pageView_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(pageView_);
    scroll_->setWidgetResizable(true);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(scroll_);
    // The page whole in width at 100 % where the screen is wide enough, never beyond the screen.
    const QRect screenArea = (parent ? parent->screen() : screen())->availableGeometry();
    const int pageWidth = qRound(document.pageSizePoints().width() * 96.0 / 72.0);
    // Room for the scroll bars and the frame, added so that they do not eat into the page's width.
    const int chrome = 2 * style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * scroll_->frameWidth();
    // At most 95 % of the screen's width and 90 % of its height. Multiplying before dividing keeps
    // the integer result: 1920 * 19 / 20 = 1824.
    resize(std::min(pageWidth + chrome, screenArea.width() * 19 / 20), screenArea.height() * 9 / 10);
    refresh();
}

void ReportPreview::showPage(int page)
{
    // The previous and next buttons pass page_ - 1 and page_ + 1 unchecked and rely on this clamp.
    // The inner max keeps the upper bound from falling below 0 when there are no pages.
    const int clamped = std::clamp(page, 0, std::max(0, document_.pageCount() - 1));
    // Skips the drawing when the page is already on screen, such as on a press of "next" at the
    // last page. A missing pixmap still forces it.
    if (clamped == page_ && pageBox_->value() == clamped + 1 && !pageView_->pixmap().isNull())
        return;
    page_ = clamped;
    refresh();
}

void ReportPreview::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    // A zoom outside the list, such as 1.1, finds no entry: the page is drawn at 1.1 and the box
    // keeps its previous choice.
    const int index = zoomBox_->findData(zoom_);
    if (index >= 0 && index != zoomBox_->currentIndex()) {
        // Without the block, the index change would call setZoom() again and the page would be
        // drawn twice.
        const QSignalBlocker block(zoomBox_);
        zoomBox_->setCurrentIndex(index);
    }
    refresh();
}

QImage ReportPreview::pageImage() const
{
    return pageView_->pixmap().toImage();
}

void ReportPreview::refresh()
{
    {
        // The box counts from 1 and page_ from 0. Blocking its signal keeps this update from
        // coming back through showPage().
        const QSignalBlocker block(pageBox_);
        pageBox_->setValue(page_ + 1);
    }
    pageView_->setPixmap(QPixmap::fromImage(renderReportPage(document_, page_, zoom_)));
}
