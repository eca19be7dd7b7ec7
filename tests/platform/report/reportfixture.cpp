/*
 * Builds the data and the report that the tests prepare, and turns a prepared document into lines
 * they can compare. The constructor fills three in-memory providers with fields, keys and rows,
 * opens the datasets over them, and only then loads the template and binds each dataset under its
 * name. A callback answers the two names the template asks for, and the clock is fixed. The second
 * function walks a finished document page by page, so two preparations can be compared as string
 * lists.
 */
#include "reportfixture.h"

#include "platform/report/engine/document.h"

using platform::remote::FieldType;

ReportFixture::ReportFixture(int rows)
{
    const auto text = [](const char *name) {
        return platform::remote::FieldDef{QString::fromLatin1(name), FieldType::String, 60};
    };
    const auto number = [](const char *name) {
        return platform::remote::FieldDef{QString::fromLatin1(name), FieldType::Float};
    };
    parametersRows.fields = {number("ANO_PROC"), number("VAL_UTIL"), number("POR_EMPL"),
                             number("TOT_EMPL"), number("POR_CARG"), number("TOT_CARG"),
                             number("COE_FICI"), text("COD_CONC"),   text("DtfNmbCodConc"),
                             number("NRO_HSEM"), text("COD_COCA"),   text("DtfNmbCodCoca"),
                             number("TOP_TIPO"), text("DtfNmbPrex"), text("DtfNmbTnno"),
                             text("DtfNmbPrin"), text("TIP_LIQU"),   number("TOP_EMPL")};
    parametersRows.keys = {QStringLiteral("ANO_PROC")};
    for (int i = 0; i < rows; ++i) {
        // With the default three rows, rows 0 and 2 get "E" and row 1 gets "G". The year 2000 + i
        // differs from row to row, so the ANO_PROC key stays unique.
        const bool group = i % 2 == 1;
        // The eighteen values are matched to the field list by position, so a field added above
        // needs its value at the same place here. The last one, TOP_EMPL, is null in rows 0, 3, 6
        // and so on, which puts empty values among the data.
        parametersRows.rows.append(
            {2000 + i, 1500000.5 + i, 10, 120 + i, 5, 40, 1.25, QStringLiteral("C01"),
             QStringLiteral("Utilidad empleado"), 40, QStringLiteral("C02"),
             QStringLiteral("Utilidad carga"), 1, QStringLiteral("Provisión"),
             QStringLiteral("Complementaria"), QStringLiteral("Inactivos"),
             group ? QStringLiteral("G") : QStringLiteral("E"), i % 3 == 0 ? QVariant() : 2.5});
    }
    companiesRows.fields = {number("EMP_ASOC"), text("DtfNmbEmpresa")};
    companiesRows.keys = {QStringLiteral("EMP_ASOC")};
    companiesRows.rows = {{7, QStringLiteral("Comercial del Norte")},
                          {9, QStringLiteral("Servicios Andinos")}};
    companyRows.fields = {text("NOM_EMPR"), text("NIT_EMPR"),
                          platform::remote::FieldDef{QStringLiteral("BMP_REPO"), FieldType::Blob}};
    companyRows.keys = {QStringLiteral("NOM_EMPR")};
    companyRows.rows = {
        {QStringLiteral("Industrias de Prueba C.A."), QStringLiteral("J-123"), QVariant()}};

    // Open, as the data module keeps them.
    parameters.open();
    companies.open();
    company.open();
    report.loadFromFile(templatePath());
    report.bindDataSet(QStringLiteral("QryNmParpu"), &parameters);
    report.bindDataSet(QStringLiteral("QryNmDpapu"), &companies);
    report.bindDataSet(QStringLiteral("QryGnEmpre"), &company);
    // A name other than these two leaves the value as it came in.
    report.OnGetValue = [](const QString &name, QVariant &value) {
        if (name == QLatin1String("gStCodUsua"))
            value = QStringLiteral("PRUEBA");
        else if (name == QLatin1String("gStNomProg"))
            value = QStringLiteral("ZUdIzodi");
    };
    report.fixedNow = QDateTime(QDate(2026, 3, 14), QTime(9, 30));
}

QString ReportFixture::templatePath()
{
    return QStringLiteral(VANDRA_SOURCE_DIR "/reports/frxRNmParpu.fr3");
}

QStringList describe(const platform::report::Document &document)
{
    QStringList lines;
    // Whole hundredths keep tiny floating point differences out of the comparison: 10.5 mm is
    // written as 1050.
    const auto mm = [](double v) { return QString::number(qRound(v * 100)); };
    for (int p = 0; p < document.pageCount(); ++p) {
        for (const auto &prim : document.page(p).primitives) {
            const QRectF &r = prim.rectMm;
            QString font;
            // A negative index means the primitive has no font; its place in the line then stays
            // empty.
            if (prim.font >= 0) {
                const auto &f = document.fonts().at(prim.font);
                font = QStringLiteral("%1 %2%3%4")
                           .arg(f.family)
                           .arg(f.pointSize)
                           .arg(f.bold ? QStringLiteral(" b") : QString())
                           .arg(f.italic ? QStringLiteral(" i") : QString());
            }
            // The text is put in last, so a percent sign and digit inside it cannot be taken for a
            // marker by a later arg().
            lines << QStringLiteral("%1 %2 %3 %4,%5 %6x%7 %8 %9 [%10]")
                         .arg(p)
                         .arg(int(prim.kind))
                         .arg(prim.element, mm(r.x()), mm(r.y()), mm(r.width()), mm(r.height()))
                         .arg(font)
                         .arg(prim.flags)
                         .arg(prim.text);
        }
    }
    return lines;
}
