#include "hostapp/mainwindow.h"

#include "hostapp/hostapplication.h"
#include "hostapp/modulelibrary.h"
#include "platform/ui/form.h"

#include <QCloseEvent>
#include <QEvent>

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
    resize(moduleWindow->size());
    m_area->installEventFilter(this);
    moduleWindow->show();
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
