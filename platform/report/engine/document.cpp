// The prepared document: pages of primitives, its painting, search and file.
#include "platform/report/engine/document.h"
#include "platform/report/engine/paintfont.h"

#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/units.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFont>
#include <QIODevice>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <mutex>

namespace platform::report {

namespace {

constexpr double cReferencePxPerMm = cReferenceDpi / cMmPerInch;
constexpr quint32 cMagic = 0x56525044; // "VRPD"
constexpr quint16 cVersion = 1;

// Colours travel as a validity flag and their ARGB value: QDataStream's own
// form of a QColor takes a damaged file's bytes as a colour name.
struct ColorValue
{
    // A reference, so that reading into a temporary wrapper fills the caller's colour.
    QColor &color;
};
struct ConstColorValue
{
    const QColor &color;
};
QDataStream &operator<<(QDataStream &out, ConstColorValue c)
{
    // The value is written even for an invalid colour, so a colour takes the same room in the file
    // either way.
    return out << c.color.isValid() << quint32(c.color.rgba());
}
QDataStream &operator>>(QDataStream &in, ColorValue c)
{
    bool valid = false;
    quint32 rgba = 0;
    in >> valid >> rgba;
    c.color = valid ? QColor::fromRgba(rgba) : QColor();
    return in;
}

// Places within ten metres of the page's corner: what a damaged file says
// beyond that is not drawn.
bool sane(const QRectF &r)
{
    // The comparison is negated so that NaN, which fails every comparison, is refused too.
    for (const double v : {r.x(), r.y(), r.width(), r.height()})
        if (!(std::abs(v) <= 10000))
            return false;
    return true;
}

// One limit for all documents of the process, though each counts its own images against it.
// Atomic, because painting threads read it while it may be set.
std::atomic<qint64> gDecodedLimit{qint64(256) * 1024 * 1024};

QSizeF sizeMmOf(const QImage &image)
{
    // A picture that does not state its resolution is taken at 96 dots per inch, so 96 pixels come
    // out 25.4 mm wide.
    const double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 96 / 0.0254;
    return QSizeF(image.width() * 1000.0 / dpmX, image.height() * 1000.0 / dpmY);
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Draws a shaped line in `box` (device units) as drawText aligns a single
// line: horizontally by `flags`, centred vertically. `scale`: device units
// per reference device unit.
void drawShaped(QPainter &painter, const ShapedLine &line, const QRectF &box, int flags,
                double scale)
{
    const double width = line.width * scale;
    double x = box.left();
    if (flags & Qt::AlignRight)
        x = box.right() - width;
    else if (flags & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    const double y = box.top() + (box.height() - line.height * scale) / 2;
    if (std::abs(scale - 1) < 1e-9) {
        for (const QGlyphRun &run : line.runs)
            painter.drawGlyphRun(QPointF(x, y), run);
        return;
    }
    const QTransform device = painter.worldTransform();
    // Glyphs are first scaled and moved to (x, y), and then go through the transform the painter
    // already had, so the caller's zoom and offset still apply.
    painter.setWorldTransform(QTransform(scale, 0, 0, scale, x, y) * device);
    for (const QGlyphRun &run : line.runs)
        painter.drawGlyphRun(QPointF(), run);
    // Put back at once, because the page's next primitives are placed with the caller's transform.
    painter.setWorldTransform(device);
}

} // namespace

// Fonts are given in points of the page; the painter's device may be at any
// resolution and zoom, so the size is scaled to come out at the same
// millimetres on every device.
QFont paintFont(const FontSpec &fontSpec, double unitsPerMm, const QPaintDevice *device)
{
    QFont font(fontSpec.family);
    const double dpi = device ? device->logicalDpiY() : 96.0;
    // At 96 dpi and 96 / 25.4 units per mm a 10 pt font stays 10; at twice the zoom it becomes 20.
    // The lower bound is there because Qt refuses a size of zero or less.
    font.setPointSizeF(qMax(0.01, fontSpec.pointSize * unitsPerMm * cMmPerInch / dpi));
    font.setBold(fontSpec.bold);
    font.setItalic(fontSpec.italic);
    font.setUnderline(fontSpec.underline);
    font.setStrikeOut(fontSpec.strikeOut);
    // Hinting would round glyph widths differently at each resolution, and lines would no longer
    // keep their measured width.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The decoded images kept, by index; painting may happen on other threads
// (page pictures made in the background).
struct Document::Decoded
{
    std::mutex mutex;
    QHash<int, QImage> images;
    qint64 bytes = 0;
};

Document::Document() : m_decoded(std::make_unique<Decoded>()) {}
Document::~Document() = default;

// Gives a null image for an index out of range. Otherwise the picture comes from the kept ones or
// is decoded from its stored bytes.
QImage Document::image(int index) const
{
    if (index < 0 || index >= m_images.size())
        return QImage();
    {
        std::lock_guard lock(m_decoded->mutex);
        const auto found = m_decoded->images.constFind(index);
        if (found != m_decoded->images.constEnd())
            return found.value();
    }
    // Decoded without the lock, so that a large picture does not hold up threads that paint
    // others.
    const QImage decoded = QImage::fromData(m_images.at(index).encoded);
    const qint64 size = decoded.sizeInBytes();
    const qint64 limit = gDecodedLimit.load();
    std::lock_guard lock(m_decoded->mutex);
    // A picture larger than the whole limit is returned but not kept. With a limit of 256 MB and
    // 200 held, one of 100 clears the others and stays alone.
    if (size <= limit) {
        // The others make room: the next page most often shows the same.
        if (m_decoded->bytes + size > limit) {
            m_decoded->images.clear();
            m_decoded->bytes = 0;
        }
        m_decoded->images.insert(index, decoded);
        m_decoded->bytes += size;
    }
    return decoded;
}

// Answers from the size stored with the picture, so laying out a band does not decode it.
QSizeF Document::imageSizeMm(int index) const
{
    return index >= 0 && index < m_images.size() ? m_images.at(index).sizeMm : QSizeF();
}

qint64 Document::decodedImageBytes() const
{
    std::lock_guard lock(m_decoded->mutex);
    return m_decoded->bytes;
}

// A lower limit frees nothing at once; it is applied when a picture is next decoded. Negative
// values count as 0.
void Document::setDecodedImageLimit(qint64 bytes)
{
    gDecodedLimit = qMax<qint64>(0, bytes);
}

QSizeF Document::pageSizeMm(int page) const
{
    return page >= 0 && page < m_pages.size() ? m_pages.at(page).sizeMm : QSizeF();
}

void Document::paintPage(int page, QPainter &painter) const
{
    const QPaintDevice *device = painter.device();
    // Without a zoom the scale comes from the device's own resolution: about 3.78 units per mm at
    // 96 dpi.
    paintPage(page, painter, (device ? device->logicalDpiX() : 96.0) / 25.4);
}

// `k` is device units per millimetre, zoom included. The page's corner is at the painter's origin,
// so a caller places the page by translating the painter. A page out of range paints nothing.
void Document::paintPage(int page, QPainter &painter, double k) const
{
    if (page < 0 || page >= m_pages.size())
        return;
    const QPaintDevice *device = painter.device();
    const auto r = [k](const QRectF &mm) {
        return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
    };
    // Made once per painting, in the order of m_fonts, so that a primitive's font number finds its
    // font directly.
    QList<QFont> fonts;
    fonts.reserve(m_fonts.size());
    for (const FontSpec &fontSpec : m_fonts)
        fonts << paintFont(fontSpec, k, device);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Primitives are painted in the order they were added, so later ones cover earlier ones.
    for (const Primitive &p : m_pages.at(page).primitives) {
        switch (p.kind) {
        case Primitive::Text:
            painter.setPen(p.color.isValid() ? p.color : QColor(Qt::black));
            if (p.shaped) {
                // Shaped lines are drawn from the glyphs found when measuring, so they do not
                // depend on how this device would lay out the text.
                drawShaped(painter, *p.shaped, r(p.rectMm), p.flags, k / cReferencePxPerMm);
                break;
            }
            if (p.font >= 0 && p.font < fonts.size())
                painter.setFont(fonts.at(p.font));
            // Text without a shaped line, such as that of a loaded document, since save() does not
            // write the shapes. It is not clipped: a device that sets it slightly wider than
            // measured still shows its last letters.
            painter.drawText(r(p.rectMm), p.flags | Qt::TextSingleLine | Qt::TextDontClip, p.text);
            break;
        case Primitive::Line: {
            // A width of 0 still draws a line, one device pixel wide. Flat caps end it exactly at
            // its points.
            QPen pen(p.color.isValid() ? p.color : QColor(Qt::black), qMax(0.0, p.penWidthMm * k));
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(p.rectMm.left() * k, p.rectMm.top() * k),
                             QPointF(p.rectMm.right() * k, p.rectMm.bottom() * k));
            break;
        }
        case Primitive::Rect:
            // Unlike for a line, a width of 0 here means no outline, as for an element's
            // background.
            if (p.penWidthMm > 0)
                painter.setPen(QPen(p.color, p.penWidthMm * k));
            else
                painter.setPen(Qt::NoPen);
            painter.setBrush(p.fill.isValid() ? QBrush(p.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(r(p.rectMm));
            painter.setBrush(Qt::NoBrush);
            break;
        case Primitive::Image:
            if (p.image >= 0 && p.image < m_images.size())
                painter.drawImage(r(p.rectMm), image(p.image));
            break;
        }
    }
    painter.restore();
}

// The reference holds only until the next page is added, which may move the pages in memory.
PreparedPage &Document::addPage(const QSizeF &sizeMm)
{
    m_pages.append(PreparedPage{sizeMm, {}});
    return m_pages.last();
}

// Equal fonts share one entry. Entries are only ever appended, so an index given out stays good.
int Document::fontIndex(const FontSpec &font)
{
    const qsizetype i = m_fonts.indexOf(font);
    if (i >= 0)
        return int(i);
    m_fonts.append(font);
    return int(m_fonts.size() - 1);
}

int Document::imageIndex(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return -1;
    // The content decides: a logo repeated on 100 rows is decoded and stored once.
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    const auto found = m_imageByContent.constFind(key);
    if (found != m_imageByContent.constEnd())
        return found.value();
    // Decoded once here to know it is a picture and its size; kept as its
    // bytes.
    const QImage decoded = QImage::fromData(bytes);
    int index = -1;
    if (!decoded.isNull()) {
        m_images.append(StoredImage{bytes, sizeMmOf(decoded)});
        index = int(m_images.size() - 1);
    }
    // Bytes that are no picture are remembered as -1, so that the same bytes in later rows are not
    // tried again.
    m_imageByContent.insert(key, index);
    return index;
}

// Each call stores a new entry, even for a picture already held; only imageIndex() shares them.
int Document::addImage(const QImage &image)
{
    m_images.append(StoredImage{pngOf(image), sizeMmOf(image)});
    return int(m_images.size() - 1);
}

QList<TextMatch> Document::find(const QString &text, Qt::CaseSensitivity cs) const
{
    QList<TextMatch> matches;
    if (text.isEmpty())
        return matches;
    // Each wrapped line is a primitive of its own, so words split over two lines are not found. A
    // line holding the text twice gives one match, with the place of the whole line.
    for (int pg = 0; pg < m_pages.size(); ++pg) {
        const QList<Primitive> &prims = m_pages.at(pg).primitives;
        for (int i = 0; i < prims.size(); ++i)
            if (prims.at(i).kind == Primitive::Text && prims.at(i).text.contains(text, cs))
                matches.append(TextMatch{pg, i, prims.at(i).rectMm});
    }
    return matches;
}

// The order written here is the order load() reads. Fonts and images go before the pages, so that
// the indexes in primitives can be checked on reading.
void Document::save(QIODevice &device) const
{
    QDataStream out(&device);
    // Fixed, so that the file's form does not change with the Qt in use; load() sets the same.
    out.setVersion(QDataStream::Qt_6_4);
    out << cMagic << cVersion << title << preparedAt;
    out << qint32(m_fonts.size());
    for (const FontSpec &f : m_fonts)
        out << f.family << f.pointSize << f.bold << f.italic << f.underline << f.strikeOut
            << ConstColorValue{f.color};
    out << qint32(m_images.size());
    for (int i = 0; i < m_images.size(); ++i) {
        const QByteArray &encoded = m_images.at(i).encoded;
        // The file holds PNG: other pictures are turned into one, one at a time.
        out << (encoded.startsWith("\x89PNG\r\n\x1a\n") ? encoded : pngOf(image(i)));
    }
    out << qint32(m_pages.size());
    for (const PreparedPage &page : m_pages) {
        out << page.sizeMm << qint32(page.primitives.size());
        for (const Primitive &p : page.primitives)
            out << quint8(p.kind) << p.rectMm << p.text << p.font << p.image
                << ConstColorValue{p.color} << ConstColorValue{p.fill} << p.penWidthMm
                << qint32(p.flags) << p.element;
    }
    // One check at the end is enough, since the stream keeps its first error.
    if (out.status() != QDataStream::Ok)
        throw ReportError(QStringLiteral("No se pudo escribir el informe preparado"));
}

std::unique_ptr<Document> Document::load(QIODevice &device)
{
    const auto bad = [] {
        return ReportError(QStringLiteral("El archivo no es un informe preparado válido"));
    };
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    // Checked before the version, so a foreign file is called invalid and not a report of an
    // unsupported version.
    if (in.status() != QDataStream::Ok || magic != cMagic)
        throw bad();
    if (version != cVersion)
        throw ReportError(
            QStringLiteral("El informe preparado es de una versión no admitida (%1)").arg(version));
    auto doc = std::make_unique<Document>();
    in >> doc->title >> doc->preparedAt;
    // Counts are checked against what is left, so a damaged count cannot
    // make us allocate without bound.
    const auto count = [&](qint64 minimumItemBytes) {
        qint32 n = -1;
        in >> n;
        // With a minimum of 40 bytes, a count of 1000 needs 40000 bytes left. A sequential device
        // cannot tell what is left, so there only negative counts and read errors are refused.
        if (in.status() != QDataStream::Ok || n < 0 ||
            (!device.isSequential() && qint64(n) * minimumItemBytes > device.bytesAvailable()))
            throw bad();
        return n;
    };
    for (qint32 i = 0, n = count(8); i < n; ++i) {
        FontSpec f;
        in >> f.family >> f.pointSize >> f.bold >> f.italic >> f.underline >> f.strikeOut >>
            ColorValue{f.color};
        // Negated, like the checks below, so that NaN is refused.
        if (!(f.pointSize > 0 && f.pointSize <= 1000))
            throw bad();
        doc->m_fonts.append(f);
    }
    for (qint32 i = 0, n = count(4); i < n; ++i) {
        QByteArray png;
        in >> png;
        // Only its header is read now: a page that shows it decodes it.
        QBuffer buffer(&png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "PNG");
        const QSize pixels = reader.size();
        if (in.status() != QDataStream::Ok || !reader.canRead() || pixels.isEmpty())
            throw bad();
        // The size assumes 96 dpi, whatever the picture states. Painting does not depend on it,
        // because each image primitive carries its own rectangle.
        doc->m_images.append(StoredImage{png, QSizeF(pixels) * (25.4 / 96)});
    }
    for (qint32 pg = 0, n = count(20); pg < n; ++pg) {
        PreparedPage page;
        in >> page.sizeMm;
        if (!sane(QRectF(QPointF(), page.sizeMm)) || page.sizeMm.isEmpty())
            throw bad();
        for (qint32 i = 0, m = count(40); i < m; ++i) {
            Primitive p;
            quint8 kind = 0;
            qint32 flags = 0;
            in >> kind >> p.rectMm >> p.text >> p.font >> p.image >> ColorValue{p.color} >>
                ColorValue{p.fill} >> p.penWidthMm >> flags >> p.element;
            // All of this is checked before the primitive is kept: the kind must be a known one
            // before the cast below, and indexes must fall within the lists already read. Negative
            // indexes pass; they mean no font or image, and paintPage() skips them.
            if (in.status() != QDataStream::Ok || kind > Primitive::Image ||
                p.font >= doc->m_fonts.size() || p.image >= doc->m_images.size() ||
                !sane(p.rectMm) || !(p.penWidthMm >= 0 && p.penWidthMm <= 1000))
                throw bad();
            p.kind = Primitive::Kind(kind);
            p.flags = flags;
            page.primitives.append(std::move(p));
        }
        doc->m_pages.append(std::move(page));
    }
    if (in.status() != QDataStream::Ok)
        throw bad();
    return doc;
}

} // namespace platform::report
