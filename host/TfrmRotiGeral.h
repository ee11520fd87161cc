#pragma once

#include "host/CloseAction.h"
#include "host/FormBase.h"

#include <QWidget>

class QGroupBox;
class QLabel;

namespace ui {
class Panel;
}

namespace host {

class TButtonFlat;

// Base of the multi-document screens: a group box for the screen's own controls, a button column
// with the confirm and close buttons, and the message table. The screen's layout carries these
// controls by name. Closing the window releases it.
//
// Keyboard shortcuts of the base key handler: F2 runs the confirm button, Escape closes the
// screen.
class TfrmRotiGeral : public QWidget, public FormBase {
    Q_OBJECT
public:
    QLabel *lblCodTela = nullptr;
    QGroupBox *grbDadosRel = nullptr;
    ui::Panel *panMenu = nullptr;
    ui::Panel *panHelp = nullptr;
    ui::Panel *panBotoes = nullptr;
    TButtonFlat *sbtCancel = nullptr;
    TButtonFlat *sbtConfirma = nullptr;

    // Closes the screen as the operator would (its MDI window too).
    void Close();

protected:
    explicit TfrmRotiGeral(QWidget *parent = nullptr);

    // Builds the window from the layout; throws HostError when it cannot be built.
    void loadLayout(const QString &screenCode, const QString &layoutFile, const QString &messagesFile);
    // Runs the derived screen's create handler the way window creation does: an error inside it
    // is reported and the window exists all the same.
    void runCreate();

    // Base handlers, called first by the screen's handlers of the same names.
    void FormCreate(QObject *sender);
    void FormClose(QObject *sender, CloseAction &action);
    void FormKeyDown(QObject *sender, quint16 &key, Qt::KeyboardModifiers shift);

    // The screen's handlers, bound to the window's events.
    virtual void onCreate() = 0;
    virtual void onClose(CloseAction &action) = 0;
    virtual void onKeyDown(quint16 &key, Qt::KeyboardModifiers shift) = 0;

    void closeEvent(QCloseEvent *event) override;
    // The window sees every key before the focused control does (key preview); a key handler
    // that sets the key to 0 keeps it from the control.
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace host
