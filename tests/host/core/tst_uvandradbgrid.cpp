#include "host/core/Uvandradbgrid.h"
#include "tests/platform/ui/fixture.h"

#include "platform/db/dataset.h"

#include <QTest>

using platform::ui::Color;
using Uvandradbgrid::TVandraDBgrid;

class TstUvandradbgrid : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Messages> messages;
    std::unique_ptr<Table> table;

    // The colour painted near the bottom-left corner of a cell, clear of
    // its text.
    static QColor pintado(TVandraDBgrid &grid, int row, int column)
    {
        const QImage img = grid.viewport()->grab().toImage();
        const QRect r = grid.visualRect(grid.model()->index(row, column));
        return img.pixelColor(r.left() + 3, r.bottom() - 3);
    }

private Q_SLOTS:
    void init()
    {
        messages = std::make_unique<Messages>();
        table = std::make_unique<Table>();
        table->dataSet.open();
    }
    void cleanup()
    {
        table.reset();
        messages.reset();
    }

    // Rows alternate between the two colours from the first row; the
    // focused cell has the focus colour.
    void paintsRowAndFocusColours()
    {
        TVandraDBgrid grid;
        grid.setDataSource(&table->source);
        grid.resize(400, 200);
        const Color a = Color::fromRgb(255, 255, 255);
        const Color b = Color::fromRgb(255, 240, 200);
        const Color foco = Color::fromRgb(0, 0, 160);
        grid.setColorFilaA(a);
        grid.setColorFilaB(b);
        grid.setColorFoco(foco);
        QVERIFY(showActive(&grid));
        grid.setFocus();
        table->dataSet.next(); // the focused cell is on the second row
        QTRY_COMPARE(grid.currentIndex().row(), 1);
        const int focused = grid.currentIndex().column();
        const int other = focused == 0 ? 1 : 0;

        QCOMPARE(pintado(grid, 0, other), a.toQColor());
        QCOMPARE(pintado(grid, 1, other), b.toQColor());
        QCOMPARE(pintado(grid, 2, other), a.toQColor());
        // The style may shade the highlight a little.
        const QColor f = pintado(grid, 1, focused);
        const QColor esperado = foco.toQColor();
        QVERIFY2(qAbs(f.red() - esperado.red()) + qAbs(f.green() - esperado.green()) +
                         qAbs(f.blue() - esperado.blue()) <=
                     12,
                 qPrintable(f.name()));
    }

    // Unset colours leave the grid's own; system colours follow the palette.
    void unsetAndSystemColours()
    {
        TVandraDBgrid grid;
        QVERIFY(!grid.ColorDeFila(0).isValid());
        QVERIFY(!grid.ColorDeFila(1).isValid());
        grid.setColorFilaB(platform::ui::clInfoBk);
        QVERIFY(!grid.ColorDeFila(0).isValid());
        QPalette palette = grid.palette();
        palette.setColor(QPalette::ToolTipBase, QColor(1, 2, 3));
        grid.setPalette(palette);
        QCOMPARE(grid.ColorDeFila(3), QColor(1, 2, 3));
        QCOMPARE(grid.ColorFilaB(), platform::ui::clInfoBk);
    }
};

QTEST_MAIN(TstUvandradbgrid)
#include "tst_uvandradbgrid.moc"
