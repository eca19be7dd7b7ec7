#pragma once

#include "platform/core/export.h"

#include "host/core/Uvsdbqbefiltro.h"
#include "platform/ui/controls/speedbutton.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform::db {
class Field;
} // namespace platform::db

namespace Usclientdataset {
class SClientDataSet;
} // namespace Usclientdataset

namespace Uvsdbqbe {

// The conditions and their condition text (Uvsdbqbefiltro), under the
// names the button's users know.
using Uvsdbqbefiltro::EErrorQbe;
using Uvsdbqbefiltro::OperadoresPara;
using Uvsdbqbefiltro::TCondicionQbe;
using Uvsdbqbefiltro::TextoOperador;
using Uvsdbqbefiltro::TFiltroQbe;
using Uvsdbqbefiltro::TOperadorQbe;
using Uvsdbqbefiltro::TParametroQbe;

// The query-by-example button. It works on one client dataset, whose
// statement it remembers when it is given the dataset (SetDataset): every
// query it runs is that base statement followed by a condition text.
//
// A press (click) runs OnClick, when set, and then the dialog (Ejecutar):
// for every field of the dataset that can be queried (visible data fields
// with plain names) the user picks an operator and types a value; fields
// left without a value do not count. On Aceptar the dataset reopens with
// the conditions; a value the field's type refuses, or a query the server
// refuses, is shown in the dialog, which stays open with everything typed.
//
// The condition text (ConstruirFiltro) is Uvsdbqbefiltro's over the
// fields the dialog offers, " AND " continuing the statement when Tag is 1
// (it has a WHERE clause already): field names come from the dataset's
// fields, never from what was typed, and every value travels as a bound
// parameter. A date typed without a time stands for the whole day
// ("= 05/01/2026" finds every time of that day).
//
// Settings:
//   SQLUpperCase      text compares upper-cased on both sides (UPPER), so
//                     letter case does not matter.
//   PermiteFiltro     the dialog opens with the conditions in force, to
//                     narrow or change them; otherwise it opens empty and
//                     the conditions replace the ones in force.
//   Refrescar         a query whose statement and values equal those of the
//                     open dataset fetches the rows again; otherwise the
//                     rows shown stay.
//   FormatoFecha      the date pattern (Qt's: "dd/MM/yyyy") dates are typed
//                     in when UsarFormatoFecha is on; a time may follow
//                     ("HH:mm" or "HH:mm:ss").
//   UsarFormatoFecha  dates are read with FormatoFecha; when off, they are
//                     read as the date fields read text (the process's
//                     short date format).
//   Tag               1: the base statement has a WHERE clause.
//
// Before the dataset reopens, a pending row is settled as before a move
// (posted when modified, else cancelled); a post the server refuses stops
// the query and keeps the row. When the new query fails, the dataset gets
// its previous statement and parameters back (reopened when it was open)
// and the error goes on.
class VANDRA_EXPORT TVSDBQbe : public platform::ui::SpeedButton
{
    Q_OBJECT

public:
    explicit TVSDBQbe(QWidget *parent = nullptr);
    ~TVSDBQbe() override;

    bool SQLUpperCase = false;
    bool PermiteFiltro = false;
    bool Refrescar = true;
    QString FormatoFecha;
    bool UsarFormatoFecha = false;

    // Remembers the dataset and its statement as it stands now (its
    // CommandText) as the base; forgets the conditions in force. nullptr
    // unbinds.
    void SetDataset(Usclientdataset::SClientDataSet *ADataset);
    Usclientdataset::SClientDataSet *Dataset() const { return m_dataset; }
    QString SentenciaBase() const { return m_base; }

    // Forgets the conditions in force; with AAbrir the dataset opens with
    // the base statement at once (Vquery("")).
    void Inicializar(bool AAbrir);
    // Sets the dataset's statement to the base statement followed by
    // ACondicion (the base unchanged when it is empty) and opens it. The
    // parameters of an earlier query by example are removed; the dataset's
    // own stay. The conditions in force are forgotten.
    void Vquery(const QString &ACondicion);

    // The condition text and parameters for these conditions. Raises
    // EErrorQbe (Spanish) for a field the dataset cannot be queried on, an
    // operator its type does not take or a value its type refuses.
    TFiltroQbe ConstruirFiltro(const QList<TCondicionQbe> &ACondiciones) const;
    // Builds the conditions and reopens the dataset with them; they become
    // the conditions in force.
    void Consultar(const QList<TCondicionQbe> &ACondiciones);
    QList<TCondicionQbe> Condiciones() const { return m_condiciones; }

    // The fields the dialog offers, in the dataset's order.
    QList<platform::db::Field *> CamposConsultables() const;

    // The dialog. Returns true when the user accepted and the dataset
    // reopened with the conditions.
    bool Ejecutar();

private:
    Usclientdataset::SClientDataSet *DatasetRequerido() const;
    void Aplicar(const QString &ACondicion, const QList<TParametroQbe> &AParametros);

    QPointer<Usclientdataset::SClientDataSet> m_dataset;
    QString m_base;
    QList<TCondicionQbe> m_condiciones;
    QList<TParametroQbe> m_parametros; // those the dataset holds from the last query
};

} // namespace Uvsdbqbe
