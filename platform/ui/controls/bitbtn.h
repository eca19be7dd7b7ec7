#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/control.h"
#include "platform/ui/forms/modalresult.h"

#include <QImage>
#include <QPushButton>

#include <functional>

class QShortcut;

namespace platform::ui {

// A push button with a caption and a glyph (see glyph.h).
//
// - isDefault(): Enter anywhere in its window presses it (when it is
//   enabled and shown); isCancel(): Escape does.
// - modalResult(): a click first gives the window that result, then runs
//   OnClick; a window shown by showModal then closes with the result it has
//   (a handler may set it back to None to keep the window open).
class VANDRA_EXPORT BitBtn : public Control<QPushButton>
{
    Q_OBJECT

public:
    explicit BitBtn(QWidget *parent = nullptr);
    ~BitBtn() override;

    QString caption() const { return text(); }
    void setCaption(const QString &caption) { setText(caption); }
    void setGlyph(const QImage &bitmap, int count = 1);

    bool isDefault() const { return m_enter != nullptr; }
    void setDefault(bool isDefault);
    bool isCancel() const { return m_escape != nullptr; }
    void setCancel(bool isCancel);
    ModalResult modalResult() const { return m_modalResult; }
    void setModalResult(ModalResult result) { m_modalResult = result; }

    std::function<void(QObject *Sender)> OnClick;

private:
    void clicked();
    void pressByKey();

    ModalResult m_modalResult = ModalResult::None;
    QShortcut *m_enter = nullptr;
    QShortcut *m_enterPad = nullptr;
    QShortcut *m_escape = nullptr;
};

} // namespace platform::ui
