// The preview window. The pages come from the report's prepared document
// (or a prepared report opened from a file); everything that writes them
// out goes through the engine: printPages, the export filters, the
// document's own file format. Its commands are one table; search, files,
// the print dialogs and the progress dialog live in units of their own.
#include "platform/report/preview/preview.h"

#include "platform/report/engine/document.h"
#include "platform/report/engine/report.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/output/exportfilter.h"
#include "platform/report/output/pdfexport.h"
#include "platform/report/output/printing.h"
#include "platform/report/preview/previewfile.h"
#include "platform/report/preview/previewfind.h"
#include "platform/report/preview/previewpageview.h"
#include "platform/report/preview/previewprint.h"
#include "platform/report/preview/previewprogress.h"
#include "platform/report/preview/previewthumbnails.h"
#include "platform/ui/app/filedialog.h"
#include "platform/ui/app/guard.h"
#include "platform/ui/app/printer.h"
#include "platform/ui/forms/geometry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace platform::report {

// Shows prepared pages in a window with thumbnails, toolbars and a search bar, and passes saving,
// exporting and printing on to the engine. Preview is the public face and PreviewPrivate holds the
// widgets and the document shown. A static table describes the toolbars, and buildToolBars turns
// it into actions and controls. showDocument is the path a new document takes into the view, the
// thumbnails and the page box. The view owns the current page and zoom; its signals bring the
// other controls into step, guarded so that they do not echo back.
class PreviewPrivate;

namespace {

// The zoom choices of the zoom box, in order.
struct ZoomChoice
{
    const char *caption;
    PreviewPageView::ZoomMode mode;
    // A factor, so 1.00 is 100 %. The fitting modes hold 0, which zoomChosen does not read.
    double zoom;
};
// The position here is also the index in the zoom box. zoomChanged selects entries 0 and 1 by
// number for the two fitting modes, so these must stay first and in this order.
constexpr ZoomChoice cZoomChoices[] = {
    {"Página completa", PreviewPageView::FitPage, 0},
    {"Ancho de página", PreviewPageView::FitWidth, 0},
    {"25 %", PreviewPageView::FixedZoom, 0.25},
    {"50 %", PreviewPageView::FixedZoom, 0.50},
    {"75 %", PreviewPageView::FixedZoom, 0.75},
    {"100 %", PreviewPageView::FixedZoom, 1.00},
    {"150 %", PreviewPageView::FixedZoom, 1.50},
    {"200 %", PreviewPageView::FixedZoom, 2.00},
    {"400 %", PreviewPageView::FixedZoom, 4.00},
};

// What the toolbars hold, in order: commands and the few controls between
// them.
enum class ToolKind : quint8 {
    Command,
    Separator,
    ExportButton,
    PageBox,
    PageCount,
    ZoomBox,
    FindBar, // the search bar begins, on a line of its own
    FindEdit,
    MatchCase,
};

enum ToolFlag : quint8 {
    NoFlag = 0,
    Named = 1,    // the button shows its caption beside the icon
    PageTurn = 2, // enabled by the page shown (first, previous, next, last)
};

struct Tool
{
    ToolKind kind;
    const char *name;    // the action's object name
    const char *caption; // also its tooltip
    QStyle::StandardPixmap icon;
    const char *themedIcon; // the desktop's icon, where it has one
    QKeySequence::StandardKey standardKey;
    const char *key; // a shortcut as text, when no standard key says it
    // A member function of PreviewPrivate, called on the window's own instance when the action
    // triggers. It is null for entries that are not commands.
    void (PreviewPrivate::*run)();
    // Names the PreviewPrivate field that receives the action, so updateActions can reach it
    // later. Null when the action needs no further handling.
    QAction *PreviewPrivate::*keep; // where the action is kept, if anywhere
    quint8 flags;
};

// An entry that carries only its kind. Its name, captions and run are null, so code that reads
// those must first check that the kind is Command.
constexpr Tool control(ToolKind kind)
{
    return Tool{kind,    nullptr,
                nullptr, QStyle::SP_CustomBase,
                nullptr, QKeySequence::UnknownKey,
                nullptr, nullptr,
                nullptr, NoFlag};
}

} // namespace

class PreviewPrivate
{
public:
    explicit PreviewPrivate(Preview *owner) : q(owner) {}

    Preview *q;
    // Becomes null by itself when the report is destroyed while the window is open, which is why
    // each use tests it first.
    QPointer<Report> report;
    // Shared ownership keeps the pages alive while they are shown, even after the report has
    // prepared a new document or is gone.
    std::shared_ptr<const Document> document;
    PreviewPageView *view = nullptr;
    PreviewThumbnailModel *thumbnails = nullptr;
    QListView *thumbnailList = nullptr;
    QSpinBox *pageBox = nullptr;
    QLabel *pageCountLabel = nullptr;
    QComboBox *zoomBox = nullptr;
    QLineEdit *findEdit = nullptr;
    QCheckBox *matchCase = nullptr;
    QMenu *exportMenu = nullptr;
    QAction *printAction = nullptr;
    QAction *pageSetupAction = nullptr;
    QAction *refreshAction = nullptr;
    QAction *editAction = nullptr;
    QAction *quickExportAction = nullptr;
    QAction *saveAction = nullptr;
    // updateActions reads these by position, which comes from the order of the PageTurn entries in
    // the tools table.
    QList<QAction *> pageActions; // first, previous, next, last
    // True while pageChanged moves the selection in the thumbnail list, so the list's own signal
    // is not taken for a choice by the user.
    bool followingView = false;
    PreviewFind find;

    static const QList<Tool> &tools();
    void buildToolBars();
    QWidget *control(ToolKind kind, QToolBar *bar);

    // The commands of the table.
    void print() { q->print(); }
    void pageSetup() { q->pageSetup(); }
    // The message follows the export in the same guarded call, so an export that throws does not
    // report success.
    void quickExport()
    {
        ui::guarded([this] {
            const QString path = q->quickExport();
            q->statusBar()->showMessage(Preview::tr("Exportado a %1").arg(path));
        });
    }
    void save()
    {
        // An empty path means the dialog was cancelled, and nothing is saved.
        const QString path = ui::askSaveFileName(
            q, Preview::tr("Guardar informe preparado"), suggestedName(preparedSuffix()),
            Preview::tr("Informe preparado"), preparedSuffix());
        if (!path.isEmpty())
            ui::guarded([&] { q->saveDocument(path); });
    }
    void open()
    {
        const QString path =
            ui::askOpenFileName(q, Preview::tr("Abrir informe preparado"),
                                Preview::tr("Informe preparado (*.%1)").arg(preparedSuffix()));
        if (!path.isEmpty())
            ui::guarded([&] { q->openDocument(path); });
    }
    void firstPage() { view->setCurrentPage(0); }
    // The index is not checked here; updateActions disables this action on the first page and
    // nextPage on the last, which stops their buttons and shortcuts.
    void previousPage() { view->setCurrentPage(view->currentPage() - 1); }
    void nextPage() { view->setCurrentPage(view->currentPage() + 1); }
    void lastPage() { view->setCurrentPage(view->pageCount() - 1); }
    void zoomOut() { view->zoomOut(); }
    void zoomIn() { view->zoomIn(); }
    void refresh()
    {
        ui::guarded([this] { q->refresh(); });
    }
    void edit() { q->edit(); }
    void close() { q->close(); }
    void findPrevious() { findFromBar(true); }
    void findNext() { findFromBar(false); }

    // Puts a document, or null for none, on display. `document` is set first because pageChanged
    // and updateActions read it, and the view may report a new page while it takes the layout. Old
    // matches are dropped since they point to places in the previous document.
    void showDocument(std::shared_ptr<const Document> doc)
    {
        document = std::move(doc);
        view->setPageLayout(document);
        thumbnails->setPageLayout(document);
        clearMatches();
        const int count = document ? document->pageCount() : 0;
        // The box counts from 1: 12 pages give 1 to 12. Without pages the range is 0 to 0, so it
        // cannot show a page that does not exist.
        pageBox->setRange(count > 0 ? 1 : 0, count);
        pageCountLabel->setText(Preview::tr("de %1").arg(count));
        QString title = Preview::tr("Vista previa");
        if (document && !document->title.isEmpty())
            title += QStringLiteral(" - ") + document->title;
        q->setWindowTitle(title);
        updateActions();
        // A prepared document without pages is explained to the user, while having no document at
        // all just clears the status bar.
        if (document && count == 0)
            q->statusBar()->showMessage(Preview::tr("El informe no tiene páginas."));
        else
            q->statusBar()->clearMessage();
    }

    // Sets every state again from the document, the page shown and the report, so it can be called
    // after any change to them. It needs the actions and the export menu that buildToolBars
    // creates.
    void updateActions()
    {
        const bool pages = document && document->pageCount() > 0;
        const int page = view->currentPage();
        // With no document `last` is -1, and `pages` is false as well, so the four page actions
        // are off. With 3 pages `last` is 2, and next and last are enabled on pages 0 and 1.
        const int last = document ? document->pageCount() - 1 : -1;
        printAction->setEnabled(pages);
        saveAction->setEnabled(document != nullptr);
        exportMenu->setEnabled(pages);
        quickExportAction->setEnabled(pages);
        pageActions[0]->setEnabled(pages && page > 0);
        pageActions[1]->setEnabled(pages && page > 0);
        pageActions[2]->setEnabled(pages && page < last);
        pageActions[3]->setEnabled(pages && page < last);

        // Page set-up, refresh and edit need the report this document came from.
        const bool fromReport = report && document && report->preparedDocument() == document;
        // Shown as the tooltip of a disabled command, so the user learns why it is off; an enabled
        // one gets its caption back.
        const QString noReport =
            Preview::tr("Solo se prepara de nuevo la vista previa que abrió un informe.");
        for (QAction *a : {pageSetupAction, refreshAction}) {
            a->setEnabled(fromReport);
            a->setToolTip(fromReport ? a->text() : noReport);
        }
        const bool designer = bool(Report::windows().designer);
        editAction->setEnabled(fromReport && designer);
        // A missing designer is named before a missing report, since without it no report could be
        // edited.
        editAction->setToolTip(!designer    ? Preview::tr("El diseñador no está disponible.")
                               : fromReport ? editAction->text()
                                            : noReport);
    }

    void pageChanged(int page)
    {
        // Without the blocker, setting the number would emit valueChanged, which asks the view to
        // change page again. A page of -1 shows as 0, the value the box has for an empty document.
        const QSignalBlocker block(pageBox);
        pageBox->setValue(page + 1);
        if (page >= 0) {
            // The list follows the view; its own signal must not scroll the view back.
            const QScopedValueRollback following(followingView, true);
            thumbnailList->setCurrentIndex(thumbnails->index(page));
        }
        updateActions();
        if (document && document->pageCount() > 0)
            q->statusBar()->showMessage(
                Preview::tr("Página %1 de %2").arg(page + 1).arg(document->pageCount()));
    }

    void zoomChanged()
    {
        const QSignalBlocker block(zoomBox);
        const int mode = view->zoomMode();
        // Fitting modes select their list entry. A fixed zoom is written as rounded text instead,
        // because it need not be in the list: a factor of 1.333 shows as "133 %".
        if (mode == PreviewPageView::FitPage)
            zoomBox->setCurrentIndex(0);
        else if (mode == PreviewPageView::FitWidth)
            zoomBox->setCurrentIndex(1);
        else
            zoomBox->setEditText(QStringLiteral("%1 %").arg(qRound(view->zoom() * 100)));
    }

    void zoomChosen(int index)
    {
        // The box reports -1 when nothing is selected, and an index past the table has no choice
        // to apply.
        if (index < 0 || index >= int(std::size(cZoomChoices)))
            return;
        const ZoomChoice &c = cZoomChoices[index];
        if (c.mode == PreviewPageView::FixedZoom)
            view->setZoom(c.zoom);
        else
            view->setZoomMode(c.mode);
    }

    // Reads the percentage the user typed, with or without the sign, in the number format of the
    // default locale. Where the comma is the decimal mark, "62,5 %" becomes 62.5 and the view gets
    // 0.625.
    void zoomTyped()
    {
        QString text = zoomBox->currentText();
        text.remove(QLatin1Char('%'));
        bool ok = false;
        const double percent = QLocale().toDouble(text.trimmed(), &ok);
        if (ok && percent > 0)
            view->setZoom(percent / 100);
        else
            q->statusBar()->showMessage(Preview::tr("«%1» no es un porcentaje de zoom válido.")
                                            .arg(zoomBox->currentText()));
        // Puts the real zoom back in the box, which also replaces text that was refused. It comes
        // after the message, as that quotes what was typed.
        zoomChanged();
    }

    void clearMatches()
    {
        find.clear();
        view->setHighlights({});
    }

    // Runs a search from the search bar and reports its result in the status bar. An empty field
    // does nothing, so earlier messages stay.
    void findFromBar(bool backward)
    {
        const QString text = findEdit->text();
        if (text.isEmpty())
            return;
        if (q->findText(text, backward,
                        matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive)) {
            // current() counts from 0, so the first of 8 matches reads as 1 of 8.
            q->statusBar()->showMessage(
                Preview::tr("Coincidencia %1 de %2").arg(find.current() + 1).arg(find.count()));
        } else {
            q->statusBar()->showMessage(Preview::tr("No se encontró «%1».").arg(text));
        }
    }

    // Finds the first registered filter that writes PDF files, or null when there is none.
    // quickExport then writes the PDF itself.
    const ExportFilter *pdfFilter() const
    {
        for (const ExportFilter *f : ExportFilter::registered())
            if (f->fileSuffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0)
                return f;
        return nullptr;
    }

    // The file name a save or an export proposes: the report's title.
    QString suggestedName(const QString &suffix) const
    {
        const QString base = fileNameFromTitle(document ? document->title : QString());
        return base + QLatin1Char('.') + suffix;
    }

    // Builds the menu afresh each time it is about to open, because filters register and leave
    // during the life of the window. clear() also deletes the actions of the previous round, which
    // belong to the menu.
    void fillExportMenu()
    {
        exportMenu->clear();
        const QList<ExportFilter *> filters = ExportFilter::registered();
        for (ExportFilter *filter : filters) {
            QAction *a = exportMenu->addAction(filter->name() + QStringLiteral("…"));
            a->setObjectName(QStringLiteral("export.") + filter->fileSuffix());
            // The filter may go with its owner while the menu is open.
            QObject::connect(a, &QAction::triggered, q, [this, suffix = filter->fileSuffix()] {
                for (ExportFilter *f : ExportFilter::registered())
                    if (f->fileSuffix() == suffix)
                        return exportWithDialog(*f);
            });
        }
        // A disabled entry tells the user that nothing is registered, where an empty menu would
        // show nothing.
        if (filters.isEmpty()) {
            QAction *none = exportMenu->addAction(Preview::tr("Sin formatos de exportación"));
            none->setEnabled(false);
        }
    }

    void exportWithDialog(const ExportFilter &filter)
    {
        // overwritePrompt exists only in the PDF settings. For a PDF filter that setting becomes
        // the last argument of the dialog call; for other filters it is true.
        const auto *pdf = dynamic_cast<const PdfExport *>(&filter);
        const QString path = ui::askSaveFileName(
            q, Preview::tr("Exportar: %1").arg(filter.name()), suggestedName(filter.fileSuffix()),
            filter.name(), filter.fileSuffix(), !pdf || pdf->settings.overwritePrompt);
        if (path.isEmpty())
            return;
        ui::guarded([&] {
            q->exportDocument(filter, path);
            q->statusBar()->showMessage(Preview::tr("Exportado a %1").arg(path));
        });
    }
};

const QList<Tool> &PreviewPrivate::tools()
{
    using P = PreviewPrivate;
    using K = QKeySequence;
    // Fills in the kind and lets most commands leave out the last two values: no field to keep the
    // action in, and no flags.
    const auto command = [](const char *name, const char *caption, QStyle::StandardPixmap icon,
                            const char *themed, K::StandardKey standard, const char *key,
                            void (P::*run)(), QAction *P::*keep = nullptr, quint8 flags = NoFlag) {
        return Tool{ToolKind::Command, name, caption, icon, themed,
                    standard,          key,  run,     keep, flags};
    };
    // The order is the order on screen, and a change has effects beyond looks: the four PageTurn
    // entries must stay first, previous, next, last, and what follows FindBar lands on the second
    // toolbar. control() is written with its full namespace because the member function of that
    // name hides it here.
    static const QList<Tool> table{
        command("print", "Imprimir", QStyle::SP_DialogOkButton, "document-print", K::Print, nullptr,
                &P::print, &P::printAction, Named),
        command("pageSetup", "Configurar página", QStyle::SP_FileDialogDetailedView,
                "document-page-setup", K::UnknownKey, nullptr, &P::pageSetup, &P::pageSetupAction),
        ::platform::report::control(ToolKind::ExportButton),
        command("quickExport", "Exportación rápida a PDF", QStyle::SP_DialogSaveButton,
                "document-send", K::UnknownKey, QT_TR_NOOP("Ctrl+E"), &P::quickExport,
                &P::quickExportAction),
        command("save", "Guardar informe preparado", QStyle::SP_DialogSaveButton, "document-save",
                K::Save, nullptr, &P::save, &P::saveAction),
        command("open", "Abrir informe preparado", QStyle::SP_DialogOpenButton, "document-open",
                K::Open, nullptr, &P::open),
        ::platform::report::control(ToolKind::Separator),
        command("firstPage", "Primera página", QStyle::SP_MediaSkipBackward, "go-first",
                K::UnknownKey, QT_TR_NOOP("Ctrl+Home"), &P::firstPage, nullptr, PageTurn),
        command("previousPage", "Página anterior", QStyle::SP_MediaSeekBackward, "go-previous",
                K::UnknownKey, nullptr, &P::previousPage, nullptr, PageTurn),
        ::platform::report::control(ToolKind::PageBox),
        ::platform::report::control(ToolKind::PageCount),
        // Next and previous also turn with the page keys of the view.
        command("nextPage", "Página siguiente", QStyle::SP_MediaSeekForward, "go-next",
                K::UnknownKey, nullptr, &P::nextPage, nullptr, PageTurn),
        command("lastPage", "Última página", QStyle::SP_MediaSkipForward, "go-last", K::UnknownKey,
                QT_TR_NOOP("Ctrl+End"), &P::lastPage, nullptr, PageTurn),
        ::platform::report::control(ToolKind::Separator),
        command("zoomOut", "Alejar", QStyle::SP_ArrowDown, "zoom-out", K::ZoomOut, nullptr,
                &P::zoomOut),
        ::platform::report::control(ToolKind::ZoomBox),
        command("zoomIn", "Acercar", QStyle::SP_ArrowUp, "zoom-in", K::ZoomIn, nullptr, &P::zoomIn),
        ::platform::report::control(ToolKind::Separator),
        command("refresh", "Actualizar", QStyle::SP_BrowserReload, "view-refresh", K::Refresh,
                nullptr, &P::refresh, &P::refreshAction),
        command("edit", "Editar", QStyle::SP_FileDialogContentsView, "document-properties",
                K::UnknownKey, nullptr, &P::edit, &P::editAction, Named),
        command("close", "Cerrar", QStyle::SP_DialogCloseButton, "window-close", K::UnknownKey,
                "Esc", &P::close),
        ::platform::report::control(ToolKind::FindBar),
        ::platform::report::control(ToolKind::FindEdit),
        command("findPrevious", "Anterior", QStyle::SP_ArrowLeft, "go-up", K::FindPrevious, nullptr,
                &P::findPrevious),
        command("findNext", "Siguiente", QStyle::SP_ArrowRight, "go-down", K::FindNext, nullptr,
                &P::findNext),
        ::platform::report::control(ToolKind::MatchCase),
    };
    return table;
}

// Walks the table once and creates the widgets as it goes. It has to run before showDocument,
// updateActions or pageChanged, which use the pointers it stores without testing them.
void PreviewPrivate::buildToolBars()
{
    QToolBar *bar = q->addToolBar(Preview::tr("Vista previa"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    for (const Tool &tool : tools()) {
        if (tool.kind == ToolKind::Separator) {
            bar->addSeparator();
        } else if (tool.kind == ToolKind::FindBar) {
            // From here `bar` is the search bar, so the remaining entries go into it. The break is
            // added first, which makes the new toolbar start on its own line.
            bar = new QToolBar(Preview::tr("Buscar"), q);
            bar->setObjectName(QStringLiteral("findBar"));
            bar->setMovable(false);
            q->addToolBarBreak();
            q->addToolBar(bar);
            bar->addWidget(new QLabel(Preview::tr("Buscar:"), bar));
        } else if (tool.kind != ToolKind::Command) {
            bar->addWidget(control(tool.kind, bar));
        } else {
            // The desktop theme's icon is used where it exists, and the style's standard one
            // otherwise.
            auto *action = new QAction(QIcon::fromTheme(QString::fromLatin1(tool.themedIcon),
                                                        q->style()->standardIcon(tool.icon)),
                                       Preview::tr(tool.caption), q);
            action->setObjectName(QString::fromLatin1(tool.name));
            // A standard key takes precedence over a key given as text, because it follows the
            // platform's own habits. An entry with neither gets no shortcut.
            if (tool.standardKey != QKeySequence::UnknownKey)
                action->setShortcut(tool.standardKey);
            else if (tool.key)
                action->setShortcut(QKeySequence(Preview::tr(tool.key)));
            QObject::connect(action, &QAction::triggered, q,
                             [this, run = tool.run] { (this->*run)(); });
            bar->addAction(action);
            // Stores the action in the field the table names, for example printAction for the
            // print command.
            if (tool.keep)
                this->*tool.keep = action;
            if (tool.flags & PageTurn)
                pageActions << action;
            // The commands a user looks for first carry their names.
            if (tool.flags & Named)
                if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
                    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    }
}

// Creates the widget for one table entry that is neither a command nor a separator, keeps a
// pointer to it and connects its signals to the view or the search. The toolbar passed in becomes
// its parent and so its owner.
QWidget *PreviewPrivate::control(ToolKind kind, QToolBar *bar)
{
    switch (kind) {
    case ToolKind::ExportButton: {
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("exportButton"));
        button->setText(Preview::tr("Exportar"));
        button->setIcon(q->style()->standardIcon(QStyle::SP_DriveFDIcon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        exportMenu = new QMenu(button);
        exportMenu->setObjectName(QStringLiteral("exportMenu"));
        // The menu stays empty until it opens; fillExportMenu then lists the filters registered at
        // that moment.
        QObject::connect(exportMenu, &QMenu::aboutToShow, q, [this] { fillExportMenu(); });
        button->setMenu(exportMenu);
        return button;
    }
    case ToolKind::PageBox:
        pageBox = new QSpinBox(bar);
        pageBox->setObjectName(QStringLiteral("pageNumber"));
        pageBox->setToolTip(Preview::tr("Número de página"));
        // Without keyboard tracking the value changes when the entry is finished. Otherwise typing
        // 12 would turn to page 1 on the way.
        pageBox->setKeyboardTracking(false);
        // The box counts pages from 1 and the view from 0.
        QObject::connect(pageBox, &QSpinBox::valueChanged, q,
                         [this](int page) { view->setCurrentPage(page - 1); });
        return pageBox;
    case ToolKind::PageCount:
        pageCountLabel = new QLabel(bar);
        pageCountLabel->setObjectName(QStringLiteral("pageCount"));
        return pageCountLabel;
    case ToolKind::ZoomBox:
        zoomBox = new QComboBox(bar);
        zoomBox->setObjectName(QStringLiteral("zoom"));
        zoomBox->setToolTip(Preview::tr("Zoom"));
        zoomBox->setEditable(true);
        // Typed text must not become a new entry, since zoomChosen uses the index of an entry to
        // look up cZoomChoices.
        zoomBox->setInsertPolicy(QComboBox::NoInsert);
        for (const ZoomChoice &c : cZoomChoices)
            zoomBox->addItem(Preview::tr(c.caption));
        zoomBox->setMinimumContentsLength(14);
        // activated is emitted for a choice by the user only, so setCurrentIndex in zoomChanged
        // does not come back here as a new choice.
        QObject::connect(zoomBox, &QComboBox::activated, q,
                         [this](int index) { zoomChosen(index); });
        QObject::connect(zoomBox->lineEdit(), &QLineEdit::returnPressed, q,
                         [this] { zoomTyped(); });
        return zoomBox;
    case ToolKind::FindEdit:
        findEdit = new QLineEdit(bar);
        findEdit->setObjectName(QStringLiteral("findText"));
        findEdit->setPlaceholderText(Preview::tr("Texto a buscar"));
        findEdit->setClearButtonEnabled(true);
        findEdit->setMaximumWidth(260);
        QObject::connect(findEdit, &QLineEdit::returnPressed, q, [this] { findFromBar(false); });
        // Matches belong to the text they were found for, so an edit drops them along with their
        // highlights; the case option below does the same.
        QObject::connect(findEdit, &QLineEdit::textChanged, q, [this] { clearMatches(); });
        return findEdit;
    case ToolKind::MatchCase:
        matchCase = new QCheckBox(Preview::tr("Mayúsculas y minúsculas"), bar);
        matchCase->setObjectName(QStringLiteral("matchCase"));
        QObject::connect(matchCase, &QCheckBox::toggled, q, [this] { clearMatches(); });
        return matchCase;
    // buildToolBars handles these kinds itself and does not ask for a widget.
    case ToolKind::Command:
    case ToolKind::Separator:
    case ToolKind::FindBar:
        break;
    }
    return nullptr;
}

// Builds the window in the order its parts depend on each other: view and thumbnails, then the
// toolbars, then the view's signals, and last the empty state. The signals reach pageBox, zoomBox
// and the actions, so they may be connected only after buildToolBars.
Preview::Preview(QWidget *parent) : QMainWindow(parent), d(std::make_unique<PreviewPrivate>(this))
{
    setObjectName(QStringLiteral("Preview"));
    setWindowTitle(tr("Vista previa"));
    ui::resizeWithinScreen(this, 900, 760);

    d->view = new PreviewPageView(this);
    d->view->setObjectName(QStringLiteral("pageView"));
    setCentralWidget(d->view);

    // Page list.
    d->thumbnails = new PreviewThumbnailModel(this);
    d->thumbnailList = new QListView;
    d->thumbnailList->setObjectName(QStringLiteral("thumbnails"));
    d->thumbnailList->setModel(d->thumbnails);
    d->thumbnailList->setViewMode(QListView::ListMode);
    d->thumbnailList->setIconSize(d->thumbnails->thumbnailSize());
    d->thumbnailList->setUniformItemSizes(true); // sizes without drawing every page
    d->thumbnailList->setMinimumWidth(d->thumbnails->thumbnailSize().width() + 40);
    auto *dock = new QDockWidget(tr("Miniaturas"), this);
    dock->setObjectName(QStringLiteral("thumbnailDock"));
    dock->setWidget(d->thumbnailList);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    // setModel gives the list a new selection model, so this connection has to come after it. The
    // flag tells a click or key in the list from a selection that pageChanged made.
    connect(d->thumbnailList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) {
                if (index.isValid() && !d->followingView)
                    d->view->setCurrentPage(index.row());
            });

    d->buildToolBars();
    auto *findShortcut = new QAction(this);
    findShortcut->setShortcut(QKeySequence::Find);
    connect(findShortcut, &QAction::triggered, this, [this] {
        d->findEdit->setFocus();
        d->findEdit->selectAll();
    });
    // The action has no button; adding it to the window is what makes its shortcut work.
    addAction(findShortcut);

    connect(d->view, &PreviewPageView::currentPageChanged, this,
            [this](int page) { d->pageChanged(page); });
    connect(d->view, &PreviewPageView::zoomChanged, this, [this] { d->zoomChanged(); });

    // Brings the controls into the state for no document: commands that need pages disabled and
    // the page box at 0.
    d->showDocument(nullptr);
    d->zoomChanged();
    d->view->setFocus();
}

// Defined here because the unique_ptr needs the complete PreviewPrivate to delete it.
Preview::~Preview() = default;

// Attaches the window to a report and shows what that report has prepared. Null detaches it and
// empties the view.
void Preview::setReport(Report *report)
{
    // Without this, the previous report would go on triggering refreshes in a window that shows
    // another one.
    if (d->report)
        disconnect(d->report, &Report::modelReplaced, this, nullptr);
    d->report = report;
    if (report) {
        // A template saved in the designer shows at once in the pages it
        // prepares (not in a prepared report opened from a file).
        connect(report, &Report::modelReplaced, this, [this] {
            if (d->report && d->document && d->report->preparedDocument() == d->document)
                ui::guarded([this] { refresh(); });
        });
    }
    // The zoom the template asks its preview to open with.
    bool known = false;
    // `known` stays false when the property is missing or is not a number, and the zoom then
    // remains as it was. The value is a factor, so 1.5 opens at 150 %.
    const double zoom = report ? report->model()
                                     .properties.value(QStringLiteral("PreviewOptions.Zoom"))
                                     .toDouble(&known)
                               : 0;
    if (known && zoom > 0)
        d->view->setZoom(zoom);
    d->showDocument(report ? report->preparedDocument() : nullptr);
}

Report *Preview::report() const
{
    return d->report;
}

void Preview::setDocument(std::shared_ptr<const Document> document)
{
    d->showDocument(std::move(document));
}

std::shared_ptr<const Document> Preview::document() const
{
    return d->document;
}

PreviewPageView *Preview::pageView() const
{
    return d->view;
}

// Looks for the next match, starting from the page shown, and scrolls it into view. Returns false
// for no document, empty text or no match.
bool Preview::findText(const QString &text, bool backward, Qt::CaseSensitivity cs)
{
    if (!d->document || text.isEmpty())
        return false;
    const TextMatch *match = d->find.next(*d->document, text, backward, cs, d->view->currentPage());
    // Set before the result is tested, so a search without a match also removes the highlights of
    // the one before.
    d->view->setHighlights(d->find.highlights());
    if (!match)
        return false;
    d->view->ensureVisible(match->page, match->rectMm);
    return true;
}

int Preview::matchCount() const
{
    return d->find.count();
}

int Preview::currentMatch() const
{
    return d->find.current();
}

void Preview::saveDocument(const QString &path) const
{
    if (!d->document)
        throw ReportError(tr("No hay un informe preparado que guardar."));
    savePrepared(*d->document, path);
}

void Preview::openDocument(const QString &path)
{
    // A file that cannot be opened raises an error here, before anything changes, so the document
    // on display stays.
    std::shared_ptr<const Document> doc = openPrepared(path);
    ui::rememberFileDialogFolder(path);
    d->showDocument(std::move(doc));
}

void Preview::exportDocument(const ExportFilter &filter, const QString &path) const
{
    if (!d->document)
        throw ReportError(tr("No hay un informe preparado que exportar."));
    {
        // The block limits the wait cursor to the writing itself. The folder is remembered only
        // when that succeeds, since a failure throws past it.
        const ui::WaitCursor wait;
        filter.writeFile(*d->document, path);
    }
    ui::rememberFileDialogFolder(path);
}

// Exports to PDF without asking for a name, in the folder the file dialogs use, and returns the
// path written.
QString Preview::quickExport()
{
    if (!d->document)
        throw ReportError(tr("No hay un informe preparado que exportar."));
    const QString dir = ui::fileDialogFolder();
    // mkpath also succeeds when the folder is already there, so this fails only if it cannot be
    // made.
    if (!QDir().mkpath(dir))
        throw ReportError(tr("No se pudo crear la carpeta %1.").arg(QDir::toNativeSeparators(dir)));
    // Never over an earlier export: the next free name.
    const QString path = freeFileName(dir, d->document->title, QStringLiteral("pdf"));
    // A registered PDF filter is preferred because it carries the settings chosen for the report.
    // Without one, default settings with the document's title are used.
    if (const ExportFilter *pdf = d->pdfFilter()) {
        exportDocument(*pdf, path);
    } else {
        PdfSettings settings;
        settings.title = d->document->title;
        saveFileAtomically(path,
                           [&](QIODevice &device) { writePdf(*d->document, device, settings); });
        // exportDocument does this itself, so only the direct route needs it.
        ui::rememberFileDialogFolder(path);
    }
    return path;
}

// Puts the new paper and margins into the report's template and prepares the pages again, as
// prepared pages keep the layout they were made with. Returns false when the preparation was
// cancelled.
bool Preview::applyPageLayout(const QPageLayout &layout)
{
    if (!d->report)
        throw ReportError(tr("El informe ya no está disponible."));
    takePageLayout(d->report->model().page, layout);
    return refresh();
}

bool Preview::refresh()
{
    if (!d->report)
        throw ReportError(tr("El informe ya no está disponible."));
    // Remembered before the new document arrives, so the user stays at the same place after the
    // refresh. A cancelled run skips showDocument, and the old pages remain.
    const int page = d->view->currentPage();
    const bool done = prepareWithProgress(*d->report, this);
    if (done) {
        d->showDocument(d->report->preparedDocument());
        d->view->setCurrentPage(page);
    } else {
        statusBar()->showMessage(tr("Preparación cancelada."));
    }
    return done;
}

void Preview::print()
{
    if (!d->document || d->document->pageCount() == 0)
        return;
    QPrinter &printer = ui::Printer();
    if (!askPrint(printer, d->document->pageCount(), this))
        return;
    if (printer.printRange() == QPrinter::CurrentPage)
        printer.setFromTo(d->view->currentPage() + 1, d->view->currentPage() + 1);
    ui::guarded([&] {
        {
            const ui::WaitCursor wait;
            printPages(*d->document, printer);
        }
        statusBar()->showMessage(tr("Enviado a la impresora."));
    });
}

void Preview::pageSetup()
{
    if (!d->report)
        return;
    // A temporary printer that only carries the page layout from the dialog to applyPageLayout;
    // nothing is printed on it.
    QPrinter printer;
    if (askPageSetup(printer, d->report->model().page, this))
        ui::guarded([&] { applyPageLayout(printer.pageLayout()); });
}

void Preview::edit()
{
    // The action is disabled in these cases, but edit() can also be called directly, so it checks
    // again.
    if (!d->report || !bool(Report::windows().designer))
        return;
    ui::guarded([this] { d->report->designReport(); });
}

void Preview::open(Report &report)
{
    auto *preview = new Preview(QApplication::activeWindow());
    preview->setWindowFlag(Qt::Window);
    // The window has no other owner to delete it when it closes, and the active window may outlive
    // it by far.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setReport(&report);
    preview->show();
}

void Preview::setPrintDialogRunner(std::function<bool(QPrinter &, int)> runner)
{
    printDialogRunner() = std::move(runner);
}

} // namespace platform::report
