#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace platform::ui {
class Label;
} // namespace platform::ui

namespace Uvinfoayuda {

// What a label's information key says: the key column of the program that
// maintains the code, and the field of the window's row that holds it.
struct VANDRA_EXPORT TLlaveInformacion
{
    QString Columna;
    QString Campo;
};

// Help information on the field labels of a window.
//
// CrearLlavesInformacion registers the key of a label (a later call for the
// same label replaces it). AsignarEventosMouseDown links labels, position by
// position, to the paths of the programs that maintain their codes: a label
// whose path is empty or missing (the array is shorter) gets no link, and a
// label linked by an earlier call loses its link. A linked label answers a
// mouse-down (takes its OnMouseDown, which it must not need for anything
// else) with a message showing its key column, its field and the field's
// value in the current row, and offers to open the program: a yes there
// hands the path to OnAbrirPrograma, which the host sets to open programs.
// Without OnAbrirPrograma the message says so and offers nothing.
//
// The value is read from the data-aware edit or combo box of the label's
// window bound to the field; it shows as "(no disponible)" when there is
// none or its dataset is closed.
class VANDRA_EXPORT TVInfoAyuda : public QObject, public platform::core::Component
{
    Q_OBJECT

public:
    explicit TVInfoAyuda(QObject *owner = nullptr);
    ~TVInfoAyuda() override;

    void CrearLlavesInformacion(const QString &AColumna, const QString &ACampo,
                                platform::ui::Label *AEtiqueta);
    void AsignarEventosMouseDown(const QList<platform::ui::Label *> &AEtiquetas,
                                 const QVariantList &ARutas);

    std::function<void(const QString &Ruta)> OnAbrirPrograma;

    // The path a label is linked to (empty: no link) and its key.
    QString Ruta(const platform::ui::Label *AEtiqueta) const;
    std::optional<TLlaveInformacion> Llave(const platform::ui::Label *AEtiqueta) const;
    // The text the message of a linked label shows.
    QString Informacion(const platform::ui::Label *AEtiqueta) const;
    // What a mouse-down on a linked label does; nothing for another one.
    void MostrarInformacion(platform::ui::Label *AEtiqueta);

private:
    QString ValorActual(const platform::ui::Label *AEtiqueta, const QString &ACampo) const;
    void Desenlazar(platform::ui::Label *AEtiqueta);

    void Vigilar(platform::ui::Label *AEtiqueta);
    void EtiquetaDestruida(QObject *AEtiqueta);

    // By the label's object, which is all a label that goes leaves behind.
    QHash<const QObject *, TLlaveInformacion> m_llaves;
    QHash<const QObject *, QString> m_rutas;
    QList<QPointer<platform::ui::Label>> m_enlazadas;
};

} // namespace Uvinfoayuda
