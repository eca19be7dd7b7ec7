/*
 * Checks wide strings at the level of memory, where a byte count sits in the four bytes before the
 * first character and a NUL follows the last. Text must survive the way in and back, and null
 * pointers must read as empty text.
 */
#include "platform/core/widestring.h"

#include <QtTest>

#include <cstring>

class TstWideString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("latin") << QStringLiteral("Nómina 2024");
        // The size counts UTF-16 units, and the clef takes two: 6 + 2 + 4 gives 12 units, so 24
        // bytes.
        QTest::newRow("outside the basic plane") << QStringLiteral("clave 𝄞 fin");
        QTest::newRow("embedded NUL")
            << QString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"));
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        platform::core::WideString wide(text);
        const char16_t *data = wide.data();
        QVERIFY(data);

        // 32-bit byte length just before the first character, NUL after the last.
        quint32 byteLength = 0;
        // Copied byte by byte, so reading the prefix does not depend on alignment or aliasing.
        std::memcpy(&byteLength, reinterpret_cast<const char *>(data) - 4, 4);
        QCOMPARE(byteLength, quint32(text.size() * 2));
        QCOMPARE(data[text.size()], u'\0');
        QCOMPARE(VWideStrLen(data), quint32(text.size()));
        QCOMPARE(wide.toString(), text);
    }

    void nullIsTheEmptyText()
    {
        QCOMPARE(platform::core::fromWideString(nullptr), QString());
        QCOMPARE(platform::core::fromNulTerminated(nullptr), QString());
        QCOMPARE(VWideStrLen(nullptr), 0u);
        VWideStrFree(nullptr);
    }

    void nulTerminatedStopsAtTheFirstNul()
    {
        const char16_t text[] = u"ab\0cd";
        QCOMPARE(platform::core::fromNulTerminated(text), QStringLiteral("ab"));
    }

    void slotReplacesTheHeldString()
    {
        platform::core::WideString wide(QStringLiteral("antes"));
        char16_t **slot = wide.slot();
        // Freed before the pointer is overwritten; afterwards nothing would refer to the old
        // string.
        VWideStrFree(*slot);
        *slot = platform::core::allocWideString(QStringLiteral("después"));
        QCOMPARE(wide.toString(), QStringLiteral("después"));
    }
};

QTEST_APPLESS_MAIN(TstWideString)
#include "tst_widestring.moc"
