#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/control.h"

#include <QScrollArea>

namespace platform::ui {

// A scrolling container. Controls go into content() at the places a design
// gives them; the scrollable area grows to hold them all (and never shrinks
// below the visible area), so scroll bars appear only when something lies
// beyond the visible part.
class VANDRA_EXPORT ScrollBox : public Control<QScrollArea>
{
    Q_OBJECT

public:
    explicit ScrollBox(QWidget *parent = nullptr);
    ~ScrollBox() override;

    // The parent for the controls of the box.
    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitContent();

    QWidget *m_content;
};

} // namespace platform::ui
