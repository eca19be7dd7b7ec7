// vandra: the host program. Takes the sign-on texts from its command line,
// loads the module, embeds the module's window and shows every error the
// module raises in a message box.

#include "host/general/Ugnlibre.h"
#include "hostapp/hostapplication.h"
#include "hostapp/hostoptions.h"
#include "hostapp/mainwindow.h"
#include "hostapp/modulelibrary.h"
#include "hostapp/password.h"
#include "platform/ui/application.h"
#include "platform/ui/convert.h"
#include "platform/ui/exception.h"

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

enum ExitCode { Ok = 0, Failed = 1, BadCommandLine = 2 };

void printError(const QString &message)
{
    std::fprintf(stderr, "vandra: %s\n", message.toLocal8Bit().constData());
}

// The company of the sign-on is the application's current company.
int companyCode(const QString &company)
{
    const auto refuse = [&company] {
        return platform::ui::Exception(
            QStringLiteral("La empresa debe ser un código numérico entre -32768 y 32767: '%1'")
                .arg(company));
    };
    int code = 0;
    try {
        code = platform::ui::toInt32(company);
    } catch (const platform::ui::EConvertError &) {
        throw refuse();
    }
    if (code < -32768 || code > 32767)
        throw refuse();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    // The window system is chosen when the application starts, before the
    // command line is parsed properly.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offscreen") == 0)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    HostApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vandra"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANDRA_VERSION));

    platform::ui::Application platformApp;
    // Without a screen nobody could close a message box: errors go to
    // standard error (the application object's default) instead.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        platformApp.OnException = [](const QString &message) {
            QMessageBox::critical(QApplication::activeWindow(),
                                  QStringLiteral("Vandra: se produjo un error"), message);
        };
    }

    HostOptions options;
    SignOn signOn;
    try {
        options = HostOptions::parse(QCoreApplication::arguments());
        if (options.help) {
            std::fputs(options.helpText.toLocal8Bit().constData(), stdout);
            return Ok;
        }
        if (!options.company.isEmpty())
            platformApp.Tag = companyCode(options.company);
        signOn.protocol = options.protocol;
        signOn.alias = options.alias;
        signOn.server = options.server;
        signOn.user = options.user;
        signOn.company = options.company;
        signOn.params = options.params;
        signOn.versionDate =
            QStringLiteral(VANDRA_VERSION) + u';' + QStringLiteral(VANDRA_RELEASE_DATE);
        signOn.password = readPassword(options.passwordFile);
    } catch (const platform::ui::Exception &error) {
        printError(error.message());
        return BadCommandLine;
    }

    const QString modulePath =
        options.modulePath.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("DOrAruzo.qmdl"))
            : options.modulePath;

    std::optional<ModuleLibrary> module;
    std::optional<MainWindow> window;
    try {
        // The host's shared data module exists before any module runs.
        platformApp.CreateForm(Ugnlibre::DtmGnLibre);
        module.emplace(modulePath);
        window.emplace(*module);
        const quint32 handle = module->load(quint32(window->winId()), signOn);
        QWidget *moduleWindow = platformApp.findWindow(handle);
        if (!moduleWindow)
            throw platform::ui::Exception(
                QStringLiteral("El módulo %1 no devolvió una ventana válida.").arg(modulePath));
        window->embed(moduleWindow);
    } catch (...) {
        HostApplication::showCurrentError();
        if (module) {
            try {
                module->unload();
            } catch (...) {
                HostApplication::showCurrentError();
            }
        }
        return Failed;
    }
    // The module keeps its own copy of the sign-on context.
    signOn.password.fill(QChar(u'\0'));
    signOn.password.clear();

    window->show();

    int exitCode = Ok;
    if (!options.screenshot.isEmpty()) {
        QTimer::singleShot(0, &app, [&] {
            QCoreApplication::processEvents();
            if (!window->grab().save(options.screenshot)) {
                platformApp.ShowMessage(
                    QStringLiteral("No se pudo guardar la imagen de la ventana en %1.")
                        .arg(options.screenshot));
                exitCode = Failed;
            }
            window->close();
            QCoreApplication::quit();
        });
    }
    const int loopCode = app.exec();
    try {
        module->unload();
    } catch (...) {
        HostApplication::showCurrentError();
    }
    window.reset();
    return exitCode != Ok ? exitCode : loopCode;
}
