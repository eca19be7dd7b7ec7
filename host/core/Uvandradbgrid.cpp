/*
 * Supplies the row and focused-cell backgrounds by overriding two colour hooks of the platform
 * grid; each setter stores its colour and schedules a viewport repaint.
 */
#include "host/core/Uvandradbgrid.h"

namespace Uvandradbgrid {

using platform::ui::Color;

TVandraDBgrid::TVandraDBgrid(QWidget *parent) : platform::ui::DBGrid(parent) {}

TVandraDBgrid::~TVandraDBgrid() = default;

void TVandraDBgrid::setColorFilaA(const Color &color)
{
    m_filaA = color;
    viewport()->update();
}

void TVandraDBgrid::setColorFilaB(const Color &color)
{
    m_filaB = color;
    viewport()->update();
}

void TVandraDBgrid::setColorFoco(const Color &color)
{
    m_foco = color;
    viewport()->update();
}

QColor TVandraDBgrid::rowColor(int row) const
{
    // Row 0 takes m_filaA, row 1 m_filaB and row 2 m_filaA again.
    const Color &color = row % 2 == 0 ? m_filaA : m_filaB;
    return color.isValid() ? color.toQColor(palette()) : QColor();
}

QColor TVandraDBgrid::focusColor() const
{
    return m_foco.isValid() ? m_foco.toQColor(palette()) : QColor();
}

} // namespace Uvandradbgrid
