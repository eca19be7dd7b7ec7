#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/dbnavigator.h"

namespace Uvnavegador {

// The suite's navigator: the platform navigator (DataSource, VisibleButtons,
// Hints, Flat: dataSource(), visibleButtons(), hints(), isFlat() and their
// setters), flat unless told otherwise. Hints: one text per button in the
// order first, prior, next, last, insert, delete, edit, post, cancel,
// refresh; an empty list gives none.
class VANDRA_EXPORT TVNavegador : public platform::ui::DBNavigator
{
    Q_OBJECT

public:
    explicit TVNavegador(QWidget *parent = nullptr);
    ~TVNavegador() override;
};

} // namespace Uvnavegador
