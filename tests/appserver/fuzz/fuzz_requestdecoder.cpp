// The request decoder of the HTTP server (head, body, JSON, protocol
// decoding) on mutated inputs. Built with -DVANDRA_FUZZ=ON; with clang and
// -fsanitize=fuzzer it is a libFuzzer target, otherwise a bounded mutation
// run over the corpus:
//
//   fuzz_requestdecoder [--runs N] [--seconds S] CORPUS_DIR...
//
// An input that takes longer than a second is reported as a hang and saved
// as hang-input.bin; one that crashes is saved as crash-input.bin first.
#include "appserver/http/requestdecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// The same caps as the corpus test uses, so a file meets the same limits in both. A head past 4096
// bytes or a body past 65536 is over them, sizes that repeated insertions can reach.
appserver::requestdecoder::Limits limits()
{
    appserver::requestdecoder::Limits l;
    l.maxBodyBytes = 64 * 1024;
    l.maxHeaderBytes = 4 * 1024;
    return l;
}

} // namespace

// The decoder's result is dropped: an input counts as bad only by crashing or hanging, so 0 goes
// back whatever it held. libFuzzer finds this function by its fixed name and C linkage; without
// libFuzzer, main() below calls it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    appserver::requestdecoder::decodeBytes(reinterpret_cast<const char *>(data), size, limits());
    return 0;
}

#ifndef VANDRA_LIBFUZZER

namespace {

// Global because a signal handler receives nothing but the signal number. main() stores each input
// here before decoding it, so saveCurrent() finds the one under way.
QByteArray current;

// Uses open, write and close rather than QFile, since a signal handler may not allocate memory or
// take locks; constData() gives the bytes without copying them.
void saveCurrent(int signal)
{
    const int fd = ::open("crash-input.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        (void)!::write(fd, current.constData(), size_t(current.size()));
        ::close(fd);
    }
    // With the default action back, the raised signal ends the process as the crash would have, so
    // whoever started it still sees which signal it was.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Applies one to eight random edits, each to the result of the one before. `corpus` must not be
// empty, as its size is a divisor; `input` may be.
QByteArray mutate(const QByteArray &input, std::mt19937 &random, const QList<QByteArray> &corpus)
{
    static const char *const tokens[] = {"\r\n",
                                         "\r\n\r\n",
                                         ":",
                                         "Content-Length: ",
                                         "Transfer-Encoding: chunked\r\n",
                                         "-1",
                                         "0",
                                         "99999999999999999999",
                                         "{",
                                         "}",
                                         "[",
                                         "]",
                                         "\"",
                                         "\\u0000",
                                         "null",
                                         "1e999",
                                         ",",
                                         ";"};
    QByteArray out = input;
    const int steps = 1 + int(random() % 8);
    for (int i = 0; i < steps; ++i) {
        // Drawn again at each step because the size changes. For 10 bytes it is 0 to 9, so an
        // insertion lands before an existing byte; empty data gives 0 and avoids a division by
        // zero.
        const qsizetype at = out.isEmpty() ? 0 : qsizetype(random() % quint32(out.size()));
        switch (random() % 6) {
        case 0:
            if (!out.isEmpty())
                out[at] = char(random());
            break;
        case 1:
            out.insert(at, tokens[random() % (sizeof tokens / sizeof *tokens)]);
            break;
        case 2:
            out.remove(at, qsizetype(random() % 16));
            break;
        case 3:
            out.truncate(at);
            break;
        case 4: {
            const QByteArray &other = corpus[qsizetype(random() % quint32(corpus.size()))];
            if (!other.isEmpty()) {
                const qsizetype from = qsizetype(random() % quint32(other.size()));
                out.insert(at, other.mid(from, qsizetype(random() % 256)));
            }
            break;
        }
        default:
            if (!out.isEmpty())
                out.insert(at, QByteArray(qsizetype(random() % 64), out[at]));
            break;
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    qint64 runs = 100000;
    qint64 seconds = 60;
    QList<QByteArray> corpus;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = args[++i].toLongLong();
        } else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size()) {
            seconds = args[++i].toLongLong();
        } else {
            const QDir dir(args[i]);
            // Name order fixes the index of each file, which the random picks depend on;
            // subdirectories are not entered.
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
                QFile file(dir.filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    corpus.append(file.readAll());
            }
        }
    }
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "uso: fuzz_requestdecoder [--runs N] [--seconds S] CORPUS...\n");
        return 64;
    }
    for (const int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, saveCurrent);

    // The fixed seed makes a run repeatable: the same corpus gives the same inputs in the same
    // order until the count or the time runs out.
    std::mt19937 random(20261223);
    QElapsedTimer total;
    total.start();
    qint64 done = 0;
    for (; done < runs && total.elapsed() < seconds * 1000; ++done) {
        // The corpus goes first, unchanged: with 3 files and --runs 10, inputs 0 to 2 are the
        // files and 3 to 9 are mutations.
        current =
            done < corpus.size()
                ? corpus[qsizetype(done)]
                : mutate(corpus[qsizetype(random() % quint32(corpus.size()))], random, corpus);
        QElapsedTimer one;
        one.start();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(current.constData()),
                               size_t(current.size()));
        if (one.elapsed() > 1000) {
            QFile hang(QStringLiteral("hang-input.bin"));
            if (hang.open(QIODevice::WriteOnly))
                hang.write(current);
            std::fprintf(stderr, "hang: an input took %lld ms (hang-input.bin)\n",
                         qlonglong(one.elapsed()));
            return 2;
        }
    }
    std::printf("%lld inputs in %.1f s: no crash, no hang\n", qlonglong(done),
                double(total.elapsed()) / 1000.0);
    return 0;
}

#endif
