/*
 * Resolves Color values against a palette and writes them into widget palettes. setColor() also
 * packs the Color into a dynamic property that color() unpacks, so a system colour reads back as
 * its role and not as the RGB it had at the time. The palette itself gets the resolved colour, so
 * after a change of the application's palette a control needs another setColor() or setFontColor()
 * to follow it.
 */
#include "platform/ui/app/color.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace platform::ui {

namespace {

constexpr char kColorProperty[] = "platform.ui.color";

// Controls whose own area is the palette's base (text and cell areas).
bool paintsOnBase(const QWidget *control)
{
    return qobject_cast<const QLineEdit *>(control) || qobject_cast<const QComboBox *>(control) ||
           qobject_cast<const QAbstractSpinBox *>(control) ||
           qobject_cast<const QTextEdit *>(control) ||
           qobject_cast<const QPlainTextEdit *>(control);
}

} // namespace

QColor Color::toQColor() const
{
    return toQColor(QGuiApplication::palette());
}

QColor Color::toQColor(const QPalette &palette) const
{
    switch (m_kind) {
    case Kind::Fixed:
        return QColor::fromRgb(m_rgb);
    case Kind::System:
        return palette.color(QPalette::Active, m_role);
    case Kind::None:
        break;
    }
    return {};
}

quint64 Color::pack() const
{
    // The kind sits above bit 40, the role in bits 32 to 39 and the ARGB value in the low 32 bits:
    // for clNavy those are 0xff000080, since qRgb() sets alpha to 255. Each part is widened before
    // its shift, because an int is too narrow for shifts of 32 or 40.
    return (quint64(m_kind) << 40) | (quint64(quint8(m_role)) << 32) | quint64(m_rgb);
}

Color Color::unpack(quint64 packed)
{
    const auto kind = Kind(quint8(packed >> 40));
    // After the shift the kind still stands above the role; the cast to quint8 cuts it off.
    const auto role = QPalette::ColorRole(quint8(packed >> 32));
    return Color(kind, role, QRgb(packed & 0xffffffffu));
}

void setColor(QWidget *control, const Color &color)
{
    control->setProperty(kColorProperty, QVariant::fromValue(color.pack()));
    // Grids and lists: only the cell area changes, not their titles.
    QWidget *target = control;
    QPalette::ColorRole role = control->backgroundRole();
    if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
        target = view->viewport();
        role = QPalette::Base;
    } else if (paintsOnBase(control)) {
        role = QPalette::Base;
    }
    QPalette palette = target->palette();
    // An invalid colour puts back the application palette's entry for the same role, which undoes
    // an earlier setColor().
    const QColor value =
        color.isValid() ? color.toQColor() : QGuiApplication::palette().color(role);
    palette.setColor(role, value);
    target->setPalette(palette);
    // A label or panel does not fill its own background by default, so the new palette entry would
    // not show without this.
    if (target == control && role != QPalette::Base && color.isValid())
        target->setAutoFillBackground(true);
}

Color color(const QWidget *control)
{
    const QVariant packed = control->property(kColorProperty);
    return packed.isValid() ? Color::unpack(packed.toULongLong()) : Color();
}

void setFontColor(QWidget *control, const Color &color)
{
    QPalette palette = control->palette();
    const QColor value =
        color.isValid() ? color.toQColor() : QGuiApplication::palette().color(QPalette::WindowText);
    palette.setColor(QPalette::WindowText, value);
    palette.setColor(QPalette::Text, value);
    palette.setColor(QPalette::ButtonText, value);
    control->setPalette(palette);
}

} // namespace platform::ui
