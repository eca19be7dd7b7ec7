/*
 * A push button with a bitmap glyph, window-wide keys and a modal result. Mouse and keys both end
 * in the clicked signal, and so in BitBtn::clicked().
 */
#include "platform/ui/controls/bitbtn.h"

#include "platform/ui/controls/glyph.h"

#include <QShortcut>

namespace platform::ui {

BitBtn::BitBtn(QWidget *parent) : Control<QPushButton>(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &BitBtn::clicked);
}

BitBtn::~BitBtn() = default;

void BitBtn::setGlyph(const QImage &bitmap, int count)
{
    setIcon(glyphIcon(bitmap, count));
    // The bitmap holds its images side by side: 32x16 with a count of 2 gives 16x16 icons.
    if (!bitmap.isNull() && count > 0)
        setIconSize(QSize(bitmap.width() / count, bitmap.height()));
}

void BitBtn::setDefault(bool isDefault)
{
    QPushButton::setDefault(isDefault);
    // Old shortcuts go first, since two with the same key in one window are ambiguous to Qt and
    // neither would press the button.
    delete m_enter;
    delete m_enterPad;
    m_enter = m_enterPad = nullptr;
    if (!isDefault)
        return;
    m_enter = new QShortcut(QKeySequence(Qt::Key_Return), this, [this] { pressByKey(); });
    m_enterPad = new QShortcut(QKeySequence(Qt::Key_Enter), this, [this] { pressByKey(); });
    m_enter->setContext(Qt::WindowShortcut);
    m_enterPad->setContext(Qt::WindowShortcut);
}

void BitBtn::setCancel(bool isCancel)
{
    delete m_escape;
    m_escape = nullptr;
    if (!isCancel)
        return;
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { pressByKey(); });
    m_escape->setContext(Qt::WindowShortcut);
}

void BitBtn::pressByKey()
{
    if (isEnabled() && isVisible())
        click();
}

void BitBtn::clicked()
{
    // The result is set before OnClick runs, so a change made by the handler comes last.
    if (m_modalResult != ModalResult::None)
        platform::ui::setModalResult(window(), m_modalResult);
    if (OnClick)
        guarded([this] { OnClick(this); });
}

} // namespace platform::ui
