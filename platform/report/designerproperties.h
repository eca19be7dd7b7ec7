#pragma once

// The designer's property panel: the selected element's (or band's) text or
// expression, dataset and field, font, alignment, place and size. Each
// change is an edit of the document; typing in one field is one undo step.

#include <QStringList>
#include <QWidget>

#include <memory>

namespace platform::report {

class DesignerDocument;
class DesignerPropertyPanelPrivate;

class DesignerPropertyPanel final : public QWidget
{
    Q_OBJECT

public:
    explicit DesignerPropertyPanel(DesignerDocument *document, QWidget *parent = nullptr);
    ~DesignerPropertyPanel() override;

    // Report names of the datasets offered in the dataset boxes.
    void setDataSetNames(const QStringList &names);

private:
    std::unique_ptr<DesignerPropertyPanelPrivate> d;
};

} // namespace platform::report
