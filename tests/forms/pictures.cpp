// Renders the pictures of the maintenance window that README shows, from the
// demo database, on whatever platform Qt runs on (scripts/pictures picks the
// offscreen one):
//
//   vandra-pictures DATABASE OUTDIR
//
// signs on as the demo user DEMO with the password in VANDRA_PASSWORD, on
// the demo company 2, whose rows are settled per group, and writes
// OUTDIR/ventana-lista.png (the browse grid) and OUTDIR/ventana-detalle.png
// (the detail area of the 2025 row with its associated companies), then
// presses the print button and writes OUTDIR/vista-previa.png (the preview
// of the parameters report) and, from its edit button,
// OUTDIR/disenador.png (the designer on the report's template).

#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "host/core/Usclientdataset.h"
#include "host/general/Ugnlibre.h"
#include "host/general/Ugnnorma.h"
#include "platform/core/exception.h"
#include "platform/report/designer/designer.h"
#include "platform/report/designer/designerdocument.h"
#include "platform/report/designer/reportwindows.h"
#include "platform/report/preview/preview.h"
#include "platform/report/preview/previewpageview.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/speedbutton.h"
#include "reports/RNmParpu.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>

#include <cstdio>

namespace {

void grabar(QWidget *AVentana, const QString &ARuta)
{
    QApplication::processEvents();
    if (!AVentana->grab().save(ARuta))
        throw platform::core::Exception(QStringLiteral("No se pudo escribir %1.").arg(ARuta));
    QTextStream(stdout) << "pictures: " << ARuta << '\n';
}

template <typename W> W *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<W *>(w); found && found->isVisible())
            return found;
    throw platform::core::Exception(QStringLiteral("No se abrió la ventana esperada."));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fputs("uso: vandra-pictures BASE DIRECTORIO\n", stderr);
        return 2;
    }
    const QByteArray password = qgetenv("VANDRA_PASSWORD");
    if (password.isEmpty()) {
        std::fputs("vandra-pictures: falta VANDRA_PASSWORD\n", stderr);
        return 2;
    }
    platform::ui::Application app;
    app.OnException = [](const QString &message) {
        QTextStream(stderr) << "vandra-pictures: " << message << '\n';
    };
    try {
        app.CreateForm(Ugnlibre::DtmGnLibre);
        Ugnnorma::gStProtocolo = QStringLiteral("local");
        Ugnnorma::gStAliasCnx = QDir(args.at(1)).absolutePath();
        Ugnnorma::gStParUsu = QStringLiteral("DEMO");
        Ugnnorma::gStParPas = QString::fromUtf8(password);
        Ugnnorma::gStParEmp = QStringLiteral("2");
        app.CreateForm(DNmParpu::DtmNmParpu);
        app.CreateForm(UNmParpu::FrmNmParpu);
        app.CreateForm(RNmParpu::RptNmParpu);
        UNmParpu::TFrmNmParpu *ventana = UNmParpu::FrmNmParpu;
        ventana->show();

        const QDir salida(args.at(2));
        ventana->MostrarLista();
        grabar(ventana, salida.filePath(QStringLiteral("ventana-lista.png")));

        if (!DNmParpu::DtmNmParpu->QryNmParpu->locate(QStringLiteral("ANO_PROC"), 2025))
            throw platform::core::Exception(
                QStringLiteral("La base de demostración no tiene el año 2025 de la empresa 2."));
        ventana->MostrarDetalle();
        grabar(ventana, salida.filePath(QStringLiteral("ventana-detalle.png")));

        platform::report::installReportWindows();
        const std::function<void()> imprimir =
            ventana->command(platform::ui::Form::CommandRole::Print);
        if (!imprimir)
            throw platform::core::Exception(
                QStringLiteral("La ventana no tiene orden de impresión."));
        imprimir();
        auto *vista = topLevel<platform::report::Preview>();
        vista->resize(1000, 820);
        vista->pageView()->setZoomMode(platform::report::PreviewPageView::FitWidth);
        grabar(vista, salida.filePath(QStringLiteral("vista-previa.png")));

        vista->edit();
        auto *disenador = topLevel<platform::report::Designer>();
        disenador->resize(1280, 860);
        disenador->document()->select(QStringLiteral("MasterData1"), QStringLiteral("Memo22"));
        grabar(disenador, salida.filePath(QStringLiteral("disenador.png")));
        disenador->close();
        vista->close();
    } catch (...) {
        app.ShowCurrentException();
        platform::core::freeAndNil(RNmParpu::RptNmParpu);
        platform::core::freeAndNil(UNmParpu::FrmNmParpu);
        platform::core::freeAndNil(DNmParpu::DtmNmParpu);
        platform::core::freeAndNil(Ugnlibre::DtmGnLibre);
        return 1;
    }
    platform::core::freeAndNil(UNmParpu::FrmNmParpu);
    platform::core::freeAndNil(DNmParpu::DtmNmParpu);
    platform::core::freeAndNil(Ugnlibre::DtmGnLibre);
    return 0;
}
