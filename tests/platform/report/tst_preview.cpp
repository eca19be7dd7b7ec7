// The preview window: page navigation, zoom, search across pages, prepared
// reports saved and opened again, exports, page set-up that prepares again
// and a preparation cancelled from its progress dialog.

#include "reportfixture.h"
#include "tests/platform/report/pdfcheck.h"

#include "platform/report/designer/reportwindows.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/output/pdfexport.h"
#include "platform/report/preview/preview.h"
#include "platform/report/preview/previewpageview.h"
#include "platform/report/preview/previewprogress.h"
#include "platform/ui/app/filedialog.h"
#include "platform/ui/app/printer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace platform::report;

namespace {

// Five letter pages; "Empresa" is on the second and fourth, "empresa" on the fifth.
std::shared_ptr<Document> fivePages()
{
    auto doc = std::make_shared<Document>();
    doc->title = QStringLiteral("Prueba de vista previa");
    // The document keeps the fonts and a primitive refers to one by index, so the font is
    // registered once before any page uses it.
    const int font = doc->fontIndex(FontSpec{});
    for (int i = 0; i < 5; ++i) {
        // Letter size in millimetres, 8.5 x 11 inches. The zoom test repeats these two numbers to
        // work out the page's size in pixels, so both places must change together.
        PreparedPage &page = doc->addPage(QSizeF(215.9, 279.4));
        Primitive title;
        // The title drops 10 mm from page to page, at 20 mm on the first and 60 mm on the last, so
        // pages differ in layout as well as in text.
        title.rectMm = QRectF(20, 20 + 10 * i, 80, 5);
        title.text = QStringLiteral("Página %1").arg(i + 1);
        title.font = font;
        title.element = QStringLiteral("Memo1");
        page.primitives << title;
        // The index counts from 0, so 1, 3 and 4 are the second, fourth and fifth pages. The
        // search test counts on this: three matches when case is ignored, two for "Empresa" with
        // case respected.
        if (i == 1 || i == 3 || i == 4) {
            // Copying the title keeps its font index; only the place, the text and the element
            // name change.
            Primitive name = title;
            name.rectMm = QRectF(20, 200, 100, 5);
            name.text = i == 4 ? QStringLiteral("otra empresa") : QStringLiteral("Empresa Uno");
            name.element = QStringLiteral("Memo2");
            page.primitives << name;
        }
        Primitive line;
        line.kind = Primitive::Line;
        // A rectangle of no height gives a horizontal line, here from x = 10 to x = 200 mm.
        line.rectMm = QRectF(10, 260, 190, 0);
        line.penWidthMm = 0.5;
        page.primitives << line;
    }
    return doc;
}

// The window on screen with a document.
bool shows(Preview &preview, std::shared_ptr<const Document> document)
{
    preview.resize(800, 600);
    preview.setDocument(std::move(document));
    preview.show();
    // False when the window isn't exposed before the wait times out. Callers wrap this in QVERIFY,
    // because clicks, keys and screen grabs need a window that is really there.
    return QTest::qWaitForWindowExposed(&preview);
}

// A layout that counts the pages painted straight on a widget.
class CountingLayout final : public PageLayout
{
public:
    explicit CountingLayout(std::shared_ptr<const Document> document)
        : m_document(std::move(document))
    {
    }
    // Everything but the counting is passed on to the document, so a view lays out and paints the
    // same pages as it would without this wrapper.
    int pageCount() const override { return m_document->pageCount(); }
    QSizeF pageSizeMm(int page) const override { return m_document->pageSizeMm(page); }
    void paintPage(int page, QPainter &painter) const override
    {
        count(painter);
        m_document->paintPage(page, painter);
    }
    // Both overloads count before they forward. A view may paint through either one, and a paint
    // missed here would let the page-turn test pass wrongly.
    void paintPage(int page, QPainter &painter, double unitsPerMm) const override
    {
        count(painter);
        m_document->paintPage(page, painter, unitsPerMm);
    }
    // Mutable because painting is const. The test sets it back to 0 before each page turn.
    mutable int onWidget = 0;

private:
    void count(const QPainter &painter) const
    {
        // Painting into a pixmap or an image gives another device type and is not counted, so
        // pages painted ahead off the screen leave the number alone.
        if (painter.device()->devType() == QInternal::Widget)
            ++onWidget;
    }
    std::shared_ptr<const Document> m_document;
};

QAction *action(Preview &preview, const char *name)
{
    // Searches the whole tree of children by object name, so these names are part of what the
    // tests rely on: renaming an action in the window breaks them.
    auto *a = preview.findChild<QAction *>(QString::fromLatin1(name));
    if (!a)
        qFatal("no action %s", name);
    // qFatal ends the process, so the result is never null and callers use it without a check.
    return a;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. The slots share no fields, but some set state for the whole process, such
// as the print dialog runner and the report windows, and those put it back themselves.
class TstPreview : public QObject
{
    Q_OBJECT

private slots:
    void navigatesPages()
    {
        Preview preview;
        QVERIFY(shows(preview, fivePages()));
        PreviewPageView *view = preview.pageView();
        auto *number = preview.findChild<QSpinBox *>(QStringLiteral("pageNumber"));
        // The view counts pages from 0 and the number box from 1, so page 1 of the view reads as 2
        // in the box.
        QCOMPARE(view->currentPage(), 0);
        QVERIFY(!action(preview, "previousPage")->isEnabled());

        action(preview, "nextPage")->trigger();
        QCOMPARE(view->currentPage(), 1);
        QCOMPARE(number->value(), 2);
        action(preview, "lastPage")->trigger();
        QCOMPARE(view->currentPage(), 4);
        QVERIFY(!action(preview, "nextPage")->isEnabled());
        // The link works in both directions: the box followed the view above, and here the view
        // follows the box, 3 giving index 2.
        number->setValue(3);
        QCOMPARE(view->currentPage(), 2);
        QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(view->currentPage(), 3);
        QCOMPARE(number->value(), 4);
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view->currentPage(), 0);
        // Beyond the ends stays at the ends.
        view->setCurrentPage(99);
        QCOMPARE(view->currentPage(), 4);

        // The page list turns the view and follows it.
        auto *list = preview.findChild<QListView *>(QStringLiteral("thumbnails"));
        QCOMPARE(list->currentIndex().row(), 4);
        // Items of a list view are drawn in its viewport and visualRect uses the viewport's
        // coordinates, so the click goes there. Row 1 is the second page.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(1, 0)).center());
        QCOMPARE(view->currentPage(), 1);
        QCOMPARE(number->value(), 2);
    }

    // A page's picture in the list is drawn once the events waiting are
    // handled, blank until then: the page a turn shows never waits for it.
    void pagePicturesDrawnLater()
    {
        Preview preview;
        QVERIFY(shows(preview, fivePages()));
        const QAbstractItemModel *pages =
            preview.findChild<QListView *>(QStringLiteral("thumbnails"))->model();
        // Asks the model as the list would when it draws an item. The pixmap becomes an image
        // because only images can be compared by their pixels.
        const auto picture = [&](int page) {
            return pages->data(pages->index(page, 0), Qt::DecorationRole)
                .value<QPixmap>()
                .toImage();
        };
        // Asking for the picture returns a placeholder of some size at once, not a null picture.
        const QImage blank = picture(4);
        QVERIFY(!blank.isNull());
        // QTRY_VERIFY handles events between its attempts, which is what lets the picture be
        // drawn; a plain QVERIFY would look once and fail.
        QTRY_VERIFY(picture(4) != blank);
        // Placeholder and picture have the same size, so items in the list don't move when the
        // picture arrives.
        QCOMPARE(picture(4).size(), blank.size());
        // Drawn once: the same picture when asked again.
        QCOMPARE(picture(4), picture(4));
    }

    // A page turn after the window was idle copies what was painted ahead
    // meanwhile: no page is painted while the user waits, and the screen
    // shows the same pixels as painting the page there. Marks, a zoom, a
    // fit and a sideways scroll make earlier pictures stale.
    void turnsCopyPagesPaintedAhead()
    {
        std::shared_ptr<Document> doc = fivePages();
        Primitive box;
        box.kind = Primitive::Rect;
        // Fractional millimetres put the edges between whole pixels at many zooms, so a copy made
        // at a slightly different offset would tend to show in the pixel comparison.
        box.rectMm = QRectF(30.3, 100.7, 120.1, 40.2);
        box.penWidthMm = 0.3;
        box.fill = QColor(200, 220, 255);
        for (int i = 0; i < doc->pageCount(); ++i)
            doc->page(i).primitives << box;
        const auto layout = std::make_shared<CountingLayout>(doc);
        PreviewPageView view;
        view.resize(613, 457);
        view.setPageLayout(layout);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QWidget *area = view.viewport();
        // Reads the pixels from the screen. Grabbing the widget instead would make it paint again,
        // and the image would no longer show what the page turn left there.
        const auto onScreen = [&] {
            // grabWindow wants coordinates of the window, so the viewport's corner is mapped to
            // the view first; frame and scroll bars stay out of the image.
            const QPoint at = area->mapTo(&view, QPoint());
            return view.screen()
                ->grabWindow(view.winId(), at.x(), at.y(), area->width(), area->height())
                .toImage();
        };
        // Several rounds, since work done in one round of events may queue more for the next.
        const auto idle = [] {
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
        };
        // Captured by reference and shared by the steps: empty until the step that fills it, and
        // kept from then on, so setting the marks again below never changes what the page shows.
        QList<PreviewPageView::Highlight> marks;
        // The steps run in order on one view and each starts where the last one ended. From index
        // 0 the keys lead to 1, 2 and 1; after the jump to 3 they lead to 4, 3, 2, 3 and 4. Moving
        // or adding a step changes the pages of those after it, and zoom and scroll carry over
        // too.
        const struct
        {
            const char *what;
            std::function<void()> before;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } steps[] = {
            {"next", {}, Qt::Key_PageDown, {}},
            {"next again", {}, Qt::Key_PageDown, {}},
            {"back", {}, Qt::Key_PageUp, {}},
            {"the last, which cannot scroll to its top",
             [&] { view.setCurrentPage(3); },
             Qt::Key_PageDown,
             {}},
            {"back after a zoom", [&] { view.setZoom(1.37); }, Qt::Key_PageUp, {}},
            {"back after a sideways scroll",
             [&] { view.horizontalScrollBar()->setValue(57); },
             Qt::Key_PageUp,
             {}},
            {"next after marks",
             [&] {
                 // Set while the view is at index 2 and about to turn to 3, the two indices used
                 // here.
                 marks = {{2, QRectF(20, 20, 40, 5), true}, {3, QRectF(20, 200, 60, 5), false}};
                 view.setHighlights(marks);
             },
             Qt::Key_PageDown,
             {}},
            {"next in a fitted page",
             [&] { view.setZoomMode(PreviewPageView::FitPage); },
             Qt::Key_PageDown,
             {}},
        };
        for (const auto &[what, before, key, modifiers] : steps) {
            if (before)
                before();
            // The order matters: the change first, then the idle time in which pages are painted
            // ahead for the new state, and only then the counter's reset, since ordinary repaints
            // caused by the change also count.
            idle();
            layout->onWidget = 0;
            QTest::keyClick(&view, key, modifiers);
            // repaint paints before it returns, unlike update, so the counter and the screen are
            // settled for the checks that follow.
            view.viewport()->repaint();
            QVERIFY2(layout->onWidget == 0, what);
            const QImage copied = onScreen();
            // Marks set again make every picture stale: the page is painted.
            view.setHighlights(marks);
            view.viewport()->repaint();
            // Shows that the counter does notice direct painting and that the second image is
            // freshly painted. Without this the comparison below could be of one copy with itself.
            QVERIFY2(layout->onWidget > 0, what);
            QVERIFY2(copied == onScreen(), what);
        }
    }

    void zooms_data()
    {
        QTest::addColumn<QString>("step");
        // Rows with 0 have no fixed answer, as it depends on the viewport's size; they are checked
        // in the branches for the fit modes instead.
        QTest::addColumn<double>("zoom"); // expected, 0: checked by fit

        QTest::newRow("fit width") << "fit width" << 0.0;
        QTest::newRow("fit page") << "fit page" << 0.0;
        // The 7 is the entry's index in the zoom box, so adding or reordering entries there
        // changes this row.
        QTest::newRow("box 200 %") << "box 7" << 2.0;
        QTest::newRow("typed percentage") << "type 150" << 1.5;
        QTest::newRow("typed nonsense keeps zoom") << "type abc" << 1.0;
        QTest::newRow("ctrl+wheel up") << "wheel 1" << 1.25;
        // One step is a factor of 1.25, so two steps down from 1.0 give 1 / 1.25 / 1.25 = 0.64.
        QTest::newRow("ctrl+wheel down twice") << "wheel -2" << 0.64;
        QTest::newRow("zoom in button") << "in" << 1.25;
        // The typed value is a percentage, a zoom of 1000, and is cut to the limit instead of
        // being refused.
        QTest::newRow("never beyond the largest") << "type 100000" << PreviewPageView::cMaxZoom;
    }
    void zooms()
    {
        QFETCH(QString, step);
        QFETCH(double, zoom);
        Preview preview;
        QVERIFY(shows(preview, fivePages()));
        PreviewPageView *view = preview.pageView();
        auto *box = preview.findChild<QComboBox *>(QStringLiteral("zoom"));
        // Every row starts from a known fixed zoom; the wheel, button and nonsense rows expect
        // results relative to 1.0.
        view->setZoom(1.0);

        const QStringList words = step.split(u' ');
        // Pixels per millimetre at zoom 1. At 96 dpi a letter page is 816 x 1056 pixels.
        const double pxPerMm = view->logicalDpiX() / 25.4;
        const QSizeF page(215.9 * pxPerMm, 279.4 * pxPerMm);
        if (step == QLatin1String("fit width")) {
            view->setZoomMode(PreviewPageView::FitWidth);
            const double width = page.width() * view->zoom();
            QVERIFY(width <= view->viewport()->width());
            // The fitted page may leave up to 30 pixels of the width free, which also catches a
            // fit that is merely small enough.
            QVERIFY(width >= view->viewport()->width() - 30);
        } else if (step == QLatin1String("fit page")) {
            view->setZoomMode(PreviewPageView::FitPage);
            QVERIFY(page.width() * view->zoom() <= view->viewport()->width());
            QVERIFY(page.height() * view->zoom() <= view->viewport()->height());
        } else if (words[0] == QLatin1String("box")) {
            box->setCurrentIndex(words[1].toInt());
            // Changing the index from code doesn't emit activated, which Qt keeps for a choice
            // made by the user, so the test emits it itself.
            emit box->activated(words[1].toInt());
        } else if (words[0] == QLatin1String("type")) {
            box->lineEdit()->setText(words[1]);
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        } else if (words[0] == QLatin1String("wheel")) {
            const QPoint at = view->viewport()->rect().center();
            // A wheel notch is 120 units. The row with -2 sends a single event of -240, so the
            // view has to apply both steps from one event.
            QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(),
                              QPoint(0, 120 * words[1].toInt()), Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
            // Sent to the viewport because that is the widget under the pointer in a scroll area.
            QApplication::sendEvent(view->viewport(), &wheel);
        } else if (words[0] == QLatin1String("in")) {
            action(preview, "zoomIn")->trigger();
        }
        if (zoom > 0) {
            // The steps are floating-point products and quotients, so the zoom is compared with a
            // tolerance, not exactly.
            QVERIFY2(qAbs(view->zoom() - zoom) < 1e-9, qPrintable(QString::number(view->zoom())));
            QCOMPARE(view->zoomMode(), PreviewPageView::FixedZoom);
        }
    }

    void findsAcrossPages()
    {
        Preview preview;
        QVERIFY(shows(preview, fivePages()));
        PreviewPageView *view = preview.pageView();

        QVERIFY(preview.findText(QStringLiteral("empresa")));
        QCOMPARE(preview.matchCount(), 3);
        QCOMPARE(view->currentPage(), 1);
        // The same text again moves on to the next match instead of starting over; the count stays
        // that of the whole document.
        QVERIFY(preview.findText(QStringLiteral("empresa")));
        QCOMPARE(view->currentPage(), 3);
        QVERIFY(preview.findText(QStringLiteral("empresa")));
        QCOMPARE(view->currentPage(), 4);
        QVERIFY(preview.findText(QStringLiteral("empresa"))); // wraps to the first
        QCOMPARE(view->currentPage(), 1);
        QVERIFY(preview.findText(QStringLiteral("empresa"), true)); // and back
        QCOMPARE(view->currentPage(), 4);

        // The match is marked on the page where it is.
        view->setZoom(1.0);
        view->setCurrentPage(3);
        // Other case rules make a new search, which begins at the page in view: the match on index
        // 3 is taken, not the first one on index 1. "otra empresa" no longer counts, leaving 2.
        QVERIFY(preview.findText(QStringLiteral("Empresa"), false, Qt::CaseSensitive));
        QCOMPARE(preview.matchCount(), 2);
        QCOMPARE(view->currentPage(), 3);
        QApplication::processEvents();
        const QImage shot = view->viewport()->grab().toImage();
        bool marked = false;
        for (int y = 0; y < shot.height() && !marked; y += 2)
            for (int x = 0; x < shot.width() && !marked; x += 2) {
                // Accepts an orange tone: much red, middling green, little blue. White paper fails
                // on green and blue, black text on red. Every second pixel each way is enough for
                // a mark the size of a word.
                const QColor c = shot.pixelColor(x, y);
                marked = c.red() > 200 && c.green() > 100 && c.green() < 200 && c.blue() < 120;
            }
        QVERIFY2(marked, "no mark of the current match on the page");

        // Through the search box: nothing found says so.
        auto *edit = preview.findChild<QLineEdit *>(QStringLiteral("findText"));
        edit->setText(QStringLiteral("inexistente"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(preview.matchCount(), 0);
        QCOMPARE(preview.statusBar()->currentMessage(),
                 QStringLiteral("No se encontró «inexistente»."));
    }

    void savesAndOpensPreparedReports()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("informe.vpr"));
        Preview preview;
        const auto doc = fivePages();
        preview.setDocument(doc);
        preview.saveDocument(path);

        Preview other;
        other.openDocument(path);
        QVERIFY(other.document());
        // The pages are compared through the fixture's description of them, and the title
        // separately after it.
        QCOMPARE(describe(*other.document()), describe(*doc));
        QCOMPARE(other.document()->title, doc->title);
        QCOMPARE(other.windowTitle(), QStringLiteral("Vista previa - Prueba de vista previa"));
        // A document from a file is not prepared again nor designed.
        QVERIFY(!action(other, "pageSetup")->isEnabled());
        QVERIFY(!action(other, "edit")->isEnabled());
    }

    void refusesMalformedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        Preview preview;
        preview.setDocument(fivePages());
        QTemporaryDir dir;
        preview.saveDocument(dir.filePath(QStringLiteral("a.vpr")));
        QFile saved(dir.filePath(QStringLiteral("a.vpr")));
        saved.open(QIODevice::ReadOnly);
        // The damaged rows are cut from a report saved just now, so they follow the file format
        // when it changes.
        const QByteArray valid = saved.readAll();

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text file") << QByteArray("no es un informe\n");
        QTest::newRow("truncated") << valid.left(valid.size() / 2);
        QByteArray version = valid;
        // Writing to the copy detaches it, so the valid bytes stay intact for the next row.
        version[5] = char(0x7f); // a version from the future
        QTest::newRow("unknown version") << version;
        // Keeps the first six bytes, which include the one changed above, so this row gets past a
        // check of the header and fails in what follows.
        QTest::newRow("header then noise") << valid.left(6) + QByteArray(4096, '\xff');
    }
    void refusesMalformedFiles()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("malo.vpr"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is buffered; otherwise the preview could read a shorter file
        // than the row describes.
        file.close();

        Preview preview;
        const auto shown = fivePages();
        preview.setDocument(shown);
        try {
            preview.openDocument(path);
            // QFAIL records the failure and returns from the slot; it is reached only when opening
            // threw nothing.
            QFAIL("a malformed prepared report was opened");
        } catch (const ReportError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        // What was shown stays.
        QCOMPARE(preview.document(), std::shared_ptr<const Document>(shown));
    }

    void refusesHugeFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("enorme.vpr"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(600) * 1024 * 1024)); // sparse: no disk spent
        file.close();
        Preview preview;
        try {
            preview.openDocument(path);
            QFAIL("a huge file was read");
        } catch (const ReportError &e) {
            // A file of zeros would be refused for its contents as well, so the message is checked
            // to make sure that the size was the reason.
            QVERIFY2(e.message().contains(QStringLiteral("demasiado grande")),
                     qPrintable(e.message()));
        }
    }

    // The print command prints the pages the user chose on the current printer.
    void printsOnTheCurrentPrinter()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("impreso.pdf"));
        int offered = 0;
        // Stands in for the print dialog: it sets up the printer as a user would and returns true
        // for accepted. It holds references to locals of this slot, so it has to be removed before
        // they go.
        Preview::setPrintDialogRunner([&](QPrinter &printer, int pages) {
            offered = pages;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setPrintRange(QPrinter::PageRange);
            // Printer pages count from 1 and both ends are included, so two pages are printed.
            printer.setFromTo(2, 3);
            return true;
        });
        Preview preview;
        preview.setDocument(fivePages());
        action(preview, "print")->trigger();
        Preview::setPrintDialogRunner(nullptr);
        // The printer is shared by the whole process. The file name and page range set by the
        // runner are undone before the checks, so a failing check can't leave them to later tests.
        QPrinter &printer = platform::ui::Printer();
        printer.setOutputFileName(QString());
        printer.setPrintRange(QPrinter::AllPages);
        QCOMPARE(offered, 5);
        VERIFY_PDF_VALID(path);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        // Also false when the program can't be started, so this test needs pdfinfo and pdftotext
        // installed.
        QVERIFY(info.waitForFinished(30000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        // The word boundary keeps a count such as 20 from passing as 2.
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))),
                 qPrintable(out));
        // The dash makes pdftotext write to standard output instead of a file.
        info.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY(info.waitForFinished(30000));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY(text.contains(QStringLiteral("Página 2")) &&
                text.contains(QStringLiteral("Página 3")));
        QVERIFY(!text.contains(QStringLiteral("Página 1")));
    }

    void exports()
    {
        QTemporaryDir dir;
        Preview preview;
        preview.setDocument(fivePages());
        PdfExport pdf;
        pdf.settings.author = QStringLiteral("Autor");
        const QString path = dir.filePath(QStringLiteral("informe.pdf"));
        // Must come before the quick exports, which take their folder from this path.
        preview.exportDocument(pdf, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        VERIFY_PDF_VALID(path);

        // Quick exports land beside the last export and never over one.
        const QString first = preview.quickExport();
        const QString second = preview.quickExport();
        QCOMPARE(QFileInfo(first).absolutePath(), QFileInfo(path).absolutePath());
        QVERIFY(first != second);
        // The name comes from the document's title, not from the file exported before.
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("Prueba de vista previa.pdf"));
        QVERIFY(QFileInfo(second).size() > 0);
        VERIFY_PDF_VALID(first);
    }

    void pageSetupPreparesAgain()
    {
        ReportFixture fixture(12);
        QVERIFY(fixture.report.prepareReport());
        Preview preview;
        // Needs a report already prepared: its document is shown at once and its page count is
        // read on the next line.
        preview.setReport(&fixture.report);
        const int portraitPages = preview.document()->pageCount();
        QVERIFY(action(preview, "pageSetup")->isEnabled());

        const QPageLayout landscape(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                    QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        QVERIFY(preview.applyPageLayout(landscape));
        // The new layout is written back to the report's template, with A4 stored as paper code 9,
        // so it isn't only a setting of the window.
        QCOMPARE(fixture.report.model().page.paperCode, 9);
        QCOMPARE(fixture.report.model().page.orientation, QPageLayout::Landscape);
        const QSizeF size = preview.document()->pageSizeMm(0);
        // Half a millimetre of tolerance covers rounding between paper units; landscape A4 is 297
        // x 210.
        QVERIFY2(qAbs(size.width() - 297) < 0.5 && qAbs(size.height() - 210) < 0.5,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        QVERIFY(preview.document()->pageCount() > portraitPages); // lower pages hold fewer rows
        QCOMPARE(preview.document(), fixture.report.preparedDocument());
    }

    // On a small screen the preview opens inside it, at the zoom of its
    // template; a prepared report opened from a file has no page set-up.
    void opensInsideTheScreenAtTheTemplatesZoom()
    {
        ReportFixture fixture(12);
        // Template properties are text, so "1" has to become a zoom of 1.0 in fixed mode. It is
        // set before the preview gets the report.
        fixture.report.model().properties.insert(QStringLiteral("PreviewOptions.Zoom"),
                                                 QStringLiteral("1"));
        QVERIFY(fixture.report.prepareReport());
        Preview preview;
        preview.setReport(&fixture.report);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // The frame geometry includes the title bar and borders, so these have to fit on the
        // screen too.
        QVERIFY(preview.screen()->availableGeometry().contains(preview.frameGeometry()));
        QCOMPARE(preview.pageView()->zoomMode(), PreviewPageView::FixedZoom);
        QCOMPARE(preview.pageView()->zoom(), 1.0);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("guardado.vpr"));
        preview.saveDocument(path);
        // Opened in the same window that was showing a report, so actions that were available must
        // be turned off again, not just start disabled.
        preview.openDocument(path);
        for (const char *name : {"pageSetup", "edit", "refresh"})
            QVERIFY2(!action(preview, name)->isEnabled(), name);
    }

    // A template the designer saves shows at once in the open preview.
    void savedTemplateShowsAtOnce()
    {
        ReportFixture fixture(12);
        QVERIFY(fixture.report.prepareReport());
        Preview preview;
        preview.setReport(&fixture.report);
        // Holding the old document keeps its memory in use, so a new one can't get the same
        // address and the pointer comparison below means something.
        const auto before = preview.document();
        platform::report::ReportModel saved = fixture.report.model();
        saved.title = QStringLiteral("Guardado en el diseñador");
        // Nothing else is called on the preview: replacing the template is enough to make the
        // report prepare again and the open window follow.
        fixture.report.setModel(saved);
        QVERIFY(preview.document() != before);
        QCOMPARE(preview.document(), fixture.report.preparedDocument());
        QCOMPARE(preview.document()->title, saved.title);
    }

    // A name typed without a suffix gets the one of the dialog's format,
    // and the next dialog starts in the folder of the last.
    void typedNamesGetTheirSuffix_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("written");
        QTest::newRow("prepared report") << "save"
                                         << "prep.vpr";
        QTest::newRow("pdf") << "export.pdf"
                             << "sinext.pdf";
    }
    void typedNamesGetTheirSuffix()
    {
        QFETCH(QString, command);
        QFETCH(QString, written);
        QTemporaryDir dir;
        PdfExport pdf; // offered while it exists
        Preview preview;
        preview.setDocument(fivePages());
        preview.show();
        QString startedIn;
        // The command opens a modal dialog and returns only when it closes, so the answers are
        // queued first and run inside the dialog's own event loop. The captured locals are still
        // alive then.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Without a file dialog nothing is recorded, and the check that a start folder was
            // seen fails below.
            if (!dialog)
                return;
            startedIn = dialog->directory().absolutePath();
            dialog->setDirectory(dir.path());
            // Drops the suffix, so "prep.vpr" is typed as "prep" and the dialog has to add the
            // rest.
            dialog->selectFile(QFileInfo(written).completeBaseName());
            // Called by name because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        if (command == u"save") {
            action(preview, "save")->trigger();
        } else {
            auto *menu = preview.findChild<QMenu *>(QStringLiteral("exportMenu"));
            // The export entries are looked up after this signal, which Qt sends when a menu
            // opens; triggering an action directly would skip it.
            Q_EMIT menu->aboutToShow();
            menu->findChild<QAction *>(QStringLiteral("export.pdf"))->trigger();
        }
        QVERIFY(!startedIn.isEmpty());
        QVERIFY(QFileInfo::exists(dir.filePath(written)));
        if (written.endsWith(QLatin1String(".pdf")))
            VERIFY_PDF_VALID(dir.filePath(written));
        QCOMPARE(platform::ui::fileDialogFolder(), QDir(dir.path()).absolutePath());
    }

    void cancelsPreparationFromItsDialog()
    {
        ReportFixture fixture(40);
        QVERIFY(fixture.report.prepareReport());
        const auto before = fixture.report.preparedDocument();
        QWidget parent;
        int calls = 0;
        // What a user's press on "Cancelar" does, on the third progress report.
        fixture.report.OnProgress = [&](const PrepareProgress &) {
            if (++calls == 3)
                if (auto *dialog = parent.findChild<QProgressDialog *>())
                    dialog->cancel();
            // The handler itself never asks to stop, so only the press on the dialog can end the
            // preparation.
            return true;
        };
        QVERIFY(!prepareWithProgress(fixture.report, &parent));
        // Exactly three: the cancel takes effect at the report where it was pressed, with no
        // further progress after it.
        QCOMPARE(calls, 3);
        QVERIFY(fixture.report.OnProgress); // the report's own handler is back
        // The earlier document must not remain as if it were the result: there is either none or
        // another one.
        QVERIFY(fixture.report.preparedDocument() != before || !fixture.report.preparedDocument());
    }

    // A show runs its preparation under the progress dialog: cancelled
    // there, no preview opens.
    void cancelledShowOpensNoPreview()
    {
        // Registers the windows for all reports in the process, which is why the slot takes them
        // out again at its end.
        installReportWindows();
        ReportFixture fixture(40);
        fixture.report.OnProgress = [](const PrepareProgress &p) {
            if (p.rows == 5)
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *dialog = qobject_cast<QProgressDialog *>(w))
                        dialog->cancel();
            return true;
        };
        fixture.report.showReport(true);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<Preview *>(w) || !w->isVisible());

        // With the handler gone the same report runs to its end, which shows that the missing
        // preview above came from the cancel.
        fixture.report.OnProgress = nullptr;
        fixture.report.showReport(true);
        Preview *shown = nullptr;
        // Top-level widgets can include hidden windows, so only a visible preview counts as the
        // one just opened.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<Preview *>(w); p && p->isVisible())
                shown = p;
        QVERIFY(shown);
        QCOMPARE(shown->document(), fixture.report.preparedDocument());
        // Finding a text from the report's data shows that the window holds real pages, not just a
        // document pointer.
        QVERIFY(shown->findText(QStringLiteral("Industrias de Prueba C.A.")));
        shown->close(); // deletes itself before the report goes
        Report::setWindows({});
    }
};

// Supplies main with a QApplication, needed for widgets. The moc output is included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
