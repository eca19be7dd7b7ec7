#pragma once

#include <QString>

class QWidget;

namespace platform::ui {

// A component as design code creates it: owned by its parent and found by
// its name.
template <class T> T *createNamed(QWidget *parent, const char *name)
{
    auto *component = new T(parent);
    component->setObjectName(QString::fromLatin1(name));
    return component;
}

} // namespace platform::ui
