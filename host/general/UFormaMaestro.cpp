#include "host/general/UFormaMaestro.h"

namespace UFormaMaestro {

TfrmFormaMaestro::TfrmFormaMaestro()
{
    setObjectName(QStringLiteral("frmFormaMaestro"));
    OnCreate = [this](QObject *Sender) { FormCreate(Sender); };
}

TfrmFormaMaestro::~TfrmFormaMaestro() = default;

void TfrmFormaMaestro::CambiarAltura(int AAltura)
{
    resize(width(), AAltura);
}

void TfrmFormaMaestro::CambiarTamano(int AAncho, int AAlto)
{
    resize(AAncho, AAlto);
}

// The frame's own steps (company selector, browsing, reports) come with its
// components; until then the base has nothing to do at these points.
void TfrmFormaMaestro::FormCreate(QObject *Sender) {}

void TfrmFormaMaestro::cmbEmpresaChange(QObject *Sender) {}

void TfrmFormaMaestro::SpdBttnReportesClick(QObject *Sender) {}

} // namespace UFormaMaestro
