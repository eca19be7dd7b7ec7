// The history of a parameter row as the window shows it: the command in the
// menu, the lines with captions and display formats (money as money, codes
// with their names, choices by their captions), newest first, the dialog
// and its report.

#include "tests/host/general/generalfixture.h"

#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "forms/UNmParpuHistorial.h"
#include "host/core/Usclientdataset.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/report/engine/report.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/grid/dbgrid.h"
#include "platform/ui/forms/menuitem.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTest>
#include <QTimer>

using DNmParpu::DtmNmParpu;
using UNmParpu::FrmNmParpu;
using UNmParpuHistorial::TLineaHistorial;

namespace {

// Joins the fields of each line with bars, so one comparison covers both content and order. A
// field with no text still keeps its place: an added company has no previous value and reads
// "Empresa||3 - Empresa Tres". Fecha is left out because it is the server's stamp and has no fixed
// text to expect.
QStringList textos(const QList<TLineaHistorial> &lineas)
{
    QStringList list;
    for (const TLineaHistorial &l : lineas)
        list << QStringList{l.Usuario, l.Cambio, l.Campo, l.Anterior, l.Nuevo}.join(u'|');
    return list;
}

} // namespace

// Each test works on the live data module and window, starting from the 2025 row: it changes rows
// through the datasets and then reads the history back with LeerHistorial or opens it through the
// menu command.
class TstUNmParpuHistorial : public QObject
{
    Q_OBJECT

private:
    // Must outlive the data module and the window, so init creates it before them and cleanup
    // resets it after them.
    std::unique_ptr<GeneralFixture> f;
    platform::core::FormatSettings saved;
    Usclientdataset::SClientDataSet *qry() { return DtmNmParpu->QryNmParpu; }

private Q_SLOTS:
    void init()
    {
        saved = platform::core::formatSettings();
        // The format settings are global to the process. The expected texts, such as "12,5" and
        // "$1.000,50", depend on them.
        platform::core::formatSettings() = platform::core::FormatSettings::suiteDefault();
        f = std::make_unique<GeneralFixture>();
        platform::ui::application().CreateForm(DtmNmParpu);
        platform::ui::application().CreateForm(FrmNmParpu);
        QVERIFY(FrmNmParpu);
        QVERIFY(qry()->locate(QStringLiteral("ANO_PROC"), 2025));
    }
    void cleanup()
    {
        // A test may end with a row still open, as theCommandOpensTheDialog does after its append.
        // The detail is cancelled before its master.
        for (platform::db::DataSet *d : {DtmNmParpu->QryNmDpapu, DtmNmParpu->QryNmParpu}) {
            if (d->isEditing())
                d->cancel();
        }
        platform::core::freeAndNil(FrmNmParpu);
        platform::core::freeAndNil(DtmNmParpu);
        f.reset();
        platform::core::formatSettings() = saved;
    }

    void theLinesShowCaptionsAndDisplayFormats()
    {
        // Five fields change in a single post, and each of them must give its own history line.
        qry()->edit();
        qry()->fieldByName(QStringLiteral("POR_EMPL"))->setValue(12.5);
        qry()->fieldByName(QStringLiteral("COD_CONC"))->setValue(2);
        qry()->fieldByName(QStringLiteral("VAL_UTIL"))->setValue(2000.25);
        qry()->fieldByName(QStringLiteral("TIP_LIQU"))->setValue(QStringLiteral("E"));
        qry()->fieldByName(QStringLiteral("TOP_TIPO"))->setValue(3);
        qry()->post();
        // Posted after the master row, so this is the newest change and has to come first in the
        // list.
        DtmNmParpu->QryNmDpapu->append();
        DtmNmParpu->QryNmDpapu->fieldByName(QStringLiteral("EMP_ASOC"))->setValue(3);
        DtmNmParpu->QryNmDpapu->post();

        const QList<TLineaHistorial> lineas = UNmParpuHistorial::LeerHistorial();
        QCOMPARE(textos(lineas),
                 (QStringList{
                     "ANA|Empresa asociada añadida|Empresa||3 - Empresa Tres",
                     "ANA|Modificación|% por Empleado|10|12,5",
                     "ANA|Modificación|Concepto|1 - Sueldo|2 - Horas extras",
                     "ANA|Modificación|Valor Utilidad|$1.000,50|$2.000,25",
                     "ANA|Modificación|Tipo liquidación|Grupo|Empresa",
                     "ANA|Modificación|Tipo de Tope|Empleado Completo|Solo Empleado",
                 }));
        // The server's stamp of the change, the row's own.
        QCOMPARE(lineas.last().Fecha, qry()->fieldByName(QStringLiteral("ACT_HORA"))->value());

        UNmParpuHistorial::TFrmHistorial dialogo(QStringLiteral("Empresa 1, año 2025"), lineas);
        const QAbstractItemModel *model = dialogo.Grid()->model();
        QStringList titulos;
        for (int c = 0; c < model->columnCount(); ++c)
            titulos << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titulos, (QStringList{"Fecha y hora", "Usuario", "Cambio", "Campo",
                                       "Valor anterior", "Valor nuevo"}));
        QCOMPARE(model->rowCount(), 6);
        // Indexes count from zero: row 3 is the "Valor Utilidad" line and column 5 is "Valor
        // nuevo".
        QCOMPARE(model->index(3, 5).data().toString(), QStringLiteral("$2.000,25"));
        QVERIFY(dialogo.Grid()->isReadOnly());

        // Printed through the report engine, the same lines.
        platform::report::Report *reporte = dialogo.Reporte();
        QVERIFY(reporte->prepareReport(true));
        QStringList impresos;
        // Gathers the text of every page, wherever it is placed. The check below matches whole
        // texts, not parts of them.
        for (const auto &page : reporte->preparedDocument()->pages())
            for (const auto &p : page.primitives)
                impresos << p.text;
        for (const char *texto : {"Historial de cambios", "Valor anterior", "Valor Utilidad",
                                  "$2.000,25", "3 - Empresa Tres", "Solo Empleado"})
            QVERIFY2(impresos.contains(QString::fromUtf8(texto)), texto);
    }

    void theCommandOpensTheDialog()
    {
        platform::ui::MenuItem *item = FrmNmParpu->HistorialCambios1;
        QVERIFY(FrmNmParpu->Archivo1->items().contains(item));
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
        QString titulo;
        // The timer is queued before the trigger because a modal dialog holds trigger() until it
        // closes. The callback runs inside the dialog's event loop, notes the title and rejects
        // the dialog. If no dialog is active, the title stays empty and the comparison fails.
        QTimer::singleShot(0, [&titulo] {
            if (auto *dialogo = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                titulo = dialogo->windowTitle();
                dialogo->reject();
            }
        });
        item->trigger();
        QCOMPARE(titulo, QStringLiteral("Historial de cambios"));

        // A row not stored yet has no history.
        qry()->append();
        QVERIFY_THROWS_EXCEPTION(platform::core::Exception, UNmParpuHistorial::LeerHistorial());
    }
};

QTEST_MAIN(TstUNmParpuHistorial)
#include "tst_unmparpu_historial.moc"
