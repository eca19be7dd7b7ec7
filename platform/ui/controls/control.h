#pragma once

#include "platform/core/component.h"
#include "platform/ui/app/guard.h"
#include "platform/ui/app/hint.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace platform::ui {

// What every control of a form has on top of its Qt widget `Base`: a Tag,
// the events a program binds (single-cast handlers, reassigning replaces),
// and hints shown under the ShowHint rules of hint.h.
//
// - OnEnter / OnExit: the control got or lost the focus within its window
//   (not when the window itself is deactivated or a pop-up opens).
// - OnKeyPress: a key that types a character; the handler may change the
//   character or set it to a null QChar to swallow the key.
// - OnMouseDown: a mouse button went down over the control (coordinates in
//   the control's pixels).
// - OnDblClick: a double click on the control.
//
// Handlers run guarded (guard.h): an exception ends the event and its
// message reaches the application's error display.
template <class Base> class Control : public Base, public core::Component
{
public:
    using Base::Base;
    using QtBase = Base;

    std::function<void(QObject *Sender)> OnEnter;
    std::function<void(QObject *Sender)> OnExit;
    std::function<void(QObject *Sender, QChar &Key)> OnKeyPress;
    std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y)>
        OnMouseDown;
    std::function<void(QObject *Sender)> OnDblClick;

    QString hint() const { return platform::ui::hint(this); }
    void setHint(const QString &text) { platform::ui::setHint(this, text); }
    bool showHint() const { return platform::ui::showsHint(this); }
    void setShowHint(bool show) { platform::ui::setShowHint(this, show); }
    bool parentShowHint() const { return platform::ui::parentShowHint(this); }
    void setParentShowHint(bool follow) { platform::ui::setParentShowHint(this, follow); }

protected:
    // A change of focus that OnEnter and OnExit report.
    static bool withinWindow(const QFocusEvent *event)
    {
        return event->reason() != Qt::ActiveWindowFocusReason &&
               event->reason() != Qt::PopupFocusReason;
    }

    // Runs OnKeyPress for a key that types a character. Returns the event the
    // control should go on with: `event` itself, `replaced` holding the
    // handler's character, or nullptr when the handler swallowed the key.
    QKeyEvent *keyPressed(QKeyEvent *event, std::optional<QKeyEvent> &replaced)
    {
        const QString text = event->text();
        if (!OnKeyPress || text.isEmpty())
            return event;
        QChar key = text.at(0);
        if (!guarded([&] { OnKeyPress(this, key); }) || key.isNull()) {
            event->accept();
            return nullptr;
        }
        if (key == text.at(0))
            return event;
        replaced.emplace(event->type(), event->key(), event->modifiers(), QString(key));
        return &*replaced;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        std::optional<QKeyEvent> replaced;
        if (QKeyEvent *key = keyPressed(event, replaced))
            Base::keyPressEvent(key);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        Base::focusInEvent(event);
        if (OnEnter && withinWindow(event))
            guarded([&] { OnEnter(this); });
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        Base::focusOutEvent(event);
        if (OnExit && withinWindow(event))
            guarded([&] { OnExit(this); });
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (OnMouseDown) {
            const QPoint at = event->position().toPoint();
            guarded(
                [&] { OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y()); });
        }
        Base::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        Base::mouseDoubleClickEvent(event);
        if (OnDblClick)
            guarded([&] { OnDblClick(this); });
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip && !platform::ui::showsHint(this)) {
            event->ignore();
            return true;
        }
        return Base::event(event);
    }
};

} // namespace platform::ui
