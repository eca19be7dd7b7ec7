#pragma once

#include "tests/platform/db/memoryprovider.h"

#include "platform/db/datasource.h"
#include "platform/db/floatfield.h"
#include "platform/db/integerfield.h"
#include "platform/db/smallintfield.h"
#include "platform/db/stringfield.h"
#include "platform/ui/app/application.h"

#include <QStringList>
#include <QWidget>

#include <memory>

// Three rows of a small table behind a data source, with a field of each
// kind the controls treat differently:
//   COD    integer, key ("Código")
//   NOMBRE text of 10 ("Nombre")
//   VALOR  currency ("Valor"; shown "$1.234,50", edited "1234,5")
//   TIPO   fixed-width text of 1 ("Tipo": "E", "G")
//   TOPE   small integer ("Tope": 0 to 4)
//   NOMCALC calculated: "<" NOMBRE ">"
struct Table
{
    MemoryProvider provider;
    MemoryDataSet dataSet{&provider};
    platform::db::DataSource source;
    platform::db::IntegerField *cod;
    platform::db::StringField *nombre;
    platform::db::FloatField *valor;
    platform::db::StringField *tipo;
    platform::db::SmallIntField *tope;
    platform::db::StringField *nomcalc;

    Table();
    // Replaces the rows (before open): COD, NOMBRE, VALOR, TIPO, TOPE.
    void setRows(const QList<QVariantList> &rows) { provider.rows = rows; }
};

// Catches what the application's error display shows, and gives the tests
// the format settings the expected texts are written for.
class Messages
{
public:
    Messages();
    ~Messages();

    QStringList shown;

private:
    std::unique_ptr<platform::ui::Application> m_application;
};

// A shown, active top-level window for focus and key input.
bool showActive(QWidget *window);
