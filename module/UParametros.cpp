#include "module/UParametros.h"

#include "host/general/Ugnnorma.h"
#include "platform/core/exception.h"

#include <QStringList>

namespace UParametros {

namespace {

bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

// Starts with "AND", upper-casing only the letters a to z.
bool esCondicion(const QString &entrada)
{
    static constexpr char16_t cAnd[] = u"AND";
    if (entrada.size() < 3)
        return false;
    for (int k = 0; k < 3; ++k) {
        char16_t c = entrada.at(k).unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (c != cAnd[k])
            return false;
    }
    return true;
}

} // namespace

void SepararParametros()
{
    using Ugnnorma::gSlParams;
    using Ugnnorma::gStParHpv;

    if (gStParHpv.size() > cMaxParametros)
        throw platform::core::Exception(
            QStringLiteral("El texto de parámetros tiene %1 caracteres; el máximo es %2.")
                .arg(gStParHpv.size())
                .arg(cMaxParametros));

    auto *lista = new QStringList;
    gSlParams = lista;

    // The remaining text T is always a piece [b, e) of the original: every
    // step only removes its beginning or trims it. Working on positions keeps
    // the split linear in the length of the text.
    const QString S = gStParHpv;
    qsizetype b = 0;
    qsizetype e = S.size();
    const auto trimT = [&] {
        while (b < e && isTrimmed(S.at(b)))
            ++b;
        while (e > b && isTrimmed(S.at(e - 1)))
            --e;
    };
    const auto trimmedPiece = [&S](qsizetype from, qsizetype to) {
        while (from < to && isTrimmed(S.at(from)))
            ++from;
        while (to > from && isTrimmed(S.at(to - 1)))
            --to;
        return S.mid(from, to - from);
    };

    for (;;) {
        // End of T trimmed: the last character above U+0020.
        qsizetype te = e;
        while (te > b && isTrimmed(S.at(te - 1)))
            --te;
        qsizetype tb = b;
        while (tb < te && isTrimmed(S.at(tb)))
            ++tb;
        if (tb == te)
            break; // T trimmed is empty

        // E, the entry being built, is S[b, i): every character before i was
        // appended, since a blank or a quote ends the pass.
        bool cerrada = false;
        for (qsizetype i = b; i < e && !cerrada; ++i) {
            const QChar c = S.at(i);
            const bool anadida = c != u' ' && c != u'"';
            const qsizetype finE = anadida ? i + 1 : i;
            // E trimmed equals T trimmed exactly when E reaches the last
            // character of T above U+0020.
            if (c == u' ' || (anadida && finE >= te)) {
                lista->append(trimmedPiece(b, finE));
                b = finE;
                trimT();
                cerrada = true;
            } else if (c == u'"') {
                const qsizetype resto = b + 1; // T without its first character
                const qsizetype q = S.indexOf(u'"', resto);
                if (q < 0 || q >= e) {
                    lista->append(QString());
                    b = resto;
                } else {
                    lista->append(trimmedPiece(resto, q));
                    b = q + 1;
                }
                trimT();
                cerrada = true;
            }
        }
        if (!cerrada)
            break; // cannot happen: the last position always closes the entry
    }

    gStParHpv = S.mid(b, e - b);
    for (const QString &entrada : std::as_const(*lista)) {
        if (esCondicion(entrada))
            gStParHpv = entrada;
    }
}

} // namespace UParametros
