#pragma once

#include "host/core/Usclientdataset.h"
#include "platform/ui/forms/form.h"

#include <QRectF>

namespace platform::ui {
class PrinterSetupDialog;
} // namespace platform::ui

namespace platform::report {
struct Band;
enum class BandKind;
class CsvExport;
struct Element;
struct FontSpec;
class HtmlExport;
class Report;
struct ReportModel;
enum class SystemField;
class TextExport;
} // namespace platform::report

namespace UREPORQ2 {

// Base of the module's banded report forms: the common page frame of the
// suite's listings (page header with the company, title, page, date and
// time; ruled column header with the audit titles; detail band with three
// audit slots; summary with the record count; page footer). The form itself
// is never shown. Bands and elements live in QCKReporte's model under their
// design names; a derived form moves, binds and adds to them.
class TRptReporteMaestro : public platform::ui::Form
{
    Q_OBJECT

public:
    TRptReporteMaestro();
    ~TRptReporteMaestro() override;

    platform::report::Report *QCKReporte;
    // The company of the page header (not opened by the frame).
    Usclientdataset::SClientDataSet *QryEmpresa;
    Usclientdataset::SClientDataSet *QryTemp;
    // The page set-up the window's page set-up command runs.
    platform::ui::PrinterSetupDialog *PrinterSetupDialog1;
    platform::report::TextExport *QRTextFilter1;
    platform::report::HtmlExport *QRHTMLFilter1;
    platform::report::CsvExport *QRCSVFilter1;

    // Creation handler; a derived form's runs it first.
    virtual void FormCreate(QObject *Sender);
    // Before the report prints: leaves printing allowed.
    void QCKReporteBeforePrint(platform::report::Report &Sender, bool &PrintReport);
};

// Design-data helpers for the frame and the reports derived from it: each
// adds one band or element to a model with the settings the banded reports
// share (text in black on opaque white, left-aligned, word breaks at blanks,
// automatic width, exported as text). Places are left, top, width, height in
// millimetres from the band's top-left corner. Texts are UTF-8.
namespace design {

using platform::report::Band;
using platform::report::BandKind;
using platform::report::Element;
using platform::report::FontSpec;
using platform::report::ReportModel;

enum Style { Regular = 0, Bold = 1, Italic = 2 };

FontSpec fontSpec(const char *family, double points, int style = Regular);
Band &band(ReportModel &model, const char *name, BandKind kind, double heightMm);
Element &label(Band &band, const char *name, const char *caption, const QRectF &rectMm,
               const FontSpec &font);
Element &dataText(Band &band, const char *name, const char *dataSet, const char *field,
                  const QRectF &rectMm, const FontSpec &font);
Element &systemData(Band &band, const char *name, platform::report::SystemField data,
                    const QRectF &rectMm, const FontSpec &font);
Element &dataImage(Band &band, const char *name, const char *dataSet, const char *field,
                   const QRectF &rectMm);
Element &horizontalLine(Band &band, const char *name, const QRectF &rectMm, int penWidth);
// Width of the frame's bands: the page width less the margins.
inline constexpr double kBandWidth = 195.8;

} // namespace design

} // namespace UREPORQ2
