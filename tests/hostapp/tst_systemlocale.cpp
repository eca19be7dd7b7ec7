#include "hostapp/systemlocale.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QTest>

// Qt's system locale, which its own dialogs write dates with, made Spanish
// before the application exists. CTest runs this under LC_ALL=C.UTF-8, a
// machine without a Spanish locale.
class TstSystemLocale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void datesOfQtsDialogsAreSpanish()
    {
        const QLocale system = QLocale::system();
        QCOMPARE(system.monthName(12), QStringLiteral("diciembre"));
        QCOMPARE(system.dayName(4), QStringLiteral("jueves"));
        QVERIFY2(!system.toString(QDate(2026, 12, 31), QLocale::LongFormat).contains(u"December"),
                 qPrintable(system.toString(QDate(2026, 12, 31), QLocale::LongFormat)));
        // The environment the program's own children see keeps its text
        // encoding.
        QVERIFY(qgetenv("LANG").endsWith("UTF-8") || qgetenv("LANG").endsWith("utf8"));
    }
};

int main(int argc, char **argv)
{
    useSpanishSystemLocale(QString());
    QCoreApplication app(argc, argv);
    TstSystemLocale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_systemlocale.moc"
