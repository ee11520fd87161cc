// The approval grid: the computed approval texts, the painted marker, marking by click, Space and
// title click, the one editable column, no new rows, and past-deadline rows greyed.

#include "approval/TfrmAprovCardMat.h"

#include "approval/DateTexts.h"
#include "approval/MenuTotals.h"
#include "host/Consiste.h"
#include "platform/dataset/FilteredCopy.h"
#include "platform/dataset/SilentAbort.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/VirtualKey.h"

#include <QLabel>

namespace {

const QString markerField = QStringLiteral("IDMARCADO");
const QString editableField = QStringLiteral("DSOBSAPROCARDMATR");
// The glyphs' background, painted in the cell's brush colour.
const QColor glyphBackground(128, 128, 0);

} // namespace

void TfrmAprovCardMat::cdsAprovCardMatrCalcFields(ds::ClientDataSet &dataSet)
{
    const QLocale locale;
    const ds::Field branchApproval = dataSet.FieldByName(QStringLiteral("DTAPROCARDFILI"));
    if (!EmptyString(branchApproval.AsString()))
        dataSet.FieldByName(QStringLiteral("DTAPROVFILIAL"))
            .setAsString(approval::approvalStamp(branchApproval.AsDateTime(), locale));
    const ds::Field headApproval = dataSet.FieldByName(QStringLiteral("DTAPROCARDMATR"));
    if (!EmptyString(headApproval.AsString()))
        dataSet.FieldByName(QStringLiteral("DTAPROVMATRIZ"))
            .setAsString(approval::approvalStamp(headApproval.AsDateTime(), locale) + QLatin1Char(' ') +
                         dataSet.FieldByName(QStringLiteral("NMOPERADOR")).AsString());
}

void TfrmAprovCardMat::cdsAprovCardMatrBeforeInsert(ds::ClientDataSet &)
{
    throw ds::SilentAbort(); // the rows are the server's: none is ever added here
}

void TfrmAprovCardMat::dbgDadosDrawColumnCell(QObject *, const QRect &rect, int, const ui::GridColumn &column, int)
{
    if (cdsAprovCardMatr.IsEmpty() || column.FieldName != markerField)
        return;
    const QVariant mark = cdsAprovCardMatr.valueAt(dbgDados->DrawingRow(), cdsAprovCardMatr.FieldIndex(markerField));
    const QImage glyph = (mark.toString() == QLatin1String("S") ? imgCheck : imgUnC)->pixmap().toImage();
    ui::GridCanvas &canvas = dbgDados->Canvas();
    canvas.FillRect(rect); // hides the letter the default painting wrote
    canvas.BrushCopy(QRect(rect.left() + 2, rect.top(), glyph.width(), rect.height()), glyph,
                     QRect(0, 0, glyph.width(), rect.height()), glyphBackground);
}

bool TfrmAprovCardMat::currentRowDeadlinePassed()
{
    return cdsAprovCardMatr.IsEmpty() || rowDeadlinePassed(cdsAprovCardMatr.currentRow());
}

bool TfrmAprovCardMat::rowDeadlinePassed(int row)
{
    return approval::deadlinePassed(
        cdsAprovCardMatr.valueAt(row, cdsAprovCardMatr.FieldIndex(QStringLiteral("DTLIMAPROVMATR"))),
        QDate::currentDate());
}

// Removing a mark is always allowed: a row marked by the title click past its deadline, or for
// which a call was refused, must not stay marked. Only setting one passes the checks.
void TfrmAprovCardMat::dbgDadosCellClick(const ui::GridColumn &)
{
    if (dbgDados->SelectedFieldName() != markerField || cdsAprovCardMatr.IsEmpty())
        return;
    ds::Field mark = cdsAprovCardMatr.FieldByName(markerField);
    const bool marking = mark.AsString() == QLatin1String("N");
    if (marking) {
        if (!OperadorTemAcesso())
            MensErro(msgPadrao.Msg(QStringLiteral("OPER_SEM_ACESSO")), true);
        if (currentRowDeadlinePassed())
            MensErro(msgPadrao.Msg(QStringLiteral("DATA_LIMITE")), true);
    }
    if (marking && cdsAprovCardMatr.FieldByName(QStringLiteral("IDRESTRAPROVCARD")).AsString() == QLatin1String("S")) {
        const QString branch = cdsAprovCardMatr.FieldByName(QStringLiteral("CDFILIAL")).AsString();
        const QString service = cdsAprovCardMatr.FieldByName(QStringLiteral("CDSERVFILI")).AsString();
        if (VerificaRestricoes(branch, service)) {
            offerRestrictionsScreen(branch, service);
            return;
        }
    }
    cdsAprovCardMatr.Edit();
    mark.setAsString(marking ? QStringLiteral("S") : QStringLiteral("N"));
    cdsAprovCardMatr.Post();
}

// Space marks as a click does; F8 shows the menu's history; Ctrl+Delete does nothing: no row is
// ever removed here, as none is added.
void TfrmAprovCardMat::dbgDadosKeyDown(QObject *, quint16 &key, Qt::KeyboardModifiers shift)
{
    if (key == ui::vk::Space) {
        dbgDadosCellClick(dbgDados->Columns().value(dbgDados->SelectedIndex()));
    } else if (key == ui::vk::F8) {
        key = 0;
        showMenuHistory();
    } else if (key == ui::vk::Delete && (shift & Qt::ControlModifier)) {
        key = 0;
    }
}

void TfrmAprovCardMat::dbgDadosTitleClick(const ui::GridColumn &column)
{
    if (column.FieldName != markerField || !OperadorTemAcesso() || currentRowDeadlinePassed() ||
        cdsAprovCardMatr.IsEmpty())
        return;
    commitGridEdit();
    chMarcaTodos = chMarcaTodos == QLatin1Char('S') ? QLatin1Char('N') : QLatin1Char('S');
    // Every row marked or unmarked as one edit and post per row would, the cursor left where it
    // was and the grid repainted once.
    cdsAprovCardMatr.setOnEveryRow(cdsAprovCardMatr.FieldByName(markerField).index(), QString(chMarcaTodos));
}

void TfrmAprovCardMat::dbgDadosEnter(QObject *)
{
    dbgDados->setOption(ui::dgEditing, dbgDados->SelectedFieldName() == editableField);
}

void TfrmAprovCardMat::dbgDadosColEnter(QObject *sender)
{
    dbgDadosEnter(sender);
}

bool TfrmAprovCardMat::servicoSelecionado() const
{
    return ds::anyRowMatches(cdsAprovCardMatr, QStringLiteral("IDMARCADO = 'S'"));
}
