#pragma once

#include <QMainWindow>

class ModuleLibrary;

// The host's main window: its whole area is the module's window, which it
// keeps sized to that area through the module's sizing export.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(ModuleLibrary &module);
    ~MainWindow() override;

    // Takes the module's window in as an ordinary child of this window.
    void embed(QWidget *moduleWindow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // No taller or wider than the screen's available area, frame included.
    void capToScreen();

    ModuleLibrary &m_module;
    QWidget *m_area;
    bool m_capped = false;
};
