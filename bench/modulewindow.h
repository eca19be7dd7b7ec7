#pragma once

// What the benchmarks of the module's window share: loading the built module
// as a host does, on a demo database, and finding its window.

#include "platform/ui/app/application.h"
#include "tests/module/demodatabase.h"
#include "tests/module/modulo.h"

#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

// A set-up that cannot go on ends the benchmark with its reason.
[[noreturn]] inline void fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

// VOpLoadDllW with the demo's sign-on, in its company; 0 when it fails.
inline quint32 loadModule(Modulo &module, const DemoDatabase &base)
{
    const QString company = DemoDatabase::company();
    auto text = [](const QString &s) { return reinterpret_cast<const char16_t *>(s.utf16()); };
    return module.VOpLoadDllW(1, text(DemoDatabase::protocol()), text(base.alias()), nullptr,
                              text(base.user()), text(base.password()), text(company), nullptr,
                              nullptr);
}

inline QWidget *moduleWindow()
{
    for (QObject *c : platform::ui::application().components()) {
        if (QString::fromLatin1(c->metaObject()->className()) ==
            QLatin1String("UNmParpu::TFrmNmParpu"))
            return static_cast<QWidget *>(c);
    }
    return nullptr;
}
