// The report model's lookups and defaults.
#include "platform/report/engine/model.h"

#include "platform/report/engine/paper.h"

namespace platform::report {

// The match is exact, case included, and the first of two equal names wins. The pointer leads into
// `elements`, so adding or removing elements can leave it dangling.
Element *Band::element(const QString &wanted)
{
    for (Element &e : elements)
        if (e.name == wanted)
            return &e;
    return nullptr;
}

const Element *Band::element(const QString &wanted) const
{
    // The search writes to no element, so one loop serves both forms.
    return const_cast<Band *>(this)->element(wanted);
}

QSizeF PageSettings::pageSizeMm() const
{
    // `paperMm` stays portrait: A4 in landscape gives 297 x 210 without changing it.
    return orientation == QPageLayout::Landscape ? paperMm.transposed() : paperMm;
}

double PageSettings::printableWidthMm() const
{
    // A4 portrait with 10 mm margins leaves 210 - 10 - 10 = 190. Nothing clamps the result, so
    // margins wider than the page make it negative.
    return pageSizeMm().width() - marginsMm.left() - marginsMm.right();
}

double PageSettings::printableHeightMm() const
{
    return pageSizeMm().height() - marginsMm.top() - marginsMm.bottom();
}

Band *ReportModel::band(const QString &wanted)
{
    for (Band &b : bands)
        if (b.name == wanted)
            return &b;
    return nullptr;
}

const Band *ReportModel::band(const QString &wanted) const
{
    return const_cast<ReportModel *>(this)->band(wanted);
}

Element *ReportModel::element(const QString &wanted)
{
    for (Band &b : bands)
        if (Element *e = b.element(wanted))
            return e;
    return nullptr;
}

const Element *ReportModel::element(const QString &wanted) const
{
    return const_cast<ReportModel *>(this)->element(wanted);
}

Band *ReportModel::bandOf(const QString &elementName)
{
    // Walks the bands in the same order as element(), so both settle on the same band when a name
    // repeats.
    for (Band &b : bands)
        if (b.element(elementName))
            return &b;
    return nullptr;
}

ReportModel newReportModel()
{
    ReportModel model;
    model.page.paperCode = 9; // A4
    // paperByCode() gives nullptr for an unknown code; this dereference relies on code 9 staying
    // in the paper table.
    model.page.paperMm = paperByCode(model.page.paperCode)->mm;
    model.page.orientation = QPageLayout::Portrait;
    model.page.marginsMm = QMarginsF(10, 10, 10, 10);
    return model;
}

} // namespace platform::report
