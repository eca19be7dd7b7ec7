/*
 * Keeps a list of codes parallel to the combo's items, matched by index; Codigo goes from the
 * selected index to its code, and SeleccionarCodigo from a code to its index.
 */
#include "host/core/Uvscmbcodigo.h"

namespace Uvscmbcodigo {

TVsCmbCodigo::TVsCmbCodigo(QWidget *parent) : platform::ui::ComboBox(parent)
{
    setDropDownList(true);
}

TVsCmbCodigo::~TVsCmbCodigo() = default;

void TVsCmbCodigo::Agregar(const QString &item, const QString &codigo)
{
    addItem(item);
    Codigos.append(codigo);
}

void TVsCmbCodigo::Limpiar()
{
    clear();
    Codigos.clear();
}

QString TVsCmbCodigo::Codigo() const
{
    // value gives an empty string for index -1 or one past the end.
    return Codigos.value(itemIndex());
}

bool TVsCmbCodigo::SeleccionarCodigo(const QString &codigo)
{
    // The search stops at the end of the shorter list, and the first of several equal codes wins.
    for (qsizetype i = 0; i < Codigos.size() && i < count(); ++i) {
        if (Codigos.at(i).compare(codigo, Qt::CaseInsensitive) == 0) {
            setItemIndex(int(i));
            return true;
        }
    }
    return false;
}

} // namespace Uvscmbcodigo
