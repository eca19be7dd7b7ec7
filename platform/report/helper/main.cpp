// vandra-report-prepare: prepares one scripted report for the program that
// started it, over the socket it passed as descriptor 3 (see
// platform/report/engine/isolatedprepare.h). Not meant to be run by hand.
#include "platform/report/engine/isolatedprepare.h"
#include "platform/ui/app/fonts.h"

#include <QGuiApplication>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (::fcntl(3, F_GETFD) < 0) {
        std::fputs("vandra-report-prepare: lo inicia vandra para preparar un informe; no se usa "
                   "directamente.\n",
                   stderr);
        return 2;
    }
    // Text is measured on a fixed-resolution device, never a screen: no
    // display is needed, whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::ui::fonts::installSubstitutions();
    const int code = platform::report::runPreparationHelper(3);
    // Out at once: the memory watchdog's thread still runs, and what the
    // run held is the system's to take back.
    std::fflush(nullptr);
    ::_exit(code);
}
