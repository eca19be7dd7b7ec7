/*
 * Checks that the design's font names lead to the expected installed families, both by the name
 * fonts::resolvedFamily returns and by the family Qt really picks. The Application object made in
 * initTestCase stays alive for all tests, because the substitutions are expected from its creation
 * on.
 */
#include "platform/ui/app/application.h"
#include "platform/ui/app/fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QtTest>

using namespace platform::ui;

// The design fonts resolve to their metric-compatible families as soon as the
// application object exists, for widgets and for fonts asked for by name.
class TstFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_application = std::make_unique<Application>(); }

    void designFamilies_data()
    {
        QTest::addColumn<QString>("design");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("Arial") << "Arial"
                               << "Liberation Sans";
        QTest::newRow("dialog font") << "MS Sans Serif"
                                     << "Liberation Sans";
        QTest::newRow("shell dialog") << "MS Shell Dlg 2"
                                      << "Liberation Sans";
        QTest::newRow("Times New Roman") << "Times New Roman"
                                         << "Liberation Serif";
        QTest::newRow("Courier New") << "Courier New"
                                     << "Liberation Mono";
        // A family without a substitute has to come through unchanged.
        QTest::newRow("other family") << "DejaVu Sans"
                                      << "DejaVu Sans";
    }
    void designFamilies()
    {
        QFETCH(QString, design);
        QFETCH(QString, resolved);
        QCOMPARE(fonts::resolvedFamily(design), resolved);
        QFont font(design);
        font.setPixelSize(11);
        // QFontInfo reports the family actually matched, not the one asked for, so this check
        // needs the resolved families installed on the machine.
        QCOMPARE(QFontInfo(font).family(), resolved);
    }

    void widgetsUseTheDialogFont()
    {
        QLabel label(QStringLiteral("Tope en Salarios Mínimos"));
        QCOMPARE(QFontInfo(label.font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QFontInfo(fonts::dialogFont()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QFontInfo(fonts::dialogFont()).pixelSize(), 11);
    }

    void installingTwiceChangesNothing()
    {
        // Called again on top of the substitutions already in place; a second entry for Arial
        // would make the list size 2.
        fonts::installSubstitutions();
        const QStringList substitutes = QFont::substitutes(QStringLiteral("Arial"));
        QCOMPARE(substitutes.size(), 1);
        // Lower case on both sides keeps the check independent of how Qt stores the name's case.
        QCOMPARE(substitutes.first().toLower(), QStringLiteral("liberation sans"));
    }

private:
    std::unique_ptr<Application> m_application;
};

QTEST_MAIN(TstFonts)
#include "tst_fonts.moc"
