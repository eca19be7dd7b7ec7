/*
 * Adapts a tool button to captions, image strips and a click callback. OnClick is looked up at
 * each click, so it may be set or replaced at any time.
 */
#include "platform/ui/controls/speedbutton.h"

#include "platform/ui/controls/glyph.h"

namespace platform::ui {

SpeedButton::SpeedButton(QWidget *parent) : Control<QToolButton>(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            guarded([this] { OnClick(this); });
    });
}

SpeedButton::~SpeedButton() = default;

void SpeedButton::setCaption(const QString &caption)
{
    setText(caption);
    setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void SpeedButton::setGlyph(const QImage &bitmap, int count)
{
    setIcon(glyphIcon(bitmap, count));
    // The icon size follows one image of the strip: 32 x 16 with a count of 2 gives 16 x 16. The
    // test also prevents a division by zero.
    if (!bitmap.isNull() && count > 0)
        setIconSize(QSize(bitmap.width() / count, bitmap.height()));
}

} // namespace platform::ui
