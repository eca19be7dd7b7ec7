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

using namespace platform::report;

namespace {

QAction *action(QWidget &window, const QString &name)
{
    auto *a = window.findChild<QAction *>(name);
    if (!a)
        qFatal("no action %s", qPrintable(name));
    return a;
}

QRectF rectOf(const DesignerDocument &doc, const QString &element)
{
    const Element *e = doc.model().element(element);
    return e ? e->rectMm : QRectF();
}

bool near(const QRectF &a, const QRectF &b)
{
    const auto eq = [](double x, double y) { return qAbs(x - y) < 0.011; };
    return eq(a.x(), b.x()) && eq(a.y(), b.y()) && eq(a.width(), b.width()) &&
           eq(a.height(), b.height());
}

QString str(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TstDesigner : public QObject
{
    Q_OBJECT

private slots:
    // On a small screen the designer opens inside it; its status bar writes
    // the selected element's place as the property panel does.
    void opensInsideTheScreenAndSpeaksLikeItsPanel()
    {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        Designer designer;
        designer.document()->setModel(loadTemplate(ReportFixture::templatePath()));
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        QLocale::setDefault(QLocale::c());
        QVERIFY(designer.screen()->availableGeometry().contains(designer.frameGeometry()));
        designer.document()->select(QStringLiteral("MasterData1"), QStringLiteral("Memo7"));
        auto *width = designer.findChild<QDoubleSpinBox *>(QStringLiteral("width"));
        QVERIFY(width);
        QVERIFY2(designer.statusBar()->currentMessage().contains(width->cleanText()),
                 qPrintable(designer.statusBar()->currentMessage() + QStringLiteral(" / ") +
                            width->cleanText()));
    }

    void editsAreUndoneAndRedone()
    {
        Designer designer;
        designer.resize(1200, 900);
        DesignerDocument *doc = designer.document();
        doc->setModel(loadTemplate(ReportFixture::templatePath()));
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        DesignerPageView *view = designer.pageView();
        const QString memo = QStringLiteral("Memo7");
        const QRectF original = rectOf(*doc, memo);

        // Select with the mouse, move with the keys: three presses, one step.
        QTest::mouseClick(view, Qt::LeftButton, {}, view->elementRect(memo).center().toPoint());
        QCOMPARE(doc->selectedElement(), memo);
        QCOMPARE(doc->selectedBand(), QStringLiteral("MasterData1"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(view, Qt::Key_Right);
        QVERIFY(near(rectOf(*doc, memo), original.translated(3 * cMmPerUnit, 0)));
        QVERIFY(doc->isModified());
        action(designer, QStringLiteral("undo"))->trigger();
        QVERIFY2(near(rectOf(*doc, memo), original), qPrintable(str(rectOf(*doc, memo))));
        QVERIFY(!doc->isModified());
        action(designer, QStringLiteral("redo"))->trigger();
        QVERIFY(near(rectOf(*doc, memo), original.translated(3 * cMmPerUnit, 0)));
        action(designer, QStringLiteral("undo"))->trigger();

        // Shift resizes.
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        QVERIFY(near(rectOf(*doc, memo), original.adjusted(0, 0, 0, cMmPerUnit)));
        doc->undoStack()->undo();

        // A drag moves by what the mouse travelled, in one step.
        const QPoint from = view->elementRect(memo).center().toPoint();
        const QPoint by(38, 19);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(from + by * i / 4),
                             view->mapToGlobal(QPointF(from + by * i / 4)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + by);
        const double k = view->pixelsPerMm();
        QVERIFY2(near(rectOf(*doc, memo), original.translated(by.x() / k, by.y() / k)),
                 qPrintable(str(rectOf(*doc, memo))));
        doc->undoStack()->undo();
        QVERIFY(near(rectOf(*doc, memo), original));

        // The resize handle at the bottom-right corner.
        QTest::mouseClick(view, Qt::LeftButton, {}, view->elementRect(memo).center().toPoint());
        const QPoint corner = view->elementRect(memo).bottomRight().toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, corner);
        QMouseEvent grow(QEvent::MouseMove, QPointF(corner + QPoint(20, 10)),
                         view->mapToGlobal(QPointF(corner + QPoint(20, 10))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &grow);
        QTest::mouseRelease(view, Qt::LeftButton, {}, corner + QPoint(20, 10));
        const QRectF grown = rectOf(*doc, memo);
        QCOMPARE(grown.topLeft(), original.topLeft());
        QVERIFY(grown.width() > original.width() + 4 && grown.height() > original.height() + 2);
        doc->undoStack()->undo();

        // A double click leads to the text in the property panel, where
        // typing is one step.
        auto *text = designer.findChild<QPlainTextEdit *>(QStringLiteral("text"));
        QVERIFY(text && text->isVisibleTo(&designer));
        QTest::mouseDClick(view, Qt::LeftButton, {}, view->elementRect(memo).center().toPoint());
        QCOMPARE(QApplication::focusWidget(), text);
        QVERIFY(near(rectOf(*doc, memo), original));
        QCOMPARE(text->toPlainText(), QStringLiteral("Año Proceso:"));
        text->selectAll();
        QTest::keyClicks(text, QStringLiteral("Ejercicio:"));
        QCOMPARE(doc->model().element(memo)->text, QStringLiteral("Ejercicio:"));
        doc->undoStack()->undo();
        QCOMPARE(doc->model().element(memo)->text, QStringLiteral("Año Proceso:"));
        QCOMPARE(text->toPlainText(), QStringLiteral("Año Proceso:"));

        // Delete and bring back in its place.
        const Band *band = doc->model().band(QStringLiteral("MasterData1"));
        const int at = int(std::find_if(band->elements.cbegin(), band->elements.cend(),
                                        [&](const Element &e) { return e.name == memo; }) -
                           band->elements.cbegin());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete);
        QVERIFY(!doc->model().element(memo));
        doc->undoStack()->undo();
        QCOMPARE(doc->model().band(QStringLiteral("MasterData1"))->elements.at(at).name, memo);

        // Added elements and bands go with one undo each.
        doc->select(QStringLiteral("MasterData1"));
        const int elements = int(doc->model().band(QStringLiteral("MasterData1"))->elements.size());
        action(designer, QStringLiteral("add.text"))->trigger();
        QCOMPARE(doc->model().band(QStringLiteral("MasterData1"))->elements.size(), elements + 1);
        QVERIFY(doc->currentElement());
        const int bands = int(doc->model().bands.size());
        action(designer, QStringLiteral("addBand.%1").arg(int(BandKind::ColumnHeader)))->trigger();
        QCOMPARE(doc->model().bands.size(), bands + 1);
        QCOMPARE(doc->model().bands.at(1).kind, BandKind::ColumnHeader); // after the page header
        doc->undoStack()->undo();
        doc->undoStack()->undo();
        QCOMPARE(doc->model().bands.size(), bands);
        QCOMPARE(doc->model().band(QStringLiteral("MasterData1"))->elements.size(), elements);

        // The script.
        auto *script = designer.findChild<QPlainTextEdit *>(QStringLiteral("script"));
        const QString before = doc->model().script;
        QCOMPARE(script->toPlainText(), before);
        script->appendPlainText(QStringLiteral("// nota"));
        QVERIFY(doc->model().script.endsWith(QStringLiteral("// nota")));
        doc->undoStack()->undo();
        QCOMPARE(doc->model().script, before);
        QCOMPARE(script->toPlainText(), before);
        QVERIFY(!doc->isModified());
    }

    void refusesMalformedTemplates()
    {
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("roto.fr3"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<report name=\"x\">\n<band kind=\"nada\"");
        file.close();
        Designer designer;
        designer.openTemplate(ReportFixture::templatePath());
        const QByteArray before = templateText(designer.document()->model());
        try {
            designer.openTemplate(bad);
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
        ReportFixture fixture;
        Designer designer;
        designer.setReport(&fixture.report);
        DesignerDocument *doc = designer.document();
        const QString name =
            doc->addElement(ElementKind::DataText, QStringLiteral("MasterData1"), QPointF(1, 1));
        auto *dataSet = designer.findChild<QComboBox *>(QStringLiteral("dataSet"));
        auto *field = designer.findChild<QComboBox *>(QStringLiteral("field"));
        const int at = dataSet->findText(QStringLiteral("QryNmParpu"));
        QVERIFY(at > 0);
        dataSet->setCurrentIndex(at);
        emit dataSet->activated(at);
        QCOMPARE(doc->model().element(name)->dataSet, QStringLiteral("QryNmParpu"));
        const int year = field->findText(QStringLiteral("ANO_PROC"));
        QVERIFY(year >= 0);
        QVERIFY(field->findText(QStringLiteral("TIP_LIQU")) >= 0);
        field->setCurrentIndex(year);
        emit field->activated(year);
        QCOMPARE(doc->model().element(name)->dataField, QStringLiteral("ANO_PROC"));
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
        QVERIFY(!action(designer, QStringLiteral("add.text"))->isEnabled());

        // With nothing selected the panel edits the page.
        auto *paper = designer.findChild<QComboBox *>(QStringLiteral("paper"));
        auto *orientation = designer.findChild<QComboBox *>(QStringLiteral("orientation"));
        QCOMPARE(paper->currentData().toInt(), 9);
        const int letter = paper->findData(1);
        paper->setCurrentIndex(letter);
        emit paper->activated(letter);
        orientation->setCurrentIndex(1);
        emit orientation->activated(1);
        const ReportModel &changed = designer.document()->model();
        QCOMPARE(changed.page.paperCode, 1);
        QCOMPARE(changed.page.paperMm, QSizeF(215.9, 279.4));
        QCOMPARE(changed.page.orientation, QPageLayout::Landscape);
        designer.document()->undoStack()->undo();
        designer.document()->undoStack()->undo();
        QCOMPARE(designer.document()->model().page.paperCode, 9);
        QCOMPARE(orientation->currentIndex(), 0);
        action(designer, QStringLiteral("addBand.%1").arg(int(BandKind::MasterData)))->trigger();
        QVERIFY(action(designer, QStringLiteral("add.text"))->isEnabled());
        QCOMPARE(designer.document()->model().bands.at(0).name, QStringLiteral("MasterData1"));
    }

    // The template the designer saves prepares into the very pages the
    // opened one gave, and the report shows what was saved.
    void savedTemplatePreparesTheSamePages()
    {
        ReportFixture fixture(9);
        QVERIFY(fixture.report.prepareReport());
        const QStringList pages = describe(*fixture.report.preparedDocument());
        QVERIFY(fixture.report.preparedDocument()->pageCount() >= 2);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copia.fr3"));
        Designer designer;
        designer.setReport(&fixture.report);
        // Through the history and back.
        designer.document()->select(QStringLiteral("MasterData1"), QStringLiteral("Memo7"));
        designer.document()->moveSelection(QPointF(5, 5));
        designer.document()->undoStack()->undo();
        designer.saveTemplate(path);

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
        const auto &a = fixture.report.preparedDocument()->page(0).primitives;
        const auto &b = moved.report.preparedDocument()->page(0).primitives;
        QCOMPARE(a.size(), b.size());
        int checked = 0;
        for (int i = 0; i < a.size(); ++i) {
            const double dx = b.at(i).rectMm.x() - a.at(i).rectMm.x();
            const double expected = a.at(i).element == QLatin1String("Memo7") ? 4 * cMmPerUnit : 0;
            QVERIFY2(qAbs(dx - expected) < 0.01, qPrintable(a.at(i).element));
            checked += a.at(i).element == QLatin1String("Memo7");
        }
        QVERIFY(checked > 0);
    }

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
        QCOMPARE(preview->matchCount(), 4);
        QVERIFY(!preview->findChild<QAction *>(QStringLiteral("edit"))->isEnabled());
        // The report keeps its template until the design is saved.
        QCOMPARE(fixture.report.model().element(QStringLiteral("Memo7"))->text,
                 QStringLiteral("Año Proceso:"));
    }
};

QTEST_MAIN(TstDesigner)
#include "tst_designer.moc"
