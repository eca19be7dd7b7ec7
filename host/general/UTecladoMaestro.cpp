/*
 * Gives a maintenance window its keyboard handling and the question about unsaved changes when it
 * closes. Shortcuts go through Navegar, which clicks a navigator's button instead of calling the
 * dataset, so a key obeys the same enabled state as the mouse. The constructor sets up what needs
 * only the base window's parts; the tab order and the Delete key wait for the first Show, when a
 * derived window has had the chance to add its controls. Closing runs PuedeCerrar, which collects
 * the datasets in edit, asks once and posts or cancels them.
 */
#include "host/general/UTecladoMaestro.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvnavegador.h"
#include "host/core/Uvnotas.h"
#include "host/core/Uvscmbcodigo.h"
#include "host/core/Uvsdbqbe.h"
#include "host/general/UFormaMaestro.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/dbnavigator.h"
#include "platform/ui/controls/grid/dbgrid.h"
#include "platform/ui/controls/scrollbox.h"
#include "platform/ui/controls/speedbutton.h"
#include "platform/ui/forms/mainmenu.h"
#include "platform/ui/forms/menuitem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

using platform::db::DataSet;
using platform::ui::NavigateButton;

namespace UTecladoMaestro {

namespace {

// A key of the detail area that a control left unhandled, without modifiers.
bool teclaSola(const QKeyEvent *AEvento, int ATecla)
{
    // The Enter of the numeric keypad arrives with KeypadModifier, so that flag is masked out;
    // Shift+Enter or Ctrl+Enter still does not match.
    const Qt::KeyboardModifiers mods = AEvento->modifiers() & ~Qt::KeypadModifier;
    return AEvento->key() == ATecla && mods == Qt::NoModifier;
}

} // namespace

TTecladoMaestro::TTecladoMaestro(UFormaMaestro::TfrmFormaMaestro *AForma)
    : QObject(AForma), FForma(AForma)
{
    setObjectName(QStringLiteral("TecladoMaestro"));
    // With the default context a shortcut works wherever the focus is in the window. Delete is not
    // registered this way, since it would then be taken from the edit fields too.
    auto atajo = [this](const QKeySequence &ATecla, QWidget *AVentana, auto AAccion,
                        Qt::ShortcutContext AContexto = Qt::WindowShortcut) {
        auto *corto = new QShortcut(ATecla, AVentana);
        corto->setContext(AContexto);
        connect(corto, &QShortcut::activated, this, AAccion);
    };
    auto navegar = [this](NavigateButton AButton) { return [this, AButton] { Navegar(AButton); }; };
    atajo(QKeySequence(Qt::CTRL | Qt::Key_G), FForma, navegar(NavigateButton::Post));
    atajo(QKeySequence(Qt::CTRL | Qt::Key_S), FForma, navegar(NavigateButton::Post));
    atajo(QKeySequence(Qt::Key_Insert), FForma, navegar(NavigateButton::Insert));
    atajo(QKeySequence(Qt::CTRL | Qt::Key_N), FForma, navegar(NavigateButton::Insert));
    atajo(QKeySequence(Qt::Key_F5), FForma, navegar(NavigateButton::Refresh));
    atajo(QKeySequence(Qt::CTRL | Qt::Key_F), FForma, [this] {
        if (FForma->DBQbe1->isEnabled())
            FForma->DBQbe1->click();
    });
    FForma->Imprimir1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));

    N1 = new platform::ui::MenuItem(FForma);
    N1->setObjectName(QStringLiteral("N1"));
    N1->setCaption(QStringLiteral("-"));
    Salir1 = new platform::ui::MenuItem(FForma);
    Salir1->setObjectName(QStringLiteral("Salir1"));
    Salir1->setCaption(QStringLiteral("&Salir"));
    Salir1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Closes the top-level window that holds the form, which is the form itself when it has no
    // parent.
    Salir1->OnClick = [this](QObject *) { FForma->window()->close(); };
    FForma->Archivo1->add(N1);
    FForma->Archivo1->add(Salir1);

    // Buttons that only the mouse reached join the tab chain; a click still
    // leaves the focus where it was, so a pending edit is not written early.
    for (platform::ui::SpeedButton *boton : FForma->findChildren<platform::ui::SpeedButton *>())
        boton->setFocusPolicy(Qt::TabFocus);

    FForma->OnCloseQuery = [this](QObject *, bool &ACanClose) { ACanClose = PuedeCerrar(); };
    // The form is watched for its first Show, the content of the detail area for the keys its
    // controls pass up.
    FForma->installEventFilter(this);
    FForma->ScBFrm->content()->installEventFilter(this);
}

TTecladoMaestro::~TTecladoMaestro() = default;

// Walks up from the focused control to the form. Inside a grid it looks for the navigator that
// shares the grid's data source, so Ctrl+G in a detail grid posts the detail row and not the main
// one. With no grid on the way it gives the main navigator.
platform::ui::DBNavigator *TTecladoMaestro::NavegadorEnfocado() const
{
    for (QWidget *w = QApplication::focusWidget(); w && w != FForma; w = w->parentWidget()) {
        auto *rejilla = qobject_cast<platform::ui::DBGrid *>(w);
        if (!rejilla)
            continue;
        for (platform::ui::DBNavigator *n : FForma->findChildren<platform::ui::DBNavigator *>()) {
            // The source is tested first, so that a grid and a navigator that both have none do
            // not count as a pair.
            if (n->dataSource() && n->dataSource() == rejilla->dataSource())
                return n;
        }
        break;
    }
    return FForma->VNvgdrFrm;
}

void TTecladoMaestro::Navegar(NavigateButton AButton)
{
    platform::ui::DBNavigator *navegador = NavegadorEnfocado();
    // A key can arrive when its button is disabled; it is then ignored.
    if (navegador->isEnabled() && navegador->button(AButton)->isEnabled())
        navegador->click(AButton);
}

QList<DataSet *> TTecladoMaestro::DatosPendientes() const
{
    QList<DataSet *> datos;
    auto agregar = [&datos](platform::db::DataSource *AFuente) {
        DataSet *d = AFuente ? AFuente->dataSet() : nullptr;
        // VNvgdrFrm shares dtsFrm, so the main dataset turns up twice; contains() keeps it in the
        // list once, in first place.
        if (d && d->isEditing() && !datos.contains(d))
            datos.append(d);
    };
    agregar(FForma->dtsFrm);
    for (platform::ui::DBNavigator *n : FForma->findChildren<platform::ui::DBNavigator *>())
        agregar(n->dataSource());
    return datos;
}

TRespuestaGuardar TTecladoMaestro::Preguntar() const
{
    QMessageBox caja(QMessageBox::Question, FForma->windowTitle(),
                     QStringLiteral("¿Guardar los cambios?"), QMessageBox::NoButton, FForma);
    QPushButton *guardar = caja.addButton(QStringLiteral("Guardar"), QMessageBox::AcceptRole);
    QPushButton *descartar =
        caja.addButton(QStringLiteral("Descartar"), QMessageBox::DestructiveRole);
    QPushButton *cancelar = caja.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    caja.setDefaultButton(guardar);
    // Esc and the box's close button count as "Cancelar", so the window stays open unless the user
    // clearly chose otherwise.
    caja.setEscapeButton(cancelar);
    caja.exec();
    if (caja.clickedButton() == guardar)
        return TRespuestaGuardar::Guardar;
    if (caja.clickedButton() == descartar)
        return TRespuestaGuardar::Descartar;
    return TRespuestaGuardar::Cancelar;
}

bool TTecladoMaestro::PuedeCerrar()
{
    const QList<DataSet *> pendientes = DatosPendientes();
    if (pendientes.isEmpty())
        return true;
    switch (Preguntar()) {
    case TRespuestaGuardar::Guardar:
        try {
            for (DataSet *d : pendientes) {
                // The list was taken before the first post, and posting one dataset may end the
                // edit of another, so the state is tested again. Datasets posted before a refusal
                // stay posted; the next attempt to close asks about those still in edit.
                if (d->isEditing())
                    d->post();
            }
        } catch (...) {
            // The server refused: the row stays as the user left it, and
            // the window stays open for the correction.
            platform::ui::application().ShowCurrentException();
            return false;
        }
        return true;
    case TRespuestaGuardar::Descartar:
        for (DataSet *d : pendientes) {
            if (d->isEditing())
                d->cancel();
        }
        return true;
    case TRespuestaGuardar::Cancelar:
        break;
    }
    return false;
}

void TTecladoMaestro::EncadenarBarra()
{
    // Set before the work, because the window can be shown many times: a second set of Delete
    // shortcuts on the same grids would be ambiguous to Qt, and activated would no longer fire.
    FBoEncadenada = true;
    // Supr deletes the row of a grid that has the focus, after asking; in an
    // edit it still deletes a character.
    for (platform::ui::DBGrid *rejilla : FForma->findChildren<platform::ui::DBGrid *>()) {
        auto *corto = new QShortcut(QKeySequence(Qt::Key_Delete), rejilla);
        corto->setContext(Qt::WidgetShortcut);
        connect(corto, &QShortcut::activated, this, [this] { Navegar(NavigateButton::Delete); });
    }
    QWidget *contenido = FForma->ScBFrm->content();
    // The last tab stop of the detail area in the chain as the window set it.
    QWidget *ultimo = nullptr;
    // The focus chain is a ring, so the walk ends when it is back at the form; the last match
    // wins.
    for (QWidget *w = FForma->nextInFocusChain(); w && w != FForma; w = w->nextInFocusChain()) {
        // Tests the Tab bit alone: StrongFocus contains it and counts, ClickFocus does not.
        if (contenido->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            ultimo = w;
    }
    const QList<QWidget *> barra{FForma->VNvgdrFrm,  FForma->DBQbe1,       FForma->NotasVandra,
                                 FForma->spbReporte, FForma->spbPreview,   FForma->SpdBttnReportes,
                                 FForma->cmbEmpresa, FForma->SpdBttnLista, FForma->SpdBttnDetalle,
                                 FForma->DBGFrm};
    QWidget *anterior = ultimo;
    for (QWidget *w : barra) {
        // Links each control behind the one before: last detail field, navigator, query by example
        // and so on to the grid. If the detail area has no tab stop, the chain simply begins at
        // the navigator.
        if (anterior)
            QWidget::setTabOrder(anterior, w);
        anterior = w;
    }
}

bool TTecladoMaestro::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FForma) {
        if (event->type() == QEvent::Show && !FBoEncadenada)
            EncadenarBarra();
        return false;
    }
    // Keys the controls of the detail area left unhandled reach their area.
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *tecla = static_cast<QKeyEvent *>(event);
    if (teclaSola(tecla, Qt::Key_Return) || teclaSola(tecla, Qt::Key_Enter)) {
        // Enter goes on to the next field, as Tab does.
        if (QWidget *foco = QApplication::focusWidget()) {
            // The Tab goes to the focused control itself, so the tab order decides where the focus
            // lands; returning true keeps the Enter from going further.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(foco, &tab);
            return true;
        }
    } else if (teclaSola(tecla, Qt::Key_Escape)) {
        // An unchanged field passes Esc on: the row's edit or insert ends.
        DataSet *d = FForma->dtsFrm->dataSet();
        if (d && d->isEditing()) {
            Navegar(NavigateButton::Cancel);
            return true;
        }
    }
    // Other keys, and Esc with no edit in progress, go on to the area and its parents.
    return false;
}

} // namespace UTecladoMaestro
