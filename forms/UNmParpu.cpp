#include "forms/UNmParpu.h"

namespace UNmParpu {

TFrmNmParpu *FrmNmParpu = nullptr;

TFrmNmParpu::TFrmNmParpu()
{
    setObjectName(QStringLiteral("FrmNmParpu"));
    setWindowTitle(QStringLiteral(
        "GESTIÓN Y ADMÓN. REC. HUMANOS - Nómina - Parámetros de Participación de Utilidades"));
    resize(725, 563);
}

TFrmNmParpu::~TFrmNmParpu() = default;

} // namespace UNmParpu
