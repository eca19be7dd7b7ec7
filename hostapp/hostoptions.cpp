/*
 * Turns the command line into a HostOptions value in one pass: declare the options, parse, reject
 * what is malformed, then copy the texts and check the few that can be judged at once. The first
 * problem found throws, so a caller gets either a complete set of options or none. main runs the
 * parse twice, first on the raw arguments before the application object exists and again on those
 * Qt leaves, so nothing here may depend on that object or change state outside the result.
 */
#include "hostapp/hostoptions.h"

#include "host/core/Usdcomconnection.h"
#include "hostapp/signon.h"
#include "platform/core/commandline.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"

#include <QCommandLineParser>

HostOptions HostOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Programa anfitrión: carga el módulo y muestra su ventana.\n"
                       "Lo que las opciones no indican (usuario, contraseña, empresa, base de\n"
                       "datos o servidor) lo pide la ventana de inicio de sesión, que recuerda\n"
                       "todo menos la contraseña. La contraseña se lee de --password-file o de\n"
                       "la variable VANDRA_PASSWORD; con --offscreen no hay ventana: se pide en\n"
                       "la terminal sin mostrarla, y la falta de otro dato es un error."));
    // Declared by hand instead of through addHelpOption, whose description is Qt's own, so that
    // the help reads in Spanish throughout.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    // The last argument names the value in the help and also makes the option take one, as in
    // --protocol https. Options without it, such as --offscreen, are plain switches read with
    // isSet.
    const QCommandLineOption protocol(
        QStringLiteral("protocol"),
        QStringLiteral("Protocolo de conexión: local (por omisión), http o https."),
        QStringLiteral("protocolo"));
    const QCommandLineOption alias(QStringLiteral("alias"),
                                   QStringLiteral("Alias de la conexión (la base de datos)."),
                                   QStringLiteral("alias"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("Servidor de aplicaciones."),
                                    QStringLiteral("servidor"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Usuario."),
                                  QStringLiteral("usuario"));
    const QCommandLineOption company(QStringLiteral("company"),
                                     QStringLiteral("Código numérico de la empresa."),
                                     QStringLiteral("empresa"));
    const QCommandLineOption params(QStringLiteral("params"),
                                    QStringLiteral("Parámetros de lanzamiento del módulo."),
                                    QStringLiteral("texto"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("Archivo cuya primera línea es la contraseña."), QStringLiteral("archivo"));
    // The default is not set here: an empty path makes main look for the module, so the file name
    // in this text has to match the one in defaultModulePath.
    const QCommandLineOption module(
        QStringLiteral("module"),
        QStringLiteral("Módulo que se carga (por omisión DOrAruzo.qmdl junto al programa)."),
        QStringLiteral("ruta"));
    // main also compares the raw arguments with this exact spelling to pick the window system
    // before Qt starts, so a new name has to change in both places.
    const QCommandLineOption offscreen(QStringLiteral("offscreen"),
                                       QStringLiteral("Funciona sin pantalla."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Guarda una imagen de la ventana en el archivo y termina."),
        QStringLiteral("archivo"));
    const QCommandLineOption locale(
        QStringLiteral("locale"),
        QStringLiteral("Configuración regional española (es_ES, es_CO...) de fechas y números\n"
                       "cuando la del sistema no es española; por omisión la clave locale de\n"
                       "vandra.conf, o dd/MM/yyyy, coma decimal y $."),
        QStringLiteral("nombre"));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión del programa."));
    const QCommandLineOption pdf(
        QStringLiteral("pdf"),
        QStringLiteral("Imprime el informe de la ventana en este archivo PDF y termina."),
        QStringLiteral("archivo"));
    const QCommandLineOption connectTimeout(
        QStringLiteral("connect-timeout"),
        QStringLiteral("Segundos de espera al conectar con cada servidor de aplicaciones antes\n"
                       "de seguir con el siguiente de la lista (mayor que 0 y hasta 3600); por\n"
                       "omisión la variable VANDRA_CONNECT_TIMEOUT, la clave connect_timeout\n"
                       "de vandra.conf, o 10."),
        QStringLiteral("segundos"));
    const QCommandLineOption callTimeout(
        QStringLiteral("call-timeout"),
        QStringLiteral("Segundos de espera de la respuesta de cada solicitud al servidor de\n"
                       "aplicaciones (mayor que 0 y hasta 3600); por omisión la variable\n"
                       "VANDRA_CALL_TIMEOUT, la clave call_timeout de vandra.conf, o 60."),
        QStringLiteral("segundos"));
    // Both the parse and the help text work from this list; an option left out of it would be
    // reported as unknown.
    parser.addOptions({help, version, protocol, alias, server, user, company, params, passwordFile,
                       module, offscreen, screenshot, pdf, locale, connectTimeout, callTimeout});

    // parse() only reports failure, whereas process() would print the message and end the program
    // itself, leaving main no choice of output or exit code.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // The option is undeclared on purpose, so it turns up among the unknown names. With
        // "--password abc" the word abc counts as a positional argument; throwing here comes
        // before the check below, which would quote it in its message.
        if (unknown.contains(QStringLiteral("password")))
            throw platform::core::Exception(QStringLiteral(
                "La contraseña no se acepta como opción, pues otros usuarios pueden leerla. "
                "Use --password-file, la variable VANDRA_PASSWORD o escríbala cuando se le pida."));
        throw platform::core::Exception(platform::core::commandline::errorText(parser));
    }
    if (!parser.positionalArguments().isEmpty())
        throw platform::core::Exception(
            QStringLiteral("Argumento no esperado: %1. Use --help para ver las opciones.")
                .arg(parser.positionalArguments().first()));

    HostOptions o;
    o.help = parser.isSet(help);
    o.version = parser.isSet(version);
    o.helpText = platform::core::commandline::helpText(parser, QStringLiteral("vandra"));
    // value() gives the last occurrence, so "--alias a --alias b" yields b, and an empty text when
    // the option is absent. No option declares a default, which lets later code take empty as not
    // given and fill it from elsewhere.
    o.protocol = parser.value(protocol);
    if (!o.protocol.isEmpty() && !signOnProtocols().contains(o.protocol))
        throw platform::core::Exception(
            QStringLiteral("Protocolo desconocido: %1. Use local, http o https.").arg(o.protocol));
    o.alias = parser.value(alias);
    o.server = parser.value(server);
    o.user = parser.value(user);
    o.company = parser.value(company);
    o.params = parser.value(params);
    o.passwordFile = parser.value(passwordFile);
    o.modulePath = parser.value(module);
    o.offscreen = parser.isSet(offscreen);
    o.screenshot = parser.value(screenshot);
    o.locale = parser.value(locale);
    // An empty name passes, since main then turns to the locale key of vandra.conf.
    if (!o.locale.isEmpty() && !platform::core::isSpanishLocaleName(o.locale))
        throw platform::core::Exception(
            QStringLiteral("Configuración regional desconocida o no española: %1. Use, por "
                           "ejemplo, es_ES o es_CO.")
                .arg(o.locale));
    o.pdf = parser.value(pdf);
    o.connectTimeout = parser.value(connectTimeout);
    o.callTimeout = parser.value(callTimeout);
    // Said at once, before anything opens: the values count at sign-on.
    if (parser.isSet(connectTimeout))
        Usdcomconnection::timeoutFromText(o.connectTimeout, QStringLiteral("--connect-timeout"));
    // The returned number is dropped because the options keep the typed text. Testing isSet
    // instead of the text means that "--call-timeout=" with nothing after it is checked too,
    // unlike an empty protocol or locale.
    if (parser.isSet(callTimeout))
        Usdcomconnection::timeoutFromText(o.callTimeout, QStringLiteral("--call-timeout"));
    return o;
}
