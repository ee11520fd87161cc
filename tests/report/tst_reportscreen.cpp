#include "Cli_qmv31510.h"
#include "Panel.h"
#include "ScriptedHost.h"
#include "ScriptedServer.h"
#include "TButtonFlat.h"
#include "TDateEditPlus.h"
#include "TfrmMatAprovCard.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

class TestReportScreen : public QObject {
    Q_OBJECT

    ScriptedHost *h = nullptr;
    std::unique_ptr<ScriptedServer> server;
    TfrmMatAprovCard *frm = nullptr;

private slots:
    void init()
    {
        h = new ScriptedHost;
        server = std::make_unique<ScriptedServer>();
        h->serverPort = server->port();
        frm = new TfrmMatAprovCard(&h->mainWindow);
    }
    void cleanup()
    {
        delete frm;
        delete h;
        server.reset();
    }

    void messageTableHoldsEveryEntryInItsStoredOrder()
    {
        const QStringList expected = {
            "Arq_Rel_Err|O arquivo contendo a definição do relatório de código '%s' não foi encontrado no diretório "
            "'%s'.",
            "NovoCaption|Título do relatório",
            "NovoPrompt|Informe o título do relatório:",
            "FILIAL_INF|Filial deve ser informada.",
            "SERV_VAZIO|Serviço deve ser informado.",
            "DATA_MENOR|Mês inicial deve ser menor ou igual ao final.",
            "DATA_INI|Mês inicial deve ser informado.",
            "DATA_FIN|Mês final deve ser informado.",
            "GRUPO_N_CAD|Agrupamento de Filiais não cadastrado.",
            "FILIAL|Filial",
            "SERVICO|Serviço",
            "N_SERV_CAD|Não há serviço cadastrado.",
            "N_FILI_CAD|Filial não cadastrada.",
            "V_Reg_Serv|Verificando registros no servidor...",
        };
        QCOMPARE(frm->msgPadrao.Messages, expected);
    }

    void layoutAndInitialFilters()
    {
        QCOMPARE(frm->windowTitle(), QString("Aprovação do Cardápio pela Matriz"));
        QCOMPARE(frm->size(), QSize(422, 214));
        QCOMPARE(frm->lblCodTela->text(), QString("QMV31510"));
        QCOMPARE(frm->lblCodRel->text(), QString("QMV31510"));
        QCOMPARE(frm->lblCodRel->geometry().left(), 350);
        QCOMPARE(frm->grbDadosRel->size(), QSize(422, 187));
        QCOMPARE(frm->bvlSeparator->width(), 418);
        QCOMPARE(frm->panRelat->width(), 418);
        QCOMPARE(frm->grbAgrupFilial->geometry(), QRect(5, 44, 411, 44));
        QCOMPARE(frm->grbAgrupFilial->title(), QString("Agrupamento de Filiais"));
        QCOMPARE(frm->grbData->geometry(), QRect(277, 89, 140, 72));
        QCOMPARE(frm->depMesCardIni->geometry(), QRect(30, 15, 100, 21));
        QCOMPARE(frm->lblDtFin->text(), QString("até"));
        QCOMPARE(frm->chbCardAprov->text(), QString("Somente Cardápio Aprovado"));
        QVERIFY(frm->chbCardAprov->font().bold());
        QVERIFY(!frm->chbCardAprov->isChecked());
        QVERIFY(frm->rbtTodosFili->isChecked());
        QVERIFY(frm->rbtTodosServ->isChecked());
        QVERIFY(!frm->btnFilial->isEnabled());
        QVERIFY(!frm->btnServico->isEnabled());
        QVERIFY(frm->depMesCardIni->text().isEmpty());
        QVERIFY(frm->depMesCardFin->text().isEmpty());
        QVERIFY(frm->stListaFili.isEmpty());
        QVERIFY(frm->stListaServ.isEmpty());
        QCOMPARE(frm->rpddPadrao.ReportCode, QString("QMV31510"));
        const auto mask = frm->cdsFilial.fieldDefs()[1];
        QCOMPARE(mask.displayWidth, 6);
        QCOMPARE(mask.editMask, QString(">aaaa;0; "));
        QVERIFY(frm->dtsFilial.DataSet() == nullptr);
    }

    void aMissingReportDefinitionIsReportedWithTheScreensMessage()
    {
        frm->show();
        frm->sbtPreview->click();
        QCOMPARE(h->errors.size(), 1);
        QVERIFY2(h->errors[0].startsWith("O arquivo contendo a definição do relatório de código 'QMV31510' não foi "
                                         "encontrado no diretório '"),
                 qPrintable(h->errors[0]));
        QVERIFY(!h->errors[0].contains("%s"));
    }

    void closingReleasesTheWindowAndEndsTheModalCall()
    {
        QPointer<TfrmMatAprovCard> shown;
        QTimer::singleShot(0, [&] {
            shown = qobject_cast<TfrmMatAprovCard *>(QApplication::activeModalWidget());
            if (shown)
                QTest::keyClick(shown, Qt::Key_Escape);
        });
        report::criaMatAprovCard();
        QVERIFY(shown);
        QCOMPARE(frmMatAprovCard, shown.data());
        QVERIFY(h->errors.isEmpty()); // connected at activation
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown.isNull());
    }
};

QTEST_MAIN(TestReportScreen)
#include "tst_reportscreen.moc"
