#include "approval/Cli_qmv31500.h"
#include "approval/TfrmAprovCardMat.h"
#include "platform/ui/DBGrid.h"
#include "report/TfrmMatAprovCard.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

namespace {

QString plain(QString text)
{
    return text.remove('&');
}

// Every caption of the form that is wider than the room its control gives it, as
// "control: needs N, has M" (pixels). Labels, radio buttons, check boxes, group box titles, buttons
// with a text and the grid's column titles.
QStringList clipped(QWidget *form)
{
    QStringList out;
    const auto check = [&](const QString &what, int needs, int has) {
        if (needs > has)
            out << QString("%1: needs %2, has %3").arg(what).arg(needs).arg(has);
    };
    for (QLabel *l : form->findChildren<QLabel *>())
        if (!l->text().isEmpty() && l->isVisibleTo(form))
            check(l->objectName(), l->fontMetrics().horizontalAdvance(plain(l->text())), l->contentsRect().width());
    for (QAbstractButton *b : form->findChildren<QAbstractButton *>())
        if (!b->text().isEmpty() && b->isVisibleTo(form))
            check(b->objectName(), b->sizeHint().width(), b->width());
    for (QGroupBox *g : form->findChildren<QGroupBox *>())
        if (!g->title().isEmpty()) // the title starts 8 pixels in and keeps as much room on its right
            check(g->objectName(), g->fontMetrics().horizontalAdvance(plain(g->title())) + 16, g->width());
    for (ui::DBGrid *grid : form->findChildren<ui::DBGrid *>()) {
        QHeaderView *h = grid->horizontalHeader();
        for (int i = 0; i < h->count(); ++i)
            check(QString("%1 column %2 \"%3\"")
                      .arg(grid->objectName())
                      .arg(i + 1)
                      .arg(grid->model()->headerData(i, Qt::Horizontal).toString()),
                  h->sectionSizeHint(i), h->sectionSize(i));
    }
    return out;
}

} // namespace

// Both screens' layouts as drawn: no caption is cut.
class TestLayoutFit : public QObject {
    Q_OBJECT
private slots:
    void everyCaptionFits()
    {
        ScriptedHost h;
        ScriptedServer server;
        h.serverPort = server.port();
        approval::criaLibCardFilial();
        QVERIFY(frmAprovCardMat);
        auto *report = new TfrmMatAprovCard(&h.mainWindow);
        const QStringList cut = clipped(frmAprovCardMat) + clipped(report);
        delete report;
        h.closeScreens();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    }
};

QTEST_MAIN(TestLayoutFit)
#include "tst_layoutfit.moc"
