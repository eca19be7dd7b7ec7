#include "hostapp/mainwindow.h"

#include "hostapp/hostapplication.h"
#include "hostapp/modulelibrary.h"
#include "platform/ui/forms/form.h"

#include <QCloseEvent>
#include <QEvent>
#include <QScreen>

MainWindow::MainWindow(ModuleLibrary &module) : m_module(module), m_area(new QWidget(this))
{
    setCentralWidget(m_area);
    setWindowTitle(QStringLiteral("Vandra"));
}

MainWindow::~MainWindow() = default;

void MainWindow::embed(QWidget *moduleWindow)
{
    if (auto *form = qobject_cast<platform::ui::Form *>(moduleWindow))
        form->embedInto(m_area);
    else
        moduleWindow->setParent(m_area, Qt::Widget);
    moduleWindow->move(0, 0);
    setWindowTitle(moduleWindow->windowTitle());
    // At a high scale factor or on a small screen the design size is taller
    // than the screen: the window then opens as large as the screen allows
    // (the frame included, where it is known yet) and the module's window
    // lays itself out smaller, its detail area scrolling.
    resize(moduleWindow->size());
    capToScreen();
    m_area->installEventFilter(this);
    moduleWindow->show();
}

void MainWindow::capToScreen()
{
    const QScreen *where = screen();
    if (!where)
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize room = where->availableGeometry().size() - frame;
    if (width() > room.width() || height() > room.height())
        resize(size().boundedTo(room));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The frame is known once the window is shown.
    if (!m_capped) {
        m_capped = true;
        capToScreen();
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize) {
        try {
            m_module.resize(m_area->width(), m_area->height());
        } catch (...) {
            HostApplication::showCurrentError();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A row being edited is saved, discarded or kept, as the user chooses.
    for (auto *form :
         m_area->findChildren<platform::ui::Form *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!form->CloseQuery()) {
            event->ignore();
            return;
        }
    }
    m_area->removeEventFilter(this);
    try {
        m_module.unload();
    } catch (...) {
        HostApplication::showCurrentError();
    }
    event->accept();
}
