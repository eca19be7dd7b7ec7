#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/control.h"

#include <QString>
#include <QWidget>

namespace platform::ui {

enum class Bevel { None, Raised, Lowered };

// A container with a two-part frame: an outer and an inner bevel, each
// none, raised or lowered, of bevelWidth() pixels, with borderWidth()
// pixels between them, and an optional caption in the middle. Child controls
// are placed in its coordinates (the frame included), as designs give them.
class VANDRA_EXPORT Panel : public Control<QWidget>
{
    Q_OBJECT

public:
    explicit Panel(QWidget *parent = nullptr);
    ~Panel() override;

    Bevel bevelOuter() const { return m_outer; }
    void setBevelOuter(Bevel bevel);
    Bevel bevelInner() const { return m_inner; }
    void setBevelInner(Bevel bevel);
    int bevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(int width);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Bevel m_outer = Bevel::Raised;
    Bevel m_inner = Bevel::None;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    QString m_caption;
};

} // namespace platform::ui
