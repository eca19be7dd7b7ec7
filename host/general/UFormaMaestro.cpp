/*
 * Signs the window on, keeps its data tied to one company and shows the state of the current row.
 * FormCreate opens the connection, fills the company selector, settles the starting company and
 * then goes through CambioEmpresa, which switches company and opens the browse data. The current
 * company is shared through application().Tag and Ugnnorma::gStCodiEmpr, both set in
 * cmbEmpresaChange. FEmpresaLeida carries the company guessed for the early reads from FormCreate
 * to the first change, and FBoLlenando is raised while code fills or resets the selector.
 */
#include "host/general/UFormaMaestro.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Usdcomconnection.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvdatasetlog.h"
#include "host/core/Uvnotas.h"
#include "host/core/Uvscmbcodigo.h"
#include "host/general/Ugnnorma.h"
#include "platform/core/convert.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/param.h"
#include "platform/db/params.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/label.h"
#include "platform/ui/controls/scrollbox.h"
#include "platform/ui/controls/speedbutton.h"

// The frame's rules: creation and the change of company, the browse grid
// or detail area, and the audit and status panels. The design data is in
// UFormaMaestroDiseno.cpp, the browse statement in UFormaMaestroNavegacion.cpp.

using platform::db::DataSetState;
using namespace platform::core;
using namespace platform::ui;

namespace UFormaMaestro {

namespace {

// A value outside the listed states falls through to an empty caption.
QString TextoEstado(DataSetState AEstado)
{
    switch (AEstado) {
    case DataSetState::Inactive:
        return QStringLiteral("Sin datos");
    case DataSetState::Browse:
    case DataSetState::Calc:
        return QStringLiteral("Consultando");
    case DataSetState::Edit:
        return QStringLiteral("Modificando");
    case DataSetState::Insert:
        return QStringLiteral("Insertando");
    }
    return {};
}

} // namespace

// The order matters: the account is read from the open connection, the selector needs the company
// rows, and the starting company can be checked only against the filled selector. An exception on
// the way leaves the window without a company chosen or a browse opened.
void TfrmFormaMaestro::FormCreate(QObject *Sender)
{
    Q_UNUSED(Sender);
    DCOMCnction->open();
    const platform::remote::AccountInfo cuenta = DCOMCnction->Account();
    Ugnnorma::gStCodiUsua = cuenta.code;
    Ugnnorma::gStTipoUsuario = cuenta.type;
    // The program-path request sends the sign-on password again.
    Ugnnorma::gStPassUsua = Ugnnorma::gStParPas;

    // Null when the data source holds no client dataset; the later steps test for that before
    // using it.
    Usclientdataset::SClientDataSet *datos = DataSetFrm();
    VDtstLgFrm->setDataSet(datos);
    NotasVandra->setDataSet(datos);
    NotasVandra->Usuario = Ugnnorma::gStCodiUsua;

    {
        // What the sign-on reads travels in one request after the login: the
        // selector's companies and what the change to the company the window
        // most likely starts on reads. A wrong guess only costs its reads.
        QList<platform::remote::protocol::FetchRequest> lecturas{CdsGnUempr->ReadRequest()};
        QList<platform::remote::protocol::CallRequest> llamadas;
        const int probable = EmpresaInicialProbable();
        // Zero means that no company could be guessed; then only the selector's own rows are read
        // ahead.
        if (probable != 0)
            LecturasEmpresa(probable, lecturas, llamadas);
        DCOMCnction->readAhead(lecturas, llamadas);
        // Remembered so that the first cmbEmpresaChange can tell whether the reads made ahead are
        // for the company actually chosen.
        FEmpresaLeida = probable;
    }

    CdsGnUempr->close();
    CdsGnUempr->open();
    FBoLlenando = true;
    cmbEmpresa->Limpiar();
    platform::db::Field *codigo = CdsGnUempr->fieldByName(QStringLiteral("COD_EMPR"));
    platform::db::Field *nombre = CdsGnUempr->fieldByName(QStringLiteral("NOM_EMPR"));
    for (CdsGnUempr->first(); !CdsGnUempr->eof(); CdsGnUempr->next())
        cmbEmpresa->Agregar(trimText(nombre->value().toString()), codigo->value().toString());
    FBoLlenando = false;
    const QList<int> codigos = CodigosEmpresa();
    if (codigos.isEmpty()) {
        throw Exception(QStringLiteral("El usuario %1 no tiene empresas asignadas.")
                            .arg(Ugnnorma::gStCodiUsua));
    }
    // The first company listed is the default; a requested one replaces it only if it is a number
    // and in the user's list. Unlike the guess made earlier, a bad request stops the sign-on here.
    int inicial = codigos.first();
    const QString pedida = trimText(Ugnnorma::gStParEmp);
    if (!pedida.isEmpty()) {
        try {
            inicial = toInt32(pedida);
        } catch (const EConvertError &) {
            throw Exception(QStringLiteral("«%1» no es un código de empresa válido.").arg(pedida));
        }
        if (!codigos.contains(inicial)) {
            throw Exception(QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.")
                                .arg(Ugnnorma::gStCodiUsua)
                                .arg(inicial));
        }
    }
    // The selection is made with the flag up, and the change is then run by the explicit call to
    // CambioEmpresa below.
    FBoLlenando = true;
    cmbEmpresa->SeleccionarCodigo(QString::number(inicial));
    FBoLlenando = false;
    CambioEmpresa(cmbEmpresa);
    MostrarLista();
}

// Only a guess, so nothing is checked against the selector. A requested code that reads as a
// number wins; otherwise the smallest code does: companies 7, 3 and 12 give 3. With no companies
// the result is 0.
int TfrmFormaMaestro::EmpresaInicialProbable() const
{
    bool ok = false;
    const int pedida = trimText(Ugnnorma::gStParEmp).toInt(&ok);
    if (ok)
        return pedida;
    // The selector lists the account's companies by code.
    int menor = 0;
    for (const platform::remote::CompanyRef &empresa : DCOMCnction->Companies()) {
        if (menor == 0 || empresa.code < menor)
            menor = empresa.code;
    }
    return menor;
}

void TfrmFormaMaestro::LecturasEmpresa(int AEmpresa,
                                       QList<platform::remote::protocol::FetchRequest> &ALecturas,
                                       QList<platform::remote::protocol::CallRequest> &ALlamadas)
{
    Q_UNUSED(ALlamadas);
    // Uses the same parameter and the same qint16 conversion as cmbEmpresaChange when it opens
    // CdsGnEmpre; keep the two alike. Company codes have to fit in 16 bits.
    ALecturas.append(CdsGnEmpre->ReadRequest([AEmpresa](platform::db::Params &p) {
        p.paramByName(QStringLiteral("PSM_COD_EMPR"))->setValue(qint16(AEmpresa));
    }));
}

// Keeps the selector's order, on which the default company in FormCreate depends. A code that is
// not a number comes out as 0.
QList<int> TfrmFormaMaestro::CodigosEmpresa() const
{
    QList<int> codigos;
    for (const QString &codigo : cmbEmpresa->Codigos)
        codigos.append(codigo.toInt());
    return codigos;
}

// Gives 0 when no item is selected, because the empty code converts to 0.
int TfrmFormaMaestro::EmpresaElegida() const
{
    return cmbEmpresa->Codigo().toInt();
}

// A code missing from the list raises and leaves the selection unchanged. FBoLlenando is not
// raised here, unlike the selections made in FormCreate.
void TfrmFormaMaestro::ElegirEmpresa(int ACodigo)
{
    if (!cmbEmpresa->SeleccionarCodigo(QString::number(ACodigo)))
        throw Exception(QStringLiteral("La empresa %1 no está en la lista.").arg(ACodigo));
}

// The browse opens only after the company has changed; if a pending row is refused, the exception
// skips AbrirNavegacion.
void TfrmFormaMaestro::CambioEmpresa(QObject *Sender)
{
    cmbEmpresaChange(Sender);
    AbrirNavegacion();
}

// Settles the pending row, drops reads of another company, publishes the new one and reopens its
// details, in that order. The frame's dataset is left closed; CambioEmpresa opens the browse
// afterwards.
void TfrmFormaMaestro::cmbEmpresaChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    const int empresa = EmpresaElegida();
    Usclientdataset::SClientDataSet *datos = DataSetFrm();
    if (datos && datos->isEditing()) {
        // The pending row belongs to the company shown so far: store it (or
        // keep it, with the selector back on its company, when it is refused).
        try {
            datos->checkBrowseMode();
        } catch (...) {
            FBoLlenando = true;
            // The Tag still holds the previous company at this point, which is why it must not be
            // set before the pending row is settled.
            cmbEmpresa->SeleccionarCodigo(QString::number(application().Tag));
            FBoLlenando = false;
            throw;
        }
    }
    // The names and details read so far were those of the other company
    // (after the sign-on: of the company its reads were asked for).
    const int leida = FEmpresaLeida != 0 ? FEmpresaLeida : application().Tag;
    // The guess counts for one change only; left set, it would hide the real previous company from
    // the next comparison.
    FEmpresaLeida = 0;
    if (leida != empresa)
        CdsGnEmpre->ForgetReads();
    // Set before the details reopen, so that code asking for the current company during the open
    // gets the new one.
    application().Tag = empresa;
    Ugnnorma::gStCodiEmpr = QString::number(empresa);
    if (datos)
        datos->close();
    CdsGnEmpre->close();
    CdsGnEmpre->paramByName(QStringLiteral("PSM_COD_EMPR"))->setValue(qint16(empresa));
    CdsGnEmpre->open();
}

// Closes the frame's rows and does not reopen them; without a client dataset the click does
// nothing.
void TfrmFormaMaestro::SpdBttnReportesClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (Usclientdataset::SClientDataSet *datos = DataSetFrm())
        datos->close();
}

// The cast gives null both for an empty data source and for a dataset of another class, so callers
// have to test the result.
Usclientdataset::SClientDataSet *TfrmFormaMaestro::DataSetFrm() const
{
    return qobject_cast<Usclientdataset::SClientDataSet *>(dtsFrm->dataSet());
}

// The grid and the detail area take turns: one is hidden before the other is shown, and both
// buttons are set here so they match the view even when code, not a click, switches it.
void TfrmFormaMaestro::MostrarLista()
{
    ScBFrm->hide();
    DBGFrm->show();
    SpdBttnLista->setChecked(true);
    SpdBttnDetalle->setChecked(false);
}

void TfrmFormaMaestro::MostrarDetalle()
{
    DBGFrm->hide();
    ScBFrm->show();
    SpdBttnLista->setChecked(false);
    SpdBttnDetalle->setChecked(true);
}

bool TfrmFormaMaestro::DetalleVisible() const
{
    // isHidden() tells whether the area itself was hidden; isVisible() would also be false while
    // the window is not yet on screen.
    return !ScBFrm->isHidden();
}

// Works with no data source or dataset, in which case the state reads as inactive and the other
// captions are emptied.
void TfrmFormaMaestro::MostrarEstado()
{
    const platform::db::DataSet *datos = dtsFrm ? dtsFrm->dataSet() : nullptr;
    const DataSetState estado = datos ? dtsFrm->state() : DataSetState::Inactive;
    LblEstado->setCaption(TextoEstado(estado));
    // A closed dataset or a table without the column gives an empty caption instead of an error,
    // so datasets lacking these audit columns can be shown too.
    auto texto = [datos](const char *AColumna) {
        const platform::db::Field *campo =
            datos && datos->isActive() ? datos->findField(QString::fromLatin1(AColumna)) : nullptr;
        return campo ? campo->displayText() : QString();
    };
    LblValActUsua->setCaption(texto("ACT_USUA"));
    LblValActHora->setCaption(texto("ACT_HORA"));
    LblValActEsta->setCaption(texto("ACT_ESTA"));
    // The insert case comes before the empty one, so a first row being added to an empty dataset
    // is reported as new. Otherwise row 3 of 20 reads "Registro 3 de 20".
    if (!datos || !datos->isActive())
        LblRegistro->setCaption(QString());
    else if (estado == DataSetState::Insert)
        LblRegistro->setCaption(QStringLiteral("Registro nuevo de %1").arg(datos->recordCount()));
    else if (datos->isEmpty())
        LblRegistro->setCaption(QStringLiteral("Sin registros"));
    else
        LblRegistro->setCaption(
            QStringLiteral("Registro %1 de %2").arg(datos->recNo()).arg(datos->recordCount()));
}

} // namespace UFormaMaestro
