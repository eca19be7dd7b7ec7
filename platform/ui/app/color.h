#pragma once

#include "platform/core/export.h"

#include <QColor>
#include <QPalette>
#include <QRgb>

class QWidget;

namespace platform::ui {

// A colour as forms name it: a fixed value or a system colour that follows
// the application's palette. Compare colours with ==: a system colour
// equals itself whatever the palette holds.
class VANDRA_EXPORT Color final
{
public:
    constexpr Color() = default; // no colour: the control keeps its own

    static constexpr Color fromRgb(int red, int green, int blue)
    {
        return Color(Kind::Fixed, QPalette::NoRole, qRgb(red, green, blue));
    }
    static constexpr Color fromRole(QPalette::ColorRole role)
    {
        return Color(Kind::System, role, 0);
    }

    constexpr bool isValid() const { return m_kind != Kind::None; }
    constexpr bool isSystem() const { return m_kind == Kind::System; }

    // The colour now, system colours from `palette` (by default the
    // application's palette).
    QColor toQColor() const;
    QColor toQColor(const QPalette &palette) const;

    // A compact form that survives a QVariant (see color(QWidget *)).
    quint64 pack() const;
    static Color unpack(quint64 packed);

    friend constexpr bool operator==(const Color &, const Color &) = default;

private:
    enum class Kind : quint8 { None, Fixed, System };
    constexpr Color(Kind kind, QPalette::ColorRole role, QRgb rgb)
        : m_kind(kind), m_role(role), m_rgb(rgb)
    {
    }

    Kind m_kind = Kind::None;
    QPalette::ColorRole m_role = QPalette::NoRole;
    QRgb m_rgb = 0;
};

// The named system colours. Qt's palette has no role for the border of an
// inactive window, so that one is the light grey such borders usually have.
inline constexpr Color clBtnFace = Color::fromRole(QPalette::Button);
inline constexpr Color clHighlight = Color::fromRole(QPalette::Highlight);
inline constexpr Color clWindowText = Color::fromRole(QPalette::WindowText);
inline constexpr Color clWindow = Color::fromRole(QPalette::Base);
inline constexpr Color clInfoBk = Color::fromRole(QPalette::ToolTipBase);
inline constexpr Color clInactiveBorder = Color::fromRgb(212, 208, 200);
inline constexpr Color clWhite = Color::fromRgb(255, 255, 255);
inline constexpr Color clBlack = Color::fromRgb(0, 0, 0);
inline constexpr Color clNavy = Color::fromRgb(0, 0, 128);

// Gives a control its background colour: the input area of edits and combo
// boxes, the cell area of grids and lists, the whole face of anything else
// (panels, labels, scroll boxes, radio groups). An invalid colour gives the
// control back its palette's own.
VANDRA_EXPORT void setColor(QWidget *control, const Color &color);
// The colour last given with setColor (invalid when none was).
VANDRA_EXPORT Color color(const QWidget *control);

// The colour of a control's text (captions, edit text, cells).
VANDRA_EXPORT void setFontColor(QWidget *control, const Color &color);

} // namespace platform::ui
