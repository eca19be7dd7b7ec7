// A bounded fuzz run of template reading: the parameters report's template
// and a small one, mutated at random (fixed seed), must either load or raise
// ReportError; what loads must write and read back to the same text and
// prepare (over rows that answer any field) or raise ReportError. Anything
// else, or a crash, fails the run. Not part of the default test run:
//   fuzz_report_template [iterations] [seed]
#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/prepare.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/template.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

using namespace platform::report;

namespace {

// Three rows of any field.
class AnyCursor final : public DataCursor
{
public:
    explicit AnyCursor(QString name) : m_name(std::move(name)) {}
    QString name() const override { return m_name; }
    void open() override {}
    void first() override { m_row = 0; }
    void next() override { ++m_row; }
    // Rows are 0, 1 and 2; next() has no upper limit, so callers must test eof() and use first()
    // to start again, since open() leaves the row alone.
    bool eof() const override { return m_row >= 3; }
    bool isEmpty() const override { return false; }
    int recordCount() const override { return 3; }
    bool hasField(const QString &) const override { return true; }
    QStringList fieldNames() const override { return {}; }
    QVariant value(const QString &name) const override
    {
        // The parity of the name's length picks the type, so expressions meet both numbers and
        // strings: "A" gives 0, 1.5, 3 over the three rows, while "AB" gives "AB", "ABAB",
        // "ABABAB".
        return name.size() % 2 ? QVariant(m_row * 1.5) : QVariant(name.repeated(m_row + 1));
    }
    QString displayText(const QString &name) const override { return valueText(value(name)); }

private:
    QString m_name;
    int m_row = 0;
};

// Takes the text by value, so the caller's seed stays intact, and applies one to six random edits
// in sequence, each working on the result of the one before. The result can be empty.
QByteArray mutate(QByteArray text, QRandomGenerator &random)
{
    // Order matters here: case 5 below picks its numbers by position, from index 14 ("1e308") to
    // 18 ("99999999"). Add new tokens after those, or adjust the offset there.
    static const QList<QByteArray> tokens{"<",
                                          ">",
                                          "/>",
                                          "</band>",
                                          "<element kind='text' name='Z'>",
                                          "<band kind='master-data' "
                                          "name='Q' height='5' dataset='D'>",
                                          "\"",
                                          "&amp;",
                                          "&#0;",
                                          "]]>",
                                          "[",
                                          "]",
                                          "[PAGE#]",
                                          "[COUNT(X,0)]",
                                          "1e308",
                                          "-1",
                                          "nan",
                                          "0",
                                          "99999999",
                                          "\xff\xfe",
                                          "\0",
                                          "<!DOCTYPE x [<!ENTITY a 'aaaaaaaa'>]>",
                                          "&a;",
                                          "units96",
                                          "grow-to-tallest",
                                          "true",
                                          "maybe",
                                          "#12345",
                                          "<script>",
                                          "function"};
    const int edits = 1 + random.bounded(6);
    // The emptiness test comes before each edit because bounded() needs a positive limit and
    // text[at] needs an existing byte.
    for (int i = 0; i < edits && !text.isEmpty(); ++i) {
        const int at = random.bounded(int(text.size()));
        switch (random.bounded(6)) {
        case 0:
            text[at] = char(random.bounded(256));
            break;
        case 1:
            // Removes 1 to 40 bytes; a count that runs past the end just cuts off the tail.
            text.remove(at, 1 + random.bounded(40));
            break;
        case 2:
            text.insert(at, tokens.at(random.bounded(int(tokens.size()))));
            break;
        case 3: {
            // Copies up to 199 bytes starting at the chosen spot to another random spot, which
            // yields duplicated or wrongly nested elements. mid() shortens the piece when the text
            // ends sooner.
            const int length = random.bounded(200);
            text.insert(random.bounded(int(text.size())), text.mid(at, length));
            break;
        }
        case 4:
            text.truncate(at);
            break;
        case 5: {
            // A number attribute gets an extreme value.
            const qsizetype quote = text.indexOf("=\"", at);
            // The number goes in front of the old value, not in its place: height="5" with "-1"
            // becomes height="-15". With no =" after the chosen position, this edit changes
            // nothing.
            if (quote >= 0)
                text.insert(quote + 2, tokens.at(14 + random.bounded(5)));
            break;
        }
        }
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object is built, because Qt picks its platform plugin in
    // that constructor; offscreen lets the run work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Random text draws glyphs of every script; Qt's notes about them are noise here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Text that is not a number converts to 0, which skips both loops but still prepares and saves
    // the small template once.
    const int iterations = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const quint32 seed = argc > 2 ? QByteArray(argv[2]).toUInt() : 20261223;
    QFile file(QStringLiteral(VANDRA_SOURCE_DIR "/reports/frxRNmParpu.fr3"));
    if (!file.open(QIODevice::ReadOnly)) {
        // Exit codes differ: 2 when the template can't be opened, 1 when the round trip changes
        // the text, 0 when the run completes.
        std::fprintf(stderr, "no template\n");
        return 2;
    }
    const QList<QByteArray> seeds{
        file.readAll(),
        "<report units='mm'><page width='100' height='100'/><band kind='master-data' name='B' "
        "height='5' dataset='D'><element kind='text' name='T' width='20' height='5' "
        "stretch='grow'><text>[D.\"A\"] [PAGE#]/[TOTALPAGES#]</text></element></band></report>"};
    // One generator feeds both loops, so a failing iteration is reproduced by running from the
    // start with the same seed; the iteration count also shifts what the second loop draws.
    QRandomGenerator random(seed);
    int loaded = 0, refused = 0, prepared = 0;
    for (int i = 0; i < iterations; ++i) {
        // Even iterations mutate the report file and odd ones the small template.
        QByteArray text = mutate(seeds.at(i % seeds.size()), random);
        QBuffer in(&text);
        in.open(QIODevice::ReadOnly);
        ReportModel model;
        try {
            model = readTemplate(in, QStringLiteral("fuzz"));
        } catch (const ReportError &) {
            ++refused;
            continue;
        }
        ++loaded;
        // The comparison is between two written forms, not with the mutated input, so the input's
        // own spacing or attribute order doesn't matter.
        const QByteArray written = templateText(model);
        QByteArray copy = written;
        QBuffer again(&copy);
        again.open(QIODevice::ReadOnly);
        // This read is outside any try block on purpose of the check: a ReportError for text the
        // writer itself produced ends the program instead of counting as a refusal.
        if (templateText(readTemplate(again)) != written) {
            std::fprintf(stderr, "iteration %d: writing what was read changed the text\n", i);
            return 1;
        }
        AnyCursor d(QStringLiteral("D"));
        PrepareContext context;
        // Every dataset name gets the same cursor, so a mutated name still finds rows.
        context.cursor = [&d](const QString &) -> DataCursor * { return &d; };
        int pages = 0;
        context.progress = [&pages](const PrepareProgress &p) {
            pages = p.pages;
            return p.pages < 500; // a template that would fill a shelf stops here
        };
        try {
            // A null result or a ReportError is acceptable and leaves the count alone, so prepared
            // can be lower than loaded.
            if (prepare(model, context))
                ++prepared;
        } catch (const ReportError &) {
        }
    }
    std::printf("fuzz_report_template: %d iterations, %d loaded (%d prepared), %d refused, 0 "
                "crashes\n",
                iterations, loaded, prepared, refused);

    // Prepared-report files come from users too: damaged ones must be refused.
    QBuffer in(const_cast<QByteArray *>(&seeds.at(1)));
    // Read-only mode is what keeps the buffer from writing into the const seed behind the cast.
    in.open(QIODevice::ReadOnly);
    AnyCursor d(QStringLiteral("D"));
    PrepareContext context;
    context.cursor = [&d](const QString &) -> DataCursor * { return &d; };
    // The undamaged small template is used here, outside a try block, so an error in preparing it
    // ends the run.
    const auto doc = prepare(readTemplate(in), context);
    QByteArray saved;
    QBuffer out(&saved);
    out.open(QIODevice::WriteOnly);
    doc->save(out);
    int opened = 0, rejected = 0;
    for (int i = 0; i < iterations; ++i) {
        // Each round starts from the intact saved bytes, so damage doesn't build up between
        // rounds.
        QByteArray bytes = saved;
        const int edits = 1 + random.bounded(4);
        for (int e = 0; e < edits; ++e) {
            const int at = random.bounded(int(bytes.size()));
            // About one edit in four cuts the data short; the others overwrite a byte, possibly
            // with the value it already had, so a file that still opens is no failure.
            if (random.bounded(4) == 0)
                bytes.truncate(at);
            else if (!bytes.isEmpty())
                bytes[at] = char(random.bounded(256));
            if (bytes.isEmpty())
                break;
        }
        QBuffer damaged(&bytes);
        damaged.open(QIODevice::ReadOnly);
        try {
            const auto document = Document::load(damaged);
            // The image is declared before the painter so that it outlives it. The pixels are
            // never checked; painting only exercises the loaded content.
            QImage page(200, 260, QImage::Format_RGB32);
            QPainter painter(&page);
            for (int p = 0; p < document->pageCount(); ++p)
                document->paintPage(p, painter, 1.0);
            // Reached only after every page has painted, so a ReportError from painting counts as
            // refused, just like one from loading.
            ++opened;
        } catch (const ReportError &) {
            ++rejected;
        }
    }
    std::printf("fuzz_report_template: %d damaged prepared reports, %d opened, %d refused, 0 "
                "crashes\n",
                iterations, opened, rejected);
    return 0;
}
