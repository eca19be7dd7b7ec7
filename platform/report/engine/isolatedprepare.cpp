// The preparation of a scripted report in a helper process: the messages
// between the two, the parent's watch and the helper's side.
//
// Messages are frames: a 32-bit length (little-endian) and a QDataStream
// payload that starts with the message's type. The helper asks and the
// parent answers, one question at a time; what the helper tells without
// waiting (the element under way, progress) comes between. The parent
// trusts no frame: a length past the bound, a payload that does not read
// as its type says, or an answer out of turn ends the helper.
#include "platform/report/engine/isolatedprepare.h"

#include "platform/core/formatsettings.h"
#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/measure.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/script.h"
#include "platform/report/engine/template.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#if defined(__SANITIZE_ADDRESS__)
#define VANDRA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDRA_ASAN 1
#endif
#endif

namespace platform::report {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHelperFd = 3;     // the socket, in the helper
constexpr int kPeakFd = 4;       // a shared page where the helper writes its peak
constexpr int kExitMemory = 3;   // the helper's own watchdog ended it
constexpr int kExitProtocol = 4; // the parent went away or sent what is no message
// A message's most: the prepared pages' is a prepared file's own bound.
constexpr qint64 kMaxMessage = qint64(64) * 1024 * 1024;
constexpr qint64 kMaxDocument = qint64(512) * 1024 * 1024;
constexpr char kHelperName[] = "vandra-report-prepare";
constexpr auto kWatchEvery = std::chrono::milliseconds(5);
// How long past the run's own time limit the parent waits for the helper to
// say so itself, naming the element.
constexpr auto kTimeGrace = std::chrono::seconds(3);

enum class Type : quint8 {
    Start = 1, // parent: what to prepare
    Reply,     // parent: the answer to the last question
    Ready,     // helper: started; its memory then
    Ask,       // helper: a question about the data
    Running,   // helper: the element or event under way
    Progress,  // helper: pages and rows so far
    Done,      // helper: the prepared pages
    Failed,    // helper: the run's error
    Cancelled, // helper: nothing to print
};

enum class Ask : quint8 {
    Attach, // the cursor of a name: whether there is one, and its fields
    Open,
    First,
    Next,
    SetPosition,
    Eof,
    IsEmpty,
    RecordCount,
    Position,
    HasField,
    Value,
    DisplayText,
    Variable,
};

// Whether a move asks; the answer to it carries every open cursor's row.
bool isMove(Ask ask)
{
    return ask == Ask::Open || ask == Ask::First || ask == Ask::Next || ask == Ask::SetPosition;
}

// A move of a cursor without dependents is answered with the rows after it
// as well, up to these, and the helper walks them without asking: a round
// trip per row is most of a print's time.
constexpr qint32 kPageRows = 256;
constexpr qsizetype kPageBytes = 256 * 1024;
constexpr qint32 kMaxBehind = 1024; // cursors the helper may have walked ahead of the parent

// The current row of a cursor as the helper keeps it between moves: the
// fields the run has read so far (names sent again only when they change).
struct Snapshot
{
    bool eof = true;
    bool empty = true;
    bool open = false; // open() would change nothing
    QStringList valueNames, textNames;
    QHash<QString, int> valueIndex, textIndex;
    QVariantList values;
    QStringList texts;
};

template <typename Write> QByteArray message(Type type, Write write)
{
    QByteArray bytes(4, '\0');
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly | QIODevice::Append);
        QDataStream out(&buffer);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint8(type);
        write(out);
    }
    const quint32 length = quint32(bytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((length >> (8 * i)) & 0xff);
    return bytes;
}

quint32 lengthOf(const QByteArray &bytes)
{
    quint32 length = 0;
    for (int i = 0; i < 4; ++i)
        length |= quint32(quint8(bytes.at(i))) << (8 * i);
    return length;
}

void writeFormat(QDataStream &out, const core::FormatSettings &f)
{
    out << f.locale.name() << f.shortDateFormat << f.longTimeFormat << f.decimalSeparator
        << f.thousandSeparator << f.currencyString << qint32(f.currencyPlacement)
        << qint32(f.currencyDecimals);
}

void readFormat(QDataStream &in, core::FormatSettings &f)
{
    QString locale;
    qint32 placement = 0, decimals = 2;
    in >> locale >> f.shortDateFormat >> f.longTimeFormat >> f.decimalSeparator >>
        f.thousandSeparator >> f.currencyString >> placement >> decimals;
    f.locale = QLocale(locale);
    f.currencyPlacement = core::CurrencyPlacement(std::clamp(placement, 0, 3));
    f.currencyDecimals = decimals;
}

QString helperFailure(const QString &what)
{
    return QStringLiteral("El programa que prepara el informe %1; el informe no se preparó.")
        .arg(what);
}

// ---------------------------------------------------------------------------
// The parent's side.

// The helper from its start to its end: ended and waited for however the
// preparation ends.
class Helper
{
public:
    explicit Helper(const QString &path)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw ReportError(
                helperFailure(QStringLiteral("no se pudo iniciar (%1)")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        m_fd = pair[0];
        // The helper's own word on its peak: the exit's resource usage would
        // count this process's memory too (the helper starts as its vfork).
        const int peakFd = ::memfd_create("vandra-report-peak", MFD_CLOEXEC);
        if (peakFd >= 0 && ::ftruncate(peakFd, sizeof(qint64)) == 0) {
            void *page =
                ::mmap(nullptr, sizeof(qint64), PROT_READ | PROT_WRITE, MAP_SHARED, peakFd, 0);
            if (page != MAP_FAILED)
                m_sharedPeak = static_cast<std::atomic<qint64> *>(page);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], kHelperFd);
        if (m_sharedPeak)
            posix_spawn_file_actions_adddup2(&actions, peakFd, kPeakFd);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const QByteArray file = QFile::encodeName(path);
        char *argv[] = {const_cast<char *>(file.constData()), nullptr};
        const int failed =
            ::posix_spawn(&m_pid, file.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (peakFd >= 0)
            ::close(peakFd);
        if (failed != 0) {
            m_pid = 0;
            ::close(m_fd);
            if (m_sharedPeak)
                ::munmap(m_sharedPeak, sizeof(qint64));
            throw ReportError(
                helperFailure(QStringLiteral("(%1) no se pudo iniciar: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(failed)))));
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_statm = ::open(QByteArray("/proc/" + QByteArray::number(m_pid) + "/statm").constData(),
                         O_RDONLY | O_CLOEXEC);
    }
    ~Helper()
    {
        end();
        if (m_statm >= 0)
            ::close(m_statm);
        if (m_sharedPeak)
            ::munmap(m_sharedPeak, sizeof(qint64));
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    int fd() const { return m_fd; }

    qint64 resident()
    {
        if (m_waited)
            return 0;
        const qint64 bytes = residentBytesOf(m_statm);
        m_peak = std::max(m_peak, bytes);
        return bytes;
    }

    // Ends the helper (if it still runs) and waits for it.
    void end()
    {
        if (m_pid <= 0 || m_waited)
            return;
        ::kill(m_pid, SIGKILL);
        m_ended = true;
        wait();
    }

    // Waits for the helper to finish by itself: the status; false when it
    // had to be ended after `bound`.
    bool finish(std::chrono::milliseconds bound)
    {
        const auto until = Clock::now() + bound;
        while (!m_waited) {
            int status = 0;
            const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
            if (got == m_pid) {
                record(status);
                return true;
            }
            if (got < 0 && errno != EINTR) {
                m_waited = true;
                return true;
            }
            if (Clock::now() >= until) {
                end();
                return false;
            }
            ::usleep(2000);
        }
        return true;
    }

    int status() const { return m_status; }
    bool ended() const { return m_ended; }
    qint64 peak() const
    {
        return std::max(m_peak, m_sharedPeak ? m_sharedPeak->load() : qint64(0));
    }

private:
    void wait()
    {
        int status = 0;
        pid_t got = -1;
        do
            got = ::waitpid(m_pid, &status, 0);
        while (got < 0 && errno == EINTR);
        if (got == m_pid)
            record(status);
        m_waited = true;
    }
    void record(int status)
    {
        m_status = status;
        m_waited = true;
    }

    pid_t m_pid = 0;
    int m_fd = -1;
    int m_statm = -1;
    int m_status = 0;
    bool m_waited = false;
    bool m_ended = false;
    qint64 m_peak = 0;
    std::atomic<qint64> *m_sharedPeak = nullptr;
};

// Answers the helper's questions from the parent's cursors and variables.
class Server
{
public:
    explicit Server(const PrepareContext &context) : m_context(context) {}

    // Puts every cursor back where the helper found it, when the helper did
    // not (it was ended, or failed before its run put them back).
    void restorePositions()
    {
        for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
            try {
                if (it.value() > 0 && it.key()->position() != it.value())
                    it.key()->setPosition(it.value());
            } catch (...) {
                // The run's own ending is what the user is told.
            }
        }
    }

    QByteArray answer(QDataStream &in)
    {
        quint8 kind = 0;
        QString name, argument;
        QVariant value;
        qint32 position = 0, behindCount = 0;
        in >> kind >> name >> argument >> value >> position >> behindCount;
        if (in.status() != QDataStream::Ok || kind > quint8(Ask::Variable) || behindCount < 0 ||
            behindCount > kMaxBehind)
            return {};
        // Where the helper stands in the rows it was handed ahead: the
        // parent's cursors go back there before anything can read them.
        QList<std::pair<QString, qint32>> behind;
        for (qint32 i = 0; i < behindCount && in.status() == QDataStream::Ok; ++i) {
            QString cursorName;
            qint32 at = 0;
            in >> cursorName >> at;
            behind.append({cursorName, at});
        }
        if (in.status() != QDataStream::Ok)
            return {};
        const Ask ask = Ask(kind);
        bool ok = true;
        QString error;
        QVariant result;
        QStringList fields;
        try {
            for (const auto &[cursorName, at] : std::as_const(behind)) {
                DataCursor *c = m_cursors.value(cursorName);
                if (!c || !m_attached.contains(c))
                    return {};
                c->setPosition(at);
            }
            if (ask == Ask::Variable) {
                if (m_context.getValue)
                    m_context.getValue(name, value);
                result = value;
            } else {
                DataCursor *c = cursor(name);
                if (ask == Ask::Attach) {
                    result = c != nullptr;
                    if (c) {
                        fields = fieldsOf(c);
                        if (!m_attached.contains(c))
                            m_attached << c;
                    }
                } else if (!c) {
                    throw ReportError(
                        QStringLiteral("El informe no tiene el conjunto de datos \"%1\"")
                            .arg(name));
                } else {
                    result = apply(ask, c, argument, position);
                }
            }
        } catch (const ReportError &e) {
            ok = false;
            error = e.message();
        } catch (const std::exception &e) {
            ok = false;
            error = QString::fromLocal8Bit(e.what());
        }
        // Moves and new cursors bring every cursor's row along: moving one
        // may have moved others (a master's details).
        // A variable's handler may move or close datasets as well.
        const bool rows = ok && (isMove(ask) || ask == Ask::Attach || ask == Ask::Variable);
        DataCursor *moved = ok && isMove(ask) ? m_cursors.value(name) : nullptr;
        if (moved && ask == Ask::First)
            m_walked.insert(moved);
        return message(Type::Reply, [&](QDataStream &out) {
            out << ok << error << result << fields;
            out << qint32(rows ? m_attached.size() : 0);
            if (rows)
                for (DataCursor *c : std::as_const(m_attached))
                    writeRow(out, c);
            writeAhead(out, ask == Ask::First || ask == Ask::Next ? moved : nullptr);
            writeDetails(out, moved);
        });
    }

private:
    DataCursor *cursor(const QString &name)
    {
        const auto found = m_cursors.constFind(name);
        if (found != m_cursors.constEnd())
            return found.value();
        DataCursor *c = m_context.cursor ? m_context.cursor(name) : nullptr;
        m_cursors.insert(name, c);
        return c;
    }

    QStringList fieldsOf(DataCursor *c)
    {
        auto found = m_fields.constFind(c);
        if (found != m_fields.constEnd())
            return found.value();
        QStringList fields;
        for (const QString &f : c->fieldNames())
            if (c->hasField(f))
                fields << f;
        m_fields.insert(c, fields);
        return fields;
    }

    QVariant apply(Ask ask, DataCursor *c, const QString &argument, int position)
    {
        switch (ask) {
        case Ask::Open:
        case Ask::First:
        case Ask::Next:
        case Ask::SetPosition:
            if (ask == Ask::Open)
                c->open();
            else if (ask == Ask::First)
                c->first();
            else if (ask == Ask::Next)
                c->next();
            else
                c->setPosition(position);
            return {};
        case Ask::Eof:
            return c->eof();
        case Ask::IsEmpty:
            return c->isEmpty();
        case Ask::RecordCount:
            return c->recordCount();
        case Ask::Position: {
            const int p = c->position();
            if (!m_kept.contains(c))
                m_kept.insert(c, p);
            return p;
        }
        case Ask::HasField:
            return c->hasField(argument);
        case Ask::Value: {
            QVariant value = c->value(argument);
            interested(c, argument, m_interest[c].values);
            return value;
        }
        case Ask::DisplayText: {
            QString text = c->displayText(argument);
            interested(c, argument, m_interest[c].texts);
            return text;
        }
        case Ask::Attach:
        case Ask::Variable:
            break;
        }
        return {};
    }

    // A field read once is sent with every row from then on.
    void interested(DataCursor *c, const QString &field, QStringList &names)
    {
        if (!names.contains(field) && c->hasField(field)) {
            names << field;
            m_interest[c].changed = true;
        }
    }

    // After a move of a master, the rows of the cursors the run walked from
    // their first row before (its details, refreshed by the move), from the
    // first row on: the run walks them next. Each: its name, the position
    // it stood on, the first row's position and its rows.
    void writeDetails(QDataStream &out, DataCursor *moved)
    {
        QList<DataCursor *> details;
        if (moved && moved->hasDependents())
            for (DataCursor *c : std::as_const(m_attached))
                if (c != moved && m_walked.contains(c) && !c->hasDependents() && c->isOpen() &&
                    !c->eof() && c->position() > 0)
                    details << c;
        out << qint32(details.size());
        for (DataCursor *c : std::as_const(details)) {
            const int standing = c->position();
            out << c->name() << qint32(standing);
            int first = -1;
            try {
                c->first();
                first = c->eof() ? -1 : c->position();
            } catch (...) {
                // The helper's own first() meets the error in its place.
            }
            if (first <= 0) {
                try {
                    c->setPosition(standing);
                } catch (...) {
                    // Its own error is then what the next question tells.
                }
                out << qint32(0);
                continue;
            }
            out << qint32(first);
            writeRowValues(out, c);
            writeAhead(out, c);
        }
    }

    void writeRowValues(QDataStream &out, DataCursor *c)
    {
        const auto [values, texts] = valuesOf(c);
        out << c->eof() << c->isEmpty() << values << texts;
    }

    // The current row's fields the run has read, all read before any is
    // written (a read may raise).
    std::pair<QVariantList, QStringList> valuesOf(DataCursor *c)
    {
        const Interest &interest = m_interest[c];
        std::pair<QVariantList, QStringList> row;
        for (const QString &f : interest.values)
            row.first << c->value(f);
        for (const QString &f : interest.texts)
            row.second << c->displayText(f);
        return row;
    }

    // The rows after the current one of a cursor without dependents, the
    // cursor left on the last: the count, then the first's position and
    // each row (eof, empty, position, values, texts).
    void writeAhead(QDataStream &out, DataCursor *c)
    {
        const int first = c && !c->eof() && !c->hasDependents() ? c->position() : -1;
        if (first <= 0) {
            out << qint32(0);
            return;
        }
        QByteArray rows;
        QDataStream page(&rows, QIODevice::WriteOnly);
        page.setVersion(QDataStream::Qt_6_4);
        qint32 count = 0;
        int last = first;
        try {
            while (count < kPageRows && rows.size() < kPageBytes && !c->eof()) {
                c->next();
                const bool eof = c->eof();
                const int at = c->position();
                if (at <= 0)
                    throw ReportError(QString()); // a row it could not go back to
                const auto [values, texts] = valuesOf(c);
                page << eof << c->isEmpty() << qint32(at) << values << texts;
                ++count;
                last = at;
            }
        } catch (...) {
            // The row that failed fails again when the helper reaches it,
            // with the error in its place.
            try {
                c->setPosition(last);
            } catch (...) {
                // Its own error is then what the next move tells.
            }
        }
        out << count;
        if (count > 0) {
            out << qint32(first);
            out.writeRawData(rows.constData(), int(rows.size()));
        }
    }

    void writeRow(QDataStream &out, DataCursor *c)
    {
        Interest &interest = m_interest[c];
        out << c->name() << c->eof() << c->isEmpty() << c->isOpen() << interest.changed;
        if (interest.changed)
            out << interest.values << interest.texts;
        interest.changed = false;
        const auto [values, texts] = valuesOf(c);
        out << values << texts;
    }

    struct Interest
    {
        QStringList values, texts;
        bool changed = true;
    };

    const PrepareContext &m_context;
    QHash<QString, DataCursor *> m_cursors;
    QHash<DataCursor *, QStringList> m_fields;
    QList<DataCursor *> m_attached;
    QHash<DataCursor *, Interest> m_interest;
    QHash<DataCursor *, int> m_kept;
    QSet<DataCursor *> m_walked; // walked from their first row
};

// The parent's conversation with the helper, watching it between messages.
class Conversation
{
public:
    Conversation(Helper &helper, Server &server, const PrepareContext &context)
        : m_helper(helper), m_server(server), m_context(context), m_start(Clock::now()),
          m_lastProgress(m_start)
    {
    }

    std::unique_ptr<Document> run(const QByteArray &start)
    {
        send(start);
        for (;;) {
            watch();
            if (m_document || m_cancelled)
                break;
            pollfd p{m_helper.fd(), POLLIN, 0};
            const int ready = ::poll(&p, 1, int(kWatchEvery.count()));
            if (ready < 0 && errno != EINTR)
                fail(helperFailure(QStringLiteral("dejó de responder")));
            if (ready > 0)
                receive();
        }
        if (m_cancelled) {
            m_helper.end();
            return nullptr;
        }
        // What it left to do is to exit; a helper that lingers is ended.
        m_helper.finish(std::chrono::milliseconds(2000));
        return std::move(m_document);
    }

    QString where() const { return m_where; }
    qint64 baseline() const { return std::max<qint64>(0, m_baseline); }

private:
    [[noreturn]] void fail(const QString &text)
    {
        m_helper.end();
        throw ReportError(text);
    }

    qint64 memoryBound() const
    {
        const qint64 budget = m_context.limits.memoryBytes;
        // Until it says what it started with, the helper's own libraries
        // count as a generous start.
        const qint64 baseline = m_baseline >= 0 ? m_baseline : qint64(256) * 1024 * 1024;
        return baseline + budget + budget / 4;
    }

    void watch()
    {
        // Every few milliseconds, not at every message: a run sends
        // thousands, and the helper's own watchdog samples more often.
        const Clock::time_point now = Clock::now();
        if (now - m_lastSample >= std::chrono::milliseconds(2)) {
            m_lastSample = now;
            if (m_helper.resident() > memoryBound())
                fail(memoryLimitMessage(m_context.limits.memoryBytes, m_where));
        }
        if (now - m_start > m_context.limits.time + kTimeGrace)
            fail(timeLimitMessage(m_context.limits.time, m_where));
        // The user's cancel is taken while a script runs too: the helper
        // is ended, whatever it does.
        if (m_context.progress && Clock::now() - m_lastProgress > std::chrono::milliseconds(250))
            progress();
    }

    void progress()
    {
        m_lastProgress = Clock::now();
        if (m_context.progress && !m_context.progress(m_progress))
            m_cancelled = true;
    }

    void send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_helper.fd(), bytes.constData() + sent,
                                     size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                watch();
                if (m_cancelled)
                    return;
                pollfd p{m_helper.fd(), POLLOUT, 0};
                ::poll(&p, 1, int(kWatchEvery.count()));
                continue;
            }
            ended();
        }
    }

    void receive()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(m_helper.fd(), chunk, sizeof chunk);
            if (n > 0) {
                m_in.append(chunk, n);
                if (!take())
                    return;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            ended(); // the helper closed its end: it exited or crashed
        }
    }

    // Handles every whole message received; false once the run is over.
    bool take()
    {
        while (m_in.size() >= 4) {
            const qint64 length = lengthOf(m_in);
            if (length < 1 || length > kMaxDocument + 64)
                refuse();
            // Only the pages may be large: refused before they are read.
            if (m_in.size() >= 5 && Type(quint8(m_in.at(4))) != Type::Done && length > kMaxMessage)
                refuse();
            if (m_in.size() < 4 + length)
                return true;
            const QByteArray payload = m_in.mid(4, length);
            m_in.remove(0, 4 + length);
            if (!handle(payload, length))
                return false;
        }
        return true;
    }

    [[noreturn]] void refuse()
    {
        fail(helperFailure(QStringLiteral("respondió algo que no es un mensaje suyo")));
    }

    bool handle(const QByteArray &payload, qint64 length)
    {
        QDataStream in(payload);
        in.setVersion(QDataStream::Qt_6_4);
        quint8 type = 0;
        in >> type;
        if (Type(type) != Type::Done && length > kMaxMessage)
            refuse();
        switch (Type(type)) {
        case Type::Ready:
            in >> m_baseline;
            m_baseline = std::clamp<qint64>(m_baseline, 0, qint64(256) * 1024 * 1024);
            break;
        case Type::Running:
            in >> m_where;
            break;
        case Type::Progress: {
            qint32 pages = 0, rows = 0, total = 0;
            in >> pages >> rows >> total;
            m_progress = PrepareProgress{pages, rows, total};
            if (in.status() == QDataStream::Ok)
                progress();
            break;
        }
        case Type::Ask: {
            const QByteArray reply = m_server.answer(in);
            if (reply.isEmpty())
                refuse();
            send(reply);
            break;
        }
        case Type::Done: {
            QByteArray bytes;
            in >> bytes;
            if (in.status() != QDataStream::Ok || !in.atEnd())
                refuse();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            try {
                m_document = Document::load(buffer);
            } catch (const ReportError &) {
                refuse();
            }
            shapeTexts(*m_document);
            return false;
        }
        case Type::Failed: {
            QString text;
            in >> text;
            if (in.status() != QDataStream::Ok)
                refuse();
            m_helper.finish(std::chrono::milliseconds(2000));
            throw ReportError(text);
        }
        case Type::Cancelled:
            m_cancelled = true;
            return false;
        default:
            refuse();
        }
        if (in.status() != QDataStream::Ok || !in.atEnd())
            refuse();
        return true;
    }

    // The helper's end of the socket closed before it handed the pages:
    // what its exit says.
    [[noreturn]] void ended()
    {
        m_helper.finish(std::chrono::milliseconds(2000));
        const int status = m_helper.status();
        const qint64 budget = m_context.limits.memoryBytes;
        if (WIFEXITED(status) && WEXITSTATUS(status) == kExitMemory)
            throw ReportError(memoryLimitMessage(budget, m_where));
        // An allocation the helper's own limit refused ends it by a signal.
        if (WIFSIGNALED(status) && m_helper.peak() - baseline() > budget)
            throw ReportError(memoryLimitMessage(budget, m_where));
        const QString how =
            WIFSIGNALED(status)
                ? QStringLiteral("terminó de forma inesperada (señal %1)").arg(WTERMSIG(status))
                : QStringLiteral("terminó de forma inesperada (código %1)")
                      .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        throw ReportError(m_where.isEmpty()
                              ? helperFailure(how)
                              : helperFailure(how + QStringLiteral(" en «%1»").arg(m_where)));
    }

    Helper &m_helper;
    Server &m_server;
    const PrepareContext &m_context;
    Clock::time_point m_start;
    Clock::time_point m_lastProgress;
    Clock::time_point m_lastSample;
    QByteArray m_in;
    qint64 m_baseline = -1;
    QString m_where;
    PrepareProgress m_progress;
    bool m_cancelled = false;
    std::unique_ptr<Document> m_document;
};

// ---------------------------------------------------------------------------
// The helper's side.

[[noreturn]] void lostParent()
{
    ::_exit(kExitProtocol);
}

// The helper's end of the socket: blocking, one message at a time.
class Channel
{
public:
    explicit Channel(int fd) : m_fd(fd) {}

    void send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                lostParent();
            sent += n;
        }
    }

    // The next message's payload, its type read.
    QByteArray receive(Type expected)
    {
        char head[4];
        readExactly(head, 4);
        const quint32 length = lengthOf(QByteArray::fromRawData(head, 4));
        if (length < 1 || length > quint32(kMaxMessage))
            lostParent();
        QByteArray payload(length, Qt::Uninitialized);
        readExactly(payload.data(), length);
        if (Type(quint8(payload.at(0))) != expected)
            lostParent();
        return payload.mid(1);
    }

private:
    void readExactly(char *to, qint64 length)
    {
        qint64 got = 0;
        while (got < length) {
            const ssize_t n = ::read(m_fd, to + got, size_t(length - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                lostParent();
            got += n;
        }
    }

    int m_fd;
};

class RemoteCursor;

// The data and variables of the parent, as the helper's run reads them.
class Remote
{
public:
    explicit Remote(Channel &channel) : m_channel(channel) {}

    struct Answer
    {
        QVariant result;
        QStringList fields;
    };

    Answer ask(Ask kind, const QString &name, const QString &argument = QString(),
               const QVariant &value = QVariant(), int position = 0)
    {
        // The parent's cursors that are ahead of the rows the run stands on
        // go back first: whatever it asks may read them.
        QList<std::pair<QString, qint32>> behind;
        for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
            if (it->at < 0)
                behind.append({it.key(), it->standing});
            else if (it->at + 1 < it->rows.size())
                behind.append({it.key(), it->rows.at(it->at).position});
        m_pages.clear();
        m_channel.send(message(Type::Ask, [&](QDataStream &out) {
            out << quint8(kind) << name << argument << value << qint32(position)
                << qint32(behind.size());
            for (const auto &[cursor, at] : std::as_const(behind))
                out << cursor << at;
        }));
        QDataStream in(m_channel.receive(Type::Reply));
        in.setVersion(QDataStream::Qt_6_4);
        bool ok = false;
        QString error;
        Answer answer;
        qint32 snapshots = 0;
        in >> ok >> error >> answer.result >> answer.fields >> snapshots;
        for (qint32 i = 0; i < snapshots && in.status() == QDataStream::Ok; ++i)
            readRow(in);
        readAhead(in, name, kind == Ask::First);
        readDetails(in);
        if (in.status() != QDataStream::Ok)
            lostParent();
        if (!ok)
            throw ReportError(error);
        return answer;
    }

    // The next of the rows handed ahead made current; false when there is
    // none left (the parent stands on the current one).
    bool advance(const QString &cursor)
    {
        const auto page = m_pages.find(cursor);
        if (page == m_pages.end() || page->at < 0 || page->at + 1 >= page->rows.size())
            return false;
        stand(cursor, *page, page->at + 1);
        return true;
    }

    // The first of the rows handed ahead made current, when they start there.
    bool rewind(const QString &cursor)
    {
        const auto page = m_pages.find(cursor);
        if (page == m_pages.end() || !page->fromFirst)
            return false;
        stand(cursor, *page, 0);
        return true;
    }

private:
    // A row handed ahead, with its position for the parent to go back to.
    struct Ahead
    {
        bool eof = true;
        bool empty = true;
        qint32 position = 0;
        QVariantList values;
        QStringList texts;
    };
    struct Page
    {
        QList<Ahead> rows;     // from the row the move made current
        qsizetype at = 0;      // the one the run stands on; -1: none yet
        qint32 standing = 0;   // with none yet, where the run stands
        bool fromFirst = true; // rows[0] is the cursor's first row
    };

    void stand(const QString &cursor, Page &page, qsizetype at)
    {
        page.at = at;
        const Ahead &row = page.rows.at(at);
        Snapshot &s = m_rows[cursor];
        s.eof = row.eof;
        s.empty = row.empty;
        s.values = row.values;
        s.texts = row.texts;
    }

    // The rows after the first of a page (see Server::writeAhead).
    void readRows(QDataStream &in, Page &page)
    {
        qint32 count = 0, first = 0;
        in >> count;
        if (count <= 0 || in.status() != QDataStream::Ok)
            return;
        if (count > kPageRows)
            lostParent();
        in >> first;
        page.rows.first().position = first;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            Ahead row;
            in >> row.eof >> row.empty >> row.position >> row.values >> row.texts;
            page.rows.append(std::move(row));
        }
    }

    // The rows after a move of `cursor`, from its row now current.
    void readAhead(QDataStream &in, const QString &cursor, bool fromFirst)
    {
        const auto current = m_rows.constFind(cursor);
        Page page;
        page.fromFirst = fromFirst;
        if (current != m_rows.constEnd())
            page.rows.append(
                Ahead{current->eof, current->empty, 0, current->values, current->texts});
        else
            page.rows.append(Ahead{});
        readRows(in, page);
        if (page.rows.size() > 1) {
            if (current == m_rows.constEnd())
                lostParent();
            m_pages.insert(cursor, std::move(page));
        }
    }

    // The rows of the details after a move of their master (see
    // Server::writeDetails): the run still stands where it stood.
    void readDetails(QDataStream &in)
    {
        qint32 count = 0;
        in >> count;
        if (count < 0 || count > kMaxBehind)
            lostParent();
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QString cursor;
            qint32 standing = 0, first = 0;
            in >> cursor >> standing >> first;
            if (first <= 0)
                continue;
            Page page;
            page.rows.append(Ahead{});
            Ahead &row = page.rows.first();
            in >> row.eof >> row.empty >> row.values >> row.texts;
            page.at = -1;
            page.standing = standing;
            readRows(in, page);
            page.rows.first().position = first;
            if (!m_rows.contains(cursor))
                lostParent();
            m_pages.insert(cursor, std::move(page));
        }
    }

public:
    void readRow(QDataStream &in)
    {
        QString cursor;
        bool names = false;
        in >> cursor;
        Snapshot &s = m_rows[cursor];
        m_pages.remove(cursor);
        in >> s.eof >> s.empty >> s.open >> names;
        if (names) {
            in >> s.valueNames >> s.textNames;
            s.valueIndex.clear();
            s.textIndex.clear();
            for (int i = 0; i < s.valueNames.size(); ++i)
                s.valueIndex.insert(s.valueNames.at(i), i);
            for (int i = 0; i < s.textNames.size(); ++i)
                s.textIndex.insert(s.textNames.at(i), i);
        }
        in >> s.values >> s.texts;
    }

    const Snapshot *row(const QString &cursor) const
    {
        const auto found = m_rows.constFind(cursor);
        return found == m_rows.constEnd() ? nullptr : &found.value();
    }

    DataCursor *cursor(const QString &name);

    void tell(Type type, const std::function<void(QDataStream &)> &write)
    {
        m_channel.send(message(type, write));
    }

private:
    Channel &m_channel;
    QHash<QString, Snapshot> m_rows;
    QHash<QString, Page> m_pages;
    QHash<QString, std::shared_ptr<RemoteCursor>> m_cursors;
};

class RemoteCursor final : public DataCursor
{
public:
    RemoteCursor(Remote &remote, QString name, const QStringList &fields)
        : m_remote(remote), m_name(std::move(name)), m_fields(fields)
    {
        for (int i = 0; i < fields.size(); ++i)
            m_index.insert(fields.at(i), i);
    }

    QString name() const override { return m_name; }
    void open() override
    {
        const Snapshot *s = m_remote.row(m_name);
        if (!s || !s->open)
            m_remote.ask(Ask::Open, m_name);
    }
    void first() override
    {
        if (!m_remote.rewind(m_name))
            m_remote.ask(Ask::First, m_name);
    }
    void next() override
    {
        if (!m_remote.advance(m_name))
            m_remote.ask(Ask::Next, m_name);
    }
    bool eof() const override
    {
        const Snapshot *s = m_remote.row(m_name);
        return s ? s->eof : m_remote.ask(Ask::Eof, m_name).result.toBool();
    }
    bool isEmpty() const override
    {
        const Snapshot *s = m_remote.row(m_name);
        return s ? s->empty : m_remote.ask(Ask::IsEmpty, m_name).result.toBool();
    }
    int recordCount() const override
    {
        return m_remote.ask(Ask::RecordCount, m_name).result.toInt();
    }
    bool hasField(const QString &field) const override
    {
        if (m_index.contains(field))
            return true;
        auto found = m_hasField.constFind(field);
        if (found == m_hasField.constEnd())
            found = m_hasField.insert(field,
                                      m_remote.ask(Ask::HasField, m_name, field).result.toBool());
        return found.value();
    }
    QStringList fieldNames() const override { return m_fields; }
    QVariant value(const QString &field) const override
    {
        const Snapshot *s = m_remote.row(m_name);
        const int i = s ? s->valueIndex.value(field, -1) : -1;
        if (i >= 0 && i < s->values.size())
            return s->values.at(i);
        return m_remote.ask(Ask::Value, m_name, field).result;
    }
    QString displayText(const QString &field) const override
    {
        const Snapshot *s = m_remote.row(m_name);
        const int i = s ? s->textIndex.value(field, -1) : -1;
        if (i >= 0 && i < s->texts.size())
            return s->texts.at(i);
        return m_remote.ask(Ask::DisplayText, m_name, field).result.toString();
    }
    int position() const override { return m_remote.ask(Ask::Position, m_name).result.toInt(); }
    void setPosition(int position) override
    {
        m_remote.ask(Ask::SetPosition, m_name, QString(), QVariant(), position);
    }

private:
    Remote &m_remote;
    QString m_name;
    QStringList m_fields;
    QHash<QString, int> m_index;
    mutable QHash<QString, bool> m_hasField;
};

DataCursor *Remote::cursor(const QString &name)
{
    const auto found = m_cursors.constFind(name);
    if (found != m_cursors.constEnd())
        return found.value().get();
    const Answer answer = ask(Ask::Attach, name);
    std::shared_ptr<RemoteCursor> c;
    if (answer.result.toBool())
        c = std::make_shared<RemoteCursor>(*this, name, answer.fields);
    m_cursors.insert(name, c);
    return c.get();
}

// The report's script, telling the parent which event runs: when the
// helper is ended in the middle of one, the parent names it.
class AnnouncedScript final : public ScriptHost
{
public:
    AnnouncedScript(ScriptHost &script, Remote &remote) : m_script(script), m_remote(remote) {}

    void start(ReportModel &run) override
    {
        announce(QStringLiteral("bloque principal"));
        m_script.start(run);
    }
    void call(const QString &procedure, const QString &senderName) override
    {
        announce(senderName);
        m_script.call(procedure, senderName);
    }
    void setBudget(std::function<qint64()> bytesLeft) override
    {
        m_script.setBudget(std::move(bytesLeft));
    }
    void interrupt() override { m_script.interrupt(); }

private:
    void announce(const QString &where)
    {
        if (where == m_last)
            return;
        m_last = where;
        m_remote.tell(Type::Running, [&](QDataStream &out) { out << where; });
    }

    ScriptHost &m_script;
    Remote &m_remote;
    QString m_last;
};

// The peak the helper tells its parent through the shared page (null when
// the parent gave none).
std::atomic<qint64> *sharedPeak()
{
    static std::atomic<qint64> *page = []() -> std::atomic<qint64> * {
        if (::fcntl(kPeakFd, F_GETFD) < 0)
            return nullptr;
        void *p = ::mmap(nullptr, sizeof(qint64), PROT_READ | PROT_WRITE, MAP_SHARED, kPeakFd, 0);
        return p == MAP_FAILED ? nullptr : static_cast<std::atomic<qint64> *>(p);
    }();
    return page;
}

// The process's high-water mark of resident memory (VmHWM), in bytes.
qint64 highWaterBytes()
{
    FILE *file = std::fopen("/proc/self/status", "re");
    if (!file)
        return 0;
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1)
            break;
    std::fclose(file);
    return qint64(kb) * 1024;
}

void notePeak(qint64 bytes)
{
    if (std::atomic<qint64> *peak = sharedPeak())
        if (bytes > peak->load())
            peak->store(bytes);
}

// Ends the helper at once past its memory: a script's native call never
// returns to the engine before it has what it asked for.
void watchMemory(qint64 baseline, qint64 bound)
{
    std::thread([baseline, bound] {
        for (;;) {
            const qint64 resident = residentBytes();
            notePeak(resident);
            if (resident - baseline > bound) {
                notePeak(highWaterBytes());
                ::_exit(kExitMemory);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }).detach();
}

// The address space the helper may reserve: far above what the budget lets
// it touch, so that only a run past it is refused. AddressSanitizer reserves
// terabytes for its shadow memory, so under it this limit stays unset.
void limitAddressSpace(qint64 budget)
{
#ifndef VANDRA_ASAN
    FILE *file = std::fopen("/proc/self/statm", "re");
    if (!file)
        return;
    long long pages = 0;
    const bool read = std::fscanf(file, "%lld", &pages) == 1;
    std::fclose(file);
    if (!read)
        return;
    const rlim_t limit =
        rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(budget) * 4 + (rlim_t(1) << 30);
    rlimit current{};
    if (::getrlimit(RLIMIT_AS, &current) == 0 &&
        (current.rlim_max == RLIM_INFINITY || limit < current.rlim_max)) {
        const rlimit wanted{limit, current.rlim_max};
        ::setrlimit(RLIMIT_AS, &wanted);
    }
#else
    (void)budget;
#endif
}

} // namespace

bool preparesInHelper(const ReportModel &model)
{
    bool scripted = !model.script.trimmed().isEmpty();
    for (const Band &band : model.bands) {
        if (band.BeforePrint || band.AfterPrint)
            return false;
        scripted = scripted || !band.scriptOnBeforePrint.isEmpty();
        for (const Element &element : band.elements) {
            if (element.BeforePrint)
                return false;
            scripted = scripted || !element.scriptOnBeforePrint.isEmpty();
        }
    }
    return scripted;
}

QString preparationHelperPath()
{
    const QString chosen = qEnvironmentVariable("VANDRA_REPORT_HELPER");
    if (!chosen.isEmpty())
        return chosen;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&preparationHelperPath), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname))
            .absoluteDir()
            .filePath(QString::fromLatin1(kHelperName));
    return QString::fromLatin1(kHelperName);
}

std::unique_ptr<Document> prepareInHelper(const ReportModel &model, const PrepareContext &context,
                                          const QStringList &dataSetNames, HelperOutcome *outcome)
{
    const QByteArray text = templateText(model);
    const QByteArray start = message(Type::Start, [&](QDataStream &out) {
        out << text << dataSetNames
            << (context.now.isValid() ? context.now : QDateTime::currentDateTime())
            << qint64(context.limits.time.count()) << qint64(context.limits.memoryBytes)
            << qint32(ReportScript::timeLimit()) << QLocale().name();
        writeFormat(out, core::formatSettings());
    });
    if (start.size() > kMaxMessage)
        throw ReportError(QStringLiteral("El informe es demasiado grande para prepararse"));

    Server server(context);
    Helper helper(preparationHelperPath());
    bool finished = false;
    Conversation conversation(helper, server, context);
    const auto report = qScopeGuard([&] {
        if (outcome) {
            outcome->peakBytes = helper.peak();
            outcome->baselineBytes = conversation.baseline();
            outcome->ended = helper.ended();
        }
        if (!finished)
            server.restorePositions();
    });
    std::unique_ptr<Document> document = conversation.run(start);
    finished = document != nullptr;
    return document;
}

int runPreparationHelper(int fd)
{
    Channel channel(fd);
    QDataStream in(channel.receive(Type::Start));
    in.setVersion(QDataStream::Qt_6_4);
    QByteArray text;
    QStringList names;
    QDateTime now;
    qint64 timeMs = 0, memoryBytes = 0;
    qint32 scriptLimit = 0;
    QString locale;
    in >> text >> names >> now >> timeMs >> memoryBytes >> scriptLimit >> locale;
    core::FormatSettings format = core::formatSettings();
    readFormat(in, format);
    if (in.status() != QDataStream::Ok || !in.atEnd() || memoryBytes <= 0 || timeMs <= 0)
        return kExitProtocol;
    QLocale::setDefault(QLocale(locale));
    core::formatSettings() = format;
    ReportScript::setTimeLimit(scriptLimit);

    const qint64 baseline = residentBytes();
    watchMemory(baseline, memoryBytes + memoryBytes / 8);
    limitAddressSpace(memoryBytes);
    Remote remote(channel);
    remote.tell(Type::Ready, [&](QDataStream &out) { out << baseline; });

    try {
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        const ReportModel model = readTemplate(buffer);
        const auto cursor = [&remote](const QString &name) { return remote.cursor(name); };
        const auto getValue = [&remote](const QString &name, QVariant &value) {
            value = remote.ask(Ask::Variable, name, QString(), value).result;
        };
        ReportScript script(cursor, names, getValue);
        AnnouncedScript announced(script, remote);
        PrepareContext context;
        context.cursor = cursor;
        context.getValue = getValue;
        context.script = &announced;
        context.progress = [&remote](const PrepareProgress &p) {
            remote.tell(Type::Progress, [&](QDataStream &out) {
                out << qint32(p.pages) << qint32(p.rows) << qint32(p.totalRows);
            });
            return true;
        };
        context.now = now;
        context.limits.time = std::chrono::milliseconds(timeMs);
        context.limits.memoryBytes = memoryBytes;
        const std::unique_ptr<Document> document = prepare(model, context);
        if (!document) {
            notePeak(highWaterBytes());
            remote.tell(Type::Cancelled, [](QDataStream &) {});
            return 0;
        }
        QByteArray pages;
        {
            QBuffer out(&pages);
            out.open(QIODevice::WriteOnly);
            document->save(out);
        }
        if (pages.size() > kMaxDocument)
            throw ReportError(QStringLiteral("El informe preparado pasa de %1 MB")
                                  .arg(kMaxDocument / (1024 * 1024)));
        remote.tell(Type::Done, [&](QDataStream &out) { out << pages; });
    } catch (const ReportError &e) {
        remote.tell(Type::Failed, [&](QDataStream &out) { out << e.message(); });
    } catch (const std::bad_alloc &) {
        remote.tell(Type::Failed, [&](QDataStream &out) {
            out << memoryLimitMessage(memoryBytes, QStringLiteral("el informe"));
        });
    }
    notePeak(highWaterBytes());
    return 0;
}

} // namespace platform::report
