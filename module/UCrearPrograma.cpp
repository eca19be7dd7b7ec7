#include "module/UCrearPrograma.h"

#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "lookup/DLLUFORM.h"
#include "platform/report/designer/reportwindows.h"
#include "platform/ui/app/application.h"
#include "reports/RNmParpu.h"

#ifdef DORARUZO_FALLAS_DE_PRUEBA
#include "platform/core/exception.h"

#include <QByteArray>
#endif

namespace UCrearPrograma {

UFormaMaestro::TfrmFormaMaestro *FrmVentana = nullptr;

namespace {

#ifdef DORARUZO_FALLAS_DE_PRUEBA
// Only in the test build of the module (tests/module): the class named by
// DORARUZO_FALLA_CREACION fails in its creation handler, after its own
// handler has run, so the tests can watch the failure rules of the load.
template <class T> class ConFalla final : public T
{
public:
    ConFalla()
    {
        auto propio = this->OnCreate;
        this->OnCreate = [propio](QObject *Sender) {
            if (propio)
                propio(Sender);
            throw platform::core::Exception(
                QStringLiteral("Falla de creación provocada: %1")
                    .arg(QString::fromLatin1(T::staticMetaObject.className())));
        };
    }
};

template <class T> void Crear(T *&referencia)
{
    if (qgetenv("DORARUZO_FALLA_CREACION") == T::staticMetaObject.className())
        platform::ui::application().CreateForm<T, ConFalla<T>>(referencia);
    else
        platform::ui::application().CreateForm(referencia);
}
#else
template <class T> void Crear(T *&referencia)
{
    platform::ui::application().CreateForm(referencia);
}
#endif

} // namespace

void CrearPrograma()
{
    // The report's show and edit operations open the preview and the designer.
    platform::report::installReportWindows();
    Crear(DNmParpu::DtmNmParpu);
    Crear(UNmParpu::FrmNmParpu);
    Crear(RNmParpu::RptNmParpu);
    Crear(DLLUFORM::Captura);
    FrmVentana = UNmParpu::FrmNmParpu;
}

void LiberarPrograma()
{
    FrmVentana = nullptr;
    if (UNmParpu::FrmNmParpu) {
        UNmParpu::FrmNmParpu->close();
        platform::core::freeAndNil(UNmParpu::FrmNmParpu);
    }
    platform::core::freeAndNil(DLLUFORM::Captura);
    platform::core::freeAndNil(RNmParpu::RptNmParpu);
    platform::core::freeAndNil(DNmParpu::DtmNmParpu);
}

} // namespace UCrearPrograma
