#pragma once

// The baseline of the report benchmarks: the texts, lines and images of a
// prepared document drawn at the same places straight with QPainter on a
// QPdfWriter, with no model, no data and no layout.

#include "platform/report/engine/document.h"

#include <QIODevice>
#include <QList>
#include <QPainter>
#include <QPdfWriter>

inline void writeBarePdf(const platform::report::Document &doc, QIODevice &device)
{
    using platform::report::FontSpec;
    using platform::report::Primitive;
    QPdfWriter writer(&device);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    const double k = 1200 / 25.4;
    QList<QFont> fonts;
    for (const FontSpec &f : doc.fonts()) {
        QFont font(f.family);
        font.setPointSizeF(f.pointSize);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        fonts << font;
    }
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        for (const Primitive &p : doc.page(i).primitives) {
            const QRectF r(p.rectMm.x() * k, p.rectMm.y() * k, p.rectMm.width() * k,
                           p.rectMm.height() * k);
            if (p.kind == Primitive::Text) {
                painter.setFont(fonts.at(p.font));
                painter.setPen(Qt::black);
                painter.drawText(r, p.flags | Qt::TextSingleLine, p.text);
            } else if (p.kind == Primitive::Line) {
                painter.setPen(QPen(Qt::black, p.penWidthMm * k));
                painter.drawLine(r.topLeft(), r.bottomRight());
            } else if (p.kind == Primitive::Image) {
                painter.drawImage(r, doc.image(p.image));
            }
        }
    }
    painter.end();
}
