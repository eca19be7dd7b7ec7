#pragma once

#include "platform/core/export.h"

// The designer's page: the bands one below the other, each under a caption
// strip, with their elements drawn in their fonts, frames and places as they
// print. Elements are selected, moved and resized with the mouse and the
// arrow keys; every change goes to the document as an undoable edit.

#include <QWidget>

#include <memory>

namespace platform::report {

class DesignerDocument;
class DesignerPageViewPrivate;

class VANDRA_EXPORT DesignerPageView final : public QWidget
{
    Q_OBJECT

public:
    explicit DesignerPageView(DesignerDocument *document, QWidget *parent = nullptr);
    ~DesignerPageView() override;

    double zoom() const;
    void setZoom(double zoom); // 1.0: printed size on this screen

    // Where things are, in this widget's coordinates (tests, pictures).
    QRectF bandRect(const QString &band) const;
    QRectF elementRect(const QString &element) const;
    double pixelsPerMm() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

signals:
    // A double click on an element: its text or expression is to be edited.
    void editRequested();

private:
    std::unique_ptr<DesignerPageViewPrivate> d;
};

} // namespace platform::report
