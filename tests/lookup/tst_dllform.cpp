/*
 * Runs the lookup dialog for real on the demo database. A TVPField holds the query and its
 * targets; CapturarCampo opens the dialog, waits until it closes and hands the picked values back
 * to the button and, while the target dataset is being edited, to its field. Because that call
 * blocks, a test first creates a LookupDriver, whose timers act on the open dialog, mostly through
 * pasos. What the callbacks see is copied to local variables and compared after the call. init
 * builds everything afresh for each test, and cleanup takes it down in reverse.
 */
#include "tests/lookup/lookupfixture.h"

#include "appserver/db/database.h"
#include "host/core/Usclientdataset.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvnavegador.h"
#include "host/core/Uvpfield.h"
#include "host/core/Uvscmbcodigo.h"
#include "host/core/Uvsdbqbe.h"
#include "lookup/DLLUFORM.h"
#include "platform/core/formatsettings.h"
#include "platform/db/field.h"
#include "platform/remote/requesttally.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/bitbtn.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/image.h"
#include "platform/ui/controls/label.h"
#include "platform/ui/controls/panel.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using DLLUFORM::Captura;
using DLLUFORM::TCaptura;
using platform::db::DataSetState;
using Usclientdataset::SClientDataSet;

namespace {

// Has no WHERE of its own; the tests add it as a second line. cod_conc is column 0 and nom_conc
// column 1 for "columna N". With company 1 the list has twelve rows, and the tests count on row N
// holding code N + 1.
const QString kConceptos = QStringLiteral("select cod_conc, nom_conc from nm_conce");

// A list that takes several seconds to arrive (its empty opening is at once).
const QStringList kLenta{
    QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c "
                   "where x < 40000000)"),
    QStringLiteral("select count(*) as n from c where x > 0")};

// Every visible control lies inside its parent, and no two visible controls
// of one parent overlap.
void placesHold(QWidget &form)
{
    QList<QWidget *> parents = form.findChildren<QWidget *>();
    // findChildren returns the descendants but not the form itself, whose direct children must be
    // checked too.
    parents.append(&form);
    for (QWidget *parent : std::as_const(parents)) {
        // Geometry is relative to the parent, so only the direct children of one parent can be
        // compared with each other.
        const QList<QWidget *> children =
            parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *w : children) {
            // Visibility is asked relative to the form, so the check also works while the form
            // itself is not shown. Child windows are left out because their position is not
            // relative to the parent.
            if (!w->isVisibleTo(&form) || w->isWindow())
                continue;
            QVERIFY2(
                QRect(QPoint(), parent->size()).contains(w->geometry()),
                qPrintable(
                    QStringLiteral("%1 outside %2").arg(w->objectName(), parent->objectName())));
            for (QWidget *other : children) {
                // Controls without an object name are still checked against their parent's edges,
                // but not for overlaps.
                if (other != w && other->isVisibleTo(&form) && !other->isWindow() &&
                    !other->objectName().isEmpty() && !w->objectName().isEmpty()) {
                    QVERIFY2(!w->geometry().intersects(other->geometry()),
                             qPrintable(QStringLiteral("%1 overlaps %2")
                                            .arg(w->objectName(), other->objectName())));
                }
            }
        }
    }
}

// Watches for the load's progress dialog while a lookup runs; as soon as it
// shows, "boton" presses its Cancelar button and "escape" presses Escape.
class VigiaProgreso final : public QObject
{
public:
    // The clock starts here, so the object has to be created right before the lookup it watches.
    // An empty ACancelar only watches and presses nothing.
    explicit VigiaProgreso(const QString &ACancelar = QString()) : m_cancelar(ACancelar)
    {
        m_reloj.start();
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialogo = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            // `visto` doubles as the "already handled" mark: the timer goes on firing while the
            // dialog closes, and must not press a second time.
            if (!dialogo || !dialogo->isVisible() || visto >= 0)
                return;
            visto = m_reloj.elapsed();
            texto = dialogo->labelText();
            QPushButton *boton = dialogo->findChild<QPushButton *>();
            boton_ = boton ? boton->text() : QString();
            // The offscreen platform may leave the dialog inactive, and its cancel button gets the
            // Escape key only in an active window.
            QApplication::setActiveWindow(dialogo);
            // Restarted just before the cancel, after `visto` was taken, so that desde() measures
            // how long the lookup needs to end once cancelled.
            m_reloj.restart();
            if (m_cancelar == QLatin1String("boton") && boton)
                QTest::mouseClick(boton, Qt::LeftButton);
            else if (m_cancelar == QLatin1String("escape"))
                QTest::keyClick(dialogo, Qt::Key_Escape);
        });
        m_timer.start();
    }
    // Since the cancel (since the start when there was none).
    qint64 desde() const { return m_reloj.elapsed(); }

    // Stays at -1 when no progress dialog ever showed.
    qint64 visto = -1; // ms after the start when the dialog showed
    QString texto;
    QString boton_;

private:
    QString m_cancelar;
    QTimer m_timer;
    QElapsedTimer m_reloj;
};

// Runs the steps of a table row in the dialog:
//   "columna N"   picks entry N of the column chooser with the keyboard
//   "teclas T"    types T into the incremental search
//   "valor T"     types T into the value edit and presses the button beside it
//   "fila N"      clicks row N of the list
//   "enter", "escape", "doble N" (double click on row N)
void pasos(TCaptura &c, const QStringList &lista)
{
    for (const QString &paso : lista) {
        const QString verbo = paso.section(QLatin1Char(' '), 0, 0);
        // Everything after the first blank belongs to the argument: "teclas UTILIDADES C" gives
        // the verb "teclas" and the text "UTILIDADES C", blank included.
        const QString resto = paso.section(QLatin1Char(' '), 1);
        // The centre of the row's first cell in the coordinates of the grid's viewport, which is
        // why the clicks below go to the viewport and not to the grid.
        const auto centro = [&c](int fila) {
            return c.DBGrid1->visualRect(c.DBGrid1->model()->index(fila, 0)).center();
        };
        if (verbo == QLatin1String("columna")) {
            c.CmbCampos->setFocus();
            // Moves down from the entry chosen now: from entry 0, "columna 1" presses Down once.
            // It cannot go back, so an N at or above the current entry in the list presses
            // nothing.
            for (int i = c.CmbCampos->itemIndex(); i < resto.toInt(); ++i)
                QTest::keyClick(c.CmbCampos, Qt::Key_Down);
        } else if (verbo == QLatin1String("teclas")) {
            // The keys are added to whatever the edit already holds; a test that searches twice
            // has to clear it in between.
            QTest::keyClicks(c.edtBusqueda, resto);
        } else if (verbo == QLatin1String("valor")) {
            QTest::keyClicks(c.edtValor, resto);
            QTest::mouseClick(c.SpeedButton1, Qt::LeftButton);
        } else if (verbo == QLatin1String("fila")) {
            QTest::mouseClick(c.DBGrid1->viewport(), Qt::LeftButton, {}, centro(resto.toInt()));
        } else if (verbo == QLatin1String("doble")) {
            const QPoint at = centro(resto.toInt());
            // As with a real mouse, a single click picks the row before the double click arrives.
            QTest::mouseClick(c.DBGrid1->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(c.DBGrid1->viewport(), Qt::LeftButton, {}, at);
        } else if (verbo == QLatin1String("enter")) {
            // Enter goes where a user's key would go, to the control with the focus; the dialog
            // itself takes it only when none has it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &c,
                            Qt::Key_Return);
        } else if (verbo == QLatin1String("escape")) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &c,
                            Qt::Key_Escape);
        } else {
            // Leaves only this function and skips the remaining steps, so a dialog that is still
            // open is closed by the driver's time limit.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + paso));
        }
    }
}

} // namespace

// The members depend on each other: the button points to `destino`, and `destino` uses the
// connection of `f`. The dialog lives outside, in the global Captura.
class TstDllform : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LookupFixture> f;
    std::unique_ptr<SClientDataSet> destino;
    std::unique_ptr<Uvpfield::TVPField> boton;

    // The parameter rows of company 1, the dataset the picked values go to.
    void abrirDestino()
    {
        destino = std::make_unique<SClientDataSet>();
        destino->setObjectName(QStringLiteral("QryNmParpu"));
        destino->setRemoteServer(f->connection.get());
        destino->ProviderName = QStringLiteral("DtsPNmParpu");
        destino->SMainTable = QStringLiteral("NM_PARPU");
        // Set, like the server, the provider and the main table, before the dataset is opened.
        destino->SAuditFields = true;
        destino->setCommandText(
            QStringLiteral("SELECT * FROM NM_PARPU WHERE COD_EMPR = 1 ORDER BY ANO_PROC"));
        // Opens on the earliest year. The tests that must not touch the row expect its COD_CONC
        // still to be 9.
        destino->open();
    }
    // The concept button of the window, on `destino`.
    void botonConceptos(const QStringList &consulta = {kConceptos,
                                                       QStringLiteral("where cod_empr = 1")})
    {
        // Replaces the button made by init, so a test that calls this again has to set its own
        // Variables, Titulos or Tag afterwards.
        boton = std::make_unique<Uvpfield::TVPField>();
        boton->setObjectName(QStringLiteral("VPFldCodConc"));
        boton->setDataSet(destino.get());
        boton->DataBaseName = QStringLiteral("DBVandra");
        boton->Consulta = consulta;
        // Line i of Variables names the query column whose value goes to the field in line i of
        // Destino.
        boton->Variables = {QStringLiteral("COD_CONC")};
        boton->Destino = {QStringLiteral("COD_CONC")};
        boton->Titulos = {QStringLiteral("Código"), QStringLiteral("Nombre")};
        boton->Titulo = QStringLiteral("Lista de Conceptos");
    }
    platform::db::Field *codConc() { return destino->fieldByName(QStringLiteral("COD_CONC")); }

private Q_SLOTS:
    void init()
    {
        // The fixture comes first because it creates the application object that builds the dialog
        // on the next line.
        f = std::make_unique<LookupFixture>();
        platform::ui::application().CreateForm(Captura);
        abrirDestino();
        botonConceptos();
        // This setting is shared by the whole process, and shortDateFormat() changes it; setting
        // it here keeps the tests independent of their order.
        platform::core::formatSettings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
    }
    void cleanup()
    {
        // The button goes before the dataset it points to, the dataset before the fixture's
        // connection, and the dialog before the application object.
        boton.reset();
        destino.reset();
        platform::core::freeAndNil(Captura);
        f.reset();
    }

    void layout()
    {
        // Looks at the dialog without running it; every check here is on what its creation alone
        // sets up.
        TCaptura &c = *Captura;
        QCOMPARE(c.objectName(), QStringLiteral("Captura"));
        QVERIFY(!(c.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(c.CmbCampos->dropDownCount(), 15);
        QVERIFY(c.DBGrid1->isReadOnly());
        QCOMPARE(c.BitBtnAceptar->parentWidget(), c.Panel2);
        QVERIFY(!c.BitBtn3->isEnabled());
        QVERIFY(c.BitBtn3->showHint() && !c.BitBtn3->hint().isEmpty());
        // The blanks at the end belong to the caption and are compared too.
        QCOMPARE(c.VSDBQbe1->caption(), QStringLiteral("Query     "));
        QCOMPARE(c.VSDBQbe1->hint(), QStringLiteral("Query By Example"));
        QVERIFY(c.VSDBQbe1->SQLUpperCase && c.VSDBQbe1->Refrescar && !c.VSDBQbe1->PermiteFiltro);
        QVERIFY(!c.ImgVandra->picture().isNull());
        QCOMPARE(c.CdsTmp->ProviderName, QStringLiteral("DtsPTemporal"));
        QVERIFY(!c.CdsTmp->SAuditFields);
        QCOMPARE(c.Label3->text(), QStringLiteral("Campo"));
        QCOMPARE(c.Label4->text(), QStringLiteral("Busqueda Incremental"));
        QCOMPARE(c.Label5->text(), QStringLiteral("Busqueda por Valor"));
        // Each title stands above its control, flush with it.
        for (const auto &[title, control] : {std::pair<QWidget *, QWidget *>{c.Label3, c.CmbCampos},
                                             {c.Label4, c.edtBusqueda},
                                             {c.Label5, c.edtValor}}) {
            QCOMPARE(title->x(), control->x());
            // bottom() is the last pixel line inside the title, so "less than" means that the two
            // share no line.
            QVERIFY2(title->geometry().bottom() < control->y(), qPrintable(title->objectName()));
        }
        // The buttons of the panel stand in one column, top to bottom.
        QCOMPARE(c.BitBtnAceptar->x(), c.BitBtn3->x());
        QVERIFY(c.BitBtnAceptar->geometry().bottom() < c.BitBtn3->y());
        // A failed check inside placesHold returns from that function only: the test is marked as
        // failed, and the checks below still run.
        placesHold(c);
        // The text depends on the year alone, the first and last day of 2026 giving the same. The
        // short year keeps its zero, so 2009 gives 09.0.
        QCOMPARE(TCaptura::TextoVersion(QDate(2026, 1, 1)), QStringLiteral("Versión 26.0 2026"));
        QCOMPARE(TCaptura::TextoVersion(QDate(2026, 12, 31)), QStringLiteral("Versión 26.0 2026"));
        QCOMPARE(TCaptura::TextoVersion(QDate(2009, 6, 1)), QStringLiteral("Versión 09.0 2009"));
    }

    // The empty opening continues a WHERE clause when a line holds one.
    void emptyOpening_data()
    {
        QTest::addColumn<QStringList>("consulta");
        QTest::addColumn<QString>("vacia");
        // A condition that is false for every row gives the columns without any data. After an
        // existing WHERE it must be joined with AND, as a second WHERE would not parse.
        QTest::newRow("lower-case where on the second line")
            << QStringList{kConceptos, "where cod_empr = 1"} << " AND 1=0";
        QTest::newRow("no WHERE at all") << QStringList{kConceptos} << " WHERE 1=0";
        // The statement has "where" twice, once inside cod_nowhere and once as the real clause,
        // and the addition still comes once, at the very end.
        QTest::newRow("WHERE inside a longer word counts")
            << QStringList{"select cod_conc as cod_nowhere, nom_conc", "from nm_conce",
                           "where cod_empr = 1"}
            << " AND 1=0";
    }
    void emptyOpening()
    {
        QFETCH(QStringList, consulta);
        QFETCH(QString, vacia);
        botonConceptos(consulta);
        boton->Variables = {QStringLiteral("cod_conc")};
        QStringList aperturas;
        // The dialog's own handler is kept and called after the recording, so the dialog still
        // does its work on each opening.
        auto propio = Captura->CdsTmp->AfterOpen;
        Captura->CdsTmp->AfterOpen = [&](platform::db::DataSet *d) {
            // Takes what follows the last line break. The first opening ends in the added
            // condition; the second ends in a line break, so its last part is empty.
            aperturas << Captura->CdsTmp->commandText().section(QStringLiteral("\r\n"), -1);
            propio(d);
        };
        LookupDriver driver;
        driver.OnDialog = [](TCaptura &c) { pasos(c, {"escape"}); };
        QVERIFY(!DLLUFORM::CapturarCampo(boton.get()));
        QVERIFY(!driver.timedOut);
        // Two openings in this order: first the empty one, then the full list with nothing added.
        QCOMPARE(aperturas, (QStringList{vacia, QString()}));
        QVERIFY(!Captura->CdsTmp->isActive());
        QVERIFY(driver.boxes.isEmpty());
    }

    // Statements the server refuses end the lookup with its error; the row is
    // not touched and nothing is written: a lookup statement runs read-only.
    // Both openings travel in one request, and the error is the one of the
    // opening that fails first (`fallida`: what it adds to the statement),
    // as when each asked the server alone.
    void refusedStatementEndsTheLookup_data()
    {
        QTest::addColumn<QStringList>("consulta");
        QTest::addColumn<QString>("fallida");
        // "nowhere" contains the word, so " AND 1=0" is added although the statement has no clause
        // to continue: "from nm_conce AND 1=0" is refused.
        QTest::newRow("a WHERE word that is no clause")
            << QStringList{"select cod_conc, nom_conc as nowhere from nm_conce"} << " AND 1=0";
        QTest::newRow("a statement that writes")
            << QStringList{"delete from nm_conce", "where cod_empr = 1"} << " AND 1=0";
        QTest::newRow("a second statement after the first")
            << QStringList{"select cod_conc from nm_conce where cod_empr = 1;",
                           "delete from nm_conce where cod_empr = 1"}
            << " AND 1=0";
        // -9223372036854775807 - 1 is the smallest 64-bit number, and its absolute value is one
        // more than the largest. The empty opening computes no row and so passes; the error comes
        // with the list, hence nothing in `fallida`.
        QTest::newRow("only the list fails (its rows overflow)")
            << QStringList{"select cod_conc, abs(-9223372036854775807 - 1) as n from nm_conce"}
            << "";
    }
    void refusedStatementEndsTheLookup()
    {
        QFETCH(QStringList, consulta);
        QFETCH(QString, fallida);
        botonConceptos(consulta);
        // The row is put in edit state so that a value copied by mistake would be written and show
        // up in the check below.
        destino->edit();
        LookupDriver driver;
        QString mensaje;
        // Counts the requests made from here on, so it is created after the set-up and read before
        // `sola` sends its own.
        platform::remote::RequestTally tally;
        try {
            DLLUFORM::CapturarCampo(boton.get());
            QFAIL("the lookup ended without an error");
        } catch (const platform::core::Exception &e) {
            mensaje = e.message();
        }
        QCOMPARE(tally.count(), 1);
        QVERIFY(!driver.shown);
        QCOMPARE(codConc()->asInteger(), 9);
        QVERIFY(!Captura->CdsTmp->isActive());
        QVERIFY(!mensaje.isEmpty());
        // Sends the failing statement by itself, built from the same lines plus `fallida`, to get
        // the error the server gives for it alone. The lookup must have reported that very text.
        SClientDataSet sola;
        sola.DataBaseName = QStringLiteral("DBVandra");
        sola.ProviderName = QStringLiteral("DtsPTemporal");
        sola.setCommandText(SClientDataSet::joinLines(consulta) + fallida);
        QString solo;
        try {
            sola.open();
        } catch (const platform::core::Exception &e) {
            solo = e.message();
        }
        QCOMPARE(mensaje, solo);
        destino->cancel();
        // Opens the database directly, not through the dataset or the dialog, to count what is
        // really stored: all twelve concepts must have survived the statements with a delete.
        appserver::Database db(appserver::DatabaseUrl::parse(f->demo.alias()),
                               appserver::Database::OpenMode::Existing);
        QSqlQuery q = db.exec(QStringLiteral("SELECT COUNT(*) FROM nm_conce WHERE cod_empr = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 12);
    }

    void shortDateFormat_data()
    {
        QTest::addColumn<QString>("antes");
        QTest::addColumn<QString>("despues");
        QTest::newRow("empty: set") << ""
                                    << "dd/MM/yyyy";
        QTest::newRow("blanks only: set") << "   "
                                          << "dd/MM/yyyy";
        QTest::newRow("a format of its own stays") << "yyyy-MM-dd"
                                                   << "yyyy-MM-dd";
    }
    void shortDateFormat()
    {
        QFETCH(QString, antes);
        QFETCH(QString, despues);
        platform::core::formatSettings().shortDateFormat = antes;
        // The second round starts from what the first one left, so a format that was filled in
        // must then stay as it is.
        for (int vez = 0; vez < 2; ++vez) {
            // A new driver for each round, because a driver runs its OnDialog only once.
            LookupDriver driver;
            driver.OnDialog = [](TCaptura &c) { pasos(c, {"escape"}); };
            DLLUFORM::CapturarCampo(boton.get());
            QVERIFY2(!driver.timedOut, qPrintable(QString::number(vez)));
            QCOMPARE(platform::core::formatSettings().shortDateFormat, despues);
            QCOMPARE(Captura->VSDBQbe1->FormatoFecha, despues);
            QVERIFY(Captura->VSDBQbe1->UsarFormatoFecha);
        }
    }

    // Picking a row: what is written, what comes back, and the result.
    void pick_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("aceptado");
        QTest::addColumn<QStringList>("valores");
        QTest::addColumn<int>("escrito");
        const int browse = int(DataSetState::Browse);
        const int edit = int(DataSetState::Edit);
        const int insert = int(DataSetState::Insert);
        const QStringList antes{"sin cambio"};
        // Row 8, code 9, is the first name that starts with "uti". The last column of this table
        // is the COD_CONC expected in the target row after the call.
        QTest::newRow("Enter while editing writes the code")
            << edit << QStringList{"columna 1", "teclas uti", "enter"} << true << QStringList{"9"}
            << 9;
        // Codes 9 and 10 both start with UTILIDADES; only the added " C" moves the search on to
        // code 10.
        QTest::newRow("any letter case, the second match by a longer prefix")
            << edit << QStringList{"columna 1", "teclas UTILIDADES C", "enter"} << true
            << QStringList{"10"} << 10;
        QTest::newRow("inserting writes too")
            << insert << QStringList{"fila 3", "enter"} << true << QStringList{"4"} << 4;
        // The button gets the 3, but the target row keeps its 9 because the dataset is not being
        // edited.
        QTest::newRow("browsing: values come back, the row stays")
            << browse << QStringList{"fila 2", "enter"} << true << QStringList{"3"} << 9;
        QTest::newRow("a double click counts as accepted")
            << edit << QStringList{"doble 4"} << true << QStringList{"5"} << 5;
        QTest::newRow("search by value") << edit << QStringList{"columna 1", "valor comi", "enter"}
                                         << true << QStringList{"4"} << 4;
        QTest::newRow("Escape cancels and leaves everything")
            << edit << QStringList{"fila 5", "escape"} << false << antes << 9;
    }
    void pick()
    {
        QFETCH(int, estado);
        QFETCH(QStringList, steps);
        QFETCH(bool, aceptado);
        QFETCH(QStringList, valores);
        QFETCH(int, escrito);
        QVERIFY(destino->locate(QStringLiteral("ANO_PROC"), 2024));
        if (estado == int(DataSetState::Edit))
            destino->edit();
        if (estado == int(DataSetState::Insert)) {
            destino->insert();
            // A new row starts without the 9 of the stored one; setting it gives each state the
            // same value to compare with.
            codConc()->setAsInteger(9);
        }
        // Markers that must still be there when nothing was picked; the expected values of the
        // Escape row repeat this text.
        boton->Valores = {QStringLiteral("sin cambio")};
        boton->LookUpField = QStringLiteral("nom_conc");
        boton->LookUpValue = QStringLiteral("antes");
        LookupDriver driver;
        driver.OnDialog = [&](TCaptura &c) { pasos(c, steps); };
        QCOMPARE(DLLUFORM::CapturarCampo(boton.get()), aceptado);
        QVERIFY(!driver.timedOut);
        QVERIFY(driver.shown);
        QVERIFY2(driver.boxes.isEmpty(), qPrintable(driver.boxes.join('\n')));
        QCOMPARE(boton->Valores, valores);
        QCOMPARE(codConc()->asInteger(), escrito);
        // The lookup neither posts nor cancels: an edit or insert that was open before the call is
        // still open after it.
        QCOMPARE(int(destino->state()), estado);
        // LookUpValue follows the target row, not the result of the call: picking a row while
        // browsing is accepted and still leaves "antes" in place.
        const bool escribio = aceptado && estado != int(DataSetState::Browse);
        QCOMPARE(boton->LookUpValue == QLatin1String("antes"), !escribio);
        // Tells a double click from Enter. It is checked in each row of the table, so a value left
        // by an earlier lookup would show.
        QCOMPARE(DLLUFORM::gBoDobleClic, steps.last().startsWith(QLatin1String("doble")));
        QVERIFY(f->takeMessages().isEmpty());
        if (destino->isEditing())
            destino->cancel();
    }

    // The search: a text the column cannot hold is refused silently.
    void incrementalSearch_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<int>("fila");
        // The "a" is not taken by the numeric column and the "1" stays, so the search remains on
        // code 1, row 0. The value edit must also end empty, although an x was typed there.
        QTest::newRow("a letter in the code column disappears")
            << QStringList{"valor x", "teclas 1a"} << "1" << 0;
        // After the first key the search is on code 1; the second makes it 11, which is row 10.
        QTest::newRow("the code column finds by its number")
            << QStringList{"teclas 11"} << "11" << 10;
        QTest::newRow("a prefix in any letter case")
            << QStringList{"columna 1", "teclas hORAS"} << "hORAS" << 1;
        QTest::newRow("no match: the row stays")
            << QStringList{"fila 3", "columna 1", "teclas zz"} << "zz" << 3;
        // Typing 4 moves to row 3. Changing the column clears the text, but the list stays on that
        // row.
        QTest::newRow("choosing a column empties both edits")
            << QStringList{"teclas 4", "columna 1"} << "" << 3;
    }
    void incrementalSearch()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, busqueda);
        QFETCH(int, fila);
        LookupDriver driver;
        QString texto;
        // Starts as something other than empty, so the comparison with an empty text fails if the
        // callback never ran.
        QString valor = QStringLiteral("-");
        int actual = -1;
        driver.OnDialog = [&](TCaptura &c) {
            pasos(c, steps);
            texto = c.edtBusqueda->text();
            valor = c.edtValor->text();
            // recNo counts from 1, while the rows of the table count from 0.
            actual = c.CdsTmp->recNo() - 1;
            pasos(c, {"escape"});
        };
        DLLUFORM::CapturarCampo(boton.get());
        QVERIFY(!driver.timedOut);
        QCOMPARE(texto, busqueda);
        QCOMPARE(valor, QString());
        QCOMPARE(actual, fila);
    }

    // A text column whose values differ only in letter case: the first row
    // that starts with the typed letters, whatever their case.
    void prefixInAnyLetterCase()
    {
        // In code order the names are Zeta, ABC, Abd and abe, so a search that minded letter case
        // would give other rows than the ones expected below.
        botonConceptos({"select cod_conc, case cod_conc when 1 then 'Zeta' when 2 then 'ABC' "
                        "when 3 then 'Abd' else 'abe' end as nom",
                        "from nm_conce where cod_empr = 1 and cod_conc <= 4"});
        // Without titles the column chooser shows the names of the columns.
        boton->Titulos.clear();
        QStringList vistos;
        LookupDriver driver;
        driver.OnDialog = [&](TCaptura &c) {
            pasos(c, {"columna 1"});
            for (const char *tecleado : {"ab", "aBd", "ABE", "abc"}) {
                // Typing adds to the edit: without the clearing, the second search would look for
                // "abaBd".
                c.edtBusqueda->clear();
                // Back on Zeta, which matches none of the four texts, so a row found by the
                // previous search cannot pass as the result of this one.
                c.CdsTmp->first();
                pasos(c, {QStringLiteral("teclas ") + tecleado});
                vistos << c.CdsTmp->fieldByName(QStringLiteral("nom"))->asString();
            }
            // A failed comparison leaves the callback before the Escape below; the driver's time
            // limit then closes the dialog.
            QCOMPARE(c.CmbCampos->items(), (QStringList{"cod_conc", "nom"}));
            pasos(c, {"escape"});
        };
        DLLUFORM::CapturarCampo(boton.get());
        QVERIFY(!driver.timedOut);
        // "ab" fits three names and stops at the first, ABC; the other three texts fit one name
        // each.
        QCOMPARE(vistos, (QStringList{"ABC", "Abd", "abe", "ABC"}));
    }

    void emptyList()
    {
        botonConceptos({kConceptos, QStringLiteral("where cod_empr = 99")});
        destino->edit();
        // Both flags start with the opposite of what is expected, so a callback that never ran
        // fails the test.
        bool habilitado = true;
        bool siguioAbierto = false;
        LookupDriver driver;
        driver.OnDialog = [&](TCaptura &c) {
            habilitado = c.BitBtnAceptar->isEnabled();
            pasos(c, {"enter"});
            // A fixed point in the list's area, since there is no row whose centre pasos could
            // work out.
            QTest::mouseDClick(c.DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
            // Neither Enter nor the double click may have closed the dialog while there is nothing
            // to pick.
            siguioAbierto = c.isVisible();
            pasos(c, {"escape"});
        };
        QVERIFY(!DLLUFORM::CapturarCampo(boton.get()));
        QVERIFY(!driver.timedOut);
        QVERIFY(!habilitado);
        QVERIFY(siguioAbierto);
        QVERIFY(!DLLUFORM::gBoDobleClic);
        QCOMPARE(codConc()->asInteger(), 9);
        destino->cancel();
    }

    // Faults of a button's settings are told and the dialog still closes as
    // accepted with the values collected before the fault.
    void settingsFaults_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("destinos");
        QTest::addColumn<QString>("lookUpField");
        QTest::addColumn<QStringList>("mensajes");
        QTest::addColumn<QStringList>("valores");
        QTest::addColumn<QStringList>("variablesDespues");
        // The name is trimmed and put in upper case before it is looked up, and the dialog's own
        // Variables show it in that form afterwards.
        QTest::newRow("lower case with blanks matches the column")
            << QStringList{" cod_conc "} << QStringList{"cod_conc"} << "" << QStringList{}
            << QStringList{"8"} << QStringList{"COD_CONC"};
        // The message counts lines from 1. The blank line is left as it was, and only the value of
        // the first line comes back.
        QTest::newRow("a blank Variables line")
            << QStringList{"cod_conc", "  "} << QStringList{"COD_CONC", "COD_COCA"} << ""
            << QStringList{"[Error en VARIABLES][Linea (2) vacia ]"} << QStringList{"8"}
            << QStringList{"COD_CONC", "  "};
        QTest::newRow("a name that is no column")
            << QStringList{"cod_conc", "nom_concepto"} << QStringList{"COD_CONC", "COD_COCA"} << ""
            << QStringList{"[Error en VARIABLES][no existe variable <NOM_CONCEPTO> en Query ]"}
            << QStringList{"8"} << QStringList{"COD_CONC", "NOM_CONCEPTO"};
        // The second value is collected before its target is looked at, so it is in Valores
        // although it has nowhere to go.
        QTest::newRow("a blank Destino line keeps the value collected")
            << QStringList{"cod_conc", "cod_conc"} << QStringList{"COD_CONC", ""} << ""
            << QStringList{"[Error en DESTINO][Linea (2) vacia ]"} << QStringList{"8", "8"}
            << QStringList{"COD_CONC", "COD_CONC"};
        QTest::newRow("a LookUpField that is no column, once per line")
            << QStringList{"cod_conc", "cod_conc"} << QStringList{"COD_CONC", "COD_COCA"}
            << "no_hay"
            << QStringList{" Error de parametrización de componente [VPFldCodConc] campo "
                           "LookUpField [no_hay] no encontrado en query de consulta ",
                           " Error de parametrización de componente [VPFldCodConc] campo "
                           "LookUpField [no_hay] no encontrado en query de consulta "}
            << QStringList{"8", "8"} << QStringList{"COD_CONC", "COD_CONC"};
    }
    void settingsFaults()
    {
        QFETCH(QStringList, variables);
        QFETCH(QStringList, destinos);
        QFETCH(QString, lookUpField);
        QFETCH(QStringList, mensajes);
        QFETCH(QStringList, valores);
        QFETCH(QStringList, variablesDespues);
        destino->edit();
        boton->Variables = variables;
        boton->Destino = destinos;
        boton->LookUpField = lookUpField;
        boton->LookUpValue = QStringLiteral("antes");
        LookupDriver driver;
        // Row 7 is code 8, the value expected in each row of the table.
        driver.OnDialog = [](TCaptura &c) { pasos(c, {"fila 7", "enter"}); };
        QVERIFY(DLLUFORM::CapturarCampo(boton.get()));
        QVERIFY(!driver.timedOut);
        QCOMPARE(driver.boxes, mensajes);
        QCOMPARE(boton->Valores, valores);
        QCOMPARE(Captura->Variables(), variablesDespues);
        // The first line was sound in each case, so its value reached the row before the fault in
        // the second was told.
        QCOMPARE(codConc()->asInteger(), 8);
        if (!lookUpField.isEmpty())
            QCOMPARE(boton->LookUpValue, QStringLiteral("antes"));
        destino->cancel();
    }

    void titlesMismatch()
    {
        boton->Titulos = {QStringLiteral("Código"), QStringLiteral("Nombre")};
        // Three columns for two titles, which is what sets off the message.
        boton->Consulta = {QStringLiteral("select cod_conc, nom_conc, cod_empr from nm_conce"),
                           QStringLiteral("where cod_empr = 1")};
        QStringList etiquetas;
        QStringList entradas;
        LookupDriver driver;
        driver.OnDialog = [&](TCaptura &c) {
            for (platform::db::Field *campo : c.CdsTmp->fields())
                etiquetas << campo->displayLabel();
            entradas = c.CmbCampos->items();
            pasos(c, {"escape"});
        };
        DLLUFORM::CapturarCampo(boton.get());
        QVERIFY(!driver.timedOut);
        // Once for the empty opening, once for the filled one.
        QCOMPARE(driver.boxes, QStringList(2, "[Error en TITULOS][Falta definicion de titulos]"));
        // The fields keep their column names, all of them, even the two that have a title.
        QCOMPARE(etiquetas, (QStringList{"cod_conc", "nom_conc", "cod_empr"}));
        // The chooser does use the titles it has and fills up with the column name, so it differs
        // from the labels above.
        QCOMPARE(entradas, (QStringList{"Código", "Nombre", "cod_empr"}));
    }

    void titlesAndVersionShown()
    {
        QStringList etiquetas;
        QString version;
        QStringList codigos;
        bool cabe = false;
        bool fijo = false;
        LookupDriver driver;
        driver.OnDialog = [&](TCaptura &c) {
            for (platform::db::Field *campo : c.CdsTmp->fields())
                etiquetas << campo->displayLabel();
            version = c.LblVersion->text();
            codigos = c.CmbCampos->Codigos;
            // The version fits its label, inside its panel; the dialog
            // keeps its size.
            cabe =
                c.LblVersion->width() >= c.LblVersion->fontMetrics().horizontalAdvance(version) &&
                c.sistemas->rect().contains(c.LblVersion->geometry());
            // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
            fijo = c.minimumSize() == c.maximumSize() && c.minimumSize() == c.size();
            pasos(c, {"escape"});
        };
        DLLUFORM::CapturarCampo(boton.get());
        QVERIFY(!driver.timedOut);
        QVERIFY(cabe);
        QVERIFY(fijo);
        QCOMPARE(etiquetas, (QStringList{"Código", "Nombre"}));
        // The chooser shows titles but keeps the column names beside them, in the same order.
        QCOMPARE(codigos, (QStringList{"cod_conc", "nom_conc"}));
        QCOMPARE(version, TCaptura::TextoVersion(QDate::currentDate()));
        // Can be read after the call because the dialog is only closed, not destroyed, when the
        // lookup ends.
        QCOMPARE(Captura->windowTitle(), QStringLiteral("Lista de Conceptos"));
    }

    // The target field's handlers see the Tag raised by 1000 while the value
    // is assigned; it is back afterwards, also when the assignment fails.
    void tagDuringTheAssignment_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("falla");
        QTest::newRow("a code") << "cod_conc" << false;
        // Picks the text "Horas extras 50%" for COD_CONC, which holds a whole number, so the
        // assignment fails.
        QTest::newRow("a name the field refuses") << "nom_conc" << true;
    }
    void tagDuringTheAssignment()
    {
        QFETCH(QString, variable);
        QFETCH(bool, falla);
        destino->edit();
        // A value other than 0 shows that 1000 is added to the Tag and later taken off again: 5
        // becomes 1005 and then 5.
        codConc()->Tag = 5;
        QList<int> vistos;
        codConc()->OnValidate = [&](platform::db::Field *campo) { vistos << campo->Tag; };
        codConc()->OnChange = [&](platform::db::Field *campo) { vistos << campo->Tag; };
        boton->Variables = {variable};
        LookupDriver driver;
        driver.OnDialog = [](TCaptura &c) { pasos(c, {"fila 1", "enter"}); };
        // The lookup counts as accepted even when the field refuses the value.
        QVERIFY(DLLUFORM::CapturarCampo(boton.get()));
        QVERIFY(!driver.timedOut);
        QCOMPARE(codConc()->Tag, 5);
        if (falla) {
            // The value is refused before either handler is called.
            QVERIFY(vistos.isEmpty());
            // The error does not leave CapturarCampo; it arrives once at the application's error
            // display, with the refused text in it.
            const QStringList mensajes = f->takeMessages();
            QCOMPARE(mensajes.size(), 1);
            QVERIFY2(mensajes.first().contains(QStringLiteral("Horas extras 50%")),
                     qPrintable(mensajes.first()));
            QCOMPARE(codConc()->asInteger(), 9);
        } else {
            // One entry from OnValidate and one from OnChange, both with the raised Tag.
            QCOMPARE(vistos, (QList<int>{1005, 1005}));
            QCOMPARE(codConc()->asInteger(), 2);
        }
        destino->cancel();
    }

    // Tag other than 0: the user states criteria first; they travel as
    // parameters, never inside the statement.
    void queryByExampleStart()
    {
        boton->Tag = 1;
        destino->edit();
        QString sentencia;
        int filas = -1;
        LookupDriver driver;
        driver.OnQbe = [](QWidget &qbe) {
            // The controls of the criteria dialog carry the column name at the end of their own,
            // here nom_conc.
            QTest::keyClicks(qbe.findChild<QLineEdit *>(QStringLiteral("EdtValor_nom_conc")),
                             QStringLiteral("uti"));
            qbe.findChild<platform::ui::ComboBox *>(QStringLiteral("CmbOperador_nom_conc"))
                ->setItemIndex(6); // empieza con
            qbe.findChild<QPushButton *>(QStringLiteral("BtnAceptar"))->click();
        };
        driver.OnDialog = [&](TCaptura &c) {
            sentencia = c.CdsTmp->commandText();
            filas = c.CdsTmp->recordCount();
            // The list holds only the two names that start with "uti", codes 9 and 10, so row 1 is
            // code 10 here and not code 2.
            pasos(c, {"fila 1", "enter"});
        };
        QVERIFY(DLLUFORM::CapturarCampo(boton.get()));
        QVERIFY(!driver.timedOut);
        QVERIFY(driver.qbeRan);
        QCOMPARE(filas, 2);
        // Both sides are put in upper case, which makes the search blind to letter case, and the
        // typed text is present only as the parameter QBE_1.
        QVERIFY2(sentencia.endsWith(
                     QStringLiteral(" AND UPPER(nom_conc) LIKE UPPER(:QBE_1) ESCAPE '!'")),
                 qPrintable(sentencia));
        QVERIFY(!sentencia.contains(QStringLiteral("uti"), Qt::CaseInsensitive));
        QVERIFY(!Captura->BoAbrir());
        QCOMPARE(codConc()->asInteger(), 10);
        destino->cancel();
    }

    // A list that takes long to arrive shows a progress dialog after half a
    // second; its Cancelar ends the lookup at once as cancelled, with
    // nothing copied, and the connection serves the next request.
    void slowLoadCancelled_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("cancelar");
        QTest::newRow("list filled at once") << 0 << "boton";
        QTest::newRow("criteria first") << 1 << "boton";
        QTest::newRow("Escape in the progress dialog") << 0 << "escape";
    }
    void slowLoadCancelled()
    {
        QFETCH(int, tag);
        QFETCH(QString, cancelar);
        // The query counts up to 40 million before it yields its single row n, which leaves time
        // to cancel.
        botonConceptos(kLenta);
        boton->Tag = tag;
        boton->Variables = {QStringLiteral("n")};
        boton->Titulos = {QStringLiteral("Cuenta")};
        boton->Valores = {QStringLiteral("antes")};
        destino->edit();
        LookupDriver driver;
        // Accepts the criteria dialog without filling anything in. It runs only in the row with
        // Tag 1; the others never open that dialog.
        driver.OnQbe = [](QWidget &qbe) {
            qbe.findChild<QPushButton *>(QStringLiteral("BtnAceptar"))->click();
        };
        // Created last before the call, as its clock starts at once.
        VigiaProgreso vigia(cancelar);
        QVERIFY(!DLLUFORM::CapturarCampo(boton.get()));
        // Counted from the cancel, not from the start: the lookup may not wait for the query to
        // finish.
        QVERIFY2(vigia.desde() < 2000, qPrintable(QString::number(vigia.desde())));
        QVERIFY(!driver.timedOut);
        QVERIFY(!driver.shown);
        QCOMPARE(driver.qbeRan, tag != 0);
        // Only a lower limit: the time also covers what came before the load, such as the criteria
        // dialog when Tag is 1.
        QVERIFY2(vigia.visto >= DLLUFORM::TCaptura::kEsperaSinProgreso,
                 qPrintable(QString::number(vigia.visto)));
        QCOMPARE(vigia.texto, QStringLiteral("Cargando la lista, espere por favor…"));
        QCOMPARE(vigia.boton_, QStringLiteral("Cancelar"));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(codConc()->asInteger(), 9);
        QCOMPARE(boton->Valores, QStringList{QStringLiteral("antes")});
        QVERIFY(!Captura->CdsTmp->isActive());
        QVERIFY(driver.boxes.isEmpty());
        QVERIFY(f->takeMessages().isEmpty());
        destino->cancel();

        // The abandoned statement was stopped: the next request does not
        // wait for it to run to its end.
        QElapsedTimer reloj;
        reloj.start();
        // Uses the same connection as the cancelled lookup, so it would be held up if the query
        // were still running.
        destino->refresh();
        QVERIFY2(reloj.elapsed() < 2000, qPrintable(QString::number(reloj.elapsed())));
        QCOMPARE(destino->recordCount() > 0, true);

        // And the next lookup runs as usual.
        botonConceptos();
        destino->edit();
        // The first driver is still alive: it has no OnDialog and so leaves the steps to this one,
        // but its own limit of 10 seconds, counted from its creation, goes on running.
        LookupDriver otro;
        otro.OnDialog = [](TCaptura &c) {
            pasos(c, {"columna 1", "teclas UTILIDADES C", "enter"});
        };
        QVERIFY(DLLUFORM::CapturarCampo(boton.get()));
        QVERIFY(!otro.timedOut);
        QCOMPARE(codConc()->asInteger(), 10);
        destino->cancel();
    }

    // A list too long for the connection to keep still costs one request:
    // each opening takes its answer from the batch, not from a kept read.
    void longListInOneRequest()
    {
        botonConceptos({QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 "
                                       "from c limit 30000)"),
                        QStringLiteral("select x as cod_conc, x as nom_conc from c")});
        int filas = -1;
        LookupDriver driver;
        driver.OnDialog = [&](TCaptura &c) {
            filas = c.CdsTmp->recordCount();
            pasos(c, {"escape"});
        };
        // Created after the set-up, so the opening of `destino` is not in the count.
        platform::remote::RequestTally tally;
        // An error of the lookup is caught only to show its text in the test's output.
        try {
            QVERIFY(!DLLUFORM::CapturarCampo(boton.get()));
        } catch (const platform::core::Exception &e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(driver.shown && !driver.timedOut);
        QCOMPARE(filas, 30000);
        // A single request with two statements in it, the empty opening and the list. A further
        // read for the 30000 rows would add a second entry.
        QCOMPARE(tally.requests(), QStringList{QStringLiteral("batch 2")});
    }

    // A list that arrives quickly shows no progress dialog.
    void fastLoadShowsNoProgress()
    {
        LookupDriver driver;
        driver.OnDialog = [](TCaptura &c) { pasos(c, {"escape"}); };
        // Watches without cancelling anything, since no argument is given.
        VigiaProgreso vigia;
        QVERIFY(!DLLUFORM::CapturarCampo(boton.get()));
        QVERIFY(driver.shown && !driver.timedOut);
        QCOMPARE(vigia.visto, -1);
        // Also finds a progress dialog that was created but never shown, which `visto` alone would
        // not tell.
        QVERIFY(Captura->findChildren<QProgressDialog *>().isEmpty());
    }
};

QTEST_MAIN(TstDllform)
#include "tst_dllform.moc"
