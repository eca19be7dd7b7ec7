#pragma once

#include "platform/core/export.h"

// What the designer edits: a report model, its undo history and the
// selection. The page view and the property panel show it and change it
// only through edit(), so every change is one step of undo and redo.

#include "platform/report/engine/model.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>

class QUndoStack;

namespace platform::report {

class VANDRA_EXPORT DesignerDocument final : public QObject
{
    Q_OBJECT

public:
    explicit DesignerDocument(QObject *parent = nullptr);
    ~DesignerDocument() override;

    const ReportModel &model() const { return m_model; }
    // Starts over on this model: no history, nothing selected, unmodified.
    void setModel(ReportModel model, const QString &fileName = QString());
    void newReport();
    // Raise ReportError with a Spanish message.
    void open(const QString &path);
    void save(const QString &path);

    QString fileName() const { return m_fileName; }
    bool isModified() const;
    QUndoStack *undoStack() const { return m_undo; }

    // One undoable change. Consecutive changes with the same non-empty
    // merge key (a drag, typing in one field) form a single step.
    void edit(const QString &description, const std::function<void(ReportModel &)> &change,
              const QString &mergeKey = QString());

    // Selection by name: a band, or an element of it.
    void select(const QString &band, const QString &element = QString());
    QString selectedBand() const { return m_band; }
    QString selectedElement() const { return m_element; }
    const Band *currentBand() const;
    const Element *currentElement() const;

    // Common edits, each one step.
    QString addElement(ElementKind kind, const QString &band, const QPointF &topLeftMm);
    QString addBand(BandKind kind);
    void deleteSelection();
    void moveSelection(const QPointF &deltaMm, const QString &mergeKey = QString());
    void resizeSelection(const QSizeF &deltaMm, const QString &mergeKey = QString());

    QString uniqueName(const QString &prefix) const;

    static QString bandCaption(BandKind kind);
    static QString elementCaption(ElementKind kind);

signals:
    void changed();          // the model is different (an edit, undo, redo, a new model)
    void selectionChanged(); // another band or element is selected

private:
    friend class DesignerEditCommand;
    void restore(const ReportModel &model, const QString &band, const QString &element);

    ReportModel m_model;
    QString m_fileName;
    QString m_band;
    QString m_element;
    QUndoStack *m_undo;
};

} // namespace platform::report
