// A report's script in QJSEngine: the run's elements, bands, datasets and
// variables by name.
#include "platform/report/engine/script.h"

#include "platform/db/valuetext.h"
#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/reporterror.h"

#include <QHash>
#include <QJSEngine>
#include <QJSManagedValue>
#include <QJSValue>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::report {

namespace {

// An element of the run as the script sees it.
// Whether a text of `length` characters (two bytes each) fits in what the
// run has left; a refusal is raised in the script as an error and kept in
// `refused` for the message.
struct Budget
{
    std::function<qint64()> bytesLeft;
    // Stays set until the next start(), so a script that catches the RangeError still ends in a
    // ReportError when check() runs.
    bool refused = false;

    // The comparison is strict: with 2,000,000 bytes left, a text of 999,999 characters (1,999,998
    // bytes) passes and one of 1,000,000 is refused. Without a bytesLeft function nothing is
    // refused.
    bool allows(double bytes)
    {
        if (!bytesLeft || bytes <= 0 || bytes < double(bytesLeft()))
            return true;
        refused = true;
        return false;
    }
};

// Read through fromLatin1, so keep it plain ASCII: an accented letter would take two bytes in
// UTF-8 source and show as two characters.
constexpr auto kOverBudget = "el informe no tiene memoria para tanto";

// Holds a bare pointer into the run's model, so what the script assigns is there at once for the
// layout that follows the event. The element must stay at its address for as long as the script
// can run.
class ElementObject final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJSValue Text READ textValue WRITE setTextValue)
    Q_PROPERTY(QString Name READ name CONSTANT)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(double Left READ left WRITE setLeft)
    Q_PROPERTY(double Top READ top WRITE setTop)
    Q_PROPERTY(double Width READ width WRITE setWidth)
    Q_PROPERTY(double Height READ height WRITE setHeight)

public:
    ElementObject(Element *e, Budget *budget) : m_e(e), m_budget(budget) {}
    QJSValue textValue() const { return QJSValue(m_e->text); }
    // The text's length is known before the script's value (which may be
    // pieces joined lazily) is made one string.
    void setTextValue(const QJSValue &value)
    {
        QJSEngine *engine = qjsEngine(this);
        if (engine && value.isString()) {
            const QJSManagedValue managed(value, engine);
            const double length = managed.property(QStringLiteral("length")).toNumber();
            // Two bytes per UTF-16 unit. On refusal the element keeps its old text; throwError()
            // only marks the error for the script, so the C++ code has to return by itself.
            if (!m_budget->allows(2 * length)) {
                engine->throwError(QJSValue::RangeError, QString::fromLatin1(kOverBudget));
                return;
            }
        }
        // Values that are not strings are converted as JavaScript would: 12 becomes "12" and
        // undefined becomes "undefined".
        m_e->text = value.toString();
    }
    QString name() const { return m_e->name; }
    bool visible() const { return m_e->visible; }
    void setVisible(bool v) { m_e->visible = v; }
    double left() const { return m_e->rectMm.left(); }
    // moveLeft shifts the rectangle and keeps its width, where QRectF::setLeft would stretch it:
    // an element from 10 to 60 mm moved to 20 ends at 70.
    void setLeft(double v) { m_e->rectMm.moveLeft(v); }
    double top() const { return m_e->rectMm.top(); }
    void setTop(double v) { m_e->rectMm.moveTop(v); }
    double width() const { return m_e->rectMm.width(); }
    void setWidth(double v) { m_e->rectMm.setWidth(v); }
    double height() const { return m_e->rectMm.height(); }
    void setHeight(double v) { m_e->rectMm.setHeight(v); }

private:
    Element *m_e;
    Budget *m_budget;
};

class BandObject final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ name CONSTANT)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(double Height READ height WRITE setHeight)

public:
    explicit BandObject(Band *b) : m_b(b) {}
    QString name() const { return m_b->name; }
    bool visible() const { return m_b->visible; }
    // Setting this to false in the band's own event drops the print under way, because
    // Run::beforePrint reads the band's visibility again after the script returns. The change
    // lasts for later prints too.
    void setVisible(bool v) { m_b->visible = v; }
    double height() const { return m_b->heightMm; }
    void setHeight(double v) { m_b->heightMm = v; }

private:
    Band *m_b;
};

// Functions the script calls: field reads, variables, number text.
class HostObject final : public QObject
{
    Q_OBJECT

public:
    HostObject(QJSEngine *engine, std::function<DataCursor *(const QString &)> cursor,
               std::function<void(const QString &, QVariant &)> getValue)
        : m_engine(engine), m_cursor(std::move(cursor)), m_getValue(std::move(getValue))
    {
    }

    // Reads the row the cursor stands on at the moment of the call. An unknown dataset or field
    // gives undefined, while a known field without a value gives null, so a script can tell the
    // two apart.
    Q_INVOKABLE QJSValue field(const QString &dataSet, const QString &name) const
    {
        DataCursor *c = m_cursor ? m_cursor(dataSet) : nullptr;
        if (!c || !c->hasField(name))
            return QJSValue(QJSValue::UndefinedValue);
        return toScript(c->value(name));
    }

    Q_INVOKABLE QJSValue variable(const QString &name) const
    {
        // Starts invalid, so a variable that the handler does not fill reaches the script as null.
        QVariant slot;
        if (m_getValue)
            m_getValue(name, slot);
        return toScript(slot);
    }

    Q_INVOKABLE QString floatToStr(double value) const { return db::valuetext::number(value); }

    // Before a built-in function that makes `bytes` in one step.
    Q_INVOKABLE void reserve(double bytes) const
    {
        // The error surfaces in the script when this call returns, before the guarded built-in is
        // reached, so the large value is not made.
        if (!m_budget->allows(bytes))
            m_engine->throwError(QJSValue::RangeError, QString::fromLatin1(kOverBudget));
    }

    // Set by start() after construction and before any script code runs; reserve() uses it without
    // a null check.
    Budget *m_budget = nullptr;

private:
    QJSValue toScript(const QVariant &v) const
    {
        if (!v.isValid() || v.isNull())
            return QJSValue(QJSValue::NullValue);
        switch (v.typeId()) {
        case QMetaType::QString:
            return QJSValue(v.toString());
        case QMetaType::Bool:
            return QJSValue(v.toBool());
        // JavaScript numbers are doubles, so integers beyond 2^53 lose exactness: 9007199254740993
        // arrives as 9007199254740992.
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return QJSValue(v.toDouble());
        // Binary content is not handed over: the script sees null, as for an empty field.
        case QMetaType::QByteArray:
            return QJSValue(QJSValue::NullValue);
        default:
            // Dates and other types take Qt's own conversion; a QDateTime becomes a JavaScript
            // Date.
            return m_engine->toScriptValue(v);
        }
    }

    QJSEngine *m_engine;
    std::function<DataCursor *(const QString &)> m_cursor;
    std::function<void(const QString &, QVariant &)> m_getValue;
};

// Shared by the whole process and separate from PrepareLimits: by default the watchdog works with
// 10 s while a preparation may take 60 s. Atomic because the watchdog threads read it while
// another thread may set it.
std::atomic<int> gTimeLimitMs{10000};

// A script that runs away (an endless loop typed in the designer) is
// interrupted instead of hanging the program.
class Watchdog
{
public:
    explicit Watchdog(QJSEngine *engine) : m_engine(engine), m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            // The flag changes under the mutex, so the thread cannot check it, miss the
            // notification and then sleep on while join() waits.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void begin()
    {
        std::lock_guard lock(m_mutex);
        m_started = std::chrono::steady_clock::now();
        m_running = true;
        m_fired = false;
        m_wake.notify_all();
    }
    // Pairs with begin() around a stretch of script and tells whether the watchdog fired in it.
    bool end()
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        // An interrupted engine refuses further work until the flag is cleared. This also clears a
        // flag set through ReportScript::interrupt().
        m_engine->setInterrupted(false);
        return m_fired;
    }

private:
    void watch()
    {
        // The lock is released just while waiting. Firing and end() therefore exclude each other,
        // and the watchdog cannot interrupt the engine after end() has cleared the flag.
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (!m_running) {
                // Idle between scripts. A spurious wake-up does no harm, as the loop tests both
                // flags again.
                m_wake.wait(lock);
                continue;
            }
            const auto deadline = m_started + std::chrono::milliseconds(gTimeLimitMs.load());
            if (m_wake.wait_until(lock, deadline, [&] { return m_stop || !m_running; }))
                continue;
            if (m_running && std::chrono::steady_clock::now() >= deadline && !m_fired) {
                m_fired = true;
                m_engine->setInterrupted(true);
            }
            m_wake.wait(lock, [&] { return m_stop || !m_running; });
        }
    }

    QJSEngine *m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_started;
    bool m_running = false;
    bool m_stop = false;
    bool m_fired = false;
    // Declared last so that the mutex, the condition and the flags exist before watch() starts
    // using them.
    std::thread m_thread;
};

} // namespace

struct ReportScript::Private
{
    std::function<DataCursor *(const QString &)> cursor;
    QStringList dataSetNames;
    std::function<void(const QString &, QVariant &)> getValue;
    std::unique_ptr<QJSEngine> engine;
    std::unique_ptr<Watchdog> watchdog;
    // The wrappers given to the engine, owned here and not by its garbage collector.
    std::vector<std::unique_ptr<QObject>> objects;
    // The script object for each band or element name, which call() passes as the event's
    // argument. These values belong to the engine and are dropped before it.
    QHash<QString, QJSValue> senders;
    QString language;
    // ElementObject and HostObject keep its address; Private sits on the heap, so that address
    // does not move.
    Budget budget;
    // interrupt() comes from another thread.
    std::mutex engineMutex;
    // Guarded by engineMutex. Remembers a request that comes while start() is still setting up,
    // before the main block runs.
    bool interruptRequested = false;

    // `sender`: the element or band whose event ran, when not the procedure.
    void check(const QJSValue &result, const QString &where, bool interrupted,
               const QString &sender = QString())
    {
        // Tested first, because a script may have caught the refusal and returned normally. For
        // procedure P run by element E the place reads P («E»).
        if (budget.refused)
            throw ReportError(QStringLiteral("El guion del informe se detuvo en %1: pidió más "
                                             "memoria de la que el informe puede usar")
                                  .arg(sender.isEmpty() || sender == where
                                           ? where
                                           : QStringLiteral("%1 («%2»)").arg(where, sender)));
        // Comes before the error test: an interrupted call also returns an error, whose own text
        // would not tell the user that time ran out.
        if (interrupted)
            throw ReportError(
                QStringLiteral("El guion del informe se detuvo en %1: tardó demasiado "
                               "(¿un ciclo sin fin?)")
                    .arg(where));
        if (!result.isError())
            return;
        const int line = result.property(QStringLiteral("lineNumber")).toInt();
        throw ReportError(QStringLiteral("Error en el guion del informe (%1, línea %2): %3")
                              .arg(where)
                              .arg(line)
                              .arg(result.toString()));
    }
};

ReportScript::ReportScript(std::function<DataCursor *(const QString &name)> cursor,
                           QStringList dataSetNames,
                           std::function<void(const QString &name, QVariant &value)> getValue)
    : d(std::make_unique<Private>())
{
    // No engine is made here; call() raises an error until start() has run.
    d->cursor = std::move(cursor);
    d->dataSetNames = std::move(dataSetNames);
    d->getValue = std::move(getValue);
}

ReportScript::~ReportScript()
{
    // The order matters: the watchdog's thread holds a pointer to the engine, so it is joined
    // first, then the script values go, then the engine. The lock keeps interrupt() from touching
    // an engine that is being destroyed.
    d->watchdog.reset();
    d->senders.clear();
    std::lock_guard lock(d->engineMutex);
    d->engine.reset();
}

void ReportScript::setBudget(std::function<qint64()> bytesLeft)
{
    d->budget.bytesLeft = std::move(bytesLeft);
}

void ReportScript::interrupt()
{
    std::lock_guard lock(d->engineMutex);
    // Recorded even when there is no engine yet; start() clears it on making a new one, so a
    // request from before that moment does not carry over.
    d->interruptRequested = true;
    if (d->engine)
        d->engine->setInterrupted(true);
}

void ReportScript::start(ReportModel &run)
{
    // Takes down what an earlier start() left, in the destructor's order, so one object can serve
    // several runs. The old wrappers are freed after the old engine is gone.
    d->watchdog.reset();
    d->senders.clear();
    {
        std::lock_guard lock(d->engineMutex);
        d->engine = std::make_unique<QJSEngine>();
        d->interruptRequested = false;
    }
    d->budget.refused = false;
    d->objects.clear();
    d->language = run.scriptLanguage;
    // An empty language counts as JavaScript, and the comparison ignores case. A blank script
    // passes whatever its language, so a report without code still prepares.
    if (!run.script.trimmed().isEmpty() && !run.scriptLanguage.isEmpty() &&
        run.scriptLanguage.compare(QLatin1String("JavaScript"), Qt::CaseInsensitive) != 0)
        throw ReportError(QStringLiteral("El lenguaje de guion \"%1\" no está disponible; los "
                                         "informes usan JavaScript")
                              .arg(run.scriptLanguage));
    QJSEngine &engine = *d->engine;
    engine.installExtensions(QJSEngine::ConsoleExtension);
    QJSValue global = engine.globalObject();
    const auto expose = [&](const QString &name, std::unique_ptr<QObject> object) {
        // Without this the engine's garbage collector could delete an object that the objects list
        // also owns.
        QJSEngine::setObjectOwnership(object.get(), QJSEngine::CppOwnership);
        QJSValue value = engine.newQObject(object.get());
        global.setProperty(name, value);
        // A repeated name replaces the earlier one, both as a global and as a sender, so the last
        // band or element exposed under it wins.
        d->senders.insert(name, value);
        d->objects.push_back(std::move(object));
    };
    // The wrappers store the addresses of these bands and elements, so neither list may grow,
    // shrink or be reassigned while the script is in use.
    for (Band &band : run.bands) {
        expose(band.name, std::make_unique<BandObject>(&band));
        for (Element &element : band.elements)
            expose(element.name, std::make_unique<ElementObject>(&element, &d->budget));
    }
    auto host = std::make_unique<HostObject>(&engine, d->cursor, d->getValue);
    host->m_budget = &d->budget;
    QJSEngine::setObjectOwnership(host.get(), QJSEngine::CppOwnership);
    global.setProperty(QStringLiteral("__host"), engine.newQObject(host.get()));
    d->objects.push_back(std::move(host));
    // One function expression, called below with the global object as `this`. Each guard swaps a
    // built-in for a version that computes its size, reserves it and then calls the original:
    // 'ab'.repeat(1000) asks for 2 * 2 * 1000 = 4000 bytes, ['abc', 'de'].join('-') for 2 * (1 + 3
    // + 2) = 12, and new Float64Array(1000) for 8000. Array slots count as 16 bytes. A dataset
    // name becomes a proxy whose property reads go to __host.field; symbol keys give undefined.
    QJSValue setup = engine.evaluate(QStringLiteral(
        "(function (names) {"
        "  var g = this;"
        "  g.Get = function (n) { return __host.variable(n); };"
        "  g.FloatToStr = function (x) { return __host.floatToStr(Number(x)); };"
        "  g.IntToStr = function (x) { return String(Math.trunc(Number(x))); };"
        // Built-ins that make a large value in one step ask first.
        "  var reserve = function (n) { __host.reserve(Number(n) || 0); };"
        "  var guard = function (o, name, bytes) {"
        "    var f = o[name];"
        "    Object.defineProperty(o, name, { writable: true, configurable: true,"
        "      value: function () { reserve(bytes.apply(this, arguments));"
        "                           return f.apply(this, arguments); } });"
        "  };"
        "  var count = function (n) { return Math.max(0, Number(n) || 0); };"
        "  var chars = function (s) { return 2 * String(s).length; };"
        "  guard(String.prototype, 'repeat', function (n) {"
        "    return chars(this) * count(n); });"
        "  guard(String.prototype, 'padStart', function (n) { return 2 * count(n); });"
        "  guard(String.prototype, 'padEnd', function (n) { return 2 * count(n); });"
        "  guard(Array.prototype, 'fill', function () { return 16 * count(this.length); });"
        // A join, a concat: as long as their pieces together, which a few
        // large pieces make huge (the length alone says nothing of that).
        // An object's own text is checked when it is made (an inner join).
        "  var size = function (v) { return typeof v === 'string' ? v.length"
        "    : v === undefined || v === null || typeof v === 'object'"
        "      || typeof v === 'function' ? 0 : String(v).length; };"
        "  guard(Array.prototype, 'join', function (sep) {"
        "    var n = count(this.length), total = 0;"
        "    if (n > 1) total = (sep === undefined ? 1 : String(sep).length) * (n - 1);"
        "    for (var i = 0; i < n; ++i) total += size(this[i]);"
        "    return 2 * total; });"
        "  guard(String.prototype, 'concat', function () {"
        "    var total = String(this).length;"
        "    for (var i = 0; i < arguments.length; ++i) total += size(arguments[i]);"
        "    return 2 * total; });"
        "  guard(Array.prototype, 'concat', function () {"
        "    var total = count(this.length);"
        "    for (var i = 0; i < arguments.length; ++i)"
        "      total += Array.isArray(arguments[i]) ? count(arguments[i].length) : 1;"
        "    return 16 * total; });"
        "  guard(Array, 'from', function (a) { return 16 * count(a && a.length); });"
        "  ['ArrayBuffer', 'SharedArrayBuffer', 'Int8Array', 'Uint8Array',"
        "   'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array',"
        "   'Uint32Array', 'Float32Array', 'Float64Array'].forEach(function (n) {"
        "    var t = g[n];"
        "    if (typeof t !== 'function') return;"
        "    g[n] = new Proxy(t, { construct: function (c, args, nt) {"
        "      if (typeof args[0] === 'number')"
        "        reserve(args[0] * (c.BYTES_PER_ELEMENT || 1));"
        "      return Reflect.construct(c, args, nt); } });"
        "  });"
        "  names.forEach(function (ds) {"
        "    g[ds] = new Proxy({}, { get: function (t, f) {"
        "      return typeof f === 'string' ? __host.field(ds, f) : undefined; } });"
        "  });"
        "})"));
    // Dataset proxies are installed after the bands and elements, so a dataset with the same name
    // takes over the global, while the sender map still gives the element.
    QJSValue names = engine.newArray(uint(d->dataSetNames.size()));
    for (int i = 0; i < d->dataSetNames.size(); ++i)
        names.setProperty(quint32(i), d->dataSetNames.at(i));
    // Runs before the report's script, which therefore finds the guarded built-ins already in
    // place. No watchdog exists yet, hence the false.
    d->check(setup.callWithInstance(global, {names}), QStringLiteral("inicio"), false);

    d->watchdog = std::make_unique<Watchdog>(&engine);
    {
        std::lock_guard lock(d->engineMutex);
        // Raises the flag again for a request received since the engine was made, so that the main
        // block stops too; begin() does not clear it.
        if (d->interruptRequested)
            engine.setInterrupted(true);
    }
    d->watchdog->begin();
    // Running the main block also defines the script's functions as globals, where call() finds
    // them. Numbering from 1 makes the line in an error message match the script's text.
    QJSValue result = engine.evaluate(run.script, QStringLiteral("guion"), 1);
    // end() is evaluated as an argument, so timing has stopped and the flag is cleared before
    // check() can throw.
    d->check(result, QStringLiteral("bloque principal"), d->watchdog->end());
}

void ReportScript::setTimeLimit(int milliseconds)
{
    // Zero or a negative value becomes 1 ms, not "no limit".
    gTimeLimitMs = qMax(1, milliseconds);
}

int ReportScript::timeLimit()
{
    return gTimeLimitMs.load();
}

void ReportScript::call(const QString &procedure, const QString &senderName)
{
    if (!d->engine)
        throw ReportError(QStringLiteral("El guion del informe no se ha iniciado"));
    // Looked up by name on the global object at each call, so a script that reassigns a global
    // function changes what later events run.
    QJSValue function = d->engine->globalObject().property(procedure);
    if (!function.isCallable())
        throw ReportError(QStringLiteral("El procedimiento \"%1\" del guion del informe no existe")
                              .arg(procedure));
    d->watchdog->begin();
    // A sender name that was not exposed gives a default QJSValue, and the procedure receives
    // undefined.
    QJSValue result = function.call({d->senders.value(senderName)});
    // Called before check(), which may throw; otherwise the watchdog would go on timing a script
    // that has already returned.
    const bool interrupted = d->watchdog->end();
    d->check(result, procedure, interrupted, senderName);
}

} // namespace platform::report

#include "script.moc"
