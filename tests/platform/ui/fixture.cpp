/*
 * Supplies the data and the surroundings that tests of data-bound controls need. The Table
 * constructor fills the provider with definitions, key and rows first, then builds the matching
 * field objects on the data set and joins the data source to it, leaving the set for the test to
 * open. Messages holds an Application whose error texts it collects in shown, and sets the number
 * formats through the shared settings object. showActive ends in a wait, because focus and keys
 * need an active window.
 */
#include "fixture.h"

#include "platform/core/formatsettings.h"

#include <QtTest>

using namespace platform::db;
using platform::remote::FieldDef;

Table::Table()
{
    dataSet.setObjectName(QStringLiteral("Tabla"));
    provider.fields = {
        {QStringLiteral("COD"), FieldType::Integer},
        {QStringLiteral("NOMBRE"), FieldType::String, 10},
        {QStringLiteral("VALOR"), FieldType::Float},
        {QStringLiteral("TIPO"), FieldType::FixedChar, 1},
        {QStringLiteral("TOPE"), FieldType::SmallInt},
    };
    provider.keys = {QStringLiteral("COD")};
    // The null VALOR in the third row lets tests reach the empty-value case.
    provider.rows = {
        {1, QStringLiteral("uno"), 1234.5, QStringLiteral("E"), 0},
        {2, QStringLiteral("dos"), 10.0, QStringLiteral("E"), 3},
        {3, QStringLiteral("tres"), QVariant(), QStringLiteral("G"), 1},
    };
    const auto declare = [this](Field *field, const char *name, const char *label) {
        field->setObjectName(QStringLiteral("Tabla") + QLatin1String(name));
        field->setFieldName(QLatin1String(name));
        field->setDisplayLabel(QString::fromUtf8(label));
    };
    cod = new IntegerField(&dataSet);
    declare(cod, "COD", "Código");
    nombre = new StringField(&dataSet);
    declare(nombre, "NOMBRE", "Nombre");
    nombre->setSize(10);
    valor = new FloatField(&dataSet);
    declare(valor, "VALOR", "Valor");
    valor->setCurrency(true);
    tipo = new StringField(&dataSet);
    declare(tipo, "TIPO", "Tipo");
    tipo->setFixedChar(true);
    tipo->setSize(1);
    tope = new SmallIntField(&dataSet);
    declare(tope, "TOPE", "Tope");
    nomcalc = new StringField(&dataSet);
    declare(nomcalc, "NOMCALC", "Calculado");
    nomcalc->setFieldKind(FieldKind::Calculated);
    nomcalc->setSize(20);
    // NOMCALC has no column in the provider; its text is made here, so "uno" gives "<uno>". The
    // lambda holds this, so the Table must stay at its address.
    dataSet.OnCalcFields = [this](DataSet *) {
        nomcalc->setAsString(u'<' + nombre->asString() + u'>');
    };
    source.setDataSet(&dataSet);
}

Messages::Messages() : m_application(std::make_unique<platform::ui::Application>())
{
    m_application->OnException = [this](const QString &message) { shown.append(message); };
    platform::core::FormatSettings &format = platform::core::formatSettings();
    format.decimalSeparator = u',';
    format.thousandSeparator = u'.';
    format.currencyString = QStringLiteral("$");
    format.currencyDecimals = 2;
}

Messages::~Messages() = default;

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
