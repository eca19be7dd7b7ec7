/*
 * Drives the window FrmNmParpu and its data module DtmNmParpu against a test server, mostly with
 * key presses and clicks on the controls. init gives each test, and each data row of a test, its
 * own GeneralFixture with known rows. A test then calls crear, often moves to a year with
 * mostrarDetalle, acts, and checks the dataset's state, the messages the fixture collected and
 * what the database holds. The form globals and the session strings in Ugnnorma are shared with
 * the code under test, so they must be set before the step that reads them. cleanup takes things
 * down in the reverse order: pending edits, window, data module, fixture.
 */
#include "tests/host/general/generalfixture.h"

#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "forms/UNmParpuImagenes.h"
#include "host/core/Usclientdataset.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvinfoayuda.h"
#include "host/core/Uvnavegador.h"
#include "host/core/Uvnotas.h"
#include "host/core/Uvpfield.h"
#include "host/core/Uvscmbcodigo.h"
#include "host/core/Uvsdbqbe.h"
#include "host/general/UTecladoMaestro.h"
#include "host/general/Ugnnorma.h"
#include "lookup/DLLUFORM.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/param.h"
#include "platform/ui/app/application.h"
#include "platform/ui/app/color.h"
#include "platform/ui/controls/dbcombobox.h"
#include "platform/ui/controls/dbedit.h"
#include "platform/ui/controls/dbnavigator.h"
#include "platform/ui/controls/dbradiogroup.h"
#include "platform/ui/controls/grid/dbgrid.h"
#include "platform/ui/controls/label.h"
#include "platform/ui/controls/panel.h"
#include "platform/ui/controls/scrollbox.h"
#include "platform/ui/controls/speedbutton.h"
#include "platform/ui/forms/menuitem.h"
#include "platform/ui/forms/taborder.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using DNmParpu::DtmNmParpu;
using platform::db::DataSetState;
using platform::ui::NavigateButton;
using UNmParpu::FrmNmParpu;

// The fixture's rows: company 1 has (2025, "G") with associated company 2,
// and this test adds (2024, "G") and (2023, "E"); company 2 has (2025, "E").
class TstUNmParpu : public QObject
{
    Q_OBJECT

private:
    // Made afresh by init and reset by cleanup only after both forms are freed. Its takeMessages
    // hands over what was shown and empties the list, so a second call reports only what came
    // after the first.
    std::unique_ptr<GeneralFixture> f;

    platform::ui::Application &app() { return platform::ui::application(); }
    // Reads the global at each call, so it may be used only between crear and cleanup; before that
    // DtmNmParpu is null.
    Usclientdataset::SClientDataSet *qry() { return DtmNmParpu->QryNmParpu; }
    // Asks the server's database directly, past the window's datasets. A test uses it to tell a
    // stored value from one that merely shows in the window.
    QVariant enBase(const QString &sql) { return f->server.scalar(sql); }

    // The data module comes first because the window's controls bind to its datasets and sources
    // while the window is being built. Whatever the session should hold, such as the user and
    // company set by signOnAs, has to be in place before this call.
    void crear()
    {
        app().CreateForm(DtmNmParpu);
        app().CreateForm(FrmNmParpu);
        QVERIFY(FrmNmParpu);
    }
    // Shows the window with its detail area on the row of `year`.
    void mostrarDetalle(int year)
    {
        // The year alone finds the row because the dataset holds only the rows of the current
        // company; 2025 also exists for company 2.
        QVERIFY(qry()->locate(QStringLiteral("ANO_PROC"), year));
        FrmNmParpu->MostrarDetalle();
        FrmNmParpu->show();
        QVERIFY(QTest::qWaitForWindowExposed(FrmNmParpu));
        // Focus belongs to the active window. Without the activation QApplication::focusWidget()
        // can be null, and the tests that send keys to the focused control would have no target.
        FrmNmParpu->activateWindow();
    }

private Q_SLOTS:
    void init()
    {
        // The rows are inserted before any form exists, as the datasets read them when the window
        // is created.
        f = std::make_unique<GeneralFixture>();
        // Later tests count on these values. 2024 is settled "G" but has no associated companies,
        // uses concept 2 for both COD_CONC and COD_COCA, and has TOP_TIPO 0. 2023 is settled "E",
        // has VAL_UTIL 800, and has TOP_TIPO 7, which matches no choice of the radio group. Both
        // start with TOT_EMPL 9 and ACT_ESTA 'A'.
        f->server.db().exec(QStringLiteral(
            "INSERT INTO NM_PARPU (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, ANO_PROC, POR_EMPL, "
            "POR_CARG, COD_CONC, VAL_UTIL, TIP_LIQU, TOT_EMPL, TOT_CARG, COE_FICI, COD_COCA, "
            "NRO_HSEM, TOP_EMPL, TOP_TIPO, COD_PREX, COD_TNNO, COD_PRIN, CAS_CONT) VALUES "
            "('INIT', '2024-01-02 08:00:00.000', 'A', 1, 2024, 8, 4, 2, 900, 'G', 9, 7, 1.0, 2, "
            "40, 24, 0, NULL, NULL, NULL, 0), "
            "('INIT', '2023-01-02 08:00:00.000', 'A', 1, 2023, 8, 4, 1, 800, 'E', 9, 7, 1.0, 1, "
            "40, 24, 7, NULL, NULL, NULL, 0)"));
    }
    // Runs after a failed test as well, so it can meet any state: forms never created, a row half
    // typed, a window already closed. Hence the null checks before each use.
    void cleanup()
    {
        // A row left pending would make the close ask.
        for (platform::db::DataSet *d : {DtmNmParpu ? DtmNmParpu->QryNmDpapu : nullptr,
                                         DtmNmParpu ? DtmNmParpu->QryNmParpu : nullptr}) {
            // The associated companies are cancelled before their header row, since the list names
            // QryNmDpapu first.
            if (d && d->isEditing())
                d->cancel();
        }
        if (FrmNmParpu)
            FrmNmParpu->close();
        // The window goes before the data module because its controls refer to the module's
        // datasets. freeAndNil also clears the globals, so the next test starts with both null.
        platform::core::freeAndNil(FrmNmParpu);
        platform::core::freeAndNil(DtmNmParpu);
        // The server goes last, when no dataset is left that could still talk to it.
        f.reset();
    }

    // Checks the state the window is in once crear returns, before the user has done anything:
    // session values, title, open datasets and the bindings of the helper components.
    void creationResults()
    {
        crear();
        QCOMPARE(Ugnnorma::gStNombProg, QStringLiteral("ZUdIzodi"));
        QCOMPARE(FrmNmParpu->dtsFrm->dataSet(), qry());
        QCOMPARE(FrmNmParpu->CodiUsua(), QStringLiteral("ANA"));
        QCOMPARE(FrmNmParpu->StSqlReportes, QString::fromUtf16(DNmParpu::cSqlReportes));
        // The length together with the known beginning and end pins the whole statement, so a
        // piece lost in the middle is noticed too.
        QCOMPARE(FrmNmParpu->StSqlReportes.size(), 855);
        QVERIFY(FrmNmParpu->StSqlReportes.startsWith(
            QStringLiteral("SELECT PA.ACT_USUA, PA.ACT_HORA, PA.ACT_ESTA, PA.COD_EMPR, ")));
        QVERIFY(FrmNmParpu->StSqlReportes.endsWith(
            QStringLiteral("left join nm_tprot TP ON TP.cod_empr = PA.COD_EMPR AND TP.cod_prot = "
                           "PA.COD_PRIN ")));
        QCOMPARE(FrmNmParpu->windowTitle(),
                 QStringLiteral("GESTIÓN Y ADMÓN. REC. HUMANOS - Nómina - Parámetros de "
                                "Participación de Utilidades"));
        QCOMPARE(FrmNmParpu->PnlCliente->size(), QSize(725, 563));
        // The company change ran with the first company.
        QCOMPARE(app().Tag, 1);
        QVERIFY(qry()->isActive());
        // The fixture's 2025 plus the two years added by init. The 2025 of company 2 must not be
        // among them.
        QCOMPARE(qry()->recordCount(), 3);
        for (Usclientdataset::SClientDataSet *d :
             {DtmNmParpu->QryNmConse, DtmNmParpu->QryGnEmpre, DtmNmParpu->QryGnEmpre2})
            QVERIFY2(d->isActive(), qPrintable(d->objectName()));
        QCOMPARE(DtmNmParpu->QryNmConse->recordCount(), 2);
        QCOMPARE(DtmNmParpu->QryGnEmpre->fieldByName(QStringLiteral("cod_empr"))->value().toInt(),
                 1);
        QCOMPARE(DtmNmParpu->QryGnEmpre2->fieldByName(QStringLiteral("COD_EMPR"))->value().toInt(),
                 1);
        QVERIFY(f->takeMessages().isEmpty());
        // Pictures of the stated sizes.
        const QImage icono = UNmParpuImagenes::ImagenIcono();
        QCOMPARE(icono.size(), QSize(48, 48));
        QCOMPARE(icono.depth(), 32);
        // Bindings made at creation.
        QCOMPARE(FrmNmParpu->DBQbe1->Dataset(), qry());
        QVERIFY(FrmNmParpu->DBQbe1->SQLUpperCase);
        QCOMPARE(FrmNmParpu->VNotas1->Usuario, QStringLiteral("ANA"));
        QCOMPARE(FrmNmParpu->VNotas1->DataSet(), qry());
        QCOMPARE(FrmNmParpu->VNotas1->Campo, QStringLiteral("ANO_PROC"));
        QCOMPARE(FrmNmParpu->NotasVandra->Forma, QStringLiteral("FrmNmParpu"));
        QCOMPARE(FrmNmParpu->DCOMCnction->ServerName, QStringLiteral("ZUdIzodi.ZUdIzodiDmr"));
        // A GUID written with braces takes 38 characters: 32 digits, 4 hyphens and 2 braces.
        QCOMPARE(FrmNmParpu->DCOMCnction->ServerGUID.size(), 38);
    }

    // Fixes what the design sets by itself, as a base for the changes the handlers make later: the
    // associated grid is off and grey, and the year list is empty until LlenarAnos fills it.
    void designBeforeCreation()
    {
        app().CreateForm(DtmNmParpu);
        // The constructor is called directly instead of through CreateForm. The data module must
        // exist all the same, as the grid's source is one of its members, and the local window is
        // destroyed before cleanup frees that module.
        UNmParpu::TFrmNmParpu w; // the design alone: no creation handler
        QVERIFY(!w.DBGNmDpapu->isEnabled());
        QVERIFY(!w.VNvgAsociadas->isEnabled());
        QCOMPARE(platform::ui::color(w.DBGNmDpapu), platform::ui::clInactiveBorder);
        QVERIFY(w.DBCmbANOPROC->items().isEmpty());
        QCOMPARE(w.DBGNmDpapu->dataSource(), DtmNmParpu->DtsNmDpapu);
        QCOMPARE(w.DBGNmDpapu->columns().size(), 2);
        QCOMPARE(w.DBGNmDpapu->titleFont().family(), QStringLiteral("Arial"));
        QCOMPARE(w.DBGNmDpapu->titleFont().pixelSize(), 11);
        QVERIFY(!w.VNvgAsociadas->visibleButtons().testFlag(NavigateButton::Refresh));
        QCOMPARE(w.DBGFrm->columns().size(), 11);
        QCOMPARE(w.DBGFrm->columns().at(8).Title, QStringLiteral("Nro. Horas Semana Estándar"));
        QCOMPARE(w.DBEdtCODCONC->geometry(), QRect(13, 68, 64, 22));
        QCOMPARE(w.DBRadioGroup1->geometry(), QRect(144, 140, 409, 53));
        QCOMPARE(w.VPField2->geometry(), QRect(667, 215, 22, 22));
        // The width is compared with itself because it depends on the font; only the position and
        // the height are fixed.
        QCOMPARE(w.LblCodConc->geometry(), QRect(13, 53, w.LblCodConc->width(), 14));
        // These five only echo the name that belongs to a code. They are no tab stops, which is
        // why tabOrder does not list them.
        for (platform::ui::DBEdit *eco :
             {w.DBEdtDtfNmbCodConc, w.DBEdtDtfNmbCodCoca, w.DBEdit4, w.DBEdit6, w.DBEdit8}) {
            QVERIFY(!platform::ui::isTabStop(eco));
            QCOMPARE(platform::ui::color(eco), platform::ui::clInactiveBorder);
        }
        QCOMPARE(w.VPFldCodConc->hint(), QStringLiteral("Lupa"));
        QVERIFY(w.VPFldCodConc->showHint());
    }

    void labelLinksAndKeys()
    {
        crear();
        Uvinfoayuda::TVInfoAyuda *ayuda = FrmNmParpu->VInfoAyuda1;
        // ANA may run every program but VNmTprot: its label has no link.
        QCOMPARE(ayuda->Ruta(FrmNmParpu->LblCodConc),
                 QStringLiteral("/opt/v/nomina/VNmConce.qmdl"));
        QCOMPARE(ayuda->Ruta(FrmNmParpu->LblCodCoca),
                 QStringLiteral("/opt/v/nomina/VNmConce.qmdl"));
        QCOMPARE(ayuda->Ruta(FrmNmParpu->Label10), QStringLiteral("/opt/v/nomina/VNmBepro.qmdl"));
        QCOMPARE(ayuda->Ruta(FrmNmParpu->Label11), QStringLiteral("/opt/v/nomina/VNmTnomi.qmdl"));
        // An empty route means no link. The label still has its key, as the loop below includes
        // Label12.
        QCOMPARE(ayuda->Ruta(FrmNmParpu->Label12), QString());
        // Each entry pairs a label with the column of the table it leads to and the field of the
        // current row that supplies the value. Two labels can share the column: LblCodConc and
        // LblCodCoca both look for cod_conc, one with COD_CONC and the other with COD_COCA.
        const QList<std::tuple<platform::ui::Label *, QString, QString>> llaves{
            {FrmNmParpu->LblCodConc, "cod_conc", "COD_CONC"},
            {FrmNmParpu->LblCodCoca, "cod_conc", "COD_COCA"},
            {FrmNmParpu->Label10, "cod_prov", "COD_PREX"},
            {FrmNmParpu->Label11, "cod_tnom", "COD_TNNO"},
            {FrmNmParpu->Label12, "cod_prot", "COD_PRIN"}};
        for (const auto &[etiqueta, columna, campo] : llaves) {
            const auto llave = ayuda->Llave(etiqueta);
            QVERIFY(llave);
            QCOMPARE(llave->Columna, columna);
            QCOMPARE(llave->Campo, campo);
        }
    }

    // Each row gives a lookup button, the lines its statement must have, the field that receives
    // the chosen code and the number of column titles. Company 2 appears in the text because the
    // test signs on with it, so a company fixed in the code would fail.
    void lookupStatements_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("destino");
        QTest::addColumn<int>("titulos");
        QTest::newRow("employee's concept")
            << "VPFldCodConc"
            << QStringList{"select cod_conc, nom_conc from nm_conce", "where cod_empr = 2"}
            << "COD_CONC" << 2;
        QTest::newRow("dependants' concept")
            << "VPFldCodCoca"
            << QStringList{"select cod_conc, nom_conc from nm_conce", "where cod_empr = 2"}
            << "COD_COCA" << 2;
        QTest::newRow("excess provision")
            << "VPField1"
            << QStringList{"select cod_prov, nom_prov, ind_prov from nm_bepro",
                           "where cod_empr = 2"}
            << "cod_prex" << 3;
        QTest::newRow("supplementary payroll class")
            << "VPField2"
            << QStringList{"select cod_tnom, nom_tnom from nm_tnomi ", "where cod_empr = 2"}
            << "cod_tnno" << 2;
        // The only statement with a third line: the list is narrowed to prototypes of type 'P'.
        QTest::newRow("inactive-employee prototype")
            << "VPField3"
            << QStringList{"select cod_prot, nom_prot from nm_tprot ", "where cod_empr = 2",
                           "and tip_prot = 'P' "}
            << "cod_prin" << 2;
    }
    void lookupStatements()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, lines);
        QFETCH(QString, destino);
        QFETCH(int, titulos);
        // Must precede crear, which builds the window for the company of the session.
        f->signOnAs(QStringLiteral("ANA"), QStringLiteral("2"));
        crear();
        auto *boton = FrmNmParpu->findChild<Uvpfield::TVPField *>(button);
        QVERIFY(boton);
        QCOMPARE(boton->Destino, QStringList{destino});
        QCOMPARE(boton->Titulos.size(), titulos);
        QCOMPARE(boton->Titulo, QStringLiteral("Lista de Conceptos"));
        QCOMPARE(boton->DataSet(), qry());
        QCOMPARE(boton->size(), QSize(22, 22));
        // Captura, the lookup dialog, is not created in this test, unlike in keyboard, which arms
        // a closer before it presses F3. What is checked here is the statement that the click
        // leaves in Consulta.
        boton->click();
        boton->click(); // twice: replaced, not added to
        QCOMPARE(boton->Consulta, lines);
    }

    // The list runs from six years ahead of the given day to eight years back: 2026 gives 2032
    // down to 2018, and 2000 gives 2006 down to 1992. The first and last day of a year are
    // included because only the year may matter.
    void yearList_data()
    {
        QTest::addColumn<QDateTime>("today");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("mid 2026") << QDateTime(QDate(2026, 6, 15), QTime(12, 0)) << "2032"
                                  << "2018";
        QTest::newRow("new year's day 2026") << QDateTime(QDate(2026, 1, 1), QTime(0, 0)) << "2032"
                                             << "2018";
        QTest::newRow("year 2000") << QDateTime(QDate(2000, 12, 31), QTime(23, 59)) << "2006"
                                   << "1992";
    }
    void yearList()
    {
        QFETCH(QDateTime, today);
        QFETCH(QString, first);
        QFETCH(QString, last);
        crear();
        // The day is passed in, so the result does not depend on the clock of the machine.
        FrmNmParpu->LlenarAnos(today);
        const QStringList anos = FrmNmParpu->DBCmbANOPROC->items();
        // Exactly 15 also means that the call replaces what the list held before; adding to
        // earlier items would give more.
        QCOMPARE(anos.size(), 15);
        QCOMPARE(anos.first(), first);
        QCOMPARE(anos.last(), last);
        for (qsizetype i = 1; i < anos.size(); ++i)
            QCOMPARE(anos.at(i).toInt(), anos.at(i - 1).toInt() - 1);
    }

    // The user and the password are each followed by a blank, while the company and the user type
    // are joined without one: "12" and "U" end the text as "12U".
    void credentialsText()
    {
        Ugnnorma::gStCodiUsua = QStringLiteral("ANA");
        Ugnnorma::gStPassUsua = QStringLiteral("s3cr3t");
        Ugnnorma::gStCodiEmpr = QStringLiteral("12");
        Ugnnorma::gStTipoUsuario = QStringLiteral("U");
        QCOMPARE(UNmParpu::TextoCredenciales(), QStringLiteral("ANA s3cr3t 12U"));
    }

    // The rules for splitting the text: a comma, a blank or a NUL outside quotes ends an item, and
    // quotes keep blanks inside one.
    void pathArray_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("three items") << "/a/x.qmdl,/b/y.qmdl,/c/z.qmdl"
                                     << QStringList{"/a/x.qmdl", "/b/y.qmdl", "/c/z.qmdl"};
        QTest::newRow("empty text") << "" << QStringList{};
        // Inside the quotes a doubled quote stands for a single one and the blanks stay, so the
        // middle item comes out as one path with "V" in plain quotes.
        QTest::newRow("quoted item with blanks and a doubled quote")
            << R"(/a,"/Programas de nómina/""V"".qmdl",/c)"
            << QStringList{"/a", R"(/Programas de nómina/"V".qmdl)", "/c"};
        QTest::newRow("blanks outside quotes separate") << "/a /b" << QStringList{"/a", "/b"};
        // Two commas in a row hold an empty item between them and a closing comma opens one more,
        // which makes four items. Empty text, in contrast, gives no item at all.
        QTest::newRow("empty items between and after commas")
            << "/a,,/c," << QStringList{"/a", "", "/c", ""};
        // The length 5 is passed because fromUtf16 would otherwise stop at the NUL and the second
        // path would never reach the function.
        QTest::newRow("a NUL outside quotes separates")
            << QString::fromUtf16(u"/a\0/b", 5) << QStringList{"/a", "/b"};
    }
    void pathArray()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        const QVariantList rutas = UNmParpu::ArregloRutas(text);
        // Comparing the sizes first ends the test on a mismatch, before the loop could read past
        // the end of paths.
        QCOMPARE(rutas.size(), paths.size());
        for (qsizetype i = 0; i < rutas.size(); ++i)
            QCOMPARE(rutas.at(i).toString(), paths.at(i));
    }

    // Pairs each stored value with the position of its choice, -1 meaning that none is selected.
    // For TOP_TIPO the order of the choices is not that of the values: 1 to 4 are items 0 to 3,
    // and 0 comes last as item 4. A null must select nothing, so it may not be read as 0.
    void radioGroupValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("item");
        QTest::newRow("Empresa") << "TIP_LIQU" << QVariant("E") << 0;
        QTest::newRow("Grupo") << "TIP_LIQU" << QVariant("G") << 1;
        QTest::newRow("unknown settlement") << "TIP_LIQU" << QVariant("X") << -1;
        QTest::newRow("Empleado Completo") << "TOP_TIPO" << QVariant(1) << 0;
        QTest::newRow("Carga Completa") << "TOP_TIPO" << QVariant(2) << 1;
        QTest::newRow("Solo Empleado") << "TOP_TIPO" << QVariant(3) << 2;
        QTest::newRow("Solo Carga") << "TOP_TIPO" << QVariant(4) << 3;
        QTest::newRow("Proporcional") << "TOP_TIPO" << QVariant(0) << 4;
        QTest::newRow("unknown cap kind") << "TOP_TIPO" << QVariant(7) << -1;
        QTest::newRow("no cap kind") << "TOP_TIPO" << QVariant() << -1;
    }
    // Checks both directions: the value set in the field selects the item, and a click on the item
    // writes the value back.
    void radioGroupValues()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, item);
        crear();
        platform::ui::DBRadioGroup *grupo = field == QLatin1String("TIP_LIQU")
                                                ? FrmNmParpu->DBRgrTIPLIQU
                                                : FrmNmParpu->DBRadioGroup1;
        // A field takes a value only while its dataset is editing; the cancel at the end leaves
        // the stored row as it was.
        qry()->edit();
        qry()->fieldByName(field)->setValue(value);
        QCOMPARE(grupo->itemIndex(), item);
        // The field is emptied before the click, so the value read afterwards can only come from
        // the click. The rows with -1 have no button to press and stop here.
        if (item >= 0) {
            // Choosing the item stores its value.
            qry()->fieldByName(field)->clear();
            grupo->button(item)->click();
            QCOMPARE(qry()->fieldByName(field)->text(), value.toString());
        }
        qry()->cancel();
    }

    // The five choices fill columns of two: items 0 and 1, then 2 and 3, then item 4 alone at the
    // top of the third column. The detail area has to be on screen for the buttons to have their
    // final geometry.
    void proportionalAloneInTheThirdColumn()
    {
        crear();
        mostrarDetalle(2024); // TOP_TIPO 0
        platform::ui::DBRadioGroup *grupo = FrmNmParpu->DBRadioGroup1;
        QCOMPARE(grupo->itemIndex(), 4);
        QVERIFY(grupo->button(4)->isChecked());
        QCOMPARE(grupo->button(4)->text(), QStringLiteral("Proporcional"));
        auto x = [grupo](int i) { return grupo->button(i)->geometry().x(); };
        auto y = [grupo](int i) { return grupo->button(i)->geometry().y(); };
        QCOMPARE(x(0), x(1));
        QCOMPARE(x(2), x(3));
        QVERIFY(x(0) < x(2));
        QVERIFY(x(2) < x(4));
        QCOMPARE(y(4), y(0));
    }

    // The two years differ in settlement: 2025 is "G" and 2023 is "E". With "E" the associated
    // grid and its navigator are disabled, and Tab passes over disabled controls.
    void tabOrder_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("grupo");
        QTest::newRow("group settlement: grid and navigator on") << 2025 << true;
        QTest::newRow("company settlement: grid and navigator off") << 2023 << false;
    }
    void tabOrder()
    {
        QFETCH(int, year);
        QFETCH(bool, grupo);
        crear();
        mostrarDetalle(year);
        UNmParpu::TFrmNmParpu *w = FrmNmParpu;
        QList<QWidget *> expected{
            w->DBCmbANOPROC,  w->DBEdtPOREMPL, w->DBEdtPORCARG, w->DBEdtVALUTIL,
            w->DBEdtTOTEMPL,  w->DBEdtTOTCARG, w->DBEdtCODCONC, w->DBEdtCODCOCA,
            w->DBEdtCOEFICI,  w->DBRgrTIPLIQU, w->DBEdit1,      w->DBEdit2,
            w->DBRadioGroup1, w->DBEdit3,      w->DBEdit5,      w->DBEdit7};
        if (grupo)
            expected << w->DBGNmDpapu << w->VNvgAsociadas;
        // After the fields: the buttons beside them, then the button bar,
        // the company selector and the Lista/Detalle switch.
        expected << w->VPFldCodConc << w->VPFldCodCoca << w->VPField1 << w->VPField2 << w->VPField3
                 << w->VNotas1 << w->VNvgdrFrm << w->DBQbe1 << w->NotasVandra << w->spbReporte
                 << w->spbPreview << w->cmbEmpresa << w->SpdBttnLista << w->SpdBttnDetalle;
        w->DBCmbANOPROC->setFocus(Qt::TabFocusReason);
        QList<QWidget *> visited;
        QWidget *focused = QApplication::focusWidget();
        // One step more than there are expected stops, so the last entry shows where Tab goes
        // after the final control. With group settlement that is 32 stops and 33 entries.
        for (qsizetype i = 0; i <= expected.size(); ++i) {
            // A composite control (the combo box's edit) stands for its control.
            QWidget *control = focused;
            // Climbs from the widget with the focus to the listed control that contains it. If the
            // climb ends at the window or runs out of parents, the widget itself is recorded, so
            // an unexpected tab stop shows up in the comparison instead of being skipped.
            while (control && !expected.contains(control) && control != w)
                control = control->parentWidget();
            visited << (control && control != w ? control : focused);
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = QApplication::focusWidget();
        }
        QCOMPARE(visited.mid(0, expected.size()), expected);
        // Round again to the first field; no tab stop shows nothing.
        QCOMPARE(visited.last(), w->DBCmbANOPROC);
    }

    // The name beside a code follows each keystroke. Typing "12" looks up "1" first and finds
    // "Sueldo"; "12" is no concept, and the name found last stays. An empty code or one with a
    // letter clears the name.
    void echoWhileTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QString>("echo");
        QTest::newRow("a code that exists") << "1" << 0 << "Sueldo";
        QTest::newRow("a further digit without concept keeps the name") << "12" << 0 << "Sueldo";
        QTest::newRow("all digits deleted clear it") << "1" << 1 << "";
        QTest::newRow("a letter clears it") << "1a" << 0 << "";
    }
    void echoWhileTyping()
    {
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        QFETCH(QString, echo);
        crear();
        mostrarDetalle(2024); // COD_CONC 2 "Horas extras"
        // The row starts with a name that is none of the expected echoes, so an echo that did not
        // react would be noticed.
        QCOMPARE(FrmNmParpu->DBEdtDtfNmbCodConc->text(), QStringLiteral("Horas extras"));
        platform::ui::DBEdit *codigo = FrmNmParpu->DBEdtCODCONC;
        codigo->setFocus();
        codigo->selectAll();
        // Deleting the selected code is already a change and puts the dataset into Edit, the state
        // in which the echo works. The typed digits then start from an empty field.
        QTest::keyClick(codigo, Qt::Key_Delete);
        QCOMPARE(qry()->state(), DataSetState::Edit);
        QTest::keyClicks(codigo, typed);
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(codigo, Qt::Key_Backspace);
        QCOMPARE(FrmNmParpu->DBEdtDtfNmbCodConc->text(), echo);
        QVERIFY(f->takeMessages().isEmpty());
        qry()->cancel();
    }

    // The counterpart of echoWhileTyping: a code text that changes while the dataset only browses
    // must leave the name alone. The name is first set to a text no concept has, so any rewriting
    // shows.
    void echoStaysOutOfBrowseState()
    {
        crear();
        mostrarDetalle(2024);
        QCOMPARE(qry()->state(), DataSetState::Browse);
        FrmNmParpu->DBEdtDtfNmbCodConc->setText(QStringLiteral("sin cambio"));
        FrmNmParpu->DBEdtCODCONC->setText(QStringLiteral("1"));
        QCOMPARE(FrmNmParpu->DBEdtDtfNmbCodConc->text(), QStringLiteral("sin cambio"));
        // Another row shows its own names, not the echo.
        qry()->first();
        QCOMPARE(FrmNmParpu->DBEdtDtfNmbCodConc->text(),
                 qry()->fieldByName("DtfNmbCodConc")->text());
    }

    // With QryNmConse closed there is nothing to look the code up in. The echo must then end up
    // empty and no error may reach the user, although the dataset is editing and the handler runs.
    void echoOnAClosedConceptListClears()
    {
        crear();
        mostrarDetalle(2024);
        qry()->edit();
        DtmNmParpu->QryNmConse->close();
        QTest::keyClicks(FrmNmParpu->DBEdtCODCOCA, QStringLiteral("1"));
        QCOMPARE(FrmNmParpu->DBEdtDtfNmbCodCoca->text(), QString());
        QVERIFY(f->takeMessages().isEmpty());
        qry()->cancel();
    }

    // Typing in DBEdit5 writes the name of the row's COD_COCA into DBEdtDtfNmbCodCoca and leaves
    // DBEdit6, the name next to it, unchanged. The made-up text set beforehand proves that the
    // name was really written again, as the code itself stays at 2.
    void payrollClassEditEchoesTheDependantsConcept()
    {
        crear();
        mostrarDetalle(2024); // COD_COCA 2 "Horas extras"
        qry()->edit();
        FrmNmParpu->DBEdtDtfNmbCodCoca->setText(QStringLiteral("otro texto"));
        const QString clase = FrmNmParpu->DBEdit6->text();
        QTest::keyClicks(FrmNmParpu->DBEdit5, QStringLiteral("3"));
        QCOMPARE(FrmNmParpu->DBEdtDtfNmbCodCoca->text(), QStringLiteral("Horas extras"));
        QCOMPARE(FrmNmParpu->DBEdit6->text(), clase);
        qry()->cancel();
    }

    void settlementSwitch()
    {
        crear();
        UNmParpu::TFrmNmParpu *w = FrmNmParpu;
        int corridas = 0;
        // Wraps the window's own handler to count its runs. The original must still be called,
        // since it is what switches the grid and the navigator.
        w->DBRgrTIPLIQU->OnChange = [w, &corridas](QObject *Sender) {
            ++corridas;
            w->DBRgrTIPLIQUChange(Sender);
        };
        // Grid enabled, navigator enabled and grid in its active colour: the three must change
        // together.
        auto estado = [w] {
            return std::tuple(w->DBGNmDpapu->isEnabled(), w->VNvgAsociadas->isEnabled(),
                              platform::ui::color(w->DBGNmDpapu) == platform::ui::clInfoBk);
        };
        QVERIFY(qry()->locate(QStringLiteral("ANO_PROC"), 2025));
        QCOMPARE(estado(), std::tuple(true, true, true));
        // Reset because the first locate may or may not have run the handler, depending on the row
        // the window opened on.
        corridas = 0;
        QVERIFY(qry()->locate(QStringLiteral("ANO_PROC"), 2024)); // also "G"
        // 2025 and 2024 are both "G": moving between them leaves the selected item as it is, so
        // the handler does not run.
        QCOMPARE(corridas, 0);
        QVERIFY(qry()->locate(QStringLiteral("ANO_PROC"), 2023)); // "E"
        QCOMPARE(corridas, 1);
        QCOMPARE(estado(), std::tuple(false, false, false));
        QCOMPARE(platform::ui::color(w->DBGNmDpapu), platform::ui::clInactiveBorder);
        QVERIFY(qry()->locate(QStringLiteral("ANO_PROC"), 2025));
        qry()->append(); // a new row is "E"
        QCOMPARE(estado(), std::tuple(false, false, false));
        qry()->cancel();
        qry()->close(); // no row: no item selected
        QCOMPARE(w->DBRgrTIPLIQU->itemIndex(), -1);
        // Only the "E" choice switches the grid off. With no item selected it is on, just as with
        // "G".
        QCOMPARE(estado(), std::tuple(true, true, true));
    }

    // Shows the order of the steps in a change of company. Tag and QryGnEmpre2 are set before the
    // request that fails and already say 2; QryNmConse and QryGnEmpre come after it and still hold
    // company 1. Moving a step across the request changes this result.
    void failingPathRequestLeavesTheLaterStepsUnrun()
    {
        crear();
        // The server answers only for the session's own user.
        Ugnnorma::gStCodiUsua = QStringLiteral("LUIS");
        FrmNmParpu->ElegirEmpresa(2);
        const QStringList mensajes = f->takeMessages();
        QCOMPARE(mensajes.size(), 1);
        QVERIFY2(mensajes.first().contains(QStringLiteral("no es el de la sesión")),
                 qPrintable(mensajes.first()));
        QCOMPARE(Ugnnorma::gStCodiUsua, QStringLiteral("LUIS")); // by reference: not answered
        QCOMPARE(app().Tag, 2);
        QCOMPARE(DtmNmParpu->QryGnEmpre2->fieldByName(QStringLiteral("COD_EMPR"))->value().toInt(),
                 2);
        QCOMPARE(DtmNmParpu->QryNmConse->paramByName(QStringLiteral("codempr"))->value().toInt(),
                 1);
        QCOMPARE(DtmNmParpu->QryNmConse->recordCount(), 2);
        QCOMPARE(DtmNmParpu->QryGnEmpre->fieldByName(QStringLiteral("cod_empr"))->value().toInt(),
                 1);
        // A change that gets through sets everything up again.
        Ugnnorma::gStCodiUsua = QStringLiteral("ANA");
        // Company 1 is chosen in between because the failed attempt left Tag at 2; this way the
        // choice of 2 is a change again.
        FrmNmParpu->ElegirEmpresa(1);
        FrmNmParpu->ElegirEmpresa(2);
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(DtmNmParpu->QryNmConse->recordCount(), 1);
        QCOMPARE(DtmNmParpu->QryGnEmpre->fieldByName(QStringLiteral("cod_empr"))->value().toInt(),
                 2);
        QCOMPARE(qry()->recordCount(), 1);
    }

    // Which markers are present decides what is replaced. The dates take their parameters' text
    // only when both date markers are there; a single one becomes an empty literal. The company
    // marker is replaced whenever the start marker is present, and otherwise it stays as it is.
    void reportMarkers_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("SELECT * FROM NM_PARPU PA WHERE 1 = 1");
        // {INIC} and {FINA} are placeholders of this test. They are filled in later with the text
        // the parameters give, so the expected statement does not depend on how a date is written.
        QTest::newRow("all three markers")
            << base + " AND PA.COD_EMPR = :P_COD_EMPR AND '2025-01-01' >= :P_FEC_INIC AND "
                      "'2025-01-01' <= :P_FEC_FINA AND :P_COD_EMPR > 0"
            << base + " AND PA.COD_EMPR = 1 AND '2025-01-01' >= '{INIC}' AND "
                      "'2025-01-01' <= '{FINA}' AND 1 > 0";
        // Without a start marker the statement is left alone, and :P_COD_EMPR remains a parameter.
        QTest::newRow("company marker alone stays")
            << base + " AND PA.COD_EMPR = :P_COD_EMPR" << base + " AND PA.COD_EMPR = :P_COD_EMPR";
        QTest::newRow("start marker alone: empty date")
            << base + " AND PA.COD_EMPR = :P_COD_EMPR AND '' = :P_FEC_INIC"
            << base + " AND PA.COD_EMPR = 1 AND '' = ''";
        QTest::newRow("end marker alone: empty date, company marker stays")
            << base + " AND PA.COD_EMPR = :P_COD_EMPR AND '' = :P_FEC_FINA"
            << base + " AND PA.COD_EMPR = :P_COD_EMPR AND '' = ''";
    }
    void reportMarkers()
    {
        QFETCH(QString, statement);
        QFETCH(QString, expected);
        crear();
        // The dataset is closed and its parameters are cleared first, so the handler finds only
        // the three values and the statement set here.
        qry()->close();
        qry()->params().clear();
        qry()->params().add(QStringLiteral("P_FEC_INIC"))->setValue(QDate(2025, 2, 1));
        qry()->params().add(QStringLiteral("P_FEC_FINA"))->setValue(QDate(2025, 12, 31));
        qry()->params().add(QStringLiteral("P_COD_EMPR"))->setValue(1);
        qry()->setCommandText(statement);
        // Dates as the dataset layer writes a parameter's text.
        expected.replace(QStringLiteral("{INIC}"), qry()->paramByName("P_FEC_INIC")->text());
        expected.replace(QStringLiteral("{FINA}"), qry()->paramByName("P_FEC_FINA")->text());
        try {
            FrmNmParpu->SpdBttnReportesClick(FrmNmParpu->SpdBttnReportes);
        } catch (const std::exception &) {
            // The statement may still hold a marker the provider cannot bind;
            // what matters here is the text.
        }
        QCOMPARE(qry()->commandText(), expected);
    }

    // Each quote in the parameter's text is doubled when it is written into the statement. x' OR
    // '1'='1 thus becomes the single literal 'x'' OR ''1''=''1', and the condition still compares
    // just two values.
    void quoteInParameterTextStaysInsideTheLiteral()
    {
        crear();
        qry()->close();
        qry()->params().clear();
        qry()->params().add(QStringLiteral("P_FEC_INIC"))->setValue(QStringLiteral("x' OR '1'='1"));
        qry()->params().add(QStringLiteral("P_FEC_FINA"))->setValue(QStringLiteral("y"));
        qry()->setCommandText(
            QStringLiteral("SELECT * FROM NM_PARPU WHERE :P_FEC_INIC <> :P_FEC_FINA"));
        try {
            FrmNmParpu->SpdBttnReportesClick(nullptr);
        } catch (const std::exception &) {
        }
        QCOMPARE(qry()->commandText(),
                 QStringLiteral("SELECT * FROM NM_PARPU WHERE 'x'' OR ''1''=''1' <> 'y'"));
    }

    // The test for the start marker ignores case, but the replacement does not. :p_fec_inic
    // therefore causes :P_COD_EMPR to become 1 while it stays in the text itself.
    void lowerCaseMarkerPassesTheTestButStays()
    {
        crear();
        qry()->close();
        qry()->params().clear();
        qry()->params().add(QStringLiteral("P_FEC_INIC"))->setValue(QDate(2025, 2, 1));
        qry()->params().add(QStringLiteral("P_FEC_FINA"))->setValue(QDate(2025, 12, 31));
        const QString statement =
            QStringLiteral("SELECT * FROM NM_PARPU WHERE :p_fec_inic <> '' AND COD_EMPR = "
                           ":P_COD_EMPR");
        qry()->setCommandText(statement);
        try {
            FrmNmParpu->SpdBttnReportesClick(nullptr);
        } catch (const std::exception &) {
        }
        QCOMPARE(qry()->commandText(), QStringLiteral("SELECT * FROM NM_PARPU WHERE :p_fec_inic "
                                                      "<> '' AND COD_EMPR = 1"));
    }

    // The reports command reopens the browse: a typed value is stored first
    // and the window stays on its row, browsing or editing.
    void reportsCommandKeepsTheRow_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("typed value") << true;
        QTest::newRow("browsing") << false;
    }
    void reportsCommandKeepsTheRow()
    {
        QFETCH(bool, typed);
        crear();
        mostrarDetalle(2024);
        if (typed) {
            platform::ui::DBEdit *total = FrmNmParpu->DBEdtTOTEMPL;
            total->setFocus();
            total->selectAll();
            QTest::keyClicks(total, QStringLiteral("555"));
        }
        // The handler is called while the total still has the focus and its text has not been
        // posted, which is the case the command must take care of.
        FrmNmParpu->SpdBttnReportesClick(FrmNmParpu->SpdBttnReportes);
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(qry()->state(), DataSetState::Browse);
        QCOMPARE(qry()->fieldByName(QStringLiteral("ANO_PROC"))->value().toInt(), 2024);
        // Read from the database because Browse alone does not tell a post from a cancel: 555
        // means that the typed value was stored, and 9 is what init inserted.
        QCOMPARE(enBase(QStringLiteral("SELECT TOT_EMPL FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2024"))
                     .toInt(),
                 typed ? 555 : 9);
        // The base lists no reports of its own: its button says so.
        QVERIFY(!FrmNmParpu->SpdBttnReportes->isEnabled());
        QVERIFY(!FrmNmParpu->SpdBttnReportes->hint().isEmpty());
    }

    // Passing through a control without typing changes nothing; a post of
    // a row whose values are as stored stores nothing, stamp included.
    void untouchedRowStaysAsStored()
    {
        // The row's stamp is compared from before the first focus change to after the post, so a
        // write at any step in between would show.
        crear();
        FrmNmParpu->MostrarDetalle(); // the row the window opened on
        FrmNmParpu->show();
        QVERIFY(QTest::qWaitForWindowExposed(FrmNmParpu));
        FrmNmParpu->activateWindow();
        const int ano = qry()->fieldByName(QStringLiteral("ANO_PROC"))->value().toInt();
        const QString sello =
            QStringLiteral("SELECT ACT_HORA FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = %1")
                .arg(ano);
        const QVariant antes = enBase(sello);
        FrmNmParpu->DBCmbANOPROC->setFocus();
        QTest::keyClick(FrmNmParpu->DBCmbANOPROC, Qt::Key_Tab);
        // The first Tab leaves the year and the second leaves the control after it, so two
        // different kinds of control are entered and left untouched.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(qry()->state(), DataSetState::Browse);
        QCOMPARE(FrmNmParpu->LblEstado->caption(), QStringLiteral("Consultando"));
        // A post with no changed value must not reach the row: ACT_HORA would move, and ACT_ESTA
        // would become "M" as it does in editPostAndDeleteThroughTheControls.
        qry()->edit();
        qry()->post();
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(enBase(sello), antes);
        QCOMPARE(qry()->fieldByName(QStringLiteral("ACT_ESTA"))->value().toString().trimmed(),
                 enBase(QStringLiteral("SELECT ACT_ESTA FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = %1")
                            .arg(ano))
                     .toString()
                     .trimmed());
    }

    // Amounts keep their currency format while another control is being
    // edited, and are taken back typed the way they are shown.
    void amountsShownAndTypedInCurrencyFormat()
    {
        crear();
        mostrarDetalle(2023);
        platform::ui::DBEdit *valor = FrmNmParpu->DBEdtVALUTIL;
        platform::ui::DBEdit *coeficiente = FrmNmParpu->DBEdtCOEFICI;
        platform::ui::DBEdit *total = FrmNmParpu->DBEdtTOTEMPL;
        total->setFocus();
        total->selectAll();
        QTest::keyClicks(total, QStringLiteral("12"));
        QCOMPARE(qry()->state(), DataSetState::Edit);
        // Typing in the total puts the whole row into Edit, yet the other amounts must go on
        // showing their display text. The second check makes sure that the two texts differ, as
        // the first would prove nothing otherwise.
        for (platform::ui::DBEdit *monto : {valor, coeficiente}) {
            QCOMPARE(monto->text(), monto->field()->displayText());
            QVERIFY(monto->text() != monto->field()->text());
        }
        valor->setFocus();
        // On gaining the focus the control changes to the plain text meant for editing.
        QCOMPARE(valor->text(), valor->field()->text());
        valor->selectAll();
        // Types the amount as it is displayed, currency format included, with 800 replaced by
        // 2.500. The point separates thousands here, so the field must receive 2500 and not 2.5.
        QTest::keyClicks(valor, valor->field()->displayText().replace(QStringLiteral("800"),
                                                                      QStringLiteral("2.500")));
        coeficiente->setFocus(); // leaving it stores the amount
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(valor->field()->asFloat(), 2500.0);
        QCOMPARE(valor->text(), valor->field()->displayText());
    }

    // Another user changed the row meanwhile: the refusal brings the row as
    // it is now with the typed values on top, names what the other user
    // changed, and the next post stores it.
    void rowChangedByAnotherUserIsMerged()
    {
        crear();
        mostrarDetalle(2024);
        platform::ui::DBEdit *total = FrmNmParpu->DBEdtTOTEMPL;
        total->setFocus();
        total->selectAll();
        QTest::keyClicks(total, QStringLiteral("555"));
        // Written straight to the database while 555 is typed but not posted. TOT_EMPL is now
        // changed by both users and VAL_UTIL only by the other one.
        f->server.db().exec(QStringLiteral("UPDATE NM_PARPU SET TOT_EMPL = 10, VAL_UTIL = 950 "
                                           "WHERE COD_EMPR = 1 AND ANO_PROC = 2024"));
        FrmNmParpu->VNvgdrFrm->click(NavigateButton::Post);
        const QStringList messages = f->takeMessages();
        // One message for the whole refusal. It names the two columns the other user changed, by
        // their captions, and must not name one that nobody touched.
        QCOMPARE(messages.size(), 1);
        for (const char *label : {"«Total Empleados»", "«Valor Utilidad»"})
            QVERIFY2(messages.first().contains(QString::fromUtf8(label)),
                     qPrintable(messages.first()));
        QVERIFY(!messages.first().contains(QStringLiteral("«% por Empleado»")));
        // The dataset stays in Edit so that nothing typed is lost. The row behind it is now the
        // current one, which is why the same post succeeds the second time.
        QCOMPARE(qry()->state(), DataSetState::Edit);
        QCOMPARE(DtmNmParpu->QryNmParpuTOT_EMPL->asInteger(), 555); // the user's value stays
        QCOMPARE(DtmNmParpu->QryNmParpuVAL_UTIL->asFloat(), 950.0); // the other user's arrives
        QCOMPARE(total->text(), QStringLiteral("555"));
        FrmNmParpu->VNvgdrFrm->click(NavigateButton::Post);
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(qry()->state(), DataSetState::Browse);
        QCOMPARE(enBase(QStringLiteral("SELECT TOT_EMPL FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2024"))
                     .toInt(),
                 555);
        QCOMPARE(enBase(QStringLiteral("SELECT VAL_UTIL FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2024"))
                     .toDouble(),
                 950.0);
    }

    // The browse grid writes the cap's kind with its caption; a number
    // without one stays as it is.
    void capKindShowsItsCaption()
    {
        crear();
        QAbstractItemModel *rejilla = FrmNmParpu->DBGFrm->model();
        // The caption is expected in the last column and the year in column 0. The header is
        // checked first so that a moved column fails here and not in the values below.
        const int columna = rejilla->columnCount() - 1;
        QCOMPARE(rejilla->headerData(columna, Qt::Horizontal).toString(),
                 QStringLiteral("Tipo de Tope"));
        // Keyed by year, so the order of the rows in the grid does not matter.
        QMap<int, QString> porAno;
        for (int fila = 0; fila < rejilla->rowCount(); ++fila)
            porAno[rejilla->index(fila, 0).data().toInt()] =
                rejilla->index(fila, columna).data().toString();
        QCOMPARE(porAno.value(2024), QStringLiteral("0 - Proporcional"));
        QCOMPARE(porAno.value(2023), QStringLiteral("7"));
    }

    // The refusal must leave the insert open with each typed value in place, so the user corrects
    // the year alone and posts again.
    void refusedPostKeepsTheTypedValues()
    {
        crear();
        mostrarDetalle(2024);
        FrmNmParpu->VNvgdrFrm->click(NavigateButton::Insert);
        platform::ui::DBComboBox *ano = FrmNmParpu->DBCmbANOPROC;
        ano->setFocus();
        QTest::keyClicks(ano, QStringLiteral("2025")); // the year of an existing row
        FrmNmParpu->DBEdtPOREMPL->setFocus();
        QTest::keyClicks(FrmNmParpu->DBEdtPOREMPL, QStringLiteral("7"));
        FrmNmParpu->VNvgdrFrm->click(NavigateButton::Post);
        // Worded for people: the captions of the key, not the column names.
        QCOMPARE(
            f->takeMessages(),
            QStringList{QStringLiteral("Ya existe un registro con Empresa 1 y Año Proceso 2025.")});
        QCOMPARE(qry()->state(), DataSetState::Insert);
        QCOMPARE(ano->currentText(), QStringLiteral("2025"));
        QCOMPARE(FrmNmParpu->DBEdtPOREMPL->text(), QStringLiteral("7"));
        QCOMPARE(qry()->fieldByName(QStringLiteral("POR_EMPL"))->value().toDouble(), 7.0);
        // Company 1 still has the three rows it began with: the refused row left nothing behind.
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1")).toInt(),
                 3);
        // Corrected, the same row goes in.
        ano->setFocus();
        // Selecting the text first makes the new year replace the old one instead of being added
        // to it.
        ano->lineEdit()->selectAll();
        QTest::keyClicks(ano, QStringLiteral("2026"));
        FrmNmParpu->VNvgdrFrm->click(NavigateButton::Post);
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(enBase(QStringLiteral("SELECT POR_EMPL FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2026"))
                     .toDouble(),
                 7.0);
    }

    void editPostAndDeleteThroughTheControls()
    {
        crear();
        mostrarDetalle(2023);
        platform::ui::DBEdit *valor = FrmNmParpu->DBEdtVALUTIL;
        valor->setFocus();
        // The caret goes to the end and three backspaces remove "800" digit by digit, so the
        // amount is changed by ordinary editing and not by replacing a selection.
        QTest::keyClick(valor, Qt::Key_End);
        for (int i = 0; i < 3; ++i) // "800", its editing text
            QTest::keyClick(valor, Qt::Key_Backspace);
        QTest::keyClicks(valor, QStringLiteral("1234,5")); // a Spanish decimal comma
        FrmNmParpu->DBRadioGroup1->button(1)->click();     // "Carga Completa"
        FrmNmParpu->VNvgdrFrm->click(NavigateButton::Post);
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(enBase(QStringLiteral("SELECT VAL_UTIL FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2023"))
                     .toDouble(),
                 1234.5);
        QCOMPARE(enBase(QStringLiteral("SELECT TOP_TIPO FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2023"))
                     .toInt(),
                 2);
        // The row was inserted with 'A'; storing a change turns the mark into 'M'.
        QCOMPARE(enBase(QStringLiteral("SELECT ACT_ESTA FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2023"))
                     .toString()
                     .trimmed(),
                 QStringLiteral("M"));

        // The answer is set up before the click because the click does not return until the
        // question has been answered.
        answerMessageBox(QStringLiteral("Sí"));
        FrmNmParpu->VNvgdrFrm->click(NavigateButton::Delete);
        QVERIFY(f->takeMessages().isEmpty());
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2023"))
                     .toInt(),
                 0);
        QCOMPARE(qry()->recordCount(), 2);
    }

    // 2025 has an associated company, so even a confirmed delete is refused. The row must stay
    // current, and the database must keep all three rows.
    void refusedDeleteKeepsTheRow()
    {
        crear();
        mostrarDetalle(2025); // its associated company is shown
        answerMessageBox(QStringLiteral("Sí"));
        FrmNmParpu->VNvgdrFrm->click(NavigateButton::Delete);
        QCOMPARE(f->takeMessages(), QStringList{QStringLiteral(
                                        "No se puede borrar un encabezado que contiene detalles")});
        QCOMPARE(qry()->fieldByName(QStringLiteral("ANO_PROC"))->value().toInt(), 2025);
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1")).toInt(),
                 3);
    }

    void queryByExampleStaysWithinTheCompany()
    {
        crear();
        // The condition must be added to the company's own restriction. Over all companies three
        // rows have a year from 2024 on, as company 2 also has a 2025.
        FrmNmParpu->DBQbe1->Consultar(
            {{QStringLiteral("ANO_PROC"), Uvsdbqbe::TOperadorQbe::MayorIgual,
              QStringLiteral("2024")}});
        QCOMPARE(qry()->recordCount(), 2); // 2024 and 2025 of company 1, not company 2's 2025
        for (qry()->first(); !qry()->eof(); qry()->next())
            QCOMPARE(qry()->fieldByName(QStringLiteral("COD_EMPR"))->value().toInt(), 1);
    }

    // Closing with a change in progress asks, and does what the user chose.
    void closePrompt_data()
    {
        // The value in the base tells the answers apart: it is 1234.5 only after "Guardar" and
        // stays 800 otherwise. "Cancelar" is the only answer that keeps the window open and the
        // edit in progress.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<double>("stored");
        QTest::addColumn<DataSetState>("state");
        QTest::newRow("Guardar") << "Guardar" << true << 1234.5 << DataSetState::Browse;
        QTest::newRow("Descartar") << "Descartar" << true << 800.0 << DataSetState::Browse;
        QTest::newRow("Cancelar") << "Cancelar" << false << 800.0 << DataSetState::Edit;
    }
    void closePrompt()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(double, stored);
        QFETCH(DataSetState, state);
        crear();
        mostrarDetalle(2023);
        QVERIFY(FrmNmParpu->CloseQuery()); // nothing pending: no question
        platform::ui::DBEdit *valor = FrmNmParpu->DBEdtVALUTIL;
        valor->setFocus();
        valor->selectAll();
        QTest::keyClicks(valor, QStringLiteral("1234,5"));
        QString question;
        answerMessageBox(answer, &question);
        // CloseQuery is called instead of close, so the answer can be checked while the window and
        // its dataset are still there to look at.
        QCOMPARE(FrmNmParpu->CloseQuery(), closes);
        QCOMPARE(question, QStringLiteral("¿Guardar los cambios?"));
        QCOMPARE(qry()->state(), state);
        QCOMPARE(enBase(QStringLiteral("SELECT VAL_UTIL FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2023"))
                     .toDouble(),
                 stored);
        QVERIFY(f->takeMessages().isEmpty());
        if (!closes)
            qry()->cancel();
    }

    // A save the server refuses keeps the window open with the typed values.
    void closePromptRefusedSaveStaysOpen()
    {
        // Giving 2024 the year of an existing row makes the save fail. CloseQuery must then refuse
        // to close, show one message and leave the row in Edit, as if the user had not asked to
        // close.
        crear();
        mostrarDetalle(2024);
        FrmNmParpu->DBCmbANOPROC->setFocus();
        FrmNmParpu->DBCmbANOPROC->lineEdit()->selectAll();
        QTest::keyClicks(FrmNmParpu->DBCmbANOPROC, QStringLiteral("2025")); // exists already
        answerMessageBox(QStringLiteral("Guardar"));
        QVERIFY(!FrmNmParpu->CloseQuery());
        QCOMPARE(f->takeMessages().size(), 1);
        QCOMPARE(qry()->state(), DataSetState::Edit);
        QCOMPARE(FrmNmParpu->DBCmbANOPROC->currentText(), QStringLiteral("2025"));
        qry()->cancel();
    }

    // A day's work without the mouse.
    void keyboard()
    {
        // One long run on the 2023 row in which each step starts from what the previous one left,
        // so the order matters. The row is deleted near the end, and the window is closed by the
        // last step.
        crear();
        mostrarDetalle(2023);
        UNmParpu::TFrmNmParpu *w = FrmNmParpu;
        // Enter goes on to the next field.
        w->DBEdtPOREMPL->setFocus();
        QTest::keyClick(w->DBEdtPOREMPL, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->DBEdtPORCARG);
        // Ctrl+N inserts; Esc in the unchanged field ends the insert.
        QTest::keyClick(w->DBEdtPORCARG, Qt::Key_N, Qt::ControlModifier);
        // The key was sent while DBEdtPORCARG had the focus, so the shortcut has to work from
        // inside a field.
        QCOMPARE(qry()->state(), DataSetState::Insert);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(qry()->state(), DataSetState::Browse);
        // Ending the insert returns to the row the user came from and not to the first one.
        QCOMPARE(qry()->fieldByName(QStringLiteral("ANO_PROC"))->value().toInt(), 2023);
        // Esc after a change first drops the change, then the edit.
        w->DBEdtPOREMPL->setFocus();
        w->DBEdtPOREMPL->selectAll();
        QTest::keyClicks(w->DBEdtPOREMPL, QStringLiteral("9"));
        QCOMPARE(qry()->state(), DataSetState::Edit);
        QTest::keyClick(w->DBEdtPOREMPL, Qt::Key_Escape);
        // 8 is the stored percentage. The first Esc restores the text but leaves the dataset
        // editing; only the second one ends the edit.
        QCOMPARE(w->DBEdtPOREMPL->text(), QStringLiteral("8"));
        QTest::keyClick(w->DBEdtPOREMPL, Qt::Key_Escape);
        QCOMPARE(qry()->state(), DataSetState::Browse);
        // Ctrl+G posts.
        w->DBEdtPOREMPL->selectAll();
        QTest::keyClicks(w->DBEdtPOREMPL, QStringLiteral("6,5"));
        QTest::keyClick(w->DBEdtPOREMPL, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(qry()->state(), DataSetState::Browse);
        QCOMPARE(enBase(QStringLiteral("SELECT POR_EMPL FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2023"))
                     .toDouble(),
                 6.5);
        // F3 on a code runs that code's lookup (the dialog exists, as after a load).
        app().CreateForm(DLLUFORM::Captura);
        // Emptied so that a statement found afterwards can only come from F3.
        w->VPFldCodCoca->Consulta.clear();
        w->DBEdtCODCOCA->setFocus();
        // The dialog opened by F3 runs its own event loop and keyClick does not return until it
        // closes. The timer is therefore set first and closes the dialog from inside that loop.
        QTimer::singleShot(0, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        QTest::keyClick(w->DBEdtCODCOCA, Qt::Key_F3);
        QCoreApplication::processEvents(); // the closer must not meet a later question
        QVERIFY(!w->VPFldCodCoca->Consulta.isEmpty());
        // The offscreen platform gives the window back its activation only
        // when asked, as a window manager would on closing the dialog.
        QApplication::setActiveWindow(w);
        // In the list, Tab goes from the grid round the bar and back.
        w->MostrarLista();
        w->DBGFrm->setFocus();
        QList<QWidget *> round;
        // Nine steps lead from the grid through the bar, the company selector and the two view
        // buttons and back to the grid. A stop added to or taken from that round changes the last
        // check.
        for (int i = 0; i < 9; ++i) { // the bar, the company, Lista, Detalle
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            round << QApplication::focusWidget();
        }
        QCOMPARE(round.first(), static_cast<QWidget *>(w->VNvgdrFrm));
        QCOMPARE(round.last(), static_cast<QWidget *>(w->DBGFrm));
        // Supr in the browse grid deletes after asking.
        answerMessageBox(QStringLiteral("Sí"));
        QTest::keyClick(w->DBGFrm, Qt::Key_Delete);
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2023"))
                     .toInt(),
                 0);
        const QStringList shown = f->takeMessages();
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
        // Ctrl+P prints, through the item the report handler serves.
        QCOMPARE(w->Imprimir1->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
        // Archivo > Salir (Ctrl+Q) closes the window.
        QCOMPARE(w->TecladoMaestro->Salir1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QVERIFY(w->Archivo1->items().contains(w->TecladoMaestro->Salir1));
        // Triggered through the menu item itself, as the shortcut has been checked separately.
        w->TecladoMaestro->Salir1->trigger();
        QVERIFY(!w->isVisible());
    }

    // In the associated-companies grid the keys act on its rows.
    void keysInTheAssociatedGrid()
    {
        crear();
        mostrarDetalle(2025);
        platform::ui::DBGrid *grid = FrmNmParpu->DBGNmDpapu;
        QVERIFY(grid->isEnabled());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        // Insert acts on the grid's own dataset. The header row must stay in Browse, or the same
        // key would have started a new year.
        QCOMPARE(DtmNmParpu->QryNmDpapu->state(), DataSetState::Insert);
        QCOMPARE(qry()->state(), DataSetState::Browse);
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(DtmNmParpu->QryNmDpapu->state(), DataSetState::Browse);
        answerMessageBox(QStringLiteral("Sí"));
        QTest::keyClick(grid, Qt::Key_Delete);
        // Only the associated company is gone; the count of headers below shows that the year it
        // belonged to remains.
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_DPAPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2025"))
                     .toInt(),
                 0);
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1")).toInt(),
                 3);
        QVERIFY(f->takeMessages().isEmpty());
    }

    void nextYearFromThisOne_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("associated"); // companies the new year gets
        QTest::addColumn<int>("messages");
        // The year proposed is the one after the company's newest.
        QTest::newRow("group settlement brings its companies") << 2025 << 1 << 0;
        QTest::newRow("an older year starts the year after the newest") << 2024 << 0 << 0;
    }
    void nextYearFromThisOne()
    {
        QFETCH(int, from);
        QFETCH(int, associated);
        QFETCH(int, messages);
        // Company 1's newest year is 2025, so both starting rows propose 2026, including the one
        // that starts from 2024.
        const int proposed = 2026;
        crear();
        mostrarDetalle(from);
        // Read before the command runs, because afterwards the dataset is on the new row.
        const double porEmpl = qry()->fieldByName(QStringLiteral("POR_EMPL"))->value().toDouble();
        QVERIFY(FrmNmParpu->Archivo1->items().first() == FrmNmParpu->NuevoAPartirAnoActual1);
        FrmNmParpu->NuevoAPartirAnoActual1->trigger();
        QCOMPARE(qry()->state(), DataSetState::Insert);
        QCOMPARE(qry()->fieldByName(QStringLiteral("ANO_PROC"))->value().toInt(), proposed);
        QCOMPARE(qry()->fieldByName(QStringLiteral("POR_EMPL"))->value().toDouble(), porEmpl);
        QCOMPARE(qry()->fieldByName(QStringLiteral("ACT_ESTA"))->value().toString(),
                 QStringLiteral("A"));
        QVERIFY(FrmNmParpu->DetalleVisible());
        // Ctrl+S stores the new row from whichever control the command gave the focus to.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f->takeMessages().size(), messages);
        if (messages) {
            QCOMPARE(qry()->state(), DataSetState::Insert); // nothing typed is lost
            qry()->cancel();
            return;
        }
        const QString where = QStringLiteral(" WHERE COD_EMPR = 1 AND ANO_PROC = %1").arg(proposed);
        QCOMPARE(enBase(QStringLiteral("SELECT POR_EMPL FROM NM_PARPU") + where).toDouble(),
                 porEmpl);
        // The associated companies are copied from the starting year: one from 2025 and none from
        // 2024, which has no rows in NM_DPAPU. The database and the dataset must agree on the
        // number.
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_DPAPU") + where).toInt(),
                 associated);
        QCOMPARE(DtmNmParpu->QryNmDpapu->recordCount(), associated);
    }

    // A walk over the associated companies that fails half-way starts no
    // new row, leaves the detail on its row and its controls following it.
    void nextYearAfterAFailedWalk()
    {
        // A second associated company, so the walk has more than one row and can break off after
        // it has begun.
        f->server.db().exec(QStringLiteral(
            "INSERT INTO NM_DPAPU VALUES ('INIT', '2025-01-02 08:00:00.000', 'A', 1, 3, 2025)"));
        crear();
        mostrarDetalle(2025);
        platform::db::DataSet *detalle = DtmNmParpu->QryNmDpapu;
        QCOMPARE(detalle->recordCount(), 2);
        const int fila = detalle->recNo();
        // A listener of its own on the detail dataset. It counts the change notices and so tells
        // whether the dataset speaks to its controls again after the failure.
        platform::db::DataSource oyente;
        oyente.setDataSet(detalle);
        int avisos = 0;
        oyente.OnDataChange = [&](QObject *, platform::db::Field *) { ++avisos; };
        int pasos = 0;
        // Lets the first move pass and throws on the second, which interrupts the walk from inside
        // the dataset's own event.
        detalle->AfterScroll = [&](platform::db::DataSet *) {
            if (++pasos == 2)
                throw platform::core::Exception(QStringLiteral("Falló a mitad del recorrido."));
        };
        FrmNmParpu->NuevoAPartirAnoActual1->trigger();
        QCOMPARE(f->takeMessages(), QStringList{QStringLiteral("Falló a mitad del recorrido.")});
        // Removed before the dataset moves again: the handler refers to local variables of this
        // test and belongs only to the failed walk.
        detalle->AfterScroll = nullptr;
        QCOMPARE(qry()->state(), DataSetState::Browse);
        QCOMPARE(qry()->fieldByName(QStringLiteral("ANO_PROC"))->value().toInt(), 2025);
        QVERIFY(!detalle->controlsDisabled());
        QCOMPARE(detalle->recNo(), fila);
        avisos = 0;
        detalle->last();
        // One move must give exactly one notice. None would mean that the controls were still
        // switched off.
        QCOMPARE(avisos, 1);
        // recNo counts from 1 and the grid's rows from 0, hence the difference of one.
        QCOMPARE(FrmNmParpu->DBGNmDpapu->currentRow(), detalle->recNo() - 1);
    }

    // The year proposed is read from the server, not from the connection's
    // earlier answer: another user's newer year, stored since, counts.
    void nextYearAfterAnotherUsersYear()
    {
        // The first proposal makes the window ask for the newest year once, so that an earlier
        // answer exists. It is then cancelled, and 2026 is not stored by this user.
        crear();
        mostrarDetalle(2025);
        FrmNmParpu->NuevoAPartirAnoActual1->trigger();
        QCOMPARE(qry()->fieldByName(QStringLiteral("ANO_PROC"))->value().toInt(), 2026);
        qry()->cancel();
        // Another user, on a connection of their own, adds 2026.
        platform::remote::Client otro = f->server.login(QStringLiteral("LUIS"));
        // Company 1's 2025 row is fetched as a pattern, which gives the new row a value for each
        // column.
        const platform::remote::DataPacket leido = otro.fetch(
            QStringLiteral("DtsPNmParpu"),
            QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 AND ANO_PROC = 2025"));
        QCOMPARE(leido.rows.size(), 1);
        platform::remote::RowChange alta;
        alta.kind = platform::remote::ChangeKind::Insert;
        // The row is sent as an insert with the copied fields and only the year replaced. Names
        // are compared without regard to case, so it does not matter how the server spells the
        // column.
        alta.fields = leido.fields;
        alta.current = leido.rows.at(0);
        for (qsizetype i = 0; i < alta.fields.size(); ++i) {
            if (alta.fields.at(i).name.compare(QLatin1String("ANO_PROC"), Qt::CaseInsensitive) == 0)
                alta.current[i] = 2026;
        }
        otro.apply(QStringLiteral("DtsPNmParpu"), QStringLiteral("NM_PARPU"), true, alta);
        mostrarDetalle(2025);
        FrmNmParpu->NuevoAPartirAnoActual1->trigger();
        // The other user's 2026 is now the newest year, so the proposal moves on to 2027. An
        // answer kept from before would give 2026 again, and the save below would collide with the
        // stored row.
        QCOMPARE(qry()->fieldByName(QStringLiteral("ANO_PROC"))->value().toInt(), 2027);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f->takeMessages(), QStringList());
        QCOMPARE(enBase(QStringLiteral("SELECT COUNT(*) FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                       "ANO_PROC = 2027"))
                     .toInt(),
                 1);
    }

    // Every caption fits the place the layout gives it: its text ends
    // before the next control on its right.
    void captionsFitTheirPlaces()
    {
        crear();
        mostrarDetalle(2025);
        // The second argument guards the test itself: with too few visible texts it fails instead
        // of passing without having measured anything.
        verificarTextos(FrmNmParpu, 20);
    }

    // The same in the lookup dialog, measured in the fonts it is drawn with.
    void lookupCaptionsFitTheirPlaces()
    {
        app().CreateForm(DLLUFORM::Captura);
        DLLUFORM::Captura->show();
        QVERIFY(QTest::qWaitForWindowExposed(DLLUFORM::Captura));
        verificarTextos(DLLUFORM::Captura, 3);
        DLLUFORM::Captura->hide();
    }

private:
    // Measures each visible label and radio button of the form against the room to its right. That
    // room ends at the nearest visible sibling on the same line, or at the parent's right edge
    // when there is none.
    static void verificarTextos(QWidget *form, int minimo)
    {
        QList<QWidget *> textos;
        for (QWidget *w : form->findChildren<QWidget *>()) {
            if (w->isVisible() && (qobject_cast<QLabel *>(w) || qobject_cast<QRadioButton *>(w)))
                textos << w;
        }
        QVERIFY(textos.size() > minimo);
        for (QWidget *texto : std::as_const(textos)) {
            const QString caption = qobject_cast<QLabel *>(texto)
                                        ? qobject_cast<QLabel *>(texto)->text()
                                        : qobject_cast<QRadioButton *>(texto)->text();
            // Rich text is skipped because the width of its markup says nothing about the width
            // drawn.
            if (caption.isEmpty() || Qt::mightBeRichText(caption))
                continue;
            // For a label the drawn text is what counts. A radio button also has its round mark
            // and a gap, so its size hint replaces the figure.
            int ancho = texto->fontMetrics().horizontalAdvance(caption);
            if (qobject_cast<QRadioButton *>(texto))
                ancho = texto->sizeHint().width();
            const QRect lugar = texto->geometry();
            // Both limits are measured from the left edge of the text. A caption at x 13 in a
            // parent 200 wide has 187 px, and a neighbour at x 90 on the same line cuts that to
            // 77.
            int hueco = texto->parentWidget()->width() - lugar.x();
            for (QWidget *otro : texto->parentWidget()->findChildren<QWidget *>(
                     QString(), Qt::FindDirectChildrenOnly)) {
                const QRect g = otro->geometry();
                // A sibling counts only if it starts further right and its vertical range overlaps
                // that of the text; controls on the lines above and below do not limit it.
                if (otro != texto && otro->isVisible() && g.x() > lugar.x() &&
                    g.top() < lugar.bottom() && g.bottom() > lugar.top())
                    hueco = qMin(hueco, g.x() - lugar.x());
            }
            QVERIFY2(ancho <= hueco, qPrintable(QStringLiteral("%1 \"%2\": %3 px in %4 px")
                                                    .arg(texto->objectName(), caption)
                                                    .arg(ancho)
                                                    .arg(hueco)));
        }
    }
};

QTEST_MAIN(TstUNmParpu)
#include "tst_unmparpu.moc"
