#pragma once

#include "platform/core/export.h"

#include "platform/ui/app/color.h"
#include "platform/ui/controls/grid/dbgrid.h"

#include <QColor>

namespace Uvandradbgrid {

// The suite's grid: the platform grid drawing its rows in two alternating
// colours and the focused cell in a colour of its own.
//
//   ColorFilaA  background of the first row and every second one after it
//               (rows 1, 3, 5... as the user counts them);
//   ColorFilaB  background of the rows between (2, 4, 6...);
//   ColorFoco   background of the focused cell.
// A colour left unset (invalid) gives the grid's own: the cell area's
// colour for the rows, the palette's highlight for the focused cell.
// System colours follow the palette.
class VANDRA_EXPORT TVandraDBgrid : public platform::ui::DBGrid
{
    Q_OBJECT

public:
    explicit TVandraDBgrid(QWidget *parent = nullptr);
    ~TVandraDBgrid() override;

    platform::ui::Color ColorFilaA() const { return m_filaA; }
    void setColorFilaA(const platform::ui::Color &color);
    platform::ui::Color ColorFilaB() const { return m_filaB; }
    void setColorFilaB(const platform::ui::Color &color);
    platform::ui::Color ColorFoco() const { return m_foco; }
    void setColorFoco(const platform::ui::Color &color);

    // The background the grid gives row `row` (0-based) now; invalid when
    // the row takes the cell area's colour.
    QColor ColorDeFila(int row) const { return rowColor(row); }

protected:
    QColor rowColor(int row) const override;
    QColor focusColor() const override;

private:
    platform::ui::Color m_filaA;
    platform::ui::Color m_filaB;
    platform::ui::Color m_foco;
};

} // namespace Uvandradbgrid
