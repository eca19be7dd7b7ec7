/*
 * Turns presses on a row of tool buttons into dataset operations and keeps the buttons enabled to
 * match the dataset's state. Mouse clicks and keys both end in click(), which runs the handlers
 * and the operation under one guard and then refreshes the buttons. Changes made elsewhere arrive
 * through the callbacks of m_link and lead to the same refresh. One index from 0 to kCount - 1
 * ties together a button's flag bit, its widget, its hint and its place in the enabled table, so
 * these orders must change together.
 */
#include "platform/ui/controls/dbnavigator.h"

#include "platform/db/dataset.h"
#include "platform/db/datasource.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QToolButton>

namespace platform::ui {

using platform::db::DataSet;

namespace {

// The index is the bit position of the flag: index 5 gives 1 << 5 = 0x020, which is Delete.
NavigateButton buttonAt(int index)
{
    return NavigateButton(1u << index);
}

const QStringList &defaultHints()
{
    // The texts stand in flag order, because setHints pairs them with the buttons by index.
    static const QStringList hints = {
        QStringLiteral("Primer registro"),    QStringLiteral("Registro anterior"),
        QStringLiteral("Registro siguiente"), QStringLiteral("Último registro"),
        QStringLiteral("Insertar registro"),  QStringLiteral("Borrar registro"),
        QStringLiteral("Modificar registro"), QStringLiteral("Grabar cambios"),
        QStringLiteral("Cancelar cambios"),   QStringLiteral("Refrescar datos"),
    };
    return hints;
}

// One glyph on a 16 × 16 grid.
void drawGlyph(QPainter &p, NavigateButton which, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const auto triangle = [&p](QPointF a, QPointF b, QPointF c) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
        p.drawPath(path);
    };
    // Filled shapes are drawn without an outline; the tick and the cross are open lines and take
    // this pen instead.
    QPen stroke(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (which) {
    case NavigateButton::First:
        p.drawRect(QRectF(3, 3.5, 2, 9));
        triangle({12, 3.5}, {6, 8}, {12, 12.5});
        break;
    case NavigateButton::Prior:
        triangle({11, 3.5}, {5, 8}, {11, 12.5});
        break;
    case NavigateButton::Next:
        triangle({5, 3.5}, {11, 8}, {5, 12.5});
        break;
    case NavigateButton::Last:
        triangle({4, 3.5}, {10, 8}, {4, 12.5});
        p.drawRect(QRectF(11, 3.5, 2, 9));
        break;
    case NavigateButton::Insert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case NavigateButton::Delete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case NavigateButton::Edit:
        triangle({3, 11.5}, {8, 5}, {13, 11.5});
        break;
    case NavigateButton::Post:
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4.5)}));
        break;
    case NavigateButton::Cancel:
        p.setPen(stroke);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case NavigateButton::Refresh: {
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 100° through 290° to 390°, that is 30°, which leaves a gap of 70° at the
        // upper right. The triangle below sits on the 100° end as the arrowhead.
        p.drawArc(QRectF(3, 3, 10, 10), 100 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        triangle({7, 0.8}, {10.5, 3.3}, {7, 5.8});
        break;
    }
    }
}

QPixmap glyphPixmap(NavigateButton which, const QColor &color, qreal ratio)
{
    // The pixmap holds device pixels: a ratio of 2 gives 32 × 32. Setting the same ratio on it
    // lets drawGlyph keep its 16 × 16 coordinates and stay sharp.
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawGlyph(painter, which, color);
    return pixmap;
}

} // namespace

DBNavigator::DBNavigator(QWidget *parent) : Control<QWidget>(parent), m_hints(defaultHints())
{
    setFocusPolicy(Qt::TabFocus);
    for (int i = 0; i < kCount; ++i) {
        auto *button = new QToolButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(16, 16));
        // The tool tips belong to the buttons, so their events have to be filtered here to follow
        // the navigator's ShowHint.
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, [this, i] { click(buttonAt(i)); });
        m_buttons[i] = button;
    }
    m_link.OnActiveChange = [this] { updateButtons(); };
    m_link.OnStateChange = [this] { updateButtons(); };
    // A null field stands for a change not tied to one field, such as one that may alter the
    // position; changes that name a field are ignored.
    m_link.OnDataChange = [this](platform::db::Field *field) {
        if (!field)
            updateButtons();
    };
    // These four calls loop over m_buttons, so they must come after the loop that fills it.
    setHints(m_hints);
    updateGlyphs();
    arrange();
    updateButtons();
}

// The callbacks capture this, and m_link outlives the destructor body as a member. Clearing them
// first keeps the link from calling into a navigator that is half destroyed.
DBNavigator::~DBNavigator()
{
    m_link.OnActiveChange = nullptr;
    m_link.OnStateChange = nullptr;
    m_link.OnDataChange = nullptr;
}

void DBNavigator::setDataSource(platform::db::DataSource *source)
{
    m_link.setDataSource(source);
    updateButtons();
}

void DBNavigator::setVisibleButtons(NavigateButtons buttons)
{
    m_visible = buttons;
    arrange();
}

void DBNavigator::setFlat(bool flat)
{
    m_flat = flat;
    for (QToolButton *button : m_buttons)
        button->setAutoRaise(flat);
}

void DBNavigator::setHints(const QStringList &hints)
{
    m_hints = hints;
    // A list shorter than the row leaves the remaining buttons with an empty tool tip, and surplus
    // texts are kept in m_hints but not shown.
    for (int i = 0; i < kCount; ++i)
        m_buttons[i]->setToolTip(i < hints.size() ? hints.at(i) : QString());
}

// Matches exactly one flag; a combination of flags gives nullptr.
QToolButton *DBNavigator::button(NavigateButton which) const
{
    for (int i = 0; i < kCount; ++i) {
        if (buttonAt(i) == which)
            return m_buttons[i];
    }
    return nullptr;
}

// Returns button indexes in row order. m_focused is a position in this list, not a button index:
// with First and Prior hidden, position 0 is index 2, Next.
QList<int> DBNavigator::shownButtons() const
{
    QList<int> shown;
    for (int i = 0; i < kCount; ++i) {
        if (m_visible.testFlag(buttonAt(i)))
            shown.append(i);
    }
    return shown;
}

void DBNavigator::arrange()
{
    const QList<int> shown = shownButtons();
    for (int i = 0; i < kCount; ++i)
        m_buttons[i]->setVisible(shown.contains(i));
    // With nothing to show, the divisions below would be by zero.
    if (shown.isEmpty())
        return;
    // Equal widths; the pixels left over go to the first buttons.
    const int count = int(shown.size());
    // A width of 243 with 10 buttons gives base 24 and extra 3: three buttons of 25 and seven of
    // 24 fill the 243 pixels exactly.
    const int base = width() / count;
    const int extra = width() % count;
    int left = 0;
    for (int k = 0; k < count; ++k) {
        const int w = base + (k < extra ? 1 : 0);
        m_buttons[shown.at(k)]->setGeometry(left, 0, w, height());
        left += w;
    }
    // Fewer buttons may be shown than before, so the keyboard position is pulled back into the
    // row.
    m_focused = qBound(0, m_focused, count - 1);
    update();
}

// The colours are painted into the pixmaps, so the icons do not follow the palette by themselves;
// changeEvent calls this again when it changes.
void DBNavigator::updateGlyphs()
{
    const qreal ratio = devicePixelRatioF();
    const QColor normal = palette().color(QPalette::Active, QPalette::ButtonText);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::ButtonText);
    for (int i = 0; i < kCount; ++i) {
        QIcon icon;
        icon.addPixmap(glyphPixmap(buttonAt(i), normal, ratio), QIcon::Normal);
        icon.addPixmap(glyphPixmap(buttonAt(i), disabled, ratio), QIcon::Disabled);
        m_buttons[i]->setIcon(icon);
    }
}

void DBNavigator::updateButtons()
{
    // An inactive link counts as no dataset, which turns every entry of the table below off.
    const DataSet *set = m_link.active() ? m_link.dataSet() : nullptr;
    const bool open = set != nullptr;
    const bool editing = open && m_link.editing();
    const bool back = open && !set->bof();
    const bool on = open && !set->eof();
    // Rows are in flag order. An open dataset that browses at its first row, with more rows after
    // it, enables next, last, insert, delete, edit and refresh; once it edits, edit and refresh go
    // off and post and cancel come on.
    const bool enabled[kCount] = {
        back,                    // first
        back,                    // prior
        on,                      // next
        on,                      // last
        open,                    // insert
        open && !set->isEmpty(), // delete
        open && !editing,        // edit
        editing,                 // post
        editing,                 // cancel
        open && !editing,        // refresh
    };
    for (int i = 0; i < kCount; ++i)
        m_buttons[i]->setEnabled(enabled[i]);
}

bool DBNavigator::confirmDeletion()
{
    QMessageBox box(QMessageBox::Question, window()->windowTitle(),
                    QStringLiteral("¿Borrar el registro?"), QMessageBox::NoButton, this);
    QPushButton *yes = box.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    // Enter answers No unless the user moves to the other button; closing the box without pressing
    // Sí also counts as a refusal.
    box.setDefaultButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void DBNavigator::click(NavigateButton which)
{
    // One guard covers both handlers and the operation, so an exception in any step skips the
    // steps after it.
    guarded([&] {
        if (BeforeAction)
            BeforeAction(this, which);
        // Looked up after BeforeAction, so that a handler which opens, closes or changes the
        // dataset is taken into account. Without an active dataset OnClick does not run.
        DataSet *set = m_link.active() ? m_link.dataSet() : nullptr;
        if (!set)
            return;
        switch (which) {
        case NavigateButton::First:
            set->first();
            break;
        case NavigateButton::Prior:
            set->prior();
            break;
        case NavigateButton::Next:
            set->next();
            break;
        case NavigateButton::Last:
            set->last();
            break;
        case NavigateButton::Insert:
            set->insert();
            break;
        case NavigateButton::Delete:
            // A refusal leaves the whole lambda, so OnClick is skipped as well.
            if (m_confirmDelete && !confirmDeletion())
                return;
            set->deleteRecord();
            break;
        case NavigateButton::Edit:
            set->edit();
            break;
        case NavigateButton::Post:
            set->post();
            break;
        case NavigateButton::Cancel:
            set->cancel();
            break;
        case NavigateButton::Refresh:
            set->refresh();
            break;
        }
        if (OnClick)
            OnClick(this, which);
    });
    updateButtons(); // also when the operation failed half way
}

void DBNavigator::keyPressEvent(QKeyEvent *event)
{
    const QList<int> shown = shownButtons();
    switch (event->key()) {
    case Qt::Key_Left:
        m_focused = qMax(0, m_focused - 1);
        update();
        break;
    case Qt::Key_Right:
        m_focused = qMin(int(shown.size()) - 1, m_focused + 1);
        update();
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_focused < shown.size() && m_buttons[shown.at(m_focused)]->isEnabled())
            click(buttonAt(shown.at(m_focused)));
        break;
    default:
        // Only keys the navigator does not use reach OnKeyPress; the arrows, Space and Enter are
        // consumed here, even when the chosen button is disabled.
        Control<QWidget>::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DBNavigator::paintEvent(QPaintEvent *event)
{
    Control<QWidget>::paintEvent(event);
    const QList<int> shown = shownButtons();
    if (!hasFocus() || m_focused >= shown.size())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = m_buttons[shown.at(m_focused)]->geometry().adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void DBNavigator::focusInEvent(QFocusEvent *event)
{
    Control<QWidget>::focusInEvent(event);
    // The focus frame is painted by hand in paintEvent, so gaining or losing the focus needs a
    // repaint.
    update();
}

void DBNavigator::focusOutEvent(QFocusEvent *event)
{
    Control<QWidget>::focusOutEvent(event);
    update();
}

void DBNavigator::changeEvent(QEvent *event)
{
    Control<QWidget>::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateGlyphs();
}

void DBNavigator::resizeEvent(QResizeEvent *event)
{
    // The geometry is computed by hand and no layout is involved, so each resize must place the
    // buttons again.
    Control<QWidget>::resizeEvent(event);
    arrange();
}

bool DBNavigator::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the event before the button can show its tip.
    if (event->type() == QEvent::ToolTip && !showsHint(this))
        return true; // hints follow the navigator's ShowHint
    return Control<QWidget>::eventFilter(watched, event);
}

} // namespace platform::ui
