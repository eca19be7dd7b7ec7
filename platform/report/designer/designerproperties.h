#pragma once

#include "platform/core/export.h"

// The designer's property panel: the selected element's (or band's) text or
// expression, dataset and field, font, alignment, place and size. Each
// change is an edit of the document; typing in one field is one undo step.

#include <QMap>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace platform::report {

class DesignerDocument;
class DesignerPropertyPanelPrivate;

class VANDRA_EXPORT DesignerPropertyPanel final : public QWidget
{
    Q_OBJECT

public:
    explicit DesignerPropertyPanel(DesignerDocument *document, QWidget *parent = nullptr);
    ~DesignerPropertyPanel() override;

    // The datasets offered in the dataset boxes, by report name, each with
    // the fields offered in the field box.
    void setDataSets(const QMap<QString, QStringList> &fields);
    // Puts the cursor in the selected element's text (or field) box.
    void focusText();

private:
    std::unique_ptr<DesignerPropertyPanelPrivate> d;
};

} // namespace platform::report
