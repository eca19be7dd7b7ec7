// The preview window. The pages come from the report's prepared document
// (or a prepared report opened from a file); everything that writes them
// out goes through the engine: printPages, the export filters, the
// document's own file format.
#include "platform/report/preview/preview.h"

#include "platform/report/engine/document.h"
#include "platform/report/engine/paper.h"
#include "platform/report/engine/report.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/output/exportfilter.h"
#include "platform/report/output/pdfexport.h"
#include "platform/report/output/printing.h"
#include "platform/report/preview/previewpageview.h"
#include "platform/report/preview/previewthumbnails.h"
#include "platform/ui/app/filedialog.h"
#include "platform/ui/app/guard.h"
#include "platform/ui/app/printer.h"
#include "platform/ui/forms/geometry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace platform::report {

namespace {

constexpr qint64 cMaxPreparedBytes = qint64(512) * 1024 * 1024;

QString preparedSuffix()
{
    return QStringLiteral("vpr");
}

std::function<bool(QPrinter &, int)> &printDialogRunner()
{
    static std::function<bool(QPrinter &, int)> runner;
    return runner;
}

// The zoom choices of the zoom box, in order.
struct ZoomChoice
{
    const char *caption;
    PreviewPageView::ZoomMode mode;
    double zoom;
};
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

QString fileNameFromTitle(QString title)
{
    title.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])")),
                  QStringLiteral("_"));
    title = title.simplified();
    return title.isEmpty() ? QStringLiteral("informe") : title.left(80);
}

} // namespace

class PreviewPrivate
{
public:
    explicit PreviewPrivate(Preview *owner) : q(owner) {}

    Preview *q;
    QPointer<Report> report;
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
    QList<QAction *> pageActions; // first, previous, next, last
    bool followingView = false;

    QList<TextMatch> matches;
    QString matchedText;
    Qt::CaseSensitivity matchedCase = Qt::CaseInsensitive;
    int current = -1;

    QAction *addAction(QToolBar *bar, const QString &name, const QString &text,
                       QStyle::StandardPixmap icon, const QKeySequence &key,
                       std::function<void()> slot)
    {
        // The desktop's icon where it has one, Qt's own otherwise.
        static const QHash<QString, QString> themed{
            {QStringLiteral("print"), QStringLiteral("document-print")},
            {QStringLiteral("pageSetup"), QStringLiteral("document-page-setup")},
            {QStringLiteral("quickExport"), QStringLiteral("document-send")},
            {QStringLiteral("save"), QStringLiteral("document-save")},
            {QStringLiteral("open"), QStringLiteral("document-open")},
            {QStringLiteral("firstPage"), QStringLiteral("go-first")},
            {QStringLiteral("previousPage"), QStringLiteral("go-previous")},
            {QStringLiteral("nextPage"), QStringLiteral("go-next")},
            {QStringLiteral("lastPage"), QStringLiteral("go-last")},
            {QStringLiteral("zoomOut"), QStringLiteral("zoom-out")},
            {QStringLiteral("zoomIn"), QStringLiteral("zoom-in")},
            {QStringLiteral("refresh"), QStringLiteral("view-refresh")},
            {QStringLiteral("edit"), QStringLiteral("document-properties")},
            {QStringLiteral("close"), QStringLiteral("window-close")},
            {QStringLiteral("findPrevious"), QStringLiteral("go-up")},
            {QStringLiteral("findNext"), QStringLiteral("go-down")},
        };
        auto *action = new QAction(
            QIcon::fromTheme(themed.value(name), q->style()->standardIcon(icon)), text, q);
        action->setObjectName(name);
        if (!key.isEmpty())
            action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, q, [slot] { slot(); });
        if (bar)
            bar->addAction(action);
        return action;
    }

    // Runs a user command: a failure reaches the user as a message, never
    // through the event loop.
    static void guarded(const std::function<void()> &work) { ui::guarded(work); }

    void showDocument(std::shared_ptr<const Document> doc)
    {
        document = std::move(doc);
        view->setPageLayout(document);
        thumbnails->setPageLayout(document);
        clearMatches();
        const int count = document ? document->pageCount() : 0;
        pageBox->setRange(count > 0 ? 1 : 0, count);
        pageCountLabel->setText(Preview::tr("de %1").arg(count));
        QString title = Preview::tr("Vista previa");
        if (document && !document->title.isEmpty())
            title += QStringLiteral(" - ") + document->title;
        q->setWindowTitle(title);
        updateActions();
        if (document && count == 0)
            q->statusBar()->showMessage(Preview::tr("El informe no tiene páginas."));
        else
            q->statusBar()->clearMessage();
    }

    void updateActions()
    {
        const bool pages = document && document->pageCount() > 0;
        const int page = view->currentPage();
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
        const QString noReport =
            Preview::tr("Solo se prepara de nuevo la vista previa que abrió un informe.");
        for (QAction *a : {pageSetupAction, refreshAction}) {
            a->setEnabled(fromReport);
            a->setToolTip(fromReport ? a->text() : noReport);
        }
        const bool designer = bool(Report::windows().designer);
        editAction->setEnabled(fromReport && designer);
        editAction->setToolTip(!designer    ? Preview::tr("El diseñador no está disponible.")
                               : fromReport ? editAction->text()
                                            : noReport);
    }

    void pageChanged(int page)
    {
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
        if (mode == PreviewPageView::FitPage)
            zoomBox->setCurrentIndex(0);
        else if (mode == PreviewPageView::FitWidth)
            zoomBox->setCurrentIndex(1);
        else
            zoomBox->setEditText(QStringLiteral("%1 %").arg(qRound(view->zoom() * 100)));
    }

    void zoomChosen(int index)
    {
        if (index < 0 || index >= int(std::size(cZoomChoices)))
            return;
        const ZoomChoice &c = cZoomChoices[index];
        if (c.mode == PreviewPageView::FixedZoom)
            view->setZoom(c.zoom);
        else
            view->setZoomMode(c.mode);
    }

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
        zoomChanged();
    }

    void clearMatches()
    {
        matches.clear();
        matchedText.clear();
        current = -1;
        view->setHighlights({});
    }

    void markMatches()
    {
        QList<PreviewPageView::Highlight> marks;
        marks.reserve(matches.size());
        for (int i = 0; i < matches.size(); ++i)
            marks.append({matches.at(i).page, matches.at(i).rectMm, i == current});
        view->setHighlights(std::move(marks));
    }

    void findFromBar(bool backward)
    {
        const QString text = findEdit->text();
        if (text.isEmpty())
            return;
        if (q->findText(text, backward,
                        matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive)) {
            q->statusBar()->showMessage(
                Preview::tr("Coincidencia %1 de %2").arg(current + 1).arg(matches.size()));
        } else {
            q->statusBar()->showMessage(Preview::tr("No se encontró «%1».").arg(text));
        }
    }

    const ExportFilter *pdfFilter() const
    {
        for (const ExportFilter *f : ExportFilter::registered())
            if (f->fileSuffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0)
                return f;
        return nullptr;
    }

    QString exportDir() const { return ui::fileDialogFolder(); }

    // The file name a save or an export proposes: the report's title.
    QString suggestedName(const QString &suffix) const
    {
        const QString base = fileNameFromTitle(document ? document->title : QString());
        return base + QLatin1Char('.') + suffix;
    }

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
        if (filters.isEmpty()) {
            QAction *none = exportMenu->addAction(Preview::tr("Sin formatos de exportación"));
            none->setEnabled(false);
        }
    }

    void exportWithDialog(const ExportFilter &filter)
    {
        const auto *pdf = dynamic_cast<const PdfExport *>(&filter);
        const QString path = ui::askSaveFileName(
            q, Preview::tr("Exportar: %1").arg(filter.name()), suggestedName(filter.fileSuffix()),
            filter.name(), filter.fileSuffix(), !pdf || pdf->settings.overwritePrompt);
        if (path.isEmpty())
            return;
        guarded([&] {
            q->exportDocument(filter, path);
            q->statusBar()->showMessage(Preview::tr("Exportado a %1").arg(path));
        });
    }
};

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
    connect(d->thumbnailList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) {
                if (index.isValid() && !d->followingView)
                    d->view->setCurrentPage(index.row());
            });

    // Commands.
    QToolBar *bar = addToolBar(tr("Vista previa"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    d->printAction =
        d->addAction(bar, QStringLiteral("print"), tr("Imprimir"), QStyle::SP_DialogOkButton,
                     QKeySequence::Print, [this] { print(); });
    d->pageSetupAction =
        d->addAction(bar, QStringLiteral("pageSetup"), tr("Configurar página"),
                     QStyle::SP_FileDialogDetailedView, QKeySequence(), [this] { pageSetup(); });

    auto *exportButton = new QToolButton(bar);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setText(tr("Exportar"));
    exportButton->setIcon(style()->standardIcon(QStyle::SP_DriveFDIcon));
    exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    d->exportMenu = new QMenu(exportButton);
    d->exportMenu->setObjectName(QStringLiteral("exportMenu"));
    connect(d->exportMenu, &QMenu::aboutToShow, this, [this] { d->fillExportMenu(); });
    exportButton->setMenu(d->exportMenu);
    bar->addWidget(exportButton);
    d->quickExportAction =
        d->addAction(bar, QStringLiteral("quickExport"), tr("Exportación rápida a PDF"),
                     QStyle::SP_DialogSaveButton, QKeySequence(tr("Ctrl+E")), [this] {
                         d->guarded([this] {
                             const QString path = quickExport();
                             statusBar()->showMessage(tr("Exportado a %1").arg(path));
                         });
                     });
    d->saveAction = d->addAction(bar, QStringLiteral("save"), tr("Guardar informe preparado"),
                                 QStyle::SP_DialogSaveButton, QKeySequence::Save, [this] {
                                     const QString path = ui::askSaveFileName(
                                         this, tr("Guardar informe preparado"),
                                         d->suggestedName(preparedSuffix()),
                                         tr("Informe preparado"), preparedSuffix());
                                     if (!path.isEmpty())
                                         d->guarded([&] { saveDocument(path); });
                                 });
    d->addAction(bar, QStringLiteral("open"), tr("Abrir informe preparado"),
                 QStyle::SP_DialogOpenButton, QKeySequence::Open, [this] {
                     const QString path =
                         ui::askOpenFileName(this, tr("Abrir informe preparado"),
                                             tr("Informe preparado (*.%1)").arg(preparedSuffix()));
                     if (!path.isEmpty())
                         d->guarded([&] { openDocument(path); });
                 });
    bar->addSeparator();

    // Navigation.
    d->pageActions << d->addAction(bar, QStringLiteral("firstPage"), tr("Primera página"),
                                   QStyle::SP_MediaSkipBackward, QKeySequence(tr("Ctrl+Home")),
                                   [this] { d->view->setCurrentPage(0); });
    d->pageActions << d->addAction(bar, QStringLiteral("previousPage"), tr("Página anterior"),
                                   QStyle::SP_MediaSeekBackward, QKeySequence(),
                                   [this] { d->view->setCurrentPage(d->view->currentPage() - 1); });
    d->pageBox = new QSpinBox(bar);
    d->pageBox->setObjectName(QStringLiteral("pageNumber"));
    d->pageBox->setToolTip(tr("Número de página"));
    d->pageBox->setKeyboardTracking(false);
    connect(d->pageBox, &QSpinBox::valueChanged, this,
            [this](int page) { d->view->setCurrentPage(page - 1); });
    bar->addWidget(d->pageBox);
    d->pageCountLabel = new QLabel(bar);
    d->pageCountLabel->setObjectName(QStringLiteral("pageCount"));
    bar->addWidget(d->pageCountLabel);
    // Next and previous also turn with the page keys of the view.
    auto *next = d->addAction(bar, QStringLiteral("nextPage"), tr("Página siguiente"),
                              QStyle::SP_MediaSeekForward, QKeySequence(),
                              [this] { d->view->setCurrentPage(d->view->currentPage() + 1); });
    auto *last = d->addAction(bar, QStringLiteral("lastPage"), tr("Última página"),
                              QStyle::SP_MediaSkipForward, QKeySequence(tr("Ctrl+End")),
                              [this] { d->view->setCurrentPage(d->view->pageCount() - 1); });
    d->pageActions << next << last;
    bar->addSeparator();

    // Zoom.
    d->addAction(bar, QStringLiteral("zoomOut"), tr("Alejar"), QStyle::SP_ArrowDown,
                 QKeySequence::ZoomOut, [this] { d->view->zoomOut(); });
    d->zoomBox = new QComboBox(bar);
    d->zoomBox->setObjectName(QStringLiteral("zoom"));
    d->zoomBox->setToolTip(tr("Zoom"));
    d->zoomBox->setEditable(true);
    d->zoomBox->setInsertPolicy(QComboBox::NoInsert);
    for (const ZoomChoice &c : cZoomChoices)
        d->zoomBox->addItem(tr(c.caption));
    d->zoomBox->setMinimumContentsLength(14);
    connect(d->zoomBox, &QComboBox::activated, this, [this](int index) { d->zoomChosen(index); });
    connect(d->zoomBox->lineEdit(), &QLineEdit::returnPressed, this, [this] { d->zoomTyped(); });
    bar->addWidget(d->zoomBox);
    d->addAction(bar, QStringLiteral("zoomIn"), tr("Acercar"), QStyle::SP_ArrowUp,
                 QKeySequence::ZoomIn, [this] { d->view->zoomIn(); });
    bar->addSeparator();
    d->refreshAction =
        d->addAction(bar, QStringLiteral("refresh"), tr("Actualizar"), QStyle::SP_BrowserReload,
                     QKeySequence::Refresh, [this] { d->guarded([this] { refresh(); }); });
    d->editAction =
        d->addAction(bar, QStringLiteral("edit"), tr("Editar"), QStyle::SP_FileDialogContentsView,
                     QKeySequence(), [this] { edit(); });
    d->addAction(bar, QStringLiteral("close"), tr("Cerrar"), QStyle::SP_DialogCloseButton,
                 QKeySequence(Qt::Key_Escape), [this] { close(); });

    // The commands a user looks for first carry their names.
    for (QAction *a : {d->printAction, d->editAction})
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // Search.
    QToolBar *findBar = new QToolBar(tr("Buscar"), this);
    findBar->setObjectName(QStringLiteral("findBar"));
    findBar->setMovable(false);
    addToolBarBreak();
    addToolBar(findBar);
    findBar->addWidget(new QLabel(tr("Buscar:"), findBar));
    d->findEdit = new QLineEdit(findBar);
    d->findEdit->setObjectName(QStringLiteral("findText"));
    d->findEdit->setPlaceholderText(tr("Texto a buscar"));
    d->findEdit->setClearButtonEnabled(true);
    d->findEdit->setMaximumWidth(260);
    findBar->addWidget(d->findEdit);
    connect(d->findEdit, &QLineEdit::returnPressed, this, [this] { d->findFromBar(false); });
    connect(d->findEdit, &QLineEdit::textChanged, this, [this] { d->clearMatches(); });
    d->addAction(findBar, QStringLiteral("findPrevious"), tr("Anterior"), QStyle::SP_ArrowLeft,
                 QKeySequence::FindPrevious, [this] { d->findFromBar(true); });
    d->addAction(findBar, QStringLiteral("findNext"), tr("Siguiente"), QStyle::SP_ArrowRight,
                 QKeySequence::FindNext, [this] { d->findFromBar(false); });
    d->matchCase = new QCheckBox(tr("Mayúsculas y minúsculas"), findBar);
    d->matchCase->setObjectName(QStringLiteral("matchCase"));
    connect(d->matchCase, &QCheckBox::toggled, this, [this] { d->clearMatches(); });
    findBar->addWidget(d->matchCase);
    auto *findShortcut = new QAction(this);
    findShortcut->setShortcut(QKeySequence::Find);
    connect(findShortcut, &QAction::triggered, this, [this] {
        d->findEdit->setFocus();
        d->findEdit->selectAll();
    });
    addAction(findShortcut);

    connect(d->view, &PreviewPageView::currentPageChanged, this,
            [this](int page) { d->pageChanged(page); });
    connect(d->view, &PreviewPageView::zoomChanged, this, [this] { d->zoomChanged(); });

    d->showDocument(nullptr);
    d->zoomChanged();
    d->view->setFocus();
}

Preview::~Preview() = default;

void Preview::setReport(Report *report)
{
    if (d->report)
        disconnect(d->report, &Report::modelReplaced, this, nullptr);
    d->report = report;
    if (report) {
        // A template saved in the designer shows at once in the pages it
        // prepares (not in a prepared report opened from a file).
        connect(report, &Report::modelReplaced, this, [this] {
            if (d->report && d->document && d->report->preparedDocument() == d->document)
                d->guarded([this] { refresh(); });
        });
    }
    // The zoom the template asks its preview to open with.
    bool known = false;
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

bool Preview::findText(const QString &text, bool backward, Qt::CaseSensitivity cs)
{
    if (!d->document || text.isEmpty())
        return false;
    if (text != d->matchedText || cs != d->matchedCase) {
        d->matches = d->document->find(text, cs);
        d->matchedText = text;
        d->matchedCase = cs;
        d->current = -1;
    }
    if (d->matches.isEmpty()) {
        d->markMatches();
        return false;
    }
    const int n = int(d->matches.size());
    if (d->current < 0) {
        // The first match from the page being read, in the direction asked.
        const int page = d->view->currentPage();
        d->current = backward ? n - 1 : 0;
        for (int i = 0; i < n; ++i) {
            const int j = backward ? n - 1 - i : i;
            if (backward ? d->matches.at(j).page <= page : d->matches.at(j).page >= page) {
                d->current = j;
                break;
            }
        }
    } else {
        d->current = (d->current + (backward ? n - 1 : 1)) % n; // wraps around
    }
    d->markMatches();
    const TextMatch &m = d->matches.at(d->current);
    d->view->ensureVisible(m.page, m.rectMm);
    return true;
}

int Preview::matchCount() const
{
    return int(d->matches.size());
}

int Preview::currentMatch() const
{
    return d->current;
}

void Preview::saveDocument(const QString &path) const
{
    if (!d->document)
        throw ReportError(tr("No hay un informe preparado que guardar."));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(
            tr("No se pudo escribir el archivo %1: %2").arg(path, file.errorString()));
    d->document->save(file);
    if (!file.commit())
        throw ReportError(
            tr("No se pudo escribir el archivo %1: %2").arg(path, file.errorString()));
}

void Preview::openDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(tr("No se pudo abrir el archivo %1: %2").arg(path, file.errorString()));
    // Far beyond any prepared report (pages of primitives, images once):
    // a file this big is something else and would only fill the memory.
    if (file.size() > cMaxPreparedBytes)
        throw ReportError(tr("El archivo %1 es demasiado grande para ser un informe preparado.")
                              .arg(QDir::toNativeSeparators(path)));
    std::shared_ptr<const Document> doc = Document::load(file);
    ui::rememberFileDialogFolder(path);
    d->showDocument(std::move(doc));
}

void Preview::exportDocument(const ExportFilter &filter, const QString &path) const
{
    if (!d->document)
        throw ReportError(tr("No hay un informe preparado que exportar."));
    {
        const ui::WaitCursor wait;
        filter.writeFile(*d->document, path);
    }
    ui::rememberFileDialogFolder(path);
}

QString Preview::quickExport()
{
    if (!d->document)
        throw ReportError(tr("No hay un informe preparado que exportar."));
    const QString dir = d->exportDir();
    if (!QDir().mkpath(dir))
        throw ReportError(tr("No se pudo crear la carpeta %1.").arg(QDir::toNativeSeparators(dir)));
    const QString base = fileNameFromTitle(d->document->title);
    // Never over an earlier export: the next free name.
    QString path = QDir(dir).filePath(base + QStringLiteral(".pdf"));
    for (int i = 2; QFileInfo::exists(path); ++i)
        path = QDir(dir).filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(i));
    if (const ExportFilter *pdf = d->pdfFilter()) {
        exportDocument(*pdf, path);
    } else {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw ReportError(
                tr("No se pudo escribir el archivo %1: %2").arg(path, file.errorString()));
        PdfSettings settings;
        settings.title = d->document->title;
        writePdf(*d->document, file, settings);
        if (!file.commit())
            throw ReportError(
                tr("No se pudo escribir el archivo %1: %2").arg(path, file.errorString()));
        ui::rememberFileDialogFolder(path);
    }
    return path;
}

bool Preview::applyPageLayout(const QPageLayout &layout)
{
    if (!d->report)
        throw ReportError(tr("El informe ya no está disponible."));
    PageSettings &page = d->report->model().page;
    page.paperMm = layout.pageSize().size(QPageSize::Millimeter);
    page.paperCode = paperCodeOf(layout.pageSize());
    page.orientation = layout.orientation();
    page.marginsMm = layout.margins(QPageLayout::Millimeter);
    return refresh();
}

bool Preview::refresh()
{
    if (!d->report)
        throw ReportError(tr("El informe ya no está disponible."));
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
    const int pages = d->document->pageCount();
    bool confirmed = false;
    if (printDialogRunner()) {
        confirmed = printDialogRunner()(printer, pages);
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(tr("Imprimir"));
        dialog.setMinMax(1, pages);
        dialog.setFromTo(1, pages);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (!confirmed)
        return;
    if (printer.printRange() == QPrinter::CurrentPage)
        printer.setFromTo(d->view->currentPage() + 1, d->view->currentPage() + 1);
    d->guarded([&] {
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
    const PageSettings &page = d->report->model().page;
    QPrinter printer;
    const QPageSize size(page.paperMm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    printer.setPageLayout(
        QPageLayout(size, page.orientation, page.marginsMm, QPageLayout::Millimeter));
    bool confirmed = false;
    if (printDialogRunner()) {
        confirmed = printDialogRunner()(printer, 0);
    } else {
        QPageSetupDialog dialog(&printer, this);
        dialog.setWindowTitle(tr("Configurar página"));
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (confirmed)
        d->guarded([&] { applyPageLayout(printer.pageLayout()); });
}

void Preview::edit()
{
    if (!d->report || !bool(Report::windows().designer))
        return;
    d->guarded([this] { d->report->designReport(); });
}

void Preview::open(Report &report)
{
    auto *preview = new Preview(QApplication::activeWindow());
    preview->setWindowFlag(Qt::Window);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setReport(&report);
    preview->show();
}

void Preview::setPrintDialogRunner(std::function<bool(QPrinter &, int)> runner)
{
    printDialogRunner() = std::move(runner);
}

bool prepareWithProgress(Report &report, QWidget *parent, bool clearLastReport)
{
    QProgressDialog dialog(Preview::tr("Preparando el informe…"), Preview::tr("Cancelar"), 0, 0,
                           parent);
    dialog.setWindowTitle(Preview::tr("Vista previa"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(400);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);

    // The report's own handler still runs and may cancel; ours is added for this run.
    auto previous = report.OnProgress;
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    report.OnProgress = [&](const PrepareProgress &p) {
        if (previous && !previous(p))
            return false;
        if (sinceUpdate.elapsed() >= 40) {
            if (p.totalRows > 0 && dialog.maximum() != p.totalRows)
                dialog.setMaximum(p.totalRows);
            dialog.setLabelText(Preview::tr("Preparando el informe: página %1, registro %2 de %3")
                                    .arg(p.pages)
                                    .arg(p.rows)
                                    .arg(p.totalRows));
            dialog.setValue(std::min(p.rows, std::max(0, p.totalRows)));
            // Lets the dialog paint and its button be pressed: the engine
            // itself never processes events.
            QCoreApplication::processEvents();
            sinceUpdate.restart();
        }
        return !dialog.wasCanceled();
    };
    struct Restore
    {
        Report &report;
        std::function<bool(const PrepareProgress &)> previous;
        ~Restore() { report.OnProgress = std::move(previous); }
    } restore{report, previous};
    return report.prepareReport(clearLastReport);
}

} // namespace platform::report
