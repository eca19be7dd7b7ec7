#pragma once

#include "platform/core/export.h"

#include <QList>
#include <QObject>

namespace platform::db {
class DataSet;
}
namespace platform::ui {
class DBNavigator;
class MenuItem;
enum class NavigateButton : unsigned;
} // namespace platform::ui
namespace UFormaMaestro {
class TfrmFormaMaestro;
}

// What a clerk who works all day with the keyboard expects of a maintenance
// window, beside the master-form base's own design: the usual shortcuts,
// Enter to the next field, Esc to leave an unchanged row, the toolbar and
// the Lista/Detalle switch in the tab chain after the detail area, "Salir"
// in the "Archivo" menu, and "¿Guardar los cambios?" before the window
// closes with a row being edited.
namespace UTecladoMaestro {

// The answers of the close prompt.
enum class TRespuestaGuardar { Guardar, Descartar, Cancelar };

class VANDRA_EXPORT TTecladoMaestro final : public QObject
{
    Q_OBJECT

public:
    // Sets the keys and menu items up on `AForma`, which owns the object.
    explicit TTecladoMaestro(UFormaMaestro::TfrmFormaMaestro *AForma);
    ~TTecladoMaestro() override;

    // Whether the window may close: nothing is being edited, or the user
    // saved (and the save worked) or discarded the changes.
    bool PuedeCerrar();

    // The datasets the window's navigators edit that are in edit or insert,
    // the window's own (dtsFrm) first.
    QList<platform::db::DataSet *> DatosPendientes() const;

    platform::ui::MenuItem *N1;     // separator before Salir
    platform::ui::MenuItem *Salir1; // "Salir", Ctrl+Q: closes the window

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Asks "¿Guardar los cambios?".
    TRespuestaGuardar Preguntar() const;
    // Puts the toolbar, the company selector and the Lista/Detalle switch in
    // the tab chain after the last control of the detail area.
    void EncadenarBarra();
    // The navigator of the grid that has the focus (the associated rows of
    // a detail grid), else the window's own.
    platform::ui::DBNavigator *NavegadorEnfocado() const;
    // Presses a button of that navigator when it is enabled.
    void Navegar(platform::ui::NavigateButton AButton);

    UFormaMaestro::TfrmFormaMaestro *FForma;
    bool FBoEncadenada = false;
};

} // namespace UTecladoMaestro
