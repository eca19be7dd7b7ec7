#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/control.h"

#include <QLabel>
#include <QPointer>

#include <functional>

namespace platform::ui {

// A caption. With autoSize() (the default) it takes the size of its text
// whenever the caption or the font changes. focusControl() is the control
// that its accelerator (an '&' in the caption) gives the focus to. OnClick
// runs when a click (press and release over the label) ends on it.
class VANDRA_EXPORT Label : public Control<QLabel>
{
    Q_OBJECT

public:
    explicit Label(QWidget *parent = nullptr);
    ~Label() override;

    QString caption() const { return text(); }
    void setCaption(const QString &caption);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize);
    QWidget *focusControl() const { return m_focusControl; }
    void setFocusControl(QWidget *control);

    std::function<void(QObject *Sender)> OnClick;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    QPointer<QWidget> m_focusControl;
    bool m_autoSize = true;
    bool m_pressed = false;
};

} // namespace platform::ui
