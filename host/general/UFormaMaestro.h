#pragma once

#include "platform/ui/form.h"

#include <QString>

// The master-form base of the suite's maintenance windows.
namespace UFormaMaestro {

class TfrmFormaMaestro : public platform::ui::Form
{
    Q_OBJECT

public:
    TfrmFormaMaestro();
    ~TfrmFormaMaestro() override;

    // Resizing on the host's request, once the host has embedded the window.
    void CambiarAltura(int AAltura);
    void CambiarTamano(int AAncho, int AAlto);

    // Handlers a derived window replaces and calls as its inherited step.
    virtual void FormCreate(QObject *Sender);
    virtual void cmbEmpresaChange(QObject *Sender);
    virtual void SpdBttnReportesClick(QObject *Sender);

    // Join statement of the window's report, set by the derived window after creation.
    QString StSqlReportes;
};

} // namespace UFormaMaestro
