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

// Builds a stack of three forms, for the report, an element and a band, and keeps them in step
// with a DesignerDocument in both directions. A signal from a box goes through editElement(),
// editBand(), rename() or the report form's editPage to DesignerDocument::edit(), which is handed
// a function that changes the model. The document's changed and selectionChanged signals lead back
// to fill(), which picks the form and sets its boxes. The filling flag is shared by both
// directions and breaks that loop. The forms are built in a fixed order before the first fill(),
// because fill() finds them by index.
QDoubleSpinBox *mmBox(QWidget *parent, const QString &name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(2);
    box->setRange(0, 2000);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    // Typing 125 sends one value, when Enter is pressed or the focus leaves, instead of 1, 12 and
    // 125. The arrows still send each step at once.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

// Created as an aggregate by make_unique(this, document), so q and doc have to stay the first two
// members and the class can have no constructor or private data of its own. The boxes belong to
// their Qt parents; the pointers here only reach them.
class DesignerPropertyPanelPrivate
{
public:
    // Also the context object of the boxes' connections, so Qt drops them together with the panel.
    DesignerPropertyPanel *q;
    // Not owned, and used without a null test, so the document has to be there for as long as the
    // panel is used.
    DesignerDocument *doc;
    // True while fill() runs. setValue(), setChecked() and setPlainText() emit the same signals as
    // the user's own input, and without this flag showing a selection would write to the model.
    bool filling = false;
    QMap<QString, QStringList> dataSets; // report name -> field names

    // Index 0 is the report, 1 an element, 2 a band. fill() uses these numbers directly.
    QStackedWidget *stack = nullptr;
    // The report's page, when nothing is selected.
    QFormLayout *pageForm = nullptr;
    QLineEdit *title = nullptr;
    // Each item carries its paper code as item data, which is how fill() finds the item to show.
    QComboBox *paper = nullptr;
    QDoubleSpinBox *paperWidth = nullptr, *paperHeight = nullptr;
    QComboBox *orientation = nullptr;
    // Left, top, right, bottom: the captions, the setter in buildReportPage() and the values in
    // fill() all rely on this order.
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
    // The item data are Qt alignment flags, so the order of the items is free, apart from the
    // first one, which fill() falls back on.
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

    // Changes the selected element through one document edit. `what` goes into the edit's caption
    // and, with `merge`, into its key: for an element Memo1 the text box gives "prop:Memo1:el
    // texto". Boxes that pass the same `what` share a key, as left and top do with "la posición".
    void editElement(const QString &what, const std::function<void(Element &)> &change,
                     bool merge = false)
    {
        if (filling || !doc->currentElement())
            return;
        // The names are taken first and the element is looked up again in the model that edit()
        // passes in, since currentElement() gives read-only access. The functions capture by
        // reference and so count on edit() running them before it returns.
        const QString band = doc->selectedBand();
        const QString element = doc->selectedElement();
        doc->edit(
            DesignerPropertyPanel::tr("Cambiar %1 de %2").arg(what, element),
            [&](ReportModel &m) { change(*m.band(band)->element(element)); },
            merge ? QStringLiteral("prop:%1:%2").arg(element, what) : QString());
    }

    // The band's counterpart of editElement(). It has no merge key, so no band change asks to be
    // joined with the one before.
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
        // editingFinished also comes when the focus leaves an untouched box. Without the
        // comparison with the old name, the object would find itself in the test below and its own
        // name would be refused as taken.
        if (filling || old.isEmpty() || newName == old)
            return;
        // Bands and elements share one set of names, so a band called Total also blocks an element
        // called Total. A refused name stays in the box, marked in red, and the model is left as
        // it was.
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
        // For an element this is the band that holds it, needed both to find the element and to
        // select it again afterwards.
        const QString band = doc->selectedBand();
        doc->edit(DesignerPropertyPanel::tr("Renombrar %1").arg(old), [&](ReportModel &m) {
            if (isBand) {
                // Bands refer to their master by name, so those references change within the same
                // edit. Renaming Master1 to Clientes also turns each masterBand of "Master1" into
                // "Clientes"; done as a second edit, undoing one step would leave the details
                // pointing to a name that no band has.
                m.band(old)->name = newName;
                for (Band &b : m.bands)
                    if (b.masterBand == old)
                        b.masterBand = newName;
            } else {
                m.band(band)->element(old)->name = newName;
            }
        });
        // The selection is given by name, and the old name no longer finds anything. A band is
        // selected with an empty element name, an element together with its band.
        doc->select(isBand ? newName : band, isBand ? QString() : newName);
    }

    // Refills a box only when its choices differ, so that what is being
    // typed in it keeps its place.
    static void setChoices(QComboBox *box, const QStringList &choices, const QString &current)
    {
        QStringList now;
        for (int i = 0; i < box->count(); ++i)
            now << box->itemText(i);
        // Order counts too: the same names in another order refill the box.
        if (now != choices) {
            box->clear();
            box->addItems(choices);
        }
        // This has to come after the refill, because clear() empties the text and addItems() then
        // makes the first choice current. Comparing first avoids setting an equal text, which
        // would move the cursor to its end.
        if (box->currentText() != current)
            box->setCurrentText(current);
    }

    void fillDataSets(QComboBox *box, const QString &current)
    {
        // The empty first entry lets the user pick no dataset. Then come the known names in the
        // map's sorted order, the names that only the bands use, and the current one if still
        // absent. With A and C known, a band on B and X as current, the list is "", A, C, B, X.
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
        // The signal's index is ignored and the text is read when the signal arrives, so picked
        // and typed names take the same path.
        QObject::connect(box, &QComboBox::activated, q,
                         [box, apply] { apply(box->currentText()); });
        // lineEdit() is null until the box is editable, so setEditable(true) has to come before
        // onText(). Picking a choice and then leaving the box calls `apply` twice with the same
        // text; the callers compare it with the model first, so the second call makes no edit.
        QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, q,
                         [box, apply] { apply(box->currentText()); });
    }

    // Each page keeps its rows at their height: the room below stays empty.
    QWidget *page(QFormLayout **form)
    {
        // Having the stack as parent doesn't make this a page yet: the caller's stack->addWidget()
        // does, and the order of those calls gives the index.
        auto *outer = new QWidget(stack);
        auto *column = new QVBoxLayout(outer);
        column->setContentsMargins(0, 0, 0, 0);
        auto *inner = new QWidget(outer);
        *form = new QFormLayout(inner);
        column->addWidget(inner);
        column->addStretch();
        // The caller gets the outer widget for the stack and the form through `form`. Boxes
        // created with the outer widget as parent move to the inner one when they are added as
        // rows.
        return outer;
    }

    // One edit of the selected element (or band) per change of `box`: `set`
    // writes the box's new value into it.
    template <class Value, class Box, class Signal>
    void bindElement(Box *box, Signal signal, const QString &what, void (*set)(Element &, Value),
                     bool merge = false)
    {
        // Value is named at each call, as in bindElement<int>, because a lambda can't be deduced
        // against a function pointer type. For the same reason `set` takes only lambdas without
        // captures. The connected lambda copies what it needs, since it outlives this call.
        QObject::connect(box, signal, q, [this, what, set, merge](Value v) {
            editElement(
                what, [&](Element &e) { set(e, v); }, merge);
        });
    }

    // Works as bindElement() does, but through editBand() and so without merging.
    template <class Value, class Box, class Signal>
    void bindBand(Box *box, Signal signal, const QString &what, void (*set)(Band &, Value))
    {
        QObject::connect(box, signal, q, [this, what, set](Value v) {
            editBand(what, [&](Band &b) { set(b, v); });
        });
    }

    // An editable box of names: an edit only when the text differs.
    void bindElementText(QComboBox *box, const QString &what, QString Element::*member)
    {
        // editingFinished comes on every loss of focus, so without the comparison merely tabbing
        // through the box would add an edit that changes nothing.
        onText(box, [this, what, member](const QString &t) {
            if (doc->currentElement() && doc->currentElement()->*member != t)
                editElement(what, [&](Element &e) { e.*member = t; });
        });
    }

    // The report: title and page.
    void buildReportPage()
    {
        using P = DesignerPropertyPanel;
        QWidget *reportPage = page(&pageForm);
        auto *hint =
            new QLabel(P::tr("Sin nada elegido se muestran las propiedades del informe; elija un "
                             "elemento o una banda en la página para ver las suyas."),
                       reportPage);
        hint->setWordWrap(true);
        pageForm->addRow(hint);
        title = new QLineEdit(reportPage);
        title->setObjectName(QStringLiteral("title"));
        pageForm->addRow(P::tr("Título:"), title);
        paper = new QComboBox(reportPage);
        paper->setObjectName(QStringLiteral("paper"));
        // The custom entry goes in after the known papers, so a code that matches no item shows
        // the first of those in fill().
        for (const Paper &choice : papers())
            paper->addItem(paperCaption(choice), choice.code);
        paper->addItem(P::tr("Tamaño propio"), cCustomPaper);
        pageForm->addRow(P::tr("Papel:"), paper);
        paperWidth = mmBox(reportPage, QStringLiteral("paperWidth"));
        pageForm->addRow(P::tr("Ancho del papel:"), paperWidth);
        paperHeight = mmBox(reportPage, QStringLiteral("paperHeight"));
        pageForm->addRow(P::tr("Alto del papel:"), paperHeight);
        orientation = new QComboBox(reportPage);
        orientation->setObjectName(QStringLiteral("orientation"));
        // Index 1 has to be landscape: the handler below and fill() both test for that number.
        orientation->addItems({P::tr("Vertical"), P::tr("Horizontal")});
        pageForm->addRow(P::tr("Orientación:"), orientation);
        const QString marginCaptions[] = {P::tr("Margen izquierdo:"), P::tr("Margen superior:"),
                                          P::tr("Margen derecho:"), P::tr("Margen inferior:")};
        for (int i = 0; i < 4; ++i) {
            margins[i] = mmBox(reportPage, QStringLiteral("margin%1").arg(i));
            pageForm->addRow(marginCaptions[i], margins[i]);
        }
        stack->addWidget(reportPage);

        // The connected lambdas hold copies of this helper, because the local one ends with this
        // function. It tests `filling` itself, as report edits don't pass through editElement() or
        // editBand().
        const auto editPage = [this](const QString &what,
                                     const std::function<void(ReportModel &)> &f,
                                     bool merge = false) {
            if (!filling)
                doc->edit(P::tr("Cambiar %1 del informe").arg(what), f,
                          merge ? QStringLiteral("page:") + what : QString());
        };
        QObject::connect(title, &QLineEdit::editingFinished, q, [this, editPage] {
            const QString t = title->text();
            if (t != doc->model().title)
                editPage(P::tr("el título"), [&](ReportModel &m) { m.title = t; });
        });
        // Choosing a known paper also copies its measures into the model. A code for which
        // paperByCode() finds nothing keeps the present width and height, so they can be adjusted
        // from there.
        QObject::connect(paper, &QComboBox::activated, q, [this, editPage](int i) {
            const int code = paper->itemData(i).toInt();
            editPage(P::tr("el papel"), [&](ReportModel &m) {
                m.page.paperCode = code;
                if (const Paper *known = paperByCode(code))
                    m.page.paperMm = known->mm;
            });
        });
        // A size typed by hand is a paper of its own.
        const auto paperSize = [this, editPage] {
            // Both boxes are read whichever one changed. On a 210 × 297 page, typing 200 as the
            // width stores 200 × 297 and the custom code, and the refill then shows the custom
            // entry. Both boxes use the same merge key.
            const QSizeF typed(paperWidth->value(), paperHeight->value());
            editPage(
                P::tr("el tamaño del papel"),
                [&](ReportModel &m) {
                    m.page.paperMm = typed;
                    m.page.paperCode = cCustomPaper;
                },
                true);
        };
        QObject::connect(paperWidth, &QDoubleSpinBox::valueChanged, q, paperSize);
        QObject::connect(paperHeight, &QDoubleSpinBox::valueChanged, q, paperSize);
        QObject::connect(orientation, &QComboBox::activated, q, [editPage](int i) {
            editPage(P::tr("la orientación"), [&](ReportModel &m) {
                m.page.orientation = i == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
            });
        });
        for (int i = 0; i < 4; ++i) {
            // The index is captured by value, since the loop variable is gone when the signal
            // comes. All four margins pass the same caption and so share one merge key.
            QObject::connect(margins[i], &QDoubleSpinBox::valueChanged, q, [editPage, i](double v) {
                editPage(
                    P::tr("los márgenes"),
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
    }

    void buildElementPage()
    {
        using P = DesignerPropertyPanel;
        // The form is kept in a member because fill() shows and hides its rows according to the
        // element's kind.
        QWidget *elementPage = page(&elementForm);
        QFormLayout *f = elementForm;
        name = new QLineEdit(elementPage);
        name->setObjectName(QStringLiteral("name"));
        f->addRow(P::tr("Nombre:"), name);
        kind = new QLabel(elementPage);
        f->addRow(P::tr("Tipo:"), kind);
        text = new QPlainTextEdit(elementPage);
        text->setObjectName(QStringLiteral("text"));
        text->setToolTip(
            P::tr("Texto fijo y expresiones entre corchetes: [Datos.\"CAMPO\"], [PAGE#], "
                  "[DATE], [variable]"));
        text->setMaximumHeight(80);
        f->addRow(P::tr("Texto:"), text);
        system = new QComboBox(elementPage);
        system->setObjectName(QStringLiteral("system"));
        // In the order of SystemField.
        system->addItems({P::tr("Número de página"), P::tr("Total de páginas"), P::tr("Fecha"),
                          P::tr("Hora"), P::tr("Fecha y hora"), P::tr("Título del informe"),
                          P::tr("Registros impresos")});
        f->addRow(P::tr("Dato:"), system);
        dataSet = new QComboBox(elementPage);
        dataSet->setObjectName(QStringLiteral("dataSet"));
        // Needed before bindElementText() below, which connects to the line edit that this
        // creates.
        dataSet->setEditable(true);
        f->addRow(P::tr("Datos:"), dataSet);
        field = new QComboBox(elementPage);
        field->setObjectName(QStringLiteral("field"));
        field->setEditable(true);
        // A typed field name isn't added to the list, which keeps holding the dataset's own
        // fields.
        field->setInsertPolicy(QComboBox::NoInsert);
        f->addRow(P::tr("Campo:"), field);
        family = new QComboBox(elementPage);
        family->setObjectName(QStringLiteral("fontFamily"));
        family->setEditable(true);
        // These are suggestions: another family can be typed, and fill() shows a family from the
        // model even if it isn't listed.
        family->addItems({QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                          QStringLiteral("Courier New")});
        f->addRow(P::tr("Fuente:"), family);
        size = new QDoubleSpinBox(elementPage);
        size->setObjectName(QStringLiteral("fontSize"));
        size->setRange(1, 200);
        size->setDecimals(2);
        size->setSuffix(QStringLiteral(" pt"));
        size->setKeyboardTracking(false);
        f->addRow(P::tr("Tamaño:"), size);
        // The three check boxes share one form row, which fill() hides through their common parent
        // widget.
        auto *styles = new QWidget(elementPage);
        auto *styleRow = new QHBoxLayout(styles);
        styleRow->setContentsMargins(0, 0, 0, 0);
        bold = new QCheckBox(P::tr("Negrita"), styles);
        bold->setObjectName(QStringLiteral("bold"));
        italic = new QCheckBox(P::tr("Cursiva"), styles);
        italic->setObjectName(QStringLiteral("italic"));
        underline = new QCheckBox(P::tr("Subrayado"), styles);
        underline->setObjectName(QStringLiteral("underline"));
        styleRow->addWidget(bold);
        styleRow->addWidget(italic);
        styleRow->addWidget(underline);
        f->addRow(P::tr("Estilo:"), styles);
        hAlign = new QComboBox(elementPage);
        hAlign->setObjectName(QStringLiteral("horizontalAlignment"));
        hAlign->addItem(P::tr("Izquierda"), int(Qt::AlignLeft));
        hAlign->addItem(P::tr("Centro"), int(Qt::AlignHCenter));
        hAlign->addItem(P::tr("Derecha"), int(Qt::AlignRight));
        hAlign->addItem(P::tr("Justificado"), int(Qt::AlignJustify));
        f->addRow(P::tr("Alineación:"), hAlign);
        vAlign = new QComboBox(elementPage);
        vAlign->setObjectName(QStringLiteral("verticalAlignment"));
        vAlign->addItem(P::tr("Arriba"), int(Qt::AlignTop));
        vAlign->addItem(P::tr("Centro"), int(Qt::AlignVCenter));
        vAlign->addItem(P::tr("Abajo"), int(Qt::AlignBottom));
        f->addRow(P::tr("Vertical:"), vAlign);
        left = mmBox(elementPage, QStringLiteral("left"));
        f->addRow(P::tr("Izquierda:"), left);
        top = mmBox(elementPage, QStringLiteral("top"));
        f->addRow(P::tr("Arriba:"), top);
        width = mmBox(elementPage, QStringLiteral("width"));
        f->addRow(P::tr("Ancho:"), width);
        height = mmBox(elementPage, QStringLiteral("height"));
        f->addRow(P::tr("Alto:"), height);
        stretch = new QComboBox(elementPage);
        stretch->setObjectName(QStringLiteral("stretch"));
        // The index is cast to StretchMode and back, so these captions have to follow the order of
        // that enum.
        stretch->addItems(
            {P::tr("Alto fijo"), P::tr("Crece con su texto"), P::tr("Crece hasta el más alto")});
        f->addRow(P::tr("Alto variable:"), stretch);
        shift = new QCheckBox(P::tr("Baja si lo solapa un elemento que crece"), elementPage);
        shift->setObjectName(QStringLiteral("shift"));
        f->addRow(QString(), shift);
        visible = new QCheckBox(P::tr("Visible"), elementPage);
        visible->setObjectName(QStringLiteral("visible"));
        f->addRow(QString(), visible);
        stack->addWidget(elementPage);

        QObject::connect(name, &QLineEdit::editingFinished, q, [this] { rename(name, false); });
        // textChanged comes with every keystroke, hence the merge key. The edit leads back to
        // fill(), which finds the same text in the box and leaves it and the cursor alone.
        QObject::connect(text, &QPlainTextEdit::textChanged, q, [this] {
            const QString t = text->toPlainText();
            editElement(
                P::tr("el texto"), [&](Element &e) { e.text = t; }, true);
        });
        bindElementText(dataSet, P::tr("los datos"), &Element::dataSet);
        bindElementText(field, P::tr("el campo"), &Element::dataField);
        // An empty family is ignored: the model keeps its font, and the next fill() puts the name
        // back in the box.
        onText(family, [this](const QString &t) {
            if (!t.isEmpty() && doc->currentElement() && doc->currentElement()->font.family != t)
                editElement(P::tr("la fuente"), [&](Element &e) { e.font.family = t; });
        });
        // activated comes only from the user's choice, not from setCurrentIndex(). toggled and
        // valueChanged come from both, so those bindings depend on `filling` during a refill.
        bindElement<int>(system, &QComboBox::activated, P::tr("el dato del sistema"),
                         [](Element &e, int i) { e.system = SystemField(i); });
        bindElement<double>(
            size, &QDoubleSpinBox::valueChanged, P::tr("el tamaño de letra"),
            [](Element &e, double v) { e.font.pointSize = v; }, true);
        bindElement<bool>(bold, &QCheckBox::toggled, P::tr("negrita"),
                          [](Element &e, bool on) { e.font.bold = on; });
        bindElement<bool>(italic, &QCheckBox::toggled, P::tr("cursiva"),
                          [](Element &e, bool on) { e.font.italic = on; });
        bindElement<bool>(underline, &QCheckBox::toggled, P::tr("subrayado"),
                          [](Element &e, bool on) { e.font.underline = on; });
        // The element keeps both directions in one value, so a change in either box writes the two
        // combined. Right (0x02) with vertical centre (0x80) gives 0x82; writing just the changed
        // half would lose the other.
        const auto alignment = [this] {
            const auto a =
                Qt::Alignment(hAlign->currentData().toInt() | vAlign->currentData().toInt());
            editElement(P::tr("la alineación"), [&](Element &e) { e.alignment = a; });
        };
        QObject::connect(hAlign, &QComboBox::activated, q, alignment);
        QObject::connect(vAlign, &QComboBox::activated, q, alignment);
        // moveLeft() and moveTop() shift the rectangle and keep its size. With left 10 and width
        // 50, entering 20 gives 20 to 70; setLeft(20) would keep the right edge at 60 and shrink
        // the width to 40.
        bindElement<double>(
            left, &QDoubleSpinBox::valueChanged, P::tr("la posición"),
            [](Element &e, double v) { e.rectMm.moveLeft(v); }, true);
        bindElement<double>(
            top, &QDoubleSpinBox::valueChanged, P::tr("la posición"),
            [](Element &e, double v) { e.rectMm.moveTop(v); }, true);
        // setWidth() and setHeight() move the right and bottom edges, so the element's place stays
        // as it is. Each has its own caption and therefore its own merge key.
        bindElement<double>(
            width, &QDoubleSpinBox::valueChanged, P::tr("el ancho"),
            [](Element &e, double v) { e.rectMm.setWidth(v); }, true);
        bindElement<double>(
            height, &QDoubleSpinBox::valueChanged, P::tr("el alto"),
            [](Element &e, double v) { e.rectMm.setHeight(v); }, true);
        bindElement<int>(stretch, &QComboBox::activated, P::tr("el alto variable"),
                         [](Element &e, int i) { e.stretch = StretchMode(i); });
        bindElement<bool>(shift, &QCheckBox::toggled, P::tr("el desplazamiento"),
                          [](Element &e, bool on) { e.shiftWhenOverlapped = on; });
        bindElement<bool>(visible, &QCheckBox::toggled, P::tr("la visibilidad"),
                          [](Element &e, bool on) { e.visible = on; });
    }

    void buildBandPage()
    {
        using P = DesignerPropertyPanel;
        // A local pointer is enough here, as no row of the band form is hidden later.
        QFormLayout *g = nullptr;
        QWidget *bandPage = page(&g);
        bandName = new QLineEdit(bandPage);
        bandName->setObjectName(QStringLiteral("bandName"));
        g->addRow(P::tr("Nombre:"), bandName);
        bandKind = new QLabel(bandPage);
        g->addRow(P::tr("Tipo:"), bandKind);
        bandHeight = mmBox(bandPage, QStringLiteral("bandHeight"));
        g->addRow(P::tr("Alto:"), bandHeight);
        bandDataSet = new QComboBox(bandPage);
        bandDataSet->setObjectName(QStringLiteral("bandDataSet"));
        bandDataSet->setEditable(true);
        g->addRow(P::tr("Datos:"), bandDataSet);
        masterBand = new QLineEdit(bandPage);
        masterBand->setObjectName(QStringLiteral("masterBand"));
        g->addRow(P::tr("Banda maestra:"), masterBand);
        bandStretch = new QCheckBox(P::tr("Se estira con sus elementos"), bandPage);
        g->addRow(QString(), bandStretch);
        printIfDetailEmpty =
            new QCheckBox(P::tr("Se imprime aunque el detalle esté vacío"), bandPage);
        g->addRow(QString(), printIfDetailEmpty);
        stack->addWidget(bandPage);

        QObject::connect(bandName, &QLineEdit::editingFinished, q,
                         [this] { rename(bandName, true); });
        bindBand<double>(bandHeight, &QDoubleSpinBox::valueChanged, P::tr("el alto"),
                         [](Band &b, double v) { b.heightMm = v; });
        onText(bandDataSet, [this](const QString &t) {
            if (doc->currentBand() && doc->currentBand()->dataSet != t)
                editBand(P::tr("los datos"), [&](Band &b) { b.dataSet = t; });
        });
        // The band is tested before its master is read, since the signal can come with no band
        // selected. Spaces around the name are dropped before the comparison, so adding one makes
        // no edit.
        QObject::connect(masterBand, &QLineEdit::editingFinished, q, [this] {
            const QString t = masterBand->text().trimmed();
            if (!doc->currentBand() || doc->currentBand()->masterBand == t)
                return;
            editBand(P::tr("la banda maestra"), [&](Band &b) { b.masterBand = t; });
        });
        bindBand<bool>(bandStretch, &QCheckBox::toggled, P::tr("el estiramiento"),
                       [](Band &b, bool on) { b.stretch = on; });
        bindBand<bool>(printIfDetailEmpty, &QCheckBox::toggled, P::tr("la impresión sin detalle"),
                       [](Band &b, bool on) { b.printIfDetailEmpty = on; });
    }

    void fill()
    {
        // Set before the first box is touched and cleared at the very end. A return in between
        // would leave it true, and the panel would then ignore all input.
        filling = true;
        const Element *e = doc->currentElement();
        const Band *b = doc->currentBand();
        // The element is tested first because a selected element comes with the name of its band;
        // the other way round, the band form could show in its place.
        if (e) {
            stack->setCurrentIndex(1);
            name->setText(e->name);
            // Takes away the red of a refused name, whose text the line above has just replaced
            // with the model's.
            name->setStyleSheet(QString());
            kind->setText(DesignerDocument::elementCaption(e->kind));
            // setPlainText() would send the cursor back to the start, so while the user types here
            // the equal text must not be set again.
            if (text->toPlainText() != e->text)
                text->setPlainText(e->text);
            fillDataSets(dataSet, e->dataSet);
            // A dataset that isn't in the map gives an empty list of fields. The element's field
            // name is still shown, as the box is editable.
            setChoices(field, dataSets.value(e->dataSet), e->dataField);
            if (family->currentText() != e->font.family)
                family->setCurrentText(e->font.family);
            size->setValue(e->font.pointSize);
            bold->setChecked(e->font.bold);
            italic->setChecked(e->font.italic);
            underline->setChecked(e->font.underline);
            // The mask leaves the horizontal flag alone, which findData() can match. With no match
            // it returns -1, and max() turns that into 0, the left entry; a later change in the
            // vertical box then stores left as well.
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
            // These three tests decide the optional rows. A picture gets dataset and field but no
            // text or font rows; a system data element gets the text and the system box; a line is
            // left with name, kind, place, size and the two check boxes below them.
            const bool textual = e->kind == ElementKind::Text || e->kind == ElementKind::Label ||
                                 e->kind == ElementKind::SystemData;
            const bool data = e->kind == ElementKind::DataText || e->kind == ElementKind::Picture;
            const bool font = e->kind != ElementKind::Line && e->kind != ElementKind::Shape &&
                              e->kind != ElementKind::Picture;
            // setRowVisible() takes the row's field widget and hides the caption with it, so no
            // gap or stray label remains.
            elementForm->setRowVisible(text, textual);
            elementForm->setRowVisible(system, e->kind == ElementKind::SystemData);
            system->setCurrentIndex(int(e->system));
            elementForm->setRowVisible(dataSet, data);
            elementForm->setRowVisible(field, data);
            // `bold` sits inside the styles widget, so its parent is what the form knows as the
            // row. The casts give the list one element type, which the loop needs.
            for (QWidget *w : {static_cast<QWidget *>(family), static_cast<QWidget *>(size),
                               bold->parentWidget(), static_cast<QWidget *>(hAlign),
                               static_cast<QWidget *>(vAlign), static_cast<QWidget *>(stretch)})
                elementForm->setRowVisible(w, font);
        } else if (b) {
            // Reached only with no element selected, so the band itself is what the user chose.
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
            // setValue() here triggers the paper size handler while the height box still holds its
            // old number. Going from 210 × 297 to 297 × 420, it would store 297 × 297 as a custom
            // paper if `filling` didn't stop it.
            paperWidth->setValue(m.page.paperMm.width());
            paperHeight->setValue(m.page.paperMm.height());
            orientation->setCurrentIndex(m.page.orientation == QPageLayout::Landscape ? 1 : 0);
            // The same order as the margin boxes: left, top, right, bottom.
            const double values[] = {m.page.marginsMm.left(), m.page.marginsMm.top(),
                                     m.page.marginsMm.right(), m.page.marginsMm.bottom()};
            for (int i = 0; i < 4; ++i)
                margins[i]->setValue(values[i]);
        }
        filling = false;
    }
};

// Builds the stack first, because page() uses it as parent, then the forms, then the connections.
// fill() reaches into boxes without testing them for null, so no signal may lead to it before they
// exist. The last call shows the document's present state without waiting for a change.
DesignerPropertyPanel::DesignerPropertyPanel(DesignerDocument *document, QWidget *parent)
    : QWidget(parent), d(std::make_unique<DesignerPropertyPanelPrivate>(this, document))
{
    setObjectName(QStringLiteral("properties"));
    auto *layout = new QVBoxLayout(this);
    d->stack = new QStackedWidget(this);
    layout->addWidget(d->stack);
    // In the order of the stack's pages: nothing, an element, a band selected.
    d->buildReportPage();
    d->buildElementPage();
    d->buildBandPage();
    connect(document, &DesignerDocument::changed, this, [this] { d->fill(); });
    connect(document, &DesignerDocument::selectionChanged, this, [this] { d->fill(); });
    d->fill();
}

// Defined here because unique_ptr needs the complete private class to delete it, and the header
// only declares that class.
DesignerPropertyPanel::~DesignerPropertyPanel() = default;

// Replaces the whole map; datasets missing from the new one are no longer offered unless a band or
// the current selection uses them. The refill makes the new choices show at once.
void DesignerPropertyPanel::setDataSets(const QMap<QString, QStringList> &fields)
{
    d->dataSets = fields;
    d->fill();
}

void DesignerPropertyPanel::focusText()
{
    // isVisibleTo() asks whether the box would show if the panel did, so the choice is right even
    // while the panel is hidden. For a data text or a picture the text row is hidden and the field
    // box gets the focus.
    QWidget *box = d->text->isVisibleTo(this) ? static_cast<QWidget *>(d->text)
                                              : static_cast<QWidget *>(d->field);
    box->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, typing replaces it.
    if (d->text->isVisibleTo(this))
        d->text->selectAll();
}

} // namespace platform::report
