/*
 * Checks UParametros::SepararParametros(), which takes the launch text from gStParHpv, puts its
 * entries in a new list at gSlParams and leaves the condition, if there is one, in gStParHpv.
 * Tables of fixed texts pin down the odd cases, and two tests cover the length limit from either
 * side. A slow reference split in this file then has to agree with the module on thousands of
 * generated texts. Input and result share the same global, so each test sets gStParHpv again
 * before the call.
 */
#include "host/general/Ugnnorma.h"
#include "module/UParametros.h"
#include "platform/core/exception.h"

#include <QRandomGenerator>
#include <QtTest>

using Ugnnorma::gSlParams;
using Ugnnorma::gStParHpv;

namespace {

// Removes characters up to code 0x20 from both ends, control characters included. A no-break space
// (0xA0) stays, which QString::trimmed() would remove.
QString recortar(QString texto)
{
    while (!texto.isEmpty() && texto.front().unicode() <= 0x20)
        texto.remove(0, 1);
    while (!texto.isEmpty() && texto.back().unicode() <= 0x20)
        texto.chop(1);
    return texto;
}

// The split written out step by step, as plainly as possible, to check the
// module's linear version against on many generated texts.
QStringList separarAlPieDeLaLetra(QString &T)
{
    QStringList lista;
    // Each pass takes one entry off the front of T, trims the rest and starts again from its first
    // character, until only blanks and controls are left.
    for (;;) {
        if (recortar(T).isEmpty())
            break;
        QString E;
        bool otraPasada = false;
        for (qsizetype i = 0; i < T.size(); ++i) {
            const QChar c = T.at(i);
            if (c != u' ' && c != u'"')
                E += c;
            // A blank ends a word. The last word has no blank after it, so it ends when the
            // collected characters equal all that is left. A blank in first place gives an empty
            // entry; the trim below then drops the other leading blanks, so "   uno" gives one
            // empty entry, not three.
            if (c == u' ' || recortar(E) == recortar(T)) {
                lista.append(recortar(E));
                if (!E.isEmpty()) {
                    // A blank or a quote ends the pass, so E is always the beginning of T and is
                    // found at position 0.
                    const qsizetype p = T.indexOf(E);
                    if (p >= 0)
                        T.remove(p, E.size());
                }
                T = recortar(T);
                otraPasada = true;
                break;
            }
            if (c == u'"') {
                // Drops the first character of T, which is the quote only when the quote comes
                // first. With ab"cd" e the "a" is lost: the text becomes b"cd" e and the entry is
                // "b". The next pass does the same with cd" e and gives "d".
                T.remove(0, 1);
                const qsizetype q = T.indexOf(u'"') + 1; // 1-based, 0 when there is none
                // Without a closing quote the entry is empty and the text after the opening quote
                // is split as plain words, so "uno with only an opening quote gives an empty entry
                // and then uno.
                lista.append(q > 1 ? recortar(T.left(q - 1)) : QString());
                if (q > 0)
                    T = T.mid(q);
                T = recortar(T);
                otraPasada = true;
                break;
            }
        }
        if (!otraPasada)
            break;
    }
    // Each match overwrites T, so the last entry that begins with AND wins. Three letters are
    // compared, not a whole word, so "anderson" counts too. Only a to z are raised to capitals,
    // which keeps "ánd" out.
    for (const QString &entrada : std::as_const(lista)) {
        QString inicio = entrada.left(3);
        for (QChar &c : inicio) {
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        }
        if (inicio == QLatin1String("AND"))
            T = entrada;
    }
    return lista;
}

} // namespace

class TstSepararParametros : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // The split allocates the list and the caller owns it. A test that points gSlParams at a
        // local list must clear or replace the pointer before this runs, or delete would be called
        // on a stack object.
        delete gSlParams;
        gSlParams = nullptr;
    }

    void separa_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("entradas");
        // The expected content of gStParHpv after the split: the condition, or empty when no entry
        // begins with AND.
        QTest::addColumn<QString>("condicion");

        QTest::newRow("three words") << "uno dos tres" << QStringList{"uno", "dos", "tres"} << "";
        QTest::newRow("two blanks between words") << "uno  dos" << QStringList{"uno", "dos"} << "";
        QTest::newRow("quoted phrase between words")
            << "uno \"dos tres\" cuatro" << QStringList{"uno", "dos tres", "cuatro"} << "";
        QTest::newRow("quoted AND condition")
            << "\"AND COD_EMPR = 1\"" << QStringList{"AND COD_EMPR = 1"} << "AND COD_EMPR = 1";
        QTest::newRow("lower-case and keeps its case")
            << "and x" << QStringList{"and", "x"} << "and";
        QTest::newRow("the later condition wins")
            << "\"AND A = 1\" x \"and B = 2\"" << QStringList{"AND A = 1", "x", "and B = 2"}
            << "and B = 2";
        QTest::newRow("a word that begins with AND counts")
            << "\"AND A = 1\" anderson" << QStringList{"AND A = 1", "anderson"} << "anderson";
        QTest::newRow("accented letter is not upper-cased")
            << "ánd x" << QStringList{"ánd", "x"} << "";
        QTest::newRow("leading blanks give one empty entry")
            << "   uno dos" << QStringList{"", "uno", "dos"} << "";
        QTest::newRow("leading tab is trimmed with the word")
            << "\tuno dos" << QStringList{"uno", "dos"} << "";
        QTest::newRow("trailing blank gives no entry")
            << "uno dos " << QStringList{"uno", "dos"} << "";
        QTest::newRow("opening quote without closing one")
            << "\"uno" << QStringList{"", "uno"} << "";
        QTest::newRow("empty quotes then a word") << "\"\" uno" << QStringList{"", "uno"} << "";
        QTest::newRow("quote inside a word") << "ab\"cd\" e" << QStringList{"b", "d", "e"} << "";
        QTest::newRow("tab inside a word stays") << "a\tb c" << QStringList{"a\tb", "c"} << "";
        // With nothing to split, the list is made but stays empty, and the text is not even
        // trimmed.
        QTest::newRow("only blanks and controls is left as it is")
            << " \t " << QStringList{} << " \t ";
    }
    void separa()
    {
        QFETCH(QString, texto);
        QFETCH(QStringList, entradas);
        QFETCH(QString, condicion);
        gStParHpv = texto;
        UParametros::SepararParametros();
        QVERIFY(gSlParams);
        QCOMPARE(*gSlParams, entradas);
        QCOMPARE(gStParHpv, condicion);
    }

    void theFormerListIsLeftAlone()
    {
        QStringList anterior{QStringLiteral("de antes")};
        gSlParams = &anterior;
        gStParHpv = QStringLiteral("uno");
        UParametros::SepararParametros();
        // The split neither changes nor frees the list it finds; it only moves the pointer to a
        // new one. Whoever made the former list still has to release it.
        QVERIFY(gSlParams != &anterior);
        QCOMPARE(anterior, QStringList{QStringLiteral("de antes")});
        QCOMPARE(*gSlParams, QStringList{QStringLiteral("uno")});
    }

    void longestTextIsServed()
    {
        // With a limit of 32767 this is 16383 times "x " (32766 characters) plus the final y,
        // which makes 16384 entries.
        QString texto = QString(QStringLiteral("x ")).repeated(UParametros::cMaxParametros / 2);
        texto += u'y';
        QCOMPARE(texto.size(), UParametros::cMaxParametros);
        gStParHpv = texto;
        UParametros::SepararParametros();
        QCOMPARE(gSlParams->size(), UParametros::cMaxParametros / 2 + 1);
        QCOMPARE(gSlParams->last(), QStringLiteral("y"));
    }

    void longerTextIsRefusedBeforeAnythingChanges()
    {
        QStringList anterior{QStringLiteral("de antes")};
        gSlParams = &anterior;
        const QString texto(UParametros::cMaxParametros + 1, u'a');
        gStParHpv = texto;
        try {
            UParametros::SepararParametros();
            QFAIL("no error raised");
        } catch (const platform::core::Exception &error) {
            QCOMPARE(error.message(),
                     QStringLiteral(
                         "El texto de parámetros tiene 32768 caracteres; el máximo es 32767."));
        }
        QCOMPARE(gSlParams, &anterior);
        QCOMPARE(gStParHpv, texto);
        // Cleared because cleanup() would otherwise delete the local list.
        gSlParams = nullptr;
    }

    // Many short texts from an alphabet rich in the characters that matter.
    void agreesWithTheStepByStepSplit()
    {
        static const char16_t alfabeto[] = u"abnd AND  \"\t\x01\x1f\u00e9\u00a0";
        // Leaves out the terminating NUL. The blank appears three times among the 16 characters,
        // so words break often, and the letters can spell AND in either case.
        const qsizetype letras = std::size(alfabeto) - 1;
        // The fixed seed produces the same texts in each run, so a failure can be repeated.
        QRandomGenerator azar(20240517);
        for (int caso = 0; caso < 5000; ++caso) {
            QString texto;
            const int largo = azar.bounded(25);
            for (int k = 0; k < largo; ++k)
                texto += QChar(alfabeto[azar.bounded(int(letras))]);

            QString esperado = texto;
            // Works on a copy, because the reference split turns its argument into the expected
            // condition.
            const QStringList entradas = separarAlPieDeLaLetra(esperado);
            gStParHpv = texto;
            UParametros::SepararParametros();
            if (*gSlParams != entradas || gStParHpv != esperado)
                QFAIL(qPrintable(QStringLiteral("differs for [%1]").arg(texto)));
            // Frees this round's list; the next split would overwrite the pointer and the list
            // would leak.
            cleanup();
        }
    }
};

QTEST_APPLESS_MAIN(TstSepararParametros)
#include "tst_separarparametros.moc"
