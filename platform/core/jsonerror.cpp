// Spanish texts for JSON parse errors.
#include "platform/core/jsonerror.h"

namespace platform::core {

// Maps each parse error code to a fixed Spanish phrase. The phrases are lower-case fragments
// without a final full stop, so they fit inside a longer message, and they carry no position: the
// offset stays in the QJsonParseError.
QString jsonErrorText(QJsonParseError::ParseError error)
{
    // There is no default case, so a compiler that checks enum switches can point out an error
    // code without a phrase.
    switch (error) {
    case QJsonParseError::NoError:
        return QStringLiteral("sin error");
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("un objeto no se cierra");
    // For example {"a" 1}, where the colon is absent.
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("falta «:» después de un nombre");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("una lista no se cierra");
    // For example [1 2], where the comma is absent.
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("falta «,» entre dos valores");
    case QJsonParseError::IllegalValue:
        return QStringLiteral("un valor no es válido");
    case QJsonParseError::TerminationByNumber:
        return QStringLiteral("el texto termina dentro de un número");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("un número no es válido");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("una secuencia de escape no es válida");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("un texto no está en UTF-8");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("un texto no se cierra");
    case QJsonParseError::MissingObject:
        return QStringLiteral("se esperaba un objeto");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("hay demasiados niveles anidados");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("el documento es demasiado grande");
    // For example {} x, a complete document with more text behind it.
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("sobra texto al final");
    }
    // Reached only by a code that has no case above, so the caller still gets a usable phrase.
    return QStringLiteral("el texto no es JSON");
}

} // namespace platform::core
