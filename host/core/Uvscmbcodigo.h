#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/combobox.h"

#include <QString>
#include <QStringList>

namespace Uvscmbcodigo {

// A combo box whose entries each stand for a code: the visible items and,
// beside them, the hidden list Codigos, line i being the code of item i
// (the lookup dialog shows column titles and keeps the field names there).
// The program fills both lists; Agregar and Limpiar keep them in step.
// The user picks from the list; it takes no typed text.
class VANDRA_EXPORT TVsCmbCodigo : public platform::ui::ComboBox
{
    Q_OBJECT

public:
    explicit TVsCmbCodigo(QWidget *parent = nullptr);
    ~TVsCmbCodigo() override;

    // The codes beside the items, in the items' order.
    QStringList Codigos;

    // Appends an item and its code.
    void Agregar(const QString &item, const QString &codigo);
    // Empties the items and the codes.
    void Limpiar();

    // The code of the selected item; empty when none is selected or the
    // code list is shorter than the items.
    QString Codigo() const;
    // Selects the item whose code equals `codigo` (letter case aside);
    // returns whether one was found. Nothing changes when none is.
    bool SeleccionarCodigo(const QString &codigo);
};

} // namespace Uvscmbcodigo
