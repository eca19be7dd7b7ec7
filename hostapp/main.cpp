// vandra: the host program. Takes the sign-on texts from its command line
// and what that leaves out from the sign-on dialog, loads the module, embeds
// the module's window and shows every error the module raises in a message
// box.

#include "host/general/Ugnlibre.h"
#include "hostapp/hostapplication.h"
#include "hostapp/hostoptions.h"
#include "hostapp/mainwindow.h"
#include "hostapp/modulelibrary.h"
#include "hostapp/password.h"
#include "hostapp/servertimeouts.h"
#include "hostapp/signon.h"
#include "hostapp/signondialog.h"
#include "hostapp/signonretry.h"
#include "hostapp/systemlocale.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/report/engine/report.h"
#include "platform/report/output/exportfilter.h"
#include "platform/ui/app/application.h"
#include "platform/ui/forms/form.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// --pdf: runs the window's print command with report windows that write the
// report through the PDF export instead of showing it.
bool printToPdf(QWidget *moduleWindow, const QString &path)
{
    using platform::report::ExportFilter;
    using platform::report::Report;
    bool written = false;
    const Report::Windows shown = Report::windows();
    const auto restore = qScopeGuard([&] { Report::setWindows(shown); });
    // Nobody watches a progress window here, and nothing is designed.
    Report::Windows pdf;
    pdf.preview = [&](Report &report) {
        const auto document = report.preparedDocument();
        for (ExportFilter *filter : ExportFilter::registered())
            if (filter->fileSuffix() == QLatin1String("pdf") && document) {
                filter->writeFile(*document, path);
                written = true;
                return;
            }
        throw platform::core::Exception(QStringLiteral("El módulo no ofrece exportación a PDF."));
    };
    Report::setWindows(std::move(pdf));
    auto *form = qobject_cast<platform::ui::Form *>(moduleWindow);
    const std::function<void()> print =
        form ? form->command(platform::ui::Form::CommandRole::Print) : nullptr;
    if (!print)
        throw platform::core::Exception(
            QStringLiteral("La ventana del módulo no tiene orden de impresión."));
    print();
    return written;
}

enum ExitCode { Ok = 0, Failed = 1, BadCommandLine = 2 };

void printError(const QString &message)
{
    std::fprintf(stderr, "vandra: %s\n", message.toLocal8Bit().constData());
}

QString optionOf(SignOnField field)
{
    switch (field) {
    case SignOnField::Protocol:
        return QStringLiteral("--protocol");
    case SignOnField::Server:
        return QStringLiteral("--server");
    case SignOnField::Alias:
        return QStringLiteral("--alias");
    case SignOnField::User:
        return QStringLiteral("--user");
    case SignOnField::Password:
        return QStringLiteral("--password-file o la variable VANDRA_PASSWORD");
    case SignOnField::Company:
        return QStringLiteral("--company");
    }
    return QString();
}

// Qt's own dialogs (the file chooser, message boxes) speak Spanish when its
// translations are installed, whatever the user's language.
void loadQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_es"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// The locale the command line names, else vandra.conf's (empty: neither).
QString localeNameOf(const QString &given)
{
    if (!given.isEmpty())
        return given;
    const QSettings settings(QStringLiteral("Vandra"), QStringLiteral("vandra"));
    return settings.value(QStringLiteral("locale")).toString();
}

// Dates and numbers in Spanish whatever the machine's locale: the system's
// when it is Spanish, else the one the command line or vandra.conf names.
void useSpanishFormats(const HostOptions &options)
{
    const QString name = localeNameOf(options.locale);
    const auto chosen = platform::core::FormatSettings::choose(QLocale::system(), name);
    if (!chosen)
        throw platform::core::Exception(
            QStringLiteral("La clave locale de vandra.conf no nombra una configuración regional "
                           "española: %1. Use, por ejemplo, es_ES o es_CO.")
                .arg(name));
    platform::core::formatSettings() = *chosen;
    // Qt's own editors (spin boxes, validators) read the default locale.
    QLocale::setDefault(chosen->locale);
}

} // namespace

// The module beside the program (the build tree), else in the private library
// folder of an installed tree.
static QString defaultModulePath()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString beside = programDir.filePath(QStringLiteral("DOrAruzo.qmdl"));
#ifdef VANDRA_MODULE_RELDIR
    if (!QFileInfo::exists(beside)) {
        const QString installed = QDir::cleanPath(
            programDir.filePath(QStringLiteral(VANDRA_MODULE_RELDIR "/DOrAruzo.qmdl")));
        if (QFileInfo::exists(installed))
            return installed;
    }
#endif
    return beside;
}

int main(int argc, char **argv)
{
    platform::core::cacheLocalTimeZone();

    // The help, the version and a faulty command line need no window system:
    // they are answered before one is chosen.
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    QString localeName; // --locale, else vandra.conf's
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        try {
            const HostOptions early = HostOptions::parse(arguments);
            localeName = early.locale;
            if (early.help) {
                std::fputs(early.helpText.toLocal8Bit().constData(), stdout);
                return Ok;
            }
            if (early.version) {
                std::printf("vandra %s (%s)\n", VANDRA_VERSION, VANDRA_RELEASE_DATE);
                return Ok;
            }
            if (!display && !early.offscreen) {
                printError(QStringLiteral("No hay pantalla en la que mostrar la ventana (la "
                                          "variable DISPLAY está vacía). Use --offscreen para "
                                          "trabajar sin ella."));
                return BadCommandLine;
            }
        } catch (const platform::core::Exception &error) {
            // With a screen, Qt's own options (-platform, -style) are taken
            // out by the application first; the parse below decides.
            if (!display) {
                printError(error.message());
                return BadCommandLine;
            }
        }
    }
    // The window system is chosen when the application starts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offscreen") == 0)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    useSpanishSystemLocale(localeNameOf(localeName));
    HostApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vandra"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANDRA_VERSION));

    loadQtTranslations(app);
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");

    platform::ui::Application platformApp;
    // Without a screen nobody could close a message box: errors go to
    // standard error (the application object's default) instead.
    if (!offscreen) {
        platformApp.OnException = [](const QString &message) {
            QMessageBox::critical(QApplication::activeWindow(),
                                  QStringLiteral("Vandra: se produjo un error"), message);
        };
    }

    HostOptions options;
    SignOn signOn;
    bool askFirst = false; // the dialog comes before the first sign-on
    try {
        options = HostOptions::parse(QCoreApplication::arguments());
        if (options.help) {
            std::fputs(options.helpText.toLocal8Bit().constData(), stdout);
            return Ok;
        }
        useSpanishFormats(options);
        {
            const QSettings settings(QStringLiteral("Vandra"), QStringLiteral("vandra"));
            Usdcomconnection::setServerTimeouts(chosenServerTimeouts(options, settings));
        }
        signOn = signOnFromOptions(options);
        std::optional<QString> password = givenPassword(options.passwordFile);
        QList<SignOnProblem> problems = signOnProblems(signOn);
        if (offscreen) {
            // Nobody could answer a dialog: what the command line leaves out
            // is an error, but for the password, which the terminal may give.
            if (problems.isEmpty() && !password)
                password = promptPassword();
            if (problems.isEmpty() && !password)
                problems.append({SignOnField::Password, QStringLiteral("Falta la contraseña.")});
            if (!problems.isEmpty()) {
                for (const SignOnProblem &problem : std::as_const(problems))
                    printError(
                        QStringLiteral("%1 Use %2.").arg(problem.message, optionOf(problem.field)));
                return BadCommandLine;
            }
            signOn.password = *password;
        } else if (!problems.isEmpty() || !password) {
            QSettings settings(QStringLiteral("Vandra"), QStringLiteral("vandra"));
            signOn = prefilledSignOn(options, rememberedSignOn(settings));
            signOn.password = password.value_or(QString());
            askFirst = true;
        } else {
            signOn.password = *password;
        }
        if (password)
            password->fill(QChar(u'\0'));
    } catch (const platform::core::Exception &error) {
        printError(error.message());
        return BadCommandLine;
    }

    const QString modulePath =
        options.modulePath.isEmpty() ? defaultModulePath() : options.modulePath;

    std::optional<ModuleLibrary> module;
    std::optional<MainWindow> window;
    QWidget *moduleWindow = nullptr;
    // One sign-on and load; a failure leaves nothing loaded and throws on.
    auto load = [&](SignOn texts) {
        texts.versionDate =
            QStringLiteral(VANDRA_VERSION) + u';' + QStringLiteral(VANDRA_RELEASE_DATE);
        platformApp.Tag = *companyCode(texts.company);
        try {
            // The host's shared data module exists before any module runs.
            if (!Ugnlibre::DtmGnLibre)
                platformApp.CreateForm(Ugnlibre::DtmGnLibre);
            module.emplace(modulePath);
            window.emplace(*module);
            const quint32 handle = module->load(quint32(window->winId()), texts);
            moduleWindow = platformApp.findWindow(handle);
            if (!moduleWindow)
                throw platform::core::Exception(
                    QStringLiteral("El módulo %1 no devolvió una ventana válida.").arg(modulePath));
            window->embed(moduleWindow);
        } catch (...) {
            texts.password.fill(QChar(u'\0'));
            moduleWindow = nullptr;
            if (module) {
                try {
                    module->unload();
                } catch (...) {
                    HostApplication::showCurrentError();
                }
            }
            window.reset();
            module.reset();
            throw;
        }
        texts.password.fill(QChar(u'\0'));
    };

    bool signedOn = false;
    if (!askFirst) {
        try {
            load(signOn);
            signedOn = true;
        } catch (...) {
            HostApplication::showCurrentError();
            // Without a screen nobody could correct the texts.
            if (offscreen)
                return Failed;
        }
    }
    if (!signedOn) {
        QSettings settings(QStringLiteral("Vandra"), QStringLiteral("vandra"));
        SignOnRetry retry;
        retry.ask = [&settings](const SignOn &prefilled) {
            return SignOnDialog::ask(prefilled, settings);
        };
        retry.load = load;
        retry.showError = [] { HostApplication::showCurrentError(); };
        if (!askFirst) {
            signOn.password.fill(QChar(u'\0'));
            signOn.password.clear();
        }
        std::optional<SignOn> chosen = retry.run(signOn);
        if (!chosen)
            return Ok; // the user chose not to sign on
        chosen->password.fill(QChar(u'\0'));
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
    if (!options.pdf.isEmpty()) {
        QTimer::singleShot(0, &app, [&] {
            try {
                if (!printToPdf(moduleWindow, options.pdf)) {
                    platformApp.ShowMessage(
                        QStringLiteral("No se escribió el PDF %1.").arg(options.pdf));
                    exitCode = Failed;
                }
            } catch (...) {
                HostApplication::showCurrentError();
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
