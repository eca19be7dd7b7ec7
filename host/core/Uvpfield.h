#pragma once

#include "platform/core/export.h"

#include "platform/db/dataset.h"
#include "platform/ui/controls/speedbutton.h"

#include <QPointer>
#include <QString>
#include <QStringList>

namespace Uvpfield {

// A lookup button: a flat speed button carrying the settings of one
// pick-from-list lookup. A click runs OnClick; the window's handler there
// fills Consulta and runs the lookup dialog with the button, which reads
// the settings and fills the outputs.
//
// Settings:
//   Consulta      the lookup statement, as lines.
//   Variables     names of statement columns; line i is the value picked
//                 for Destino line i.
//   Destino       names of the fields of DataSet that receive the values.
//   Titulos       column titles, one per statement column (may be empty).
//   Titulo        caption of the lookup dialog.
//   LookUpField   optional statement column whose value in the picked row
//                 goes to LookUpValue.
//   DataSet       the dataset whose current row receives the values.
//   DataBaseName  database name the lookup's own dataset reaches the
//                 server through ("DBVandra").
//   Tag           0: the lookup lists every row at once; otherwise it
//                 starts with the query-by-example dialog.
//   Name          the component name (objectName), quoted in the
//                 dialog's configuration messages.
// Outputs, written by the lookup dialog:
//   Valores       the picked values, in Variables order.
//   LookUpValue   the LookUpField value of the picked row.
// Hint, ShowHint and ParentShowHint follow platform/ui/hint.h; the glyph
// is the magnifying glass of Uvglifos unless the design gives another.
class VANDRA_EXPORT TVPField : public platform::ui::SpeedButton
{
    Q_OBJECT

public:
    explicit TVPField(QWidget *parent = nullptr);
    ~TVPField() override;

    QStringList Consulta;
    QStringList Variables;
    QStringList Destino;
    QStringList Titulos;
    QStringList Valores;
    QString Titulo;
    QString LookUpField;
    QString LookUpValue;
    QString DataBaseName;

    // nullptr when none is set or it was destroyed.
    platform::db::DataSet *DataSet() const { return m_dataSet; }
    void setDataSet(platform::db::DataSet *dataSet) { m_dataSet = dataSet; }

    QString Name() const { return objectName(); }

private:
    QPointer<platform::db::DataSet> m_dataSet;
};

} // namespace Uvpfield
