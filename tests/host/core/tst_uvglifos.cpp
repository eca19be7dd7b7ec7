/*
 * Runs one test body over a table of pictures. Each row gives an image, how many pictures of equal
 * size lie side by side in it, the size of one and the length of its palette. The body checks the
 * whole strip first, then cuts it into single pictures and looks for a drawing in each.
 */
#include "host/core/Uvglifos.h"

#include <QTest>

// The pictures have the sizes and colour depths the windows' designs state,
// each image has a drawing on a transparent ground (its bottom-left pixel),
// and the disabled look differs from the normal one.
class TstUvglifos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void glyphs_data()
    {
        QTest::addColumn<QImage>("glifo");
        QTest::addColumn<int>("imagenes");
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<int>("colores"); // 0: 32-bit colour
        QTest::newRow("lookup: two 16 x 16 in 16 colours")
            << Uvglifos::GlifoLupa() << 2 << QSize(16, 16) << 16;
        QTest::newRow("notes: one 16 x 16, 32-bit")
            << Uvglifos::GlifoNotas() << 1 << QSize(16, 16) << 0;
        QTest::newRow("query by example: two 25 x 25")
            << Uvglifos::GlifoQbe() << 2 << QSize(25, 25) << 0;
    }

    void glyphs()
    {
        QFETCH(QImage, glifo);
        QFETCH(int, imagenes);
        QFETCH(QSize, tamano);
        QFETCH(int, colores);
        QCOMPARE(glifo.size(), QSize(tamano.width() * imagenes, tamano.height()));
        // Zero marks a 32-bit image, which has no palette to count. Indexed8 alone would allow up
        // to 256 entries, so the palette length is compared as well.
        if (colores) {
            QCOMPARE(glifo.format(), QImage::Format_Indexed8);
            QCOMPARE(glifo.colorCount(), colores);
        } else {
            QCOMPARE(glifo.depth(), 32);
        }
        QList<QImage> partes;
        for (int i = 0; i < imagenes; ++i) {
            const QImage parte = glifo.copy(i * tamano.width(), 0, tamano.width(), tamano.height());
            const QColor fondo = parte.pixelColor(0, parte.height() - 1);
            int tinta = 0;
            for (int y = 0; y < parte.height(); ++y) {
                for (int x = 0; x < parte.width(); ++x)
                    tinta += parte.pixelColor(x, y) != fondo;
            }
            // The limit is one row's worth of pixels, over 16 for a 16 x 16 picture, so a few
            // stray dots do not pass as a drawing.
            QVERIFY2(tinta > parte.width(), qPrintable(QString::number(i)));
            partes.append(parte);
        }
        if (imagenes == 2)
            QVERIFY(partes[0] != partes[1]);
    }
};

QTEST_MAIN(TstUvglifos)
#include "tst_uvglifos.moc"
