/*
 * Ties labels to two independent tables keyed by the label's address, one for information keys and
 * one for program paths. A mouse press on a linked label goes to MostrarInformacion, which builds
 * its text from both tables and the window's current field value, then may pass the path to
 * OnAbrirPrograma. Keys and links can be registered in either order, because they are joined only
 * when the message is built. The destroyed signal removes a label's entries from both tables.
 */
#include "host/core/Uvinfoayuda.h"

#include "platform/db/field.h"
#include "platform/ui/controls/dbcombobox.h"
#include "platform/ui/controls/dbedit.h"
#include "platform/ui/controls/label.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace Uvinfoayuda {

using platform::ui::Label;

namespace {

// Searches the window's whole child tree and returns the field of the first control that matches.
// A control that has the right name but no field is passed over, so a later one can still answer.
template <class Control>
platform::db::Field *campoEnlazado(const QWidget *ventana, const QString &campo)
{
    for (Control *control : ventana->findChildren<Control *>()) {
        if (control->dataField().compare(campo, Qt::CaseInsensitive) == 0 && control->field())
            return control->field();
    }
    return nullptr;
}

} // namespace

TVInfoAyuda::TVInfoAyuda(QObject *owner) : QObject(owner) {}

// The handlers capture this object, so labels that outlive it must lose them here. The QPointers
// skip labels already destroyed.
TVInfoAyuda::~TVInfoAyuda()
{
    for (const QPointer<Label> &etiqueta : std::as_const(m_enlazadas)) {
        if (etiqueta)
            etiqueta->OnMouseDown = nullptr;
    }
}

void TVInfoAyuda::CrearLlavesInformacion(const QString &AColumna, const QString &ACampo,
                                         Label *AEtiqueta)
{
    if (!AEtiqueta)
        return;
    m_llaves.insert(AEtiqueta, TLlaveInformacion{AColumna, ACampo});
    Vigilar(AEtiqueta);
}

void TVInfoAyuda::Vigilar(Label *AEtiqueta)
{
    // A label may arrive here several times, with a key, a link or a new link; the unique
    // connection keeps one cleanup per label.
    connect(AEtiqueta, &QObject::destroyed, this, &TVInfoAyuda::EtiquetaDestruida,
            Qt::UniqueConnection);
}

void TVInfoAyuda::EtiquetaDestruida(QObject *AEtiqueta)
{
    // The label part of the object is already gone when destroyed is emitted, so the pointer
    // serves only as a hash key. A stale entry could otherwise pass to a new label allocated at
    // the same address.
    m_llaves.remove(AEtiqueta);
    m_rutas.remove(AEtiqueta);
}

void TVInfoAyuda::AsignarEventosMouseDown(const QList<Label *> &AEtiquetas,
                                          const QVariantList &ARutas)
{
    // Old links go first, so a label left out of the new list keeps neither handler nor cursor.
    // The keys in m_llaves stay.
    for (const QPointer<Label> &etiqueta : std::as_const(m_enlazadas)) {
        if (etiqueta)
            Desenlazar(etiqueta);
    }
    m_enlazadas.clear();
    m_rutas.clear();
    for (qsizetype i = 0; i < AEtiquetas.size(); ++i) {
        Label *etiqueta = AEtiquetas.at(i);
        if (!etiqueta)
            continue;
        // With three labels and two paths, index 2 is not below 2, so the third label gets an
        // empty path and is skipped. A path of blanks ends the same way.
        const QString ruta = i < ARutas.size() ? ARutas.at(i).toString().trimmed() : QString();
        if (ruta.isEmpty())
            continue;
        m_rutas.insert(etiqueta, ruta);
        m_enlazadas.append(etiqueta);
        etiqueta->setCursor(Qt::PointingHandCursor);
        etiqueta->OnMouseDown = [this, etiqueta](QObject *, Qt::MouseButton, Qt::KeyboardModifiers,
                                                 int, int) { MostrarInformacion(etiqueta); };
        Vigilar(etiqueta);
    }
}

void TVInfoAyuda::Desenlazar(Label *AEtiqueta)
{
    AEtiqueta->OnMouseDown = nullptr;
    AEtiqueta->unsetCursor();
}

QString TVInfoAyuda::Ruta(const Label *AEtiqueta) const
{
    return m_rutas.value(AEtiqueta);
}

std::optional<TLlaveInformacion> TVInfoAyuda::Llave(const Label *AEtiqueta) const
{
    const auto it = m_llaves.constFind(AEtiqueta);
    if (it == m_llaves.constEnd())
        return std::nullopt;
    return *it;
}

QString TVInfoAyuda::ValorActual(const Label *AEtiqueta, const QString &ACampo) const
{
    const QWidget *ventana = AEtiqueta->window();
    // Edits are searched before combo boxes, so an edit wins when both show the field.
    platform::db::Field *campo = campoEnlazado<platform::ui::DBEdit>(ventana, ACampo);
    if (!campo)
        campo = campoEnlazado<platform::ui::DBComboBox>(ventana, ACampo);
    if (!campo)
        return QStringLiteral("(no disponible)");
    const QString texto = campo->displayText();
    return texto.isEmpty() ? QStringLiteral("(vacío)") : texto;
}

QString TVInfoAyuda::Informacion(const Label *AEtiqueta) const
{
    QStringList lineas{QStringLiteral("Información de «%1»").arg(AEtiqueta->caption()), QString()};
    if (const auto llave = Llave(AEtiqueta)) {
        lineas << QStringLiteral("Columna llave: %1").arg(llave->Columna)
               << QStringLiteral("Campo: %1").arg(llave->Campo)
               << QStringLiteral("Valor actual: %1").arg(ValorActual(AEtiqueta, llave->Campo));
    } else {
        lineas << QStringLiteral("Este campo no tiene llave de información registrada.");
    }
    lineas << QStringLiteral("Programa: %1").arg(Ruta(AEtiqueta)) << QString();
    if (OnAbrirPrograma)
        lineas << QStringLiteral("¿Desea abrir el programa?");
    else
        lineas << QStringLiteral("El programa anfitrión no permite abrir programas desde aquí.");
    return lineas.join(QLatin1Char('\n'));
}

void TVInfoAyuda::MostrarInformacion(Label *AEtiqueta)
{
    // Ruta uses the pointer only as a lookup key, so it can run before the null test. The copy
    // also keeps the path fixed while the message is open.
    const QString ruta = Ruta(AEtiqueta);
    if (!AEtiqueta || ruta.isEmpty())
        return;
    QMessageBox caja(QMessageBox::Information, QStringLiteral("Información del campo"),
                     Informacion(AEtiqueta),
                     OnAbrirPrograma ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                     AEtiqueta->window());
    caja.setObjectName(QStringLiteral("MsgInfoAyuda"));
    if (OnAbrirPrograma) {
        caja.button(QMessageBox::Yes)->setText(QStringLiteral("Sí"));
        caja.button(QMessageBox::No)->setText(QStringLiteral("No"));
        caja.setDefaultButton(QMessageBox::Yes);
    }
    const int respuesta = caja.exec();
    // Closing the box with OK or No opens nothing. The callback is tested again because exec runs
    // an event loop in which it may have been cleared.
    if (respuesta == QMessageBox::Yes && OnAbrirPrograma)
        OnAbrirPrograma(ruta);
}

} // namespace Uvinfoayuda
