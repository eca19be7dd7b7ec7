// The report designer: edits with the mouse, the arrow keys and the property
// panel, each undone and redone; new reports; and the template it saves,
// which the engine prepares into the same pages as the one it opened.

#include "reportfixture.h"

#include "platform/report/designer/designer.h"
#include "platform/report/designer/designerdocument.h"
#include "platform/report/designer/designerpageview.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/template.h"
#include "platform/report/engine/units.h"
#include "platform/report/preview/preview.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <functional>

using namespace platform::report;

namespace {

// Finds an action by its object name. A missing one aborts the whole run, so callers can use the
// pointer without a check.
QAction *action(QWidget &window, const QString &name)
{
    auto *a = window.findChild<QAction *>(name);
    if (!a)
        qFatal("no action %s", qPrintable(name));
    return a;
}

// Compares position and size in millimetres, each of the four values on its own. A difference of
// 0.01 passes, which absorbs the rounding of places that went through pixels or report units.
bool near(const QRectF &a, const QRectF &b)
{
    const auto eq = [](double x, double y) { return qAbs(x - y) < 0.011; };
    return eq(a.x(), b.x()) && eq(a.y(), b.y()) && eq(a.width(), b.width()) &&
           eq(a.height(), b.height());
}

// A designer showing the parameters report's template, and the mouse
// gestures the edits use.
struct Fixture
{
    Designer designer;
    DesignerPageView *view = nullptr;

    // The model is set before the window is shown, and the wait makes sure the view has its size
    // on screen before a test asks for element places. A constructor cannot report a failed test
    // to its caller, hence qFatal.
    Fixture()
    {
        designer.resize(1200, 900);
        designer.document()->setModel(loadTemplate(ReportFixture::templatePath()));
        designer.show();
        if (!QTest::qWaitForWindowExposed(&designer))
            qFatal("the designer was not shown");
        view = designer.pageView();
    }

    // Element places come from the view in its own coordinates, so the click follows the zoom and
    // layout of the moment.
    void click(const QString &element)
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, view->elementRect(element).center().toPoint());
    }

    // Press, move in `steps` and release, as a hand does.
    void drag(const QPoint &from, const QPoint &to, int steps)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            // The loop starts at 1 and ends on `to` itself: from (0,0) to (38,19) in 4 steps it
            // passes (9.5,4.75), (19,9.5) and (28.5,14.25). The event is built by hand because it
            // keeps those fractions and says that the left button is held down, which is what
            // makes the move a drag.
            const QPointF at = QPointF(from) + QPointF(to - from) * i / steps;
            QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }
};

using Edit = std::function<void(Fixture &)>;
using Expect =
    std::function<bool(const Fixture &, const ReportModel &before, const ReportModel &after)>;

} // namespace

// Lets the two function types be columns of a test table. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Expect)

class TstDesigner : public QObject
{
    Q_OBJECT

private slots:
    // On a small screen the designer opens inside it; its status bar writes
    // the selected element's place as the property panel does.
    void opensInsideTheScreenAndSpeaksLikeItsPanel()
    {
        // Spanish writes a decimal comma, so a status bar that formatted with the C locale would
        // show 12.5 where the panel shows 12,5. Widgets take the default locale when they are
        // made, which is why it is set before the designer exists.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        Designer designer;
        designer.document()->setModel(loadTemplate(ReportFixture::templatePath()));
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        // Put back for the tests that follow; the widgets already made keep the locale they
        // started with.
        QLocale::setDefault(QLocale::c());
        QVERIFY(designer.screen()->availableGeometry().contains(designer.frameGeometry()));
        designer.document()->select(QStringLiteral("MasterData1"), QStringLiteral("Memo7"));
        auto *width = designer.findChild<QDoubleSpinBox *>(QStringLiteral("width"));
        QVERIFY(width);
        // cleanText() is the number without the box's prefix or suffix, so the comparison rests on
        // how the digits and the decimal sign are written.
        QVERIFY2(designer.statusBar()->currentMessage().contains(width->cleanText()),
                 qPrintable(designer.statusBar()->currentMessage() + QStringLiteral(" / ") +
                            width->cleanText()));
    }

    // Each edit of the table is one step of the history: undo gives back the
    // template as it was (unmodified again), redo the edited one.
    void editsAreUndoneAndRedone_data()
    {
        // Each row pairs an edit, run on a fresh fixture, with a judgement of the model before and
        // after it. The undo and redo checks are common to the rows and live in the test function.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Expect>("expect");
        const QString memo = QStringLiteral("Memo7");
        // The lambdas run after this function has returned, so they capture the name and the
        // offset by value; a reference would dangle.
        const auto moved = [memo](const QPointF &by) {
            return Expect(
                [memo, by](const Fixture &, const ReportModel &before, const ReportModel &after) {
                    return near(after.element(memo)->rectMm,
                                before.element(memo)->rectMm.translated(by));
                });
        };

        // The three presses must merge into one undo step, since the test expects the history to
        // grow by exactly one. For the same reason the click that selects may not leave a step of
        // its own.
        QTest::newRow("three arrow keys move one step") << Edit([memo](Fixture &f) {
            f.click(memo);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(f.view, Qt::Key_Right);
        }) << moved(QPointF(3 * cMmPerUnit, 0));
        // Only the bottom edge moves: the element grows one unit in height while its corner and
        // width stay.
        QTest::newRow("shift and an arrow resize") << Edit([memo](Fixture &f) {
            f.click(memo);
            QTest::keyClick(f.view, Qt::Key_Down, Qt::ShiftModifier);
        }) << Expect([memo](const Fixture &, const ReportModel &before, const ReportModel &after) {
            return near(after.element(memo)->rectMm,
                        before.element(memo)->rectMm.adjusted(0, 0, 0, cMmPerUnit));
        });
        // Pressing at the centre keeps clear of the corner handle, so the gesture moves the
        // element. The expected shift is the travel in pixels divided by the view's scale: at 3.8
        // pixels per mm, 38 and 19 pixels would be 10 and 5 mm. The tolerance leaves no room for
        // snapping to a coarser grid.
        QTest::newRow("a drag moves by what the mouse travelled") << Edit([memo](Fixture &f) {
            const QPoint from = f.view->elementRect(memo).center().toPoint();
            f.drag(from, from + QPoint(38, 19), 4);
        }) << Expect([memo](const Fixture &f, const ReportModel &before, const ReportModel &after) {
            const double k = f.view->pixelsPerMm();
            return near(after.element(memo)->rectMm,
                        before.element(memo)->rectMm.translated(38 / k, 19 / k));
        });
        // The click comes first because the element has to be selected before its corner is
        // dragged as a handle.
        QTest::newRow("the corner handle resizes") << Edit([memo](Fixture &f) {
            f.click(memo);
            const QPoint corner = f.view->elementRect(memo).bottomRight().toPoint();
            f.drag(corner, corner + QPoint(20, 10), 1);
        }) << Expect([memo](const Fixture &, const ReportModel &before, const ReportModel &after) {
            const QRectF was = before.element(memo)->rectMm;
            const QRectF now = after.element(memo)->rectMm;
            // The growth has lower bounds only, because the corner was rounded to a whole pixel
            // before the drag. 20 and 10 pixels are more than 4 and 2 mm as long as the scale is
            // below 5 pixels per mm.
            return now.topLeft() == was.topLeft() && now.width() > was.width() + 4 &&
                   now.height() > was.height() + 2;
        });
        // The double click must select the element and put the keyboard focus in the panel's text
        // box. The ten typed characters, together with the replaced selection, then have to count
        // as one undo step.
        QTest::newRow("typing in the panel after a double click") << Edit([memo](Fixture &f) {
            auto *text = f.designer.findChild<QPlainTextEdit *>(QStringLiteral("text"));
            // A failed check in here leaves only this lambda; the test function looks for the
            // failure once the edit returns.
            QVERIFY(text);
            QTest::mouseDClick(f.view, Qt::LeftButton, {},
                               f.view->elementRect(memo).center().toPoint());
            QVERIFY(text->isVisibleTo(&f.designer));
            QCOMPARE(QApplication::focusWidget(), text);
            text->selectAll();
            QTest::keyClicks(text, QStringLiteral("Ejercicio:"));
        }) << Expect([memo](const Fixture &, const ReportModel &before, const ReportModel &after) {
            return before.element(memo)->text == QStringLiteral("Año Proceso:") &&
                   after.element(memo)->text == QStringLiteral("Ejercicio:") &&
                   near(after.element(memo)->rectMm, before.element(memo)->rectMm);
        });
        // The lookup gives a null pointer for a name that is no longer there, and that is how the
        // removal is recognised.
        QTest::newRow("delete") << Edit([memo](Fixture &f) {
            f.click(memo);
            f.view->setFocus();
            QTest::keyClick(f.view, Qt::Key_Delete);
        }) << Expect([memo](const Fixture &, const ReportModel &, const ReportModel &after) {
            return !after.element(memo);
        });
        // Only the band is selected, with no element, and the new text must land in that band.
        QTest::newRow("an added text") << Edit([](Fixture &f) {
            f.designer.document()->select(QStringLiteral("MasterData1"));
            action(f.designer, QStringLiteral("add.text"))->trigger();
        }) << Expect([](const Fixture &, const ReportModel &before, const ReportModel &after) {
            const auto count = [](const ReportModel &m) {
                return m.band(QStringLiteral("MasterData1"))->elements.size();
            };
            return count(after) == count(before) + 1;
        });
        // The action's name ends in the number of the band kind, so it follows the enum. Index 1
        // checks that the new band is put in its place behind the first one and not at the end of
        // the list.
        QTest::newRow("an added column header, after the page header") << Edit([](Fixture &f) {
            action(f.designer, QStringLiteral("addBand.%1").arg(int(BandKind::ColumnHeader)))
                ->trigger();
        }) << Expect([](const Fixture &, const ReportModel &before, const ReportModel &after) {
            return after.bands.size() == before.bands.size() + 1 &&
                   after.bands.at(1).kind == BandKind::ColumnHeader;
        });
        // The box must show the model's script before it is edited. appendPlainText adds a new
        // paragraph and its text, and both must arrive as a single step.
        QTest::newRow("the script") << Edit([](Fixture &f) {
            auto *script = f.designer.findChild<QPlainTextEdit *>(QStringLiteral("script"));
            QCOMPARE(script->toPlainText(), f.designer.document()->model().script);
            script->appendPlainText(QStringLiteral("// nota"));
        }) << Expect([](const Fixture &, const ReportModel &, const ReportModel &after) {
            return after.script.endsWith(QStringLiteral("// nota"));
        });
    }

    // Runs one row of the table: make the edit, judge the result, undo it and redo it, comparing
    // with copies of the model taken on the way.
    void editsAreUndoneAndRedone()
    {
        QFETCH(Edit, edit);
        QFETCH(Expect, expect);
        Fixture f;
        DesignerDocument *doc = f.designer.document();
        // Copies, because the document's model changes under the edit, the undo and the redo.
        const ReportModel before = doc->model();
        // Counted from where the history stands after loading, so the check below does not depend
        // on it starting empty.
        const int steps = doc->undoStack()->count();

        edit(f);
        // The check macros return only from the function they are in, so a failure inside the
        // edit's lambda has to be picked up here before the model is judged.
        if (QTest::currentTestFailed())
            return;
        const ReportModel after = doc->model();
        QVERIFY(expect(f, before, after));
        QVERIFY(doc->isModified());
        QCOMPARE(doc->undoStack()->count(), steps + 1);

        doc->undoStack()->undo();
        // The models are compared as the template text they would be saved as, which covers all
        // that a saved file would hold and shows a readable difference.
        QCOMPARE(templateText(doc->model()), templateText(before));
        QVERIFY(!doc->isModified());
        // The panel follows the model back.
        if (auto *text = f.designer.findChild<QPlainTextEdit *>(QStringLiteral("script")))
            QCOMPARE(text->toPlainText(), doc->model().script);
        doc->undoStack()->redo();
        QCOMPARE(templateText(doc->model()), templateText(after));
    }

    void refusesMalformedTemplates()
    {
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("roto.fr3"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file breaks off inside the band tag, so neither that tag nor the report element is
        // closed.
        file.write("<?xml version=\"1.0\"?>\n<report name=\"x\">\n<band kind=\"nada\"");
        file.close();
        Designer designer;
        // A good template goes in first, so that there is a design and a file name for the failed
        // opening to spoil.
        designer.openTemplate(ReportFixture::templatePath());
        const QByteArray before = templateText(designer.document()->model());
        try {
            designer.openTemplate(bad);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below, so it fails the test too.
            QFAIL("a malformed template was opened");
        } catch (const ReportError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        // What was being designed stays, under its own name.
        QCOMPARE(templateText(designer.document()->model()), before);
        QCOMPARE(designer.document()->fileName(), ReportFixture::templatePath());
    }

    // The dataset and field boxes offer the report's datasets and their fields.
    void offersTheReportsFields()
    {
        // Declared before the designer, which is handed a pointer to its report: locals are
        // destroyed in reverse order, so the report outlives the designer.
        ReportFixture fixture;
        Designer designer;
        designer.setReport(&fixture.report);
        DesignerDocument *doc = designer.document();
        const QString name =
            doc->addElement(ElementKind::DataText, QStringLiteral("MasterData1"), QPointF(1, 1));
        auto *dataSet = designer.findChild<QComboBox *>(QStringLiteral("dataSet"));
        auto *field = designer.findChild<QComboBox *>(QStringLiteral("field"));
        const int at = dataSet->findText(QStringLiteral("QryNmParpu"));
        // Above zero means the dataset was found and is not the first entry; findText gives -1 for
        // a missing one.
        QVERIFY(at > 0);
        dataSet->setCurrentIndex(at);
        // Setting the index from code does not send activated(), which Qt keeps for choices made
        // by the user. The test sends it by hand so that the panel acts as it would on a real
        // choice.
        emit dataSet->activated(at);
        QCOMPARE(doc->model().element(name)->dataSet, QStringLiteral("QryNmParpu"));
        // Looked up only after the dataset was chosen, because the fields offered are those of the
        // element's dataset.
        const int year = field->findText(QStringLiteral("ANO_PROC"));
        QVERIFY(year >= 0);
        QVERIFY(field->findText(QStringLiteral("TIP_LIQU")) >= 0);
        field->setCurrentIndex(year);
        emit field->activated(year);
        QCOMPARE(doc->model().element(name)->dataField, QStringLiteral("ANO_PROC"));
        // One undo takes back the choice of field, the latest of the edits made here.
        doc->undoStack()->undo();
        QVERIFY(doc->model().element(name)->dataField.isEmpty());
    }

    void newReportsHaveTheDefaults()
    {
        Designer designer;
        designer.document()->setModel(loadTemplate(ReportFixture::templatePath()));
        action(designer, QStringLiteral("new"))->trigger(); // nothing changed: no question
        const ReportModel &m = designer.document()->model();
        QCOMPARE(m.page.paperCode, 9);
        QCOMPARE(m.page.orientation, QPageLayout::Portrait);
        QCOMPARE(m.page.marginsMm, QMarginsF(10, 10, 10, 10));
        QVERIFY(m.bands.isEmpty());
        // A text needs a band to stand in, so the action is off while the report has none; it is
        // checked again below once a band has been added.
        QVERIFY(!action(designer, QStringLiteral("add.text"))->isEnabled());

        // With nothing selected the panel edits the page.
        auto *paper = designer.findChild<QComboBox *>(QStringLiteral("paper"));
        auto *orientation = designer.findChild<QComboBox *>(QStringLiteral("orientation"));
        QCOMPARE(paper->currentData().toInt(), 9);
        // The box is searched by the paper code kept as item data, which does not depend on the
        // order or wording of its entries.
        const int letter = paper->findData(1);
        paper->setCurrentIndex(letter);
        emit paper->activated(letter);
        orientation->setCurrentIndex(1);
        emit orientation->activated(1);
        const ReportModel &changed = designer.document()->model();
        QCOMPARE(changed.page.paperCode, 1);
        // The paper keeps its upright measures, 215.9 wide by 279.4 high, even in landscape; the
        // orientation is held apart from the size.
        QCOMPARE(changed.page.paperMm, QSizeF(215.9, 279.4));
        QCOMPARE(changed.page.orientation, QPageLayout::Landscape);
        designer.document()->undoStack()->undo();
        // Paper and orientation were two edits, so it takes two undos to get back to code 9. The
        // orientation box must follow the model back as well.
        designer.document()->undoStack()->undo();
        QCOMPARE(designer.document()->model().page.paperCode, 9);
        QCOMPARE(orientation->currentIndex(), 0);
        action(designer, QStringLiteral("addBand.%1").arg(int(BandKind::MasterData)))->trigger();
        QVERIFY(action(designer, QStringLiteral("add.text"))->isEnabled());
        // The name is made from the kind and a number, and the first band of its kind gets 1.
        QCOMPARE(designer.document()->model().bands.at(0).name, QStringLiteral("MasterData1"));
    }

    // The template the designer saves prepares into the very pages the
    // opened one gave, and the report shows what was saved.
    void savedTemplatePreparesTheSamePages()
    {
        // Nine rows are enough to fill at least two pages, checked below, so the comparison also
        // covers what happens at a page break.
        ReportFixture fixture(9);
        QVERIFY(fixture.report.prepareReport());
        // Kept as text and not as a reference to the document, since the same report is prepared
        // again further down.
        const QStringList pages = describe(*fixture.report.preparedDocument());
        QVERIFY(fixture.report.preparedDocument()->pageCount() >= 2);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copia.fr3"));
        Designer designer;
        designer.setReport(&fixture.report);
        // Through the history and back.
        designer.document()->select(QStringLiteral("MasterData1"), QStringLiteral("Memo7"));
        // A move that is undone must leave no trace in the saved file, not even a rounded
        // coordinate that would shift a primitive by a hundredth of a millimetre.
        designer.document()->moveSelection(QPointF(5, 5));
        designer.document()->undoStack()->undo();
        designer.saveTemplate(path);

        // A second report loads the file on its own, so this checks what was written to disk. The
        // designer's own report is prepared again after it, which checks what saving handed over
        // to that report.
        ReportFixture reopened(9);
        reopened.report.loadFromFile(path);
        QVERIFY(reopened.report.prepareReport());
        QCOMPARE(describe(*reopened.report.preparedDocument()), pages);
        QVERIFY(fixture.report.prepareReport());
        QCOMPARE(describe(*fixture.report.preparedDocument()), pages);

        // An edit that is saved is what prints.
        designer.document()->select(QStringLiteral("MasterData1"), QStringLiteral("Memo7"));
        designer.document()->moveSelection(QPointF(4 * cMmPerUnit, 0));
        designer.saveTemplate(path);
        ReportFixture moved(9);
        moved.report.loadFromFile(path);
        QVERIFY(moved.report.prepareReport());
        // The first report was last prepared before the move was saved, so its document still has
        // the old places, while the other was prepared from the new file.
        const auto &a = fixture.report.preparedDocument()->page(0).primitives;
        const auto &b = moved.report.preparedDocument()->page(0).primitives;
        QCOMPARE(a.size(), b.size());
        int checked = 0;
        for (int i = 0; i < a.size(); ++i) {
            const double dx = b.at(i).rectMm.x() - a.at(i).rectMm.x();
            // Primitives are paired by index, which works because the move changes neither their
            // number nor their order. Those of Memo7 must shift by four units and the rest by
            // nothing.
            const double expected = a.at(i).element == QLatin1String("Memo7") ? 4 * cMmPerUnit : 0;
            QVERIFY2(qAbs(dx - expected) < 0.01, qPrintable(a.at(i).element));
            checked += a.at(i).element == QLatin1String("Memo7");
        }
        // Without this the loop would also pass if Memo7 had printed nothing on the first page.
        QVERIFY(checked > 0);
    }

    // The preview must show the unsaved design over the report's data, while the report itself
    // still holds the old text.
    void previewsWhatIsBeingDesigned()
    {
        ReportFixture fixture(4);
        Designer designer;
        designer.setReport(&fixture.report);
        designer.document()->select(QStringLiteral("MasterData1"), QStringLiteral("Memo7"));
        designer.document()->edit(QStringLiteral("texto"), [](ReportModel &m) {
            m.element(QStringLiteral("Memo7"))->text = QStringLiteral("Ejercicio:");
        });
        Preview *preview = designer.showPreview();
        QVERIFY(preview);
        QVERIFY(preview->findText(QStringLiteral("Ejercicio:")));
        // The element stands in the master band, which prints once for each of the four rows, so
        // the new text is found four times.
        QCOMPARE(preview->matchCount(), 4);
        QVERIFY(!preview->findChild<QAction *>(QStringLiteral("edit"))->isEnabled());
        // The report keeps its template until the design is saved.
        QCOMPARE(fixture.report.model().element(QStringLiteral("Memo7"))->text,
                 QStringLiteral("Año Proceso:"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TstDesigner)
#include "tst_designer.moc"
