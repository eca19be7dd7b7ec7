// The property panel. It reads the selection from the document after every
// change and writes each edited value back as one edit; while it fills its
// boxes from the model it sends nothing.
#include "platform/report/designer/designerproperties.h"

#include "platform/report/designer/designerdocument.h"
#include "platform/report/engine/model.h"
#include "platform/report/engine/paper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace platform::report {

namespace {

QDoubleSpinBox *mmBox(QWidget *parent, const QString &name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(2);
    box->setRange(0, 2000);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

class DesignerPropertyPanelPrivate
{
public:
    DesignerPropertyPanel *q;
    DesignerDocument *doc;
    bool filling = false;
    QMap<QString, QStringList> dataSets; // report name -> field names

    QStackedWidget *stack = nullptr;
    // The report's page, when nothing is selected.
    QFormLayout *pageForm = nullptr;
    QLineEdit *title = nullptr;
    QComboBox *paper = nullptr;
    QDoubleSpinBox *paperWidth = nullptr, *paperHeight = nullptr;
    QComboBox *orientation = nullptr;
    QDoubleSpinBox *margins[4] = {};
    QComboBox *system = nullptr;
    // Element.
    QLineEdit *name = nullptr;
    QLabel *kind = nullptr;
    QPlainTextEdit *text = nullptr;
    QComboBox *dataSet = nullptr;
    QComboBox *field = nullptr;
    QComboBox *family = nullptr;
    QDoubleSpinBox *size = nullptr;
    QCheckBox *bold = nullptr, *italic = nullptr, *underline = nullptr;
    QComboBox *hAlign = nullptr, *vAlign = nullptr;
    QDoubleSpinBox *left = nullptr, *top = nullptr, *width = nullptr, *height = nullptr;
    QComboBox *stretch = nullptr;
    QCheckBox *shift = nullptr, *visible = nullptr;
    QFormLayout *elementForm = nullptr;
    // Band.
    QLineEdit *bandName = nullptr;
    QLabel *bandKind = nullptr;
    QDoubleSpinBox *bandHeight = nullptr;
    QComboBox *bandDataSet = nullptr;
    QLineEdit *masterBand = nullptr;
    QCheckBox *bandStretch = nullptr, *printIfDetailEmpty = nullptr;

    void editElement(const QString &what, const std::function<void(Element &)> &change,
                     bool merge = false)
    {
        if (filling || !doc->currentElement())
            return;
        const QString band = doc->selectedBand();
        const QString element = doc->selectedElement();
        doc->edit(
            DesignerPropertyPanel::tr("Cambiar %1 de %2").arg(what, element),
            [&](ReportModel &m) { change(*m.band(band)->element(element)); },
            merge ? QStringLiteral("prop:%1:%2").arg(element, what) : QString());
    }

    void editBand(const QString &what, const std::function<void(Band &)> &change)
    {
        if (filling || !doc->currentBand())
            return;
        const QString band = doc->selectedBand();
        doc->edit(DesignerPropertyPanel::tr("Cambiar %1 de %2").arg(what, band),
                  [&](ReportModel &m) { change(*m.band(band)); });
    }

    // A new name must be free: names are how templates and scripts find things.
    void rename(QLineEdit *edit, bool isBand)
    {
        const QString old = isBand ? doc->selectedBand() : doc->selectedElement();
        const QString newName = edit->text().trimmed();
        if (filling || old.isEmpty() || newName == old)
            return;
        if (newName.isEmpty() || doc->model().band(newName) || doc->model().element(newName)) {
            edit->setStyleSheet(QStringLiteral("background: #ffd0d0"));
            edit->setToolTip(
                newName.isEmpty()
                    ? DesignerPropertyPanel::tr("El nombre no puede quedar vacío.")
                    : DesignerPropertyPanel::tr("Ya hay un objeto llamado %1.").arg(newName));
            return;
        }
        edit->setStyleSheet(QString());
        edit->setToolTip(QString());
        const QString band = doc->selectedBand();
        doc->edit(DesignerPropertyPanel::tr("Renombrar %1").arg(old), [&](ReportModel &m) {
            if (isBand) {
                m.band(old)->name = newName;
                for (Band &b : m.bands)
                    if (b.masterBand == old)
                        b.masterBand = newName;
            } else {
                m.band(band)->element(old)->name = newName;
            }
        });
        doc->select(isBand ? newName : band, isBand ? QString() : newName);
    }

    // Refills a box only when its choices differ, so that what is being
    // typed in it keeps its place.
    static void setChoices(QComboBox *box, const QStringList &choices, const QString &current)
    {
        QStringList now;
        for (int i = 0; i < box->count(); ++i)
            now << box->itemText(i);
        if (now != choices) {
            box->clear();
            box->addItems(choices);
        }
        if (box->currentText() != current)
            box->setCurrentText(current);
    }

    void fillDataSets(QComboBox *box, const QString &current)
    {
        QStringList names{QString()};
        names += dataSets.keys();
        for (const Band &b : doc->model().bands)
            if (!b.dataSet.isEmpty() && !names.contains(b.dataSet))
                names << b.dataSet;
        if (!current.isEmpty() && !names.contains(current))
            names << current;
        setChoices(box, names, current);
    }

    // An editable box sends its text when a choice is picked or typing ends.
    void onText(QComboBox *box, const std::function<void(const QString &)> &apply)
    {
        QObject::connect(box, &QComboBox::activated, q,
                         [box, apply] { apply(box->currentText()); });
        QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, q,
                         [box, apply] { apply(box->currentText()); });
    }

    void fill()
    {
        filling = true;
        const Element *e = doc->currentElement();
        const Band *b = doc->currentBand();
        if (e) {
            stack->setCurrentIndex(1);
            name->setText(e->name);
            name->setStyleSheet(QString());
            kind->setText(DesignerDocument::elementCaption(e->kind));
            if (text->toPlainText() != e->text)
                text->setPlainText(e->text);
            fillDataSets(dataSet, e->dataSet);
            setChoices(field, dataSets.value(e->dataSet), e->dataField);
            if (family->currentText() != e->font.family)
                family->setCurrentText(e->font.family);
            size->setValue(e->font.pointSize);
            bold->setChecked(e->font.bold);
            italic->setChecked(e->font.italic);
            underline->setChecked(e->font.underline);
            hAlign->setCurrentIndex(
                std::max(0, hAlign->findData(int(e->alignment & Qt::AlignHorizontal_Mask))));
            vAlign->setCurrentIndex(
                std::max(0, vAlign->findData(int(e->alignment & Qt::AlignVertical_Mask))));
            left->setValue(e->rectMm.left());
            top->setValue(e->rectMm.top());
            width->setValue(e->rectMm.width());
            height->setValue(e->rectMm.height());
            stretch->setCurrentIndex(int(e->stretch));
            shift->setChecked(e->shiftWhenOverlapped);
            visible->setChecked(e->visible);
            const bool textual = e->kind == ElementKind::Text || e->kind == ElementKind::Label ||
                                 e->kind == ElementKind::SystemData;
            const bool data = e->kind == ElementKind::DataText || e->kind == ElementKind::Picture;
            const bool font = e->kind != ElementKind::Line && e->kind != ElementKind::Shape &&
                              e->kind != ElementKind::Picture;
            elementForm->setRowVisible(text, textual);
            elementForm->setRowVisible(system, e->kind == ElementKind::SystemData);
            system->setCurrentIndex(int(e->system));
            elementForm->setRowVisible(dataSet, data);
            elementForm->setRowVisible(field, data);
            for (QWidget *w : {static_cast<QWidget *>(family), static_cast<QWidget *>(size),
                               bold->parentWidget(), static_cast<QWidget *>(hAlign),
                               static_cast<QWidget *>(vAlign), static_cast<QWidget *>(stretch)})
                elementForm->setRowVisible(w, font);
        } else if (b) {
            stack->setCurrentIndex(2);
            bandName->setText(b->name);
            bandName->setStyleSheet(QString());
            bandKind->setText(DesignerDocument::bandCaption(b->kind));
            bandHeight->setValue(b->heightMm);
            fillDataSets(bandDataSet, b->dataSet);
            masterBand->setText(b->masterBand);
            bandStretch->setChecked(b->stretch);
            printIfDetailEmpty->setChecked(b->printIfDetailEmpty);
        } else {
            stack->setCurrentIndex(0);
            const ReportModel &m = doc->model();
            title->setText(m.title);
            paper->setCurrentIndex(std::max(0, paper->findData(m.page.paperCode)));
            paperWidth->setValue(m.page.paperMm.width());
            paperHeight->setValue(m.page.paperMm.height());
            orientation->setCurrentIndex(m.page.orientation == QPageLayout::Landscape ? 1 : 0);
            const double values[] = {m.page.marginsMm.left(), m.page.marginsMm.top(),
                                     m.page.marginsMm.right(), m.page.marginsMm.bottom()};
            for (int i = 0; i < 4; ++i)
                margins[i]->setValue(values[i]);
        }
        filling = false;
    }
};

DesignerPropertyPanel::DesignerPropertyPanel(DesignerDocument *document, QWidget *parent)
    : QWidget(parent), d(std::make_unique<DesignerPropertyPanelPrivate>())
{
    d->q = this;
    d->doc = document;
    setObjectName(QStringLiteral("properties"));
    auto *layout = new QVBoxLayout(this);
    d->stack = new QStackedWidget(this);
    layout->addWidget(d->stack);

    // Each page keeps its rows at their height: the room below stays empty.
    const auto page = [this](QFormLayout **form) {
        auto *outer = new QWidget(d->stack);
        auto *column = new QVBoxLayout(outer);
        column->setContentsMargins(0, 0, 0, 0);
        auto *inner = new QWidget(outer);
        *form = new QFormLayout(inner);
        column->addWidget(inner);
        column->addStretch();
        return outer;
    };
    // The report: title and page.
    QWidget *reportPage = page(&d->pageForm);
    auto *hint = new QLabel(tr("Sin nada elegido se muestran las propiedades del informe; elija un "
                               "elemento o una banda en la página para ver las suyas."),
                            reportPage);
    hint->setWordWrap(true);
    d->pageForm->addRow(hint);
    d->title = new QLineEdit(reportPage);
    d->title->setObjectName(QStringLiteral("title"));
    d->pageForm->addRow(tr("Título:"), d->title);
    d->paper = new QComboBox(reportPage);
    d->paper->setObjectName(QStringLiteral("paper"));
    for (const Paper &paper : papers())
        d->paper->addItem(paperCaption(paper), paper.code);
    d->paper->addItem(tr("Tamaño propio"), cCustomPaper);
    d->pageForm->addRow(tr("Papel:"), d->paper);
    d->paperWidth = mmBox(reportPage, QStringLiteral("paperWidth"));
    d->pageForm->addRow(tr("Ancho del papel:"), d->paperWidth);
    d->paperHeight = mmBox(reportPage, QStringLiteral("paperHeight"));
    d->pageForm->addRow(tr("Alto del papel:"), d->paperHeight);
    d->orientation = new QComboBox(reportPage);
    d->orientation->setObjectName(QStringLiteral("orientation"));
    d->orientation->addItems({tr("Vertical"), tr("Horizontal")});
    d->pageForm->addRow(tr("Orientación:"), d->orientation);
    const QString marginCaptions[] = {tr("Margen izquierdo:"), tr("Margen superior:"),
                                      tr("Margen derecho:"), tr("Margen inferior:")};
    for (int i = 0; i < 4; ++i) {
        d->margins[i] = mmBox(reportPage, QStringLiteral("margin%1").arg(i));
        d->pageForm->addRow(marginCaptions[i], d->margins[i]);
    }
    d->stack->addWidget(reportPage);

    const auto editPage = [this](const QString &what, const std::function<void(ReportModel &)> &f,
                                 bool merge = false) {
        if (!d->filling)
            d->doc->edit(tr("Cambiar %1 del informe").arg(what), f,
                         merge ? QStringLiteral("page:") + what : QString());
    };
    connect(d->title, &QLineEdit::editingFinished, this, [this, editPage] {
        const QString t = d->title->text();
        if (t != d->doc->model().title)
            editPage(tr("el título"), [&](ReportModel &m) { m.title = t; });
    });
    connect(d->paper, &QComboBox::activated, this, [this, editPage](int i) {
        const int code = d->paper->itemData(i).toInt();
        editPage(tr("el papel"), [&](ReportModel &m) {
            m.page.paperCode = code;
            if (const Paper *paper = paperByCode(code))
                m.page.paperMm = paper->mm;
        });
    });
    // A size typed by hand is a paper of its own.
    const auto paperSize = [this, editPage] {
        const QSizeF size(d->paperWidth->value(), d->paperHeight->value());
        editPage(
            tr("el tamaño del papel"),
            [&](ReportModel &m) {
                m.page.paperMm = size;
                m.page.paperCode = cCustomPaper;
            },
            true);
    };
    connect(d->paperWidth, &QDoubleSpinBox::valueChanged, this, paperSize);
    connect(d->paperHeight, &QDoubleSpinBox::valueChanged, this, paperSize);
    connect(d->orientation, &QComboBox::activated, this, [editPage](int i) {
        editPage(tr("la orientación"), [&](ReportModel &m) {
            m.page.orientation = i == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
        });
    });
    for (int i = 0; i < 4; ++i) {
        connect(d->margins[i], &QDoubleSpinBox::valueChanged, this, [editPage, i](double v) {
            editPage(
                tr("los márgenes"),
                [&](ReportModel &m) {
                    QMarginsF &r = m.page.marginsMm;
                    if (i == 0)
                        r.setLeft(v);
                    else if (i == 1)
                        r.setTop(v);
                    else if (i == 2)
                        r.setRight(v);
                    else
                        r.setBottom(v);
                },
                true);
        });
    }

    // Element.
    QWidget *elementPage = page(&d->elementForm);
    auto *f = d->elementForm;
    d->name = new QLineEdit(elementPage);
    d->name->setObjectName(QStringLiteral("name"));
    f->addRow(tr("Nombre:"), d->name);
    d->kind = new QLabel(elementPage);
    f->addRow(tr("Tipo:"), d->kind);
    d->text = new QPlainTextEdit(elementPage);
    d->text->setObjectName(QStringLiteral("text"));
    d->text->setToolTip(tr("Texto fijo y expresiones entre corchetes: [Datos.\"CAMPO\"], [PAGE#], "
                           "[DATE], [variable]"));
    d->text->setMaximumHeight(80);
    f->addRow(tr("Texto:"), d->text);
    d->system = new QComboBox(elementPage);
    d->system->setObjectName(QStringLiteral("system"));
    // In the order of SystemField.
    d->system->addItems({tr("Número de página"), tr("Total de páginas"), tr("Fecha"), tr("Hora"),
                         tr("Fecha y hora"), tr("Título del informe"), tr("Registros impresos")});
    f->addRow(tr("Dato:"), d->system);
    d->dataSet = new QComboBox(elementPage);
    d->dataSet->setObjectName(QStringLiteral("dataSet"));
    d->dataSet->setEditable(true);
    f->addRow(tr("Datos:"), d->dataSet);
    d->field = new QComboBox(elementPage);
    d->field->setObjectName(QStringLiteral("field"));
    d->field->setEditable(true);
    d->field->setInsertPolicy(QComboBox::NoInsert);
    f->addRow(tr("Campo:"), d->field);
    d->family = new QComboBox(elementPage);
    d->family->setObjectName(QStringLiteral("fontFamily"));
    d->family->setEditable(true);
    d->family->addItems({QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                         QStringLiteral("Courier New")});
    f->addRow(tr("Fuente:"), d->family);
    d->size = new QDoubleSpinBox(elementPage);
    d->size->setObjectName(QStringLiteral("fontSize"));
    d->size->setRange(1, 200);
    d->size->setDecimals(2);
    d->size->setSuffix(QStringLiteral(" pt"));
    d->size->setKeyboardTracking(false);
    f->addRow(tr("Tamaño:"), d->size);
    auto *styles = new QWidget(elementPage);
    auto *styleRow = new QHBoxLayout(styles);
    styleRow->setContentsMargins(0, 0, 0, 0);
    d->bold = new QCheckBox(tr("Negrita"), styles);
    d->bold->setObjectName(QStringLiteral("bold"));
    d->italic = new QCheckBox(tr("Cursiva"), styles);
    d->italic->setObjectName(QStringLiteral("italic"));
    d->underline = new QCheckBox(tr("Subrayado"), styles);
    d->underline->setObjectName(QStringLiteral("underline"));
    styleRow->addWidget(d->bold);
    styleRow->addWidget(d->italic);
    styleRow->addWidget(d->underline);
    f->addRow(tr("Estilo:"), styles);
    d->hAlign = new QComboBox(elementPage);
    d->hAlign->setObjectName(QStringLiteral("horizontalAlignment"));
    d->hAlign->addItem(tr("Izquierda"), int(Qt::AlignLeft));
    d->hAlign->addItem(tr("Centro"), int(Qt::AlignHCenter));
    d->hAlign->addItem(tr("Derecha"), int(Qt::AlignRight));
    d->hAlign->addItem(tr("Justificado"), int(Qt::AlignJustify));
    f->addRow(tr("Alineación:"), d->hAlign);
    d->vAlign = new QComboBox(elementPage);
    d->vAlign->setObjectName(QStringLiteral("verticalAlignment"));
    d->vAlign->addItem(tr("Arriba"), int(Qt::AlignTop));
    d->vAlign->addItem(tr("Centro"), int(Qt::AlignVCenter));
    d->vAlign->addItem(tr("Abajo"), int(Qt::AlignBottom));
    f->addRow(tr("Vertical:"), d->vAlign);
    d->left = mmBox(elementPage, QStringLiteral("left"));
    f->addRow(tr("Izquierda:"), d->left);
    d->top = mmBox(elementPage, QStringLiteral("top"));
    f->addRow(tr("Arriba:"), d->top);
    d->width = mmBox(elementPage, QStringLiteral("width"));
    f->addRow(tr("Ancho:"), d->width);
    d->height = mmBox(elementPage, QStringLiteral("height"));
    f->addRow(tr("Alto:"), d->height);
    d->stretch = new QComboBox(elementPage);
    d->stretch->setObjectName(QStringLiteral("stretch"));
    d->stretch->addItems(
        {tr("Alto fijo"), tr("Crece con su texto"), tr("Crece hasta el más alto")});
    f->addRow(tr("Alto variable:"), d->stretch);
    d->shift = new QCheckBox(tr("Baja si lo solapa un elemento que crece"), elementPage);
    d->shift->setObjectName(QStringLiteral("shift"));
    f->addRow(QString(), d->shift);
    d->visible = new QCheckBox(tr("Visible"), elementPage);
    d->visible->setObjectName(QStringLiteral("visible"));
    f->addRow(QString(), d->visible);
    d->stack->addWidget(elementPage);

    // Band.
    QFormLayout *g = nullptr;
    QWidget *bandPage = page(&g);
    d->bandName = new QLineEdit(bandPage);
    d->bandName->setObjectName(QStringLiteral("bandName"));
    g->addRow(tr("Nombre:"), d->bandName);
    d->bandKind = new QLabel(bandPage);
    g->addRow(tr("Tipo:"), d->bandKind);
    d->bandHeight = mmBox(bandPage, QStringLiteral("bandHeight"));
    g->addRow(tr("Alto:"), d->bandHeight);
    d->bandDataSet = new QComboBox(bandPage);
    d->bandDataSet->setObjectName(QStringLiteral("bandDataSet"));
    d->bandDataSet->setEditable(true);
    g->addRow(tr("Datos:"), d->bandDataSet);
    d->masterBand = new QLineEdit(bandPage);
    d->masterBand->setObjectName(QStringLiteral("masterBand"));
    g->addRow(tr("Banda maestra:"), d->masterBand);
    d->bandStretch = new QCheckBox(tr("Se estira con sus elementos"), bandPage);
    g->addRow(QString(), d->bandStretch);
    d->printIfDetailEmpty = new QCheckBox(tr("Se imprime aunque el detalle esté vacío"), bandPage);
    g->addRow(QString(), d->printIfDetailEmpty);
    d->stack->addWidget(bandPage);

    // Element edits.
    connect(d->name, &QLineEdit::editingFinished, this, [this] { d->rename(d->name, false); });
    connect(d->text, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = d->text->toPlainText();
        d->editElement(
            tr("el texto"), [&](Element &e) { e.text = t; }, true);
    });
    d->onText(d->dataSet, [this](const QString &t) {
        if (d->doc->currentElement() && d->doc->currentElement()->dataSet != t)
            d->editElement(tr("los datos"), [&](Element &e) { e.dataSet = t; });
    });
    d->onText(d->field, [this](const QString &t) {
        if (d->doc->currentElement() && d->doc->currentElement()->dataField != t)
            d->editElement(tr("el campo"), [&](Element &e) { e.dataField = t; });
    });
    d->onText(d->family, [this](const QString &t) {
        if (!t.isEmpty() && d->doc->currentElement() && d->doc->currentElement()->font.family != t)
            d->editElement(tr("la fuente"), [&](Element &e) { e.font.family = t; });
    });
    connect(d->system, &QComboBox::activated, this, [this](int i) {
        d->editElement(tr("el dato del sistema"), [&](Element &e) { e.system = SystemField(i); });
    });
    connect(d->size, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        d->editElement(
            tr("el tamaño de letra"), [&](Element &e) { e.font.pointSize = v; }, true);
    });
    connect(d->bold, &QCheckBox::toggled, this, [this](bool on) {
        d->editElement(tr("negrita"), [&](Element &e) { e.font.bold = on; });
    });
    connect(d->italic, &QCheckBox::toggled, this, [this](bool on) {
        d->editElement(tr("cursiva"), [&](Element &e) { e.font.italic = on; });
    });
    connect(d->underline, &QCheckBox::toggled, this, [this](bool on) {
        d->editElement(tr("subrayado"), [&](Element &e) { e.font.underline = on; });
    });
    const auto alignment = [this] {
        const auto a =
            Qt::Alignment(d->hAlign->currentData().toInt() | d->vAlign->currentData().toInt());
        d->editElement(tr("la alineación"), [&](Element &e) { e.alignment = a; });
    };
    connect(d->hAlign, &QComboBox::activated, this, alignment);
    connect(d->vAlign, &QComboBox::activated, this, alignment);
    const auto place = [this](QDoubleSpinBox *box, const QString &what,
                              void (*set)(QRectF &, double)) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, what, set](double v) {
            d->editElement(
                what, [&](Element &e) { set(e.rectMm, v); }, true);
        });
    };
    place(d->left, tr("la posición"), [](QRectF &r, double v) { r.moveLeft(v); });
    place(d->top, tr("la posición"), [](QRectF &r, double v) { r.moveTop(v); });
    place(d->width, tr("el ancho"), [](QRectF &r, double v) { r.setWidth(v); });
    place(d->height, tr("el alto"), [](QRectF &r, double v) { r.setHeight(v); });
    connect(d->stretch, &QComboBox::activated, this, [this](int i) {
        d->editElement(tr("el alto variable"), [&](Element &e) { e.stretch = StretchMode(i); });
    });
    connect(d->shift, &QCheckBox::toggled, this, [this](bool on) {
        d->editElement(tr("el desplazamiento"), [&](Element &e) { e.shiftWhenOverlapped = on; });
    });
    connect(d->visible, &QCheckBox::toggled, this, [this](bool on) {
        d->editElement(tr("la visibilidad"), [&](Element &e) { e.visible = on; });
    });

    // Band edits.
    connect(d->bandName, &QLineEdit::editingFinished, this,
            [this] { d->rename(d->bandName, true); });
    connect(d->bandHeight, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { d->editBand(tr("el alto"), [&](Band &b) { b.heightMm = v; }); });
    d->onText(d->bandDataSet, [this](const QString &t) {
        if (d->doc->currentBand() && d->doc->currentBand()->dataSet != t)
            d->editBand(tr("los datos"), [&](Band &b) { b.dataSet = t; });
    });
    connect(d->masterBand, &QLineEdit::editingFinished, this, [this] {
        const QString t = d->masterBand->text().trimmed();
        if (!d->doc->currentBand() || d->doc->currentBand()->masterBand == t)
            return;
        d->editBand(tr("la banda maestra"), [&](Band &b) { b.masterBand = t; });
    });
    connect(d->bandStretch, &QCheckBox::toggled, this, [this](bool on) {
        d->editBand(tr("el estiramiento"), [&](Band &b) { b.stretch = on; });
    });
    connect(d->printIfDetailEmpty, &QCheckBox::toggled, this, [this](bool on) {
        d->editBand(tr("la impresión sin detalle"), [&](Band &b) { b.printIfDetailEmpty = on; });
    });

    connect(document, &DesignerDocument::changed, this, [this] { d->fill(); });
    connect(document, &DesignerDocument::selectionChanged, this, [this] { d->fill(); });
    d->fill();
}

DesignerPropertyPanel::~DesignerPropertyPanel() = default;

void DesignerPropertyPanel::setDataSets(const QMap<QString, QStringList> &fields)
{
    d->dataSets = fields;
    d->fill();
}

void DesignerPropertyPanel::focusText()
{
    QWidget *box = d->text->isVisibleTo(this) ? static_cast<QWidget *>(d->text)
                                              : static_cast<QWidget *>(d->field);
    box->setFocus(Qt::OtherFocusReason);
    if (d->text->isVisibleTo(this))
        d->text->selectAll();
}

} // namespace platform::report
