#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/control.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace platform::ui {

// A picture. stretch() fills the control with it (keeping its proportions
// when proportional() is on); otherwise it shows at its own size, at the
// top left or centred. OnClick runs for a click on it.
class VANDRA_EXPORT Image : public Control<QWidget>
{
    Q_OBJECT

public:
    explicit Image(QWidget *parent = nullptr);
    ~Image() override;

    QPixmap picture() const { return m_picture; }
    void setPicture(const QPixmap &picture);
    bool stretch() const { return m_stretch; }
    void setStretch(bool stretch);
    bool proportional() const { return m_proportional; }
    void setProportional(bool proportional);
    bool center() const { return m_center; }
    void setCenter(bool center);

    std::function<void(QObject *Sender)> OnClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_picture;
    bool m_stretch = false;
    bool m_proportional = false;
    bool m_center = false;
};

} // namespace platform::ui
