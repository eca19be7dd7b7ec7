/*
 * Turns the raw texts of three sources into one connect wait and one call wait: each source is
 * paired with a label for its origin, and the list order alone decides which one wins.
 */
#include "hostapp/servertimeouts.h"

#include "hostapp/hostoptions.h"

#include <QSettings>

#include <optional>

namespace {

struct Source
{
    QString text;
    QString setting; // as the user wrote it
};

// The first value given; every value given is checked, so that a bad one
// is found now rather than once what overrides it is gone.
std::chrono::milliseconds chosen(const QList<Source> &sources, std::chrono::milliseconds fallback)
{
    std::optional<std::chrono::milliseconds> first;
    for (const Source &source : sources) {
        // An unset option, variable or key arrives here as empty text and counts as not given, as
        // does one of blanks only.
        if (source.text.trimmed().isEmpty())
            continue;
        // Parsed before looking at `first`: with a good option and a malformed file entry, the
        // call still throws.
        const auto wait = Usdcomconnection::timeoutFromText(source.text, source.setting);
        if (!first)
            first = wait;
    }
    return first.value_or(fallback);
}

} // namespace

Usdcomconnection::TServerTimeouts chosenServerTimeouts(const HostOptions &options,
                                                       const QSettings &settings)
{
    const auto inFile = [&settings](const char *key) {
        // A missing key yields an invalid QVariant, whose text is empty.
        return Source{settings.value(QLatin1String(key)).toString(),
                      QStringLiteral("la clave %1 de vandra.conf").arg(QLatin1String(key))};
    };
    const auto inEnvironment = [](const char *name) {
        return Source{qEnvironmentVariable(name), QString::fromLatin1(name)};
    };
    // Starts out holding the defaults; each field is read as the fallback before its own
    // assignment replaces it.
    Usdcomconnection::TServerTimeouts timeouts;
    timeouts.connect = chosen({{options.connectTimeout, QStringLiteral("--connect-timeout")},
                               inEnvironment("VANDRA_CONNECT_TIMEOUT"),
                               inFile("connect_timeout")},
                              timeouts.connect);
    timeouts.call = chosen({{options.callTimeout, QStringLiteral("--call-timeout")},
                            inEnvironment("VANDRA_CALL_TIMEOUT"),
                            inFile("call_timeout")},
                           timeouts.call);
    return timeouts;
}
