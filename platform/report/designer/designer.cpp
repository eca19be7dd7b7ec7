// The designer window: a document (designerdocument.h), its page view and
// property panel, and the script editor, put together with the commands.
// The report it was opened on gets the model when the user saves, so the
// next show prints what was saved.
#include "platform/report/designer/designer.h"

#include "platform/report/designer/designerdocument.h"
#include "platform/report/designer/designerpageview.h"
#include "platform/report/designer/designerproperties.h"
#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/datasetadapter.h"
#include "platform/report/engine/report.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/template.h"
#include "platform/report/preview/preview.h"
#include "platform/report/preview/previewprogress.h"
#include "platform/ui/app/filedialog.h"
#include "platform/ui/app/guard.h"
#include "platform/ui/forms/geometry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace platform::report {

namespace {

// Runs the window in which a report template is edited. Commands change the DesignerDocument, and
// its signals bring the script box, title, actions and status bar up to date. The report being
// designed keeps its old model until saveTemplate writes the file and hands over the new one; a
// preview works on a temporary report instead. New, Open and closing the window first ask
// mayDiscard, so a modified design is not dropped without an answer.
QString templateFilter()
{
    return Designer::tr("Plantilla de informe (*.%1)").arg(QString::fromUtf16(cTemplateSuffix));
}

} // namespace

// What the menu commands share: the widgets, the document and the steps for saving and leaving a
// design. The widgets and the document belong to the window through Qt parents, so the pointers
// here are not deleted by this class.
class DesignerPrivate
{
public:
    Designer *q;
    // Becomes null by itself if the report is destroyed while the window is open, so test it
    // before each use.
    QPointer<Report> report;
    DesignerDocument *doc = nullptr;
    DesignerPageView *page = nullptr;
    DesignerPropertyPanel *properties = nullptr;
    QPlainTextEdit *script = nullptr;
    QLabel *scriptLanguage = nullptr;
    // True just while fillScript replaces the text, so that the textChanged handler does not
    // record the program's own change as an edit.
    bool fillingScript = false;

    static void guarded(const std::function<void()> &work) { ui::guarded(work); }

    void updateTitle()
    {
        const QString file = doc->fileName().isEmpty() ? Designer::tr("Informe nuevo")
                                                       : QFileInfo(doc->fileName()).fileName();
        // Qt shows an asterisk in place of [*] while the window is marked as modified, and nothing
        // otherwise.
        q->setWindowTitle(Designer::tr("Diseñador de informes - %1[*]").arg(file));
        q->setWindowModified(doc->isModified());
    }

    void fillScript()
    {
        // Typing reaches the model and comes back here through the changed signal. Replacing equal
        // text would move the cursor to the start and clear the editor's own undo history on each
        // keystroke; after an undo in the document the texts differ and the box is refilled.
        if (script->toPlainText() != doc->model().script) {
            fillingScript = true;
            script->setPlainText(doc->model().script);
            fillingScript = false;
        }
        scriptLanguage->setText(
            Designer::tr("Lenguaje del script: %1").arg(doc->model().scriptLanguage));
    }

    // A template that cannot be written where it came from (a resource) is
    // saved under a name the user chooses.
    bool saveAs()
    {
        // Proposes the bare file name, without the folder, which for a resource could not be
        // written to.
        const QString path = ui::askSaveFileName(
            q, Designer::tr("Guardar plantilla"), QFileInfo(doc->fileName()).fileName(),
            Designer::tr("Plantilla de informe"), QString::fromUtf16(cTemplateSuffix));
        // Cancelling counts as not saved, so mayDiscard keeps the design open.
        if (path.isEmpty())
            return false;
        // Set after saveTemplate returns, so an exception leaves it false and the caller knows the
        // design was not stored.
        bool saved = false;
        guarded([&] {
            q->saveTemplate(path);
            saved = true;
        });
        return saved;
    }

    // Returns true only if the template was written; a cancelled dialog or a failure gives false.
    bool save()
    {
        const QString file = doc->fileName();
        // A new design has no name yet, and a path starting with «:» is a Qt resource, which is
        // read-only.
        if (file.isEmpty() || file.startsWith(QLatin1Char(':')))
            return saveAs();
        bool saved = false;
        guarded([&] {
            q->saveTemplate(file);
            saved = true;
        });
        return saved;
    }

    // Whether the current design may be left: saved, or dropped on purpose.
    bool mayDiscard()
    {
        if (!doc->isModified())
            return true;
        const auto answer = QMessageBox::question(
            q, Designer::tr("Diseñador de informes"),
            Designer::tr("El informe tiene cambios sin guardar. ¿Desea guardarlos?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        // Choosing to save is not enough: if the file dialog is then cancelled or the writing
        // fails, the design stays.
        if (answer == QMessageBox::Save)
            return save();
        // Cancel, which Escape also triggers, gives false.
        return answer == QMessageBox::Discard;
    }

    // Creates an action owned by the window and adds it to the menu and the toolbar, either of
    // which may be null. SP_CustomBase stands for no icon, and an empty key leaves the action
    // without a shortcut.
    QAction *action(QMenu *menu, QToolBar *bar, const QString &name, const QString &text,
                    const QKeySequence &key, std::function<void()> slot,
                    QStyle::StandardPixmap icon = QStyle::SP_CustomBase)
    {
        auto *a = new QAction(text, q);
        a->setObjectName(name);
        if (icon != QStyle::SP_CustomBase)
            a->setIcon(q->style()->standardIcon(icon));
        if (!key.isEmpty())
            a->setShortcut(key);
        // The lambda drops the checked flag that triggered carries. With q as context the
        // connection ends with the window.
        QObject::connect(a, &QAction::triggered, q, [slot] { slot(); });
        if (menu)
            menu->addAction(a);
        if (bar)
            bar->addAction(a);
        return a;
    }

    // The band that receives a new element: the selected one, or else the last. With bands A, B
    // and C and nothing selected it is C; with no bands the name is empty, and the insert actions
    // are disabled then.
    QString targetBand() const
    {
        if (!doc->selectedBand().isEmpty())
            return doc->selectedBand();
        return doc->model().bands.isEmpty() ? QString() : doc->model().bands.last().name;
    }
};

Designer::Designer(QWidget *parent) : QMainWindow(parent), d(std::make_unique<DesignerPrivate>())
{
    // Comes first because action and the other helpers work through q.
    d->q = this;
    setObjectName(QStringLiteral("Designer"));
    ui::resizeWithinScreen(this, 1100, 800);
    // Created before the page view and the property panel, which both take it in their
    // constructors.
    d->doc = new DesignerDocument(this);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    auto *scroll = new QScrollArea(tabs);
    scroll->setBackgroundRole(QPalette::Dark);
    d->page = new DesignerPageView(d->doc, scroll);
    scroll->setWidget(d->page);
    tabs->addTab(scroll, tr("Página"));
    auto *scriptPage = new QWidget(tabs);
    auto *scriptLayout = new QVBoxLayout(scriptPage);
    d->scriptLanguage = new QLabel(scriptPage);
    scriptLayout->addWidget(d->scriptLanguage);
    d->script = new QPlainTextEdit(scriptPage);
    d->script->setObjectName(QStringLiteral("script"));
    d->script->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    d->script->setLineWrapMode(QPlainTextEdit::NoWrap);
    scriptLayout->addWidget(d->script);
    tabs->addTab(scriptPage, tr("Script"));
    setCentralWidget(tabs);

    d->properties = new DesignerPropertyPanel(d->doc, this);
    auto *dock = new QDockWidget(tr("Propiedades"), this);
    dock->setObjectName(QStringLiteral("propertiesDock"));
    dock->setWidget(d->properties);
    // Movable but neither closable nor floating: no command here would bring a closed panel back.
    dock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::RightDockWidgetArea, dock);

    QToolBar *bar = addToolBar(tr("Diseñador"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    QMenu *file = menuBar()->addMenu(tr("&Archivo"));
    d->action(
        file, bar, QStringLiteral("new"), tr("Nuevo"), QKeySequence::New,
        [this] {
            // Asks first, since newReport replaces the design being edited.
            if (d->mayDiscard())
                d->doc->newReport();
        },
        QStyle::SP_FileIcon);
    d->action(
        file, bar, QStringLiteral("open"), tr("Abrir…"), QKeySequence::Open,
        [this] {
            if (!d->mayDiscard())
                return;
            const QString path = ui::askOpenFileName(this, tr("Abrir plantilla"), templateFilter());
            // The path is asked for outside the guard; the guard covers the reading, which can
            // raise a ReportError.
            if (!path.isEmpty())
                d->guarded([&] { openTemplate(path); });
        },
        QStyle::SP_DialogOpenButton);
    d->action(
        file, bar, QStringLiteral("save"), tr("Guardar"), QKeySequence::Save, [this] { d->save(); },
        QStyle::SP_DialogSaveButton);
    d->action(file, nullptr, QStringLiteral("saveAs"), tr("Guardar como…"), QKeySequence::SaveAs,
              [this] { d->saveAs(); });
    file->addSeparator();
    d->action(
        file, bar, QStringLiteral("preview"), tr("Vista previa"), QKeySequence(tr("Ctrl+P")),
        [this] { d->guarded([this] { showPreview(); }); }, QStyle::SP_FileDialogContentsView);
    file->addSeparator();
    // Goes through closeEvent, so the question about unsaved changes is asked there and not here.
    d->action(file, nullptr, QStringLiteral("close"), tr("Cerrar"), QKeySequence::Close,
              [this] { close(); });
    bar->addSeparator();

    QMenu *editMenu = menuBar()->addMenu(tr("&Edición"));
    // Actions made by the undo stack enable themselves and add the name of the command to their
    // text, so nothing here has to refresh them.
    QAction *undo = d->doc->undoStack()->createUndoAction(this, tr("Deshacer"));
    undo->setObjectName(QStringLiteral("undo"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    QAction *redo = d->doc->undoStack()->createRedoAction(this, tr("Rehacer"));
    redo->setObjectName(QStringLiteral("redo"));
    redo->setShortcut(QKeySequence::Redo);
    redo->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    editMenu->addAction(undo);
    editMenu->addAction(redo);
    bar->addAction(undo);
    bar->addAction(redo);
    editMenu->addSeparator();
    QAction *remove = d->action(
        editMenu, bar, QStringLiteral("delete"), tr("Eliminar"), QKeySequence(),
        [this] { d->doc->deleteSelection(); }, QStyle::SP_TrashIcon);
    bar->addSeparator();

    QMenu *insert = menuBar()->addMenu(tr("&Insertar"));
    const std::pair<ElementKind, const char *> elements[] = {
        {ElementKind::Text, "text"},       {ElementKind::DataText, "dataText"},
        {ElementKind::Label, "label"},     {ElementKind::SystemData, "systemData"},
        {ElementKind::Line, "line"},       {ElementKind::Shape, "shape"},
        {ElementKind::Picture, "picture"},
    };
    QList<QAction *> elementActions;
    for (const auto &[kind, name] : elements) {
        // The target band is worked out when the action is triggered, so the selection of that
        // moment counts. Object names come from the table, as in "add.text".
        elementActions << d->action(
            insert, bar, QStringLiteral("add.") + QLatin1String(name),
            DesignerDocument::elementCaption(kind), QKeySequence(), [this, kind = kind] {
                d->guarded([&] { d->doc->addElement(kind, d->targetBand(), QPointF(2, 1)); });
            });
    }
    QMenu *bands = insert->addMenu(tr("Banda"));
    // Relies on the BandKind values running without gaps from ReportTitle to PageFooter; a kind
    // added outside that range gets no action. The number also forms the object name, so
    // reordering the enumeration renames the actions.
    for (int k = int(BandKind::ReportTitle); k <= int(BandKind::PageFooter); ++k) {
        const auto kind = BandKind(k);
        d->action(bands, nullptr, QStringLiteral("addBand.%1").arg(k),
                  DesignerDocument::bandCaption(kind), QKeySequence(),
                  [this, kind] { d->doc->addBand(kind); });
    }

    QMenu *view = menuBar()->addMenu(tr("&Ver"));
    // Zooming in multiplies by the factor that zooming out divides by, so one step each way
    // cancels out: 1.0 asks for 1.25, and from there back for 1.0.
    d->action(view, nullptr, QStringLiteral("zoomIn"), tr("Acercar"), QKeySequence::ZoomIn,
              [this] { d->page->setZoom(d->page->zoom() * 1.25); });
    d->action(view, nullptr, QStringLiteral("zoomOut"), tr("Alejar"), QKeySequence::ZoomOut,
              [this] { d->page->setZoom(d->page->zoom() / 1.25); });
    d->action(view, nullptr, QStringLiteral("zoom100"), tr("Tamaño real"), QKeySequence(),
              [this] { d->page->setZoom(1.0); });

    // The dock comes to the front before its text field takes the focus.
    connect(d->page, &DesignerPageView::editRequested, this, [this, dock] {
        dock->raise();
        d->properties->focusText();
    });
    connect(d->script, &QPlainTextEdit::textChanged, this, [this] {
        if (d->fillingScript)
            return;
        // The whole script goes to the model on each change. The changed signal that follows finds
        // the same text in fillScript and leaves the editor alone.
        const QString text = d->script->toPlainText();
        d->doc->edit(
            tr("Editar el script"), [&](ReportModel &m) { m.script = text; },
            QStringLiteral("script"));
    });

    // Brings the actions and the status bar in line with the document. It captures by value
    // because the connections keep copies of it after the constructor has returned.
    const auto selection = [this, remove, elementActions] {
        const bool band = !d->doc->selectedBand().isEmpty();
        remove->setEnabled(band);
        for (QAction *a : elementActions) {
            // One band anywhere is enough, since targetBand falls back to the last one; deleting
            // needs an actual selection.
            a->setEnabled(!d->doc->model().bands.isEmpty());
            a->setToolTip(a->isEnabled() ? a->text() : tr("Añada primero una banda."));
        }
        const Element *e = d->doc->currentElement();
        // Millimetres written as the property panel writes them.
        const auto mm = [this](double value) { return locale().toString(value, 'f', 2); };
        // An element takes precedence over its band. One 40 by 8 mm in size reads «40,00 × 8,00
        // mm» in a Spanish locale. The five texts go in one arg call, so a «%2» in the element's
        // name is left as it is.
        if (e)
            statusBar()->showMessage(tr("%1: %2 × %3 mm en (%4; %5) mm")
                                         .arg(e->name, mm(e->rectMm.width()),
                                              mm(e->rectMm.height()), mm(e->rectMm.left()),
                                              mm(e->rectMm.top())));
        else if (band)
            statusBar()->showMessage(d->doc->selectedBand());
        else
            statusBar()->clearMessage();
    };
    connect(d->doc, &DesignerDocument::selectionChanged, this, selection);
    // An edit can resize the current element or remove the last band without a new selection, so
    // the selection part runs here too.
    connect(d->doc, &DesignerDocument::changed, this, [this, selection] {
        d->fillScript();
        d->updateTitle();
        selection();
    });
    // Saving can turn the document clean without altering the model, and the title has to follow.
    connect(d->doc->undoStack(), &QUndoStack::cleanChanged, this, [this] { d->updateTitle(); });
    // The connections react to later changes; the opening state has to be shown by hand.
    d->fillScript();
    d->updateTitle();
    selection();
}

Designer::~Designer()
{
    // The document goes with the window's children and still signals on its way.
    QObject::disconnect(d->doc, nullptr, this, nullptr);
    // The connected lambdas use d, which is destroyed before the base class deletes the children.
    // A late signal from the undo stack would reach freed memory.
    QObject::disconnect(d->doc->undoStack(), nullptr, this, nullptr);
}

// Null detaches the window from its report: the design stays as it is, and later saves write just
// the file.
void Designer::setReport(Report *report)
{
    d->report = report;
    if (!report)
        return;
    d->doc->setModel(report->model(), report->fileName());
    QMap<QString, QStringList> fields;
    for (const DataSetAdapter *a : report->dataSets()) {
        if (!a)
            continue;
        QStringList names;
        // An adapter without a dataset still offers its name.
        if (a->DataSet)
            names = a->cursor()->fieldNames();
        // Keyed by UserName, so of two adapters with the same name the later one's fields remain.
        // Without a dataset the list of fields is empty.
        fields.insert(a->UserName, names);
    }
    d->properties->setDataSets(fields);
}

// May be null, either because none was set or because the report has been destroyed since.
Report *Designer::report() const
{
    return d->report;
}

DesignerDocument *Designer::document() const
{
    return d->doc;
}

DesignerPageView *Designer::pageView() const
{
    return d->page;
}

// Does not ask about unsaved changes; the menu command does that before calling. The report keeps
// its own model until the design is saved.
void Designer::openTemplate(const QString &path)
{
    d->doc->open(path);
}

void Designer::saveTemplate(const QString &path)
{
    // Writing comes first: if it throws, the report keeps its former model and no success is
    // shown.
    d->doc->save(path);
    if (d->report)
        d->report->setModel(d->doc->model());
    d->updateTitle();
    statusBar()->showMessage(tr("Guardado en %1").arg(path));
}

Preview *Designer::showPreview()
{
    // A report of its own over the same datasets and variables: what is
    // being designed is not the report's until it is saved.
    Report trial;
    trial.setModel(d->doc->model());
    if (d->report) {
        // The trial report gets the same adapters, not copies, so the preview reads the live
        // datasets.
        for (DataSetAdapter *a : d->report->dataSets())
            trial.addDataSet(a);
        // Carried over so that calculated values and the current time come out as in the report
        // itself.
        trial.OnGetValue = d->report->OnGetValue;
        trial.fixedNow = d->report->fixedNow;
    }
    if (!prepareWithProgress(trial, this))
        return nullptr;
    auto *preview = new Preview(this);
    preview->setWindowFlag(Qt::Window);
    // The window deletes itself when closed, so a caller must not keep the returned pointer beyond
    // that.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setDocument(trial.preparedDocument());
    preview->show();
    return preview;
}

// The window frees itself on closing and nobody else holds it. Without an active window it simply
// has no parent.
void Designer::open(Report &report)
{
    auto *designer = new Designer(QApplication::activeWindow());
    designer->setWindowFlag(Qt::Window);
    designer->setAttribute(Qt::WA_DeleteOnClose);
    designer->setReport(&report);
    designer->show();
}

void Designer::closeEvent(QCloseEvent *event)
{
    // An ignored event leaves the window open with its design, and the deletion on close does not
    // take place.
    if (d->mayDiscard())
        event->accept();
    else
        event->ignore();
}

} // namespace platform::report
