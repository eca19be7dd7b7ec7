/*
 * Drives the base window through a small derived form over a test database, and checks company
 * choice, browsing, deletion, refused posts, layout and pictures. The tests create the form with
 * crear, act on its controls, and compare the form's state, the sign-on globals or rows read by
 * enBase. Errors the application shows land in the fixture, where takeMessages fetches them. The
 * form depends on the fixture, so it is created after it and freed before it.
 */
#include "tests/host/general/generalfixture.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Usdcomconnection.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvnavegador.h"
#include "host/core/Uvscmbcodigo.h"
#include "host/general/UFormaMaestro.h"
#include "host/general/Ugnnorma.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/dbnavigator.h"
#include "platform/ui/controls/grid/dbgrid.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/controls/label.h"
#include "platform/ui/controls/panel.h"
#include "platform/ui/controls/scrollbox.h"
#include "platform/ui/controls/speedbutton.h"
#include "platform/ui/forms/mainmenu.h"

#include <QTest>

using platform::ui::NavigateButton;
using UFormaMaestro::TfrmFormaMaestro;

namespace {

// A window on the base that browses NM_PARPU and notes each company change.
class TFrmPrueba final : public TfrmFormaMaestro
{
public:
    TFrmPrueba()
    {
        setObjectName(QStringLiteral("FrmPrueba"));
        Qry = new Usclientdataset::SClientDataSet(this);
        Qry->setObjectName(QStringLiteral("QryPrueba"));
        Qry->ProviderName = QStringLiteral("DtsPNmParpu");
        Qry->SMainTable = QStringLiteral("NM_PARPU");
        Qry->SAuditFields = true;
        Qry->setRemoteServer(DCOMCnction);
        Qry->setCommandText(QStringLiteral("SELECT * FROM NM_PARPU"));
    }

    // The data source gets its dataset before the base handler runs, so whatever that handler does
    // through dtsFrm already finds Qry.
    void FormCreate(QObject *Sender) override
    {
        dtsFrm->setDataSet(Qry);
        TfrmFormaMaestro::FormCreate(Sender);
    }
    // The base handler runs first, so the Tag noted is the one it leaves behind. If it throws,
    // nothing is appended, and Cambios holds only the changes that went through.
    void cmbEmpresaChange(QObject *Sender) override
    {
        TfrmFormaMaestro::cmbEmpresaChange(Sender);
        Cambios.append(platform::ui::application().Tag);
    }

    Usclientdataset::SClientDataSet *Qry;
    QList<int> Cambios;
};

} // namespace

class TstUFormaMaestro : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<GeneralFixture> f;
    TFrmPrueba *frm = nullptr;

    void crear()
    {
        platform::ui::application().CreateForm(frm);
        QVERIFY(frm);
    }
    // Asks the database itself, past the form's dataset, so a test can tell a stored row from one
    // that is only changed on the client.
    QVariant enBase(const QString &sql) { return f->server.scalar(sql); }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row too, so every row starts with its own
    // fixture and a null frm.
    void init() { f = std::make_unique<GeneralFixture>(); }
    void cleanup()
    {
        // The window goes first, while the application object, the data module and the server it
        // uses still exist.
        platform::core::freeAndNil(frm);
        f.reset();
    }

    void creationSignsOnAndBrowsesTheFirstCompany()
    {
        crear();
        QCOMPARE(Ugnnorma::gStCodiUsua, QStringLiteral("ANA"));
        QCOMPARE(Ugnnorma::gStTipoUsuario, QStringLiteral("U"));
        QCOMPARE(Ugnnorma::gStPassUsua, ServerFixture::kPassword);
        QCOMPARE(Ugnnorma::gStCodiEmpr, QStringLiteral("1"));
        QCOMPARE(platform::ui::application().Tag, 1);
        QCOMPARE(frm->CodigosEmpresa(), QList<int>({1, 2}));
        QCOMPARE(frm->cmbEmpresa->items(),
                 QStringList({QStringLiteral("Empresa Uno"), QStringLiteral("Empresa Dos")}));
        QCOMPARE(frm->Cambios, QList<int>{1}); // reported as a change, through the derived handler
        QVERIFY(frm->Qry->isActive());
        QCOMPARE(frm->Qry->recordCount(), 1);
        QCOMPARE(frm->Qry->fieldByName(QStringLiteral("COD_EMPR"))->value().toInt(), 1);
        QVERIFY(frm->CdsGnEmpre->isActive());
        QCOMPARE(frm->CdsGnEmpre->fieldByName(QStringLiteral("COD_EMPR"))->value().toInt(), 1);
        QVERIFY(!frm->DetalleVisible());
        QCOMPARE(frm->LblValActUsua->caption(), QStringLiteral("INIT"));
        QCOMPARE(frm->LblValActEsta->caption(), QStringLiteral("A"));
        QCOMPARE(frm->LblRegistro->caption(), QStringLiteral("Registro 1 de 1"));
        QCOMPARE(frm->LblEstado->caption(), QStringLiteral("Consultando"));
        QVERIFY(f->takeMessages().isEmpty());
    }

    // A null company stands for none given. The rows that expect an error carry 0 as `current`,
    // which is not compared.
    void initialCompany_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("error");
        QTest::newRow("none given: the first") << QString() << 1 << QString();
        QTest::newRow("the second") << QStringLiteral("2") << 2 << QString();
        QTest::newRow("not the account's")
            << QStringLiteral("3") << 0
            << QStringLiteral("El usuario ANA no tiene acceso a la empresa 3.");
        QTest::newRow("not a number") << QStringLiteral("uno") << 0
                                      << QStringLiteral("«uno» no es un código de empresa válido.");
    }
    void initialCompany()
    {
        QFETCH(QString, company);
        QFETCH(int, current);
        QFETCH(QString, error);
        f->signOnAs(QStringLiteral("ANA"), company);
        // Both outcomes are checked in one place. Company 3 must throw: if it doesn't, QVERIFY2
        // fails and prints the message that was expected. Company 2 must not: if it does, its
        // message is compared with an empty string and fails.
        try {
            crear();
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(platform::ui::application().Tag, current);
            QCOMPARE(frm->EmpresaElegida(), current);
        } catch (const platform::core::Exception &e) {
            QCOMPARE(e.message(), error);
            // The failed creation must leave the pointer null, since cleanup passes it to
            // freeAndNil.
            QVERIFY(!frm);
        }
    }

    void companyChangeBrowsesTheChosenCompany()
    {
        crear();
        frm->ElegirEmpresa(2);
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(frm->Cambios, QList<int>({1, 2}));
        QCOMPARE(platform::ui::application().Tag, 2);
        QCOMPARE(Ugnnorma::gStCodiEmpr, QStringLiteral("2"));
        QCOMPARE(frm->Qry->recordCount(), 1);
        QCOMPARE(frm->Qry->fieldByName(QStringLiteral("COD_EMPR"))->value().toInt(), 2);
        QCOMPARE(frm->CdsGnEmpre->fieldByName(QStringLiteral("COD_EMPR"))->value().toInt(), 2);
    }

    void companyChangeStoresThePendingRowFirst()
    {
        crear();
        // The edit is left open without a post, so 11.5 can reach the database only if the company
        // change stores it. The query below reads company 1 although the window has moved on to
        // company 2.
        frm->Qry->edit();
        frm->Qry->fieldByName(QStringLiteral("POR_EMPL"))->setValue(11.5);
        frm->ElegirEmpresa(2);
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(
            enBase(QStringLiteral("SELECT POR_EMPL FROM NM_PARPU WHERE COD_EMPR = 1")).toDouble(),
            11.5);
        QCOMPARE(platform::ui::application().Tag, 2);
    }

    void gridAndDetailShareOnePlace()
    {
        crear();
        QCOMPARE(frm->DBGFrm->geometry(), frm->ScBFrm->geometry());
        frm->MostrarDetalle();
        QVERIFY(frm->DetalleVisible());
        // isHidden tells whether the grid itself was hidden. isVisible would be false here in any
        // case, as the window has not been shown yet.
        QVERIFY(frm->DBGFrm->isHidden());
        QVERIFY(frm->SpdBttnDetalle->isChecked());
        frm->SpdBttnLista->click();
        QVERIFY(!frm->DetalleVisible());
        // A double click on a row opens its detail.
        frm->show();
        const QModelIndex celda = frm->DBGFrm->model()->index(0, 0);
        // visualRect answers in viewport coordinates, so the double click below is sent to the
        // viewport and not to the grid around it.
        const QPoint centro = frm->DBGFrm->visualRect(celda).center();
        QTest::mouseDClick(frm->DBGFrm->viewport(), Qt::LeftButton, {}, centro);
        QVERIFY(frm->DetalleVisible());
        // Inserting goes to the detail too.
        frm->MostrarLista();
        frm->VNvgdrFrm->click(NavigateButton::Insert);
        QVERIFY(frm->DetalleVisible());
        QCOMPARE(frm->LblEstado->caption(), QStringLiteral("Insertando"));
        // Ends the insertion, so no half-entered row is pending when cleanup frees the window.
        frm->VNvgdrFrm->click(NavigateButton::Cancel);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("no keeps the row") << QStringLiteral("No") << 1;
        QTest::newRow("yes deletes it") << QStringLiteral("Sí") << 0;
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, left);
        f->signOnAs(QStringLiteral("ANA"), QStringLiteral("2"));
        crear();
        frm->show();
        QString pregunta;
        // Scheduled before the click, because the click on Delete doesn't return until the
        // question is answered.
        answerMessageBox(answer, &pregunta);
        frm->VNvgdrFrm->click(NavigateButton::Delete);
        // The text stays empty when no box was found, so this also proves that the question was
        // asked. Then the row is counted twice, in the database and in the client's dataset, as
        // either could change without the other.
        QCOMPARE(pregunta, QStringLiteral("¿Desea borrar el registro?"));
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 2")).toInt(),
                 left);
        QCOMPARE(frm->Qry->recordCount(), left);
    }

    void refusedPostKeepsTheRow()
    {
        crear();
        frm->VNvgdrFrm->click(NavigateButton::Insert);
        // The key of the existing row: the server refuses it.
        frm->Qry->fieldByName(QStringLiteral("COD_EMPR"))->setValue(1);
        frm->Qry->fieldByName(QStringLiteral("ANO_PROC"))->setValue(2025);
        frm->Qry->fieldByName(QStringLiteral("TIP_LIQU"))->setValue(QStringLiteral("E"));
        frm->VNvgdrFrm->click(NavigateButton::Post);
        QCOMPARE(f->takeMessages().size(), 1);
        // The refused row stays in insertion with its typed values, so the user can correct the
        // key and post again instead of retyping it.
        QCOMPARE(frm->Qry->state(), platform::db::DataSetState::Insert);
        QCOMPARE(frm->Qry->fieldByName(QStringLiteral("ANO_PROC"))->value().toInt(), 2025);
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1")).toInt(),
                 1);
    }

    void partsFollowTheWindowSize()
    {
        crear();
        QCOMPARE(frm->PnlCliente->size(), QSize(725, 563));
        QCOMPARE(frm->PnlFrmPrncpal->geometry(), QRect(0, 65, 725, 498));
        QCOMPARE(frm->Panel2->size(), QSize(723, 496));
        QCOMPARE(frm->PnlGrdFrm->size(), QSize(719, 432));
        QCOMPARE(frm->DBGFrm->size(), QSize(707, 420));
        QCOMPARE(frm->pnlAuditor->geometry().top(), 434);
        QCOMPARE(frm->PnlStatus->geometry().top(), 472);
        QCOMPARE(frm->PnlVandra->x(), 539);
        // The client panel starts right below the menu, so its y is the height the menu takes.
        // Adding it to 700 asks for a window whose client area is 700 high, whatever the menu
        // measures.
        const int menu = frm->PnlCliente->y();
        frm->CambiarTamano(900, 700 + menu);
        QCOMPARE(frm->PnlCliente->size(), QSize(900, 700));
        // The grid grows by as much as the client area: 900 - 725 = 175 across and 700 - 563 = 137
        // down.
        QCOMPARE(frm->DBGFrm->size(), QSize(707 + 175, 420 + 137));
        // bottom() is the last row inside the rectangle, top + height - 1. With Panel2 now 496 +
        // 137 = 633 high, the status panel ends at row 630 and leaves rows 631 and 632 free.
        QCOMPARE(frm->PnlStatus->geometry().bottom(), frm->Panel2->height() - 3);
        frm->CambiarAltura(600 + menu);
        QCOMPARE(frm->PnlCliente->size(), QSize(900, 600));
    }

    // The bar's glyphs are pictures of the package: normal and disabled
    // 16 x 16 side by side, each a drawing on the transparent colour of its
    // bottom-left pixel.
    void barGlyphs_data()
    {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("glifo");
        QTest::newRow("print") << "spbReporte"
                               << "impresora";
        QTest::newRow("preview") << "spbPreview"
                                 << "vista";
        QTest::newRow("reports") << "SpdBttnReportes"
                                 << "reportes";
        QTest::newRow("list") << "SpdBttnLista"
                              << "lista";
        QTest::newRow("detail") << "SpdBttnDetalle"
                                << "detalle";
    }
    void barGlyphs()
    {
        QFETCH(QString, boton);
        QFETCH(QString, glifo);
        const QImage imagen(QStringLiteral(":/host/general/imagenes/%1.png").arg(glifo));
        QCOMPARE(imagen.size(), QSize(32, 16));
        QCOMPARE(imagen.pixel(0, 15), qRgb(255, 0, 255));
        const QImage normal = imagen.copy(0, 0, 16, 16);
        const QImage inactivo = imagen.copy(16, 0, 16, 16);
        QVERIFY(normal != inactivo);
        // Counts the pixels that differ from the transparent colour, each comparison adding 0 or
        // 1. More than 16 of the 256 must be drawn, so an empty or almost empty picture fails.
        int tinta = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                tinta += normal.pixel(x, y) != imagen.pixel(0, 15);
        }
        QVERIFY(tinta > 16);
        crear();
        const auto *spb = frm->findChild<platform::ui::SpeedButton *>(boton);
        QVERIFY(spb);
        // Shows only that the button has an icon; the picture itself was checked above, from the
        // resource.
        QVERIFY(!spb->icon().isNull());
    }

    void productImage()
    {
        crear();
        QCOMPARE(frm->ImgVandra->picture().size(), QSize(186, 61));
    }
};

QTEST_MAIN(TstUFormaMaestro)
#include "tst_uformamaestro.moc"
