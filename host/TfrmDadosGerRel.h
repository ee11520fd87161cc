#pragma once

#include "host/CloseAction.h"
#include "host/FormBase.h"
#include "host/TReportDesignerDialog.h"

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;

namespace ui {
class Panel;
}

namespace host {

class TButtonFlat;

// Base of the report-parameter screens: a group box for the filters, the print, preview and
// save-as buttons and the report designer dialog that runs the report of the screen's code.
// Shown modally; closing releases the window.
class TfrmDadosGerRel : public QDialog, public FormBase {
    Q_OBJECT
public:
    QLabel *lblCodTela = nullptr;
    QGroupBox *grbDadosRel = nullptr;
    QFrame *bvlSeparator = nullptr;
    ui::Panel *panRelat = nullptr;
    ui::Panel *panMenu = nullptr;
    QLabel *lblCodRel = nullptr;
    TButtonFlat *sbtPrint = nullptr;
    TButtonFlat *sbtPreview = nullptr;
    TButtonFlat *sbtSalvarComo = nullptr;
    TReportDesignerDialog rpddPadrao;

protected:
    explicit TfrmDadosGerRel(QWidget *parent = nullptr);

    void loadLayout(const QString &screenCode, const QString &layoutFile, const QString &messagesFile);
    void runCreate();

    void FormCreate(QObject *sender);
    void FormActivate(QObject *sender);
    void FormClose(QObject *sender, CloseAction &action);
    void sbtPrintClick(QObject *sender);
    void sbtPreviewClick(QObject *sender);
    void sbtSalvarComoClick(QObject *sender);

    // The screen's handlers, bound to the window's events and the three buttons.
    virtual void onCreate() = 0;
    virtual void onActivate() = 0;
    virtual void onClose(CloseAction &action) = 0;
    virtual void onPrint() = 0;
    virtual void onPreview() = 0;
    virtual void onSaveAs() = 0;

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    bool closing_ = false;
};

} // namespace host
