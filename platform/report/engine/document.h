#pragma once

#include "platform/core/export.h"

// The prepared report: pages holding placed primitives (text runs, lines,
// rectangles, images) in millimetres, with fonts and images kept once in the
// document and referred to by index. The preview, the printer and the PDF
// writer all paint from it.

#include "platform/report/engine/model.h"

#include <QDateTime>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class QIODevice;
class QPainter;

namespace platform::report {

// What every paginated output paints from.
class VANDRA_EXPORT PageLayout
{
public:
    virtual ~PageLayout() = default;
    virtual int pageCount() const = 0;
    virtual QSizeF pageSizeMm(int page) const = 0;
    // Paints page `page` (0-based) with one millimetre = the device's
    // resolution / 25.4 device units, on top of the painter's transform.
    virtual void paintPage(int page, QPainter &painter) const = 0;
    // Paints at an explicit scale (device units per millimetre): the preview's zoom.
    virtual void paintPage(int page, QPainter &painter, double unitsPerMm) const = 0;
};

// A line of text as the preparation shaped it: the glyphs of the print font
// on the reference device (cReferenceDpi), placed from the line's top left.
// Painters draw these instead of shaping the text again. A cache, never
// written to a prepared file: made again when one is read.
struct VANDRA_EXPORT ShapedLine
{
    QList<QGlyphRun> runs;
    double width = 0;  // the text's natural width, reference device units
    double height = 0; // ascent and descent
};

struct VANDRA_EXPORT Primitive
{
    enum Kind : quint8 {
        Text,  // one laid-out line of text, drawn in rectMm with `flags` alignment
        Line,  // from rectMm.topLeft() to rectMm.bottomRight()
        Rect,  // filled with `fill` (if valid), outlined with `color` (if penWidthMm > 0)
        Image, // document image `image`, fitted to rectMm (already placed and scaled)
    };

    Kind kind = Text;
    QRectF rectMm;
    QString text;
    qint32 font = -1;  // index into Document::fonts()
    qint32 image = -1; // index into Document::images()
    QColor color;      // text or pen colour
    QColor fill;
    double penWidthMm = 0;
    int flags = 0;   // Qt::Alignment of a text run
    QString element; // name of the element it came from (search, designer, tests)
    // `text` shaped, when the preparation did it (shared by equal texts);
    // without it the text is shaped as it is painted.
    std::shared_ptr<const ShapedLine> shaped;
};

struct VANDRA_EXPORT PreparedPage
{
    QSizeF sizeMm;
    QList<Primitive> primitives;
};

struct VANDRA_EXPORT TextMatch
{
    int page = -1;
    int primitive = -1;
    QRectF rectMm; // the run that holds the match
};

class VANDRA_EXPORT Document final : public PageLayout
{
public:
    Document();
    ~Document() override;

    int pageCount() const override { return int(m_pages.size()); }
    QSizeF pageSizeMm(int page) const override;
    void paintPage(int page, QPainter &painter) const override;
    void paintPage(int page, QPainter &painter, double unitsPerMm) const override;

    const PreparedPage &page(int index) const { return m_pages.at(index); }
    const QList<PreparedPage> &pages() const { return m_pages; }
    const QList<FontSpec> &fonts() const { return m_fonts; }

    // Images are kept as their files' bytes and decoded when a page is
    // painted: a document of many large pictures costs their files, and the
    // decoded ones kept for the next paint stay within a bound.
    int imageCount() const { return int(m_images.size()); }
    // Image `index` decoded; a null image when it cannot be.
    QImage image(int index) const;
    // Its size on the page at its own resolution.
    QSizeF imageSizeMm(int index) const;
    // The bytes of the decoded images kept now.
    qint64 decodedImageBytes() const;
    // How many bytes of decoded images a document keeps (256 MB unless set);
    // one image larger than that is decoded for each paint.
    static void setDecodedImageLimit(qint64 bytes);

    // Building (prepare does this).
    PreparedPage &addPage(const QSizeF &sizeMm);
    PreparedPage &lastPage() { return m_pages.last(); }
    PreparedPage &page(int index) { return m_pages[index]; }
    int fontIndex(const FontSpec &font);     // the same font gives the same index
    int imageIndex(const QByteArray &bytes); // decodes once per distinct content; -1 if undecodable
    int addImage(const QImage &image);

    // Text search across pages, in page order then primitive order.
    QList<TextMatch> find(const QString &text, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    QString title;
    QDateTime preparedAt;

    // A prepared report in a file of ours (binary, versioned). load raises
    // ReportError with a Spanish message for a file that is not one.
    void save(QIODevice &device) const;
    static std::unique_ptr<Document> load(QIODevice &device);

private:
    struct StoredImage
    {
        QByteArray encoded; // the file's bytes
        QSizeF sizeMm;
    };
    struct Decoded;

    QList<PreparedPage> m_pages;
    QList<FontSpec> m_fonts;
    QList<StoredImage> m_images;
    QHash<QByteArray, int> m_imageByContent;
    std::unique_ptr<Decoded> m_decoded;
};

} // namespace platform::report
