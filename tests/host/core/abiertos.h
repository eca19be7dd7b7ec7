#pragma once

#include <QApplication>
#include <QWidget>

// The shown top-level window named `nombre` (a dialog a component has
// open), or nullptr.
inline QWidget *ventanaAbierta(const QString &nombre)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == nombre && w->isVisible())
            return w;
    }
    return nullptr;
}
