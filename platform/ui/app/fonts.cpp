#include "platform/ui/app/fonts.h"

#include <QApplication>
#include <QGuiApplication>

#include <array>

namespace platform::ui::fonts {

namespace {

struct Substitution
{
    const char *design;
    const char *metricCompatible;
};

// "MS Shell Dlg" and "MS Shell Dlg 2" are the names a dialog asks for when it
// wants the system's dialog font, which the designs assume to be MS Sans Serif
// (Arial metrics at the sizes they use).
constexpr std::array kSubstitutions{
    Substitution{"Arial", "Liberation Sans"},
    Substitution{"MS Sans Serif", "Liberation Sans"},
    Substitution{"MS Shell Dlg", "Liberation Sans"},
    Substitution{"MS Shell Dlg 2", "Liberation Sans"},
    Substitution{"Microsoft Sans Serif", "Liberation Sans"},
    Substitution{"Times New Roman", "Liberation Serif"},
    Substitution{"Courier New", "Liberation Mono"},
};

const char *const kDialogFamily = "MS Sans Serif";

} // namespace

QString resolvedFamily(const QString &designFamily)
{
    for (const Substitution &s : kSubstitutions) {
        if (designFamily.compare(QLatin1String(s.design), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(s.metricCompatible);
    }
    return designFamily;
}

void installSubstitutions()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const Substitution &s : kSubstitutions) {
        // Qt consults the substitutes of a family before fontconfig's own
        // fallbacks, which would pick DejaVu Sans for some of these names.
        const QString design = QString::fromLatin1(s.design);
        QFont::removeSubstitutions(design);
        QFont::insertSubstitution(design, QString::fromLatin1(s.metricCompatible));
    }
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont base = QGuiApplication::font();
        base.setFamilies({QString::fromLatin1(kDialogFamily)});
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::setFont(base); // widgets take their default from here
        else
            QGuiApplication::setFont(base);
    }
}

QFont dialogFont(int pixelSize)
{
    QFont font(QString::fromLatin1(kDialogFamily));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace platform::ui::fonts
