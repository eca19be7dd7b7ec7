#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/control.h"

#include <QImage>
#include <QToolButton>

#include <functional>

namespace platform::ui {

// A button that never takes the focus, flat when told so (it shows its
// frame only under the mouse), with a glyph (see glyph.h) and an optional
// caption beside it. Its hint follows the ShowHint rules of hint.h.
class VANDRA_EXPORT SpeedButton : public Control<QToolButton>
{
    Q_OBJECT

public:
    explicit SpeedButton(QWidget *parent = nullptr);
    ~SpeedButton() override;

    bool isFlat() const { return autoRaise(); }
    void setFlat(bool flat) { setAutoRaise(flat); }
    QString caption() const { return text(); }
    void setCaption(const QString &caption);
    // `count` images side by side: normal, then disabled.
    void setGlyph(const QImage &bitmap, int count = 1);

    std::function<void(QObject *Sender)> OnClick;
};

} // namespace platform::ui
