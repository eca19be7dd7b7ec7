// The designer's document. Undo keeps whole models, before and after: a
// template is a few dozen elements, so a copy costs little and an undo
// restores exactly what was there (order, names, untouched attributes).
#include "platform/report/designer/designerdocument.h"

#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/template.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace platform::report {

// One undoable step that holds the whole model before and after a change. DesignerDocument::edit()
// builds it and pushes it on the undo stack; redo() and undo() then hand one of the two models
// back to the document through restore(), together with the selection belonging to that side. The
// constructor reads the selection from the document, so it has to run before the change is
// applied. Steps with an equal non-empty key fold into one through id() and mergeWith().
class DesignerEditCommand final : public QUndoCommand
{
public:
    DesignerEditCommand(DesignerDocument *doc, const QString &text, ReportModel before,
                        ReportModel after, QString mergeKey)
        : QUndoCommand(text), m_doc(doc), m_before(std::move(before)), m_after(std::move(after)),
          m_key(std::move(mergeKey)), m_bandBefore(doc->m_band), m_elementBefore(doc->m_element)
    {
    }

    void setSelectionAfter(QString band, QString element)
    {
        m_bandAfter = std::move(band);
        m_elementAfter = std::move(element);
    }

    void redo() override { m_doc->restore(m_after, m_bandAfter, m_elementAfter); }
    void undo() override { m_doc->restore(m_before, m_bandBefore, m_elementBefore); }
    // QUndoStack takes -1 as "do not merge", so a change without a key stays a step of its own.
    // With a key, the shared id 1 makes the stack offer the next command to mergeWith().
    int id() const override { return m_key.isEmpty() ? -1 : 1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        // The cast relies on the id: the stack calls this when both ids are equal and not -1.
        const auto *next = static_cast<const DesignerEditCommand *>(other);
        if (next->m_key != m_key)
            return false;
        // Keeps the first "before" and takes the newest "after". A drag through x = 10, 11 and 12
        // becomes one step whose undo returns to 10.
        m_after = next->m_after;
        m_bandAfter = next->m_bandAfter;
        m_elementAfter = next->m_elementAfter;
        return true;
    }

private:
    // Not owned; the stack that owns the command is itself a child of this document.
    DesignerDocument *m_doc;
    ReportModel m_before;
    ReportModel m_after;
    QString m_key;
    QString m_bandBefore, m_elementBefore;
    QString m_bandAfter, m_elementAfter;
};

DesignerDocument::DesignerDocument(QObject *parent)
    : QObject(parent), m_model(newReportModel()), m_undo(new QUndoStack(this))
{
}

DesignerDocument::~DesignerDocument() = default;

void DesignerDocument::setModel(ReportModel model, const QString &fileName)
{
    m_undo->clear();
    m_model = std::move(model);
    m_fileName = fileName;
    m_band.clear();
    m_element.clear();
    m_undo->setClean();
    emit changed();
    emit selectionChanged();
}

void DesignerDocument::newReport()
{
    setModel(newReportModel());
}

void DesignerDocument::open(const QString &path)
{
    // The template is loaded before setModel() runs, so a load that throws leaves the current
    // model, history and file name as they were.
    setModel(loadTemplate(path), path);
}

void DesignerDocument::save(const QString &path)
{
    // Written first: if this throws, the file name and the modified state stay unchanged.
    saveTemplate(m_model, path);
    m_fileName = path;
    m_undo->setClean();
}

bool DesignerDocument::isModified() const
{
    // Undoing back to the point of the last save makes the document unmodified again.
    return !m_undo->isClean();
}

void DesignerDocument::edit(const QString &description,
                            const std::function<void(ReportModel &)> &change,
                            const QString &mergeKey)
{
    // The change works on a copy. If it throws, the model is untouched and nothing reaches the
    // undo stack.
    ReportModel after = m_model;
    change(after);
    auto *command = new DesignerEditCommand(this, description, m_model, std::move(after), mergeKey);
    command->setSelectionAfter(m_band, m_element);
    // The stack owns the command from here on and deletes it at once when it merges into the
    // previous one, so it must not be used after this call.
    m_undo->push(command); // runs redo(): the model becomes `after`
}

void DesignerDocument::restore(const ReportModel &model, const QString &band,
                               const QString &element)
{
    // Replaces the model as a whole. Band and Element pointers obtained earlier, for example from
    // currentElement(), must not be used after an edit, undo or redo; look them up again by name.
    m_model = model;
    const bool selection = band != m_band || element != m_element;
    // The names were recorded with the step and may be missing from this model, as after redoing a
    // deletion. A missing name becomes empty, and without a band no element stays selected.
    m_band = m_model.band(band) ? band : QString();
    m_element = !m_band.isEmpty() && m_model.element(element) ? element : QString();
    emit changed();
    if (selection)
        emit selectionChanged();
}

void DesignerDocument::select(const QString &band, const QString &element)
{
    // Unknown names are dropped rather than kept: an unknown band clears the selection, an unknown
    // element leaves just its band selected.
    const QString b = m_model.band(band) ? band : QString();
    const QString e = !b.isEmpty() && m_model.band(b)->element(element) ? element : QString();
    if (b == m_band && e == m_element)
        return;
    m_band = b;
    m_element = e;
    emit selectionChanged();
}

const Band *DesignerDocument::currentBand() const
{
    return m_model.band(m_band);
}

const Element *DesignerDocument::currentElement() const
{
    const Band *band = currentBand();
    return band ? band->element(m_element) : nullptr;
}

QString DesignerDocument::uniqueName(const QString &prefix) const
{
    // Takes the first free number, and bands and elements share one set of names. With Memo1 and
    // Memo3 present, the prefix Memo gives Memo2.
    for (int i = 1;; ++i) {
        const QString name = prefix + QString::number(i);
        if (!m_model.band(name) && !m_model.element(name))
            return name;
    }
}

QString DesignerDocument::addElement(ElementKind kind, const QString &bandName,
                                     const QPointF &topLeftMm)
{
    if (!m_model.band(bandName))
        throw ReportError(tr("Elija primero la banda en la que se añade el elemento."));
    Element e;
    e.kind = kind;
    QString prefix = QStringLiteral("Memo");
    // Default size in millimetres, kept by the kinds that set no other.
    QSizeF size(50, 5);
    switch (kind) {
    case ElementKind::Text:
        e.text = tr("Texto");
        break;
    case ElementKind::Label:
        e.text = tr("Etiqueta");
        break;
    case ElementKind::DataText:
        prefix = QStringLiteral("DataMemo");
        break;
    case ElementKind::SystemData:
        prefix = QStringLiteral("SysMemo");
        size = QSizeF(30, 5);
        break;
    case ElementKind::Line:
        prefix = QStringLiteral("Line");
        // Zero height makes a horizontal line, since a line runs from the top left to the bottom
        // right of its rectangle.
        size = QSizeF(50, 0);
        break;
    case ElementKind::Shape:
        prefix = QStringLiteral("Shape");
        size = QSizeF(30, 10);
        break;
    case ElementKind::Picture:
        prefix = QStringLiteral("Picture");
        size = QSizeF(30, 20);
        break;
    }
    e.name = uniqueName(prefix);
    e.rectMm = QRectF(topLeftMm, size);
    const QString name = e.name;
    edit(tr("Añadir %1").arg(elementCaption(kind).toLower()),
         [&](ReportModel &m) { m.band(bandName)->elements.append(e); });
    // Has to follow the edit: before it the model has no element of this name, and select() would
    // fall back to the band.
    select(bandName, name);
    return name;
}

QString DesignerDocument::addBand(BandKind kind)
{
    Band band;
    band.kind = kind;
    // A kind without an entry here would get an empty prefix, and so a bare number such as "1" as
    // its name.
    static const QMap<BandKind, QString> prefixes{
        {BandKind::ReportTitle, QStringLiteral("ReportTitle")},
        {BandKind::PageHeader, QStringLiteral("PageHeader")},
        {BandKind::ColumnHeader, QStringLiteral("ColumnHeader")},
        {BandKind::MasterData, QStringLiteral("MasterData")},
        {BandKind::DetailData, QStringLiteral("DetailData")},
        {BandKind::SubDetail, QStringLiteral("SubDetail")},
        {BandKind::Summary, QStringLiteral("ReportSummary")},
        {BandKind::PageFooter, QStringLiteral("PageFooter")},
    };
    band.name = uniqueName(prefixes.value(kind));
    band.heightMm = 7;
    if (kind == BandKind::DetailData || kind == BandKind::SubDetail) {
        // Linked to the last data band above it, as it prints after it.
        for (const Band &b : m_model.bands)
            if (b.kind == BandKind::MasterData || b.kind == BandKind::DetailData)
                band.masterBand = b.name;
    }
    const QString name = band.name;
    edit(tr("Añadir banda"), [&](ReportModel &m) {
        // Bands keep their printing order: after the last of the same or an earlier kind.
        auto at = std::find_if(m.bands.begin(), m.bands.end(),
                               [kind](const Band &b) { return int(b.kind) > int(kind); });
        // Inserting before the first band of a higher kind relies on the numeric order of
        // BandKind. Adding kind 3 to kinds 1, 3, 3, 5 puts it before the 5; with no higher kind it
        // goes last.
        m.bands.insert(at, band);
    });
    select(name);
    return name;
}

void DesignerDocument::deleteSelection()
{
    // Copies, because edit() ends in restore(), which rewrites m_band and m_element while these
    // names are still needed.
    const QString band = m_band;
    const QString element = m_element;
    if (band.isEmpty())
        return;
    // A selected element is deleted alone and its band stays selected. The band goes, with its
    // elements, when no element is selected.
    if (!element.isEmpty()) {
        edit(tr("Eliminar %1").arg(element), [&](ReportModel &m) {
            QList<Element> &list = m.band(band)->elements;
            list.removeIf([&](const Element &e) { return e.name == element; });
        });
        select(band);
    } else {
        // Removing the band and clearing the links to it share one step, so a single undo brings
        // both back.
        edit(tr("Eliminar %1").arg(band), [&](ReportModel &m) {
            m.bands.removeIf([&](const Band &b) { return b.name == band; });
            // Bands linked to it lose the link rather than naming a band that is gone.
            for (Band &b : m.bands)
                if (b.masterBand == band)
                    b.masterBand.clear();
        });
        select(QString());
    }
}

void DesignerDocument::moveSelection(const QPointF &deltaMm, const QString &mergeKey)
{
    // Bands have no position of their own to move; their place follows from the order in the list.
    if (!currentElement())
        return;
    const QString band = m_band;
    const QString element = m_element;
    edit(
        tr("Mover %1").arg(element),
        [&](ReportModel &m) {
            Element *e = m.band(band)->element(element);
            // The clamp after this shifts the rectangle without resizing it: left 2 moved by -5
            // gives -3 and ends at 0, with the width unchanged. Right and bottom are not limited.
            e->rectMm.translate(deltaMm);
            // Nothing leaves the band's left or top edge.
            e->rectMm.moveTopLeft(
                QPointF(std::max(0.0, e->rectMm.left()), std::max(0.0, e->rectMm.top())));
        },
        mergeKey);
}

void DesignerDocument::resizeSelection(const QSizeF &deltaMm, const QString &mergeKey)
{
    const QString band = m_band;
    const QString element = m_element;
    if (!currentElement()) {
        // A purely horizontal change means nothing to a band, and leaving here avoids an undo step
        // that changes nothing.
        if (!currentBand() || deltaMm.height() == 0)
            return;
        edit(
            tr("Cambiar el alto de %1").arg(band),
            [&](ReportModel &m) {
                Band *b = m.band(band);
                b->heightMm = std::max(0.0, b->heightMm + deltaMm.height());
            },
            mergeKey);
        return;
    }
    edit(
        tr("Cambiar el tamaño de %1").arg(element),
        [&](ReportModel &m) {
            Element *e = m.band(band)->element(element);
            // The top left corner stays put and the size stops at zero: width 4 changed by -10
            // becomes 0, not -6.
            e->rectMm.setWidth(std::max(0.0, e->rectMm.width() + deltaMm.width()));
            e->rectMm.setHeight(std::max(0.0, e->rectMm.height() + deltaMm.height()));
        },
        mergeKey);
}

QString DesignerDocument::bandCaption(BandKind kind)
{
    // There is no default case, so a compiler can warn when a new kind lacks a caption. The page
    // view shows these texts in the strip above the band.
    switch (kind) {
    case BandKind::ReportTitle:
        return tr("Título del informe");
    case BandKind::PageHeader:
        return tr("Encabezado de página");
    case BandKind::ColumnHeader:
        return tr("Encabezado de columna");
    case BandKind::MasterData:
        return tr("Datos maestros");
    case BandKind::DetailData:
        return tr("Datos de detalle");
    case BandKind::SubDetail:
        return tr("Subdetalle");
    case BandKind::Summary:
        return tr("Resumen del informe");
    case BandKind::PageFooter:
        return tr("Pie de página");
    }
    return QString();
}

QString DesignerDocument::elementCaption(ElementKind kind)
{
    // These captions also appear in lower case in the undo text of addElement(), as in "Añadir
    // línea".
    switch (kind) {
    case ElementKind::Text:
        return tr("Texto");
    case ElementKind::DataText:
        return tr("Campo de datos");
    case ElementKind::Label:
        return tr("Etiqueta");
    case ElementKind::SystemData:
        return tr("Dato del sistema");
    case ElementKind::Line:
        return tr("Línea");
    case ElementKind::Shape:
        return tr("Figura");
    case ElementKind::Picture:
        return tr("Imagen");
    }
    return QString();
}

} // namespace platform::report
