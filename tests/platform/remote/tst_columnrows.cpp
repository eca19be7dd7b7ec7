// Rows kept column by column read back exactly as they were given, whatever
// a column is given later: a value of another type, a null, a date-time in
// another zone, rows inserted, removed, reordered and columns rearranged.
#include "platform/remote/columnrows.h"
#include "platform/remote/packet.h"

#include <QDateTime>
#include <QtTest>

using platform::remote::ColumnRows;

Q_DECLARE_METATYPE(QVariantList)

namespace {

// Exactly the same value: same type, same contents, same zone.
bool same(const QVariant &a, const QVariant &b)
{
    // Types are compared first because QVariant's == converts between numbers: the integer 1
    // equals the double 1.0. Two invalid values pass here and compare equal at the end.
    if (a.isValid() != b.isValid() || a.typeId() != b.typeId())
        return false;
    // QDateTime's == compares the moment alone, so a local time equals its UTC form. The time spec
    // and the time of day tell them apart.
    if (a.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime() &&
               a.toDateTime().timeSpec() == b.toDateTime().timeSpec() &&
               a.toDateTime().time() == b.toDateTime().time();
    // A null QString equals an empty one under ==, so nullness is checked separately.
    if (a.typeId() == QMetaType::QString)
        return a.toString().isNull() == b.toString().isNull() && a == b;
    // -0.0 == 0.0 is true, so a lost sign would go unseen without signbit.
    if (a.typeId() == QMetaType::Double)
        return std::signbit(a.toDouble()) == std::signbit(b.toDouble()) && a == b;
    return a == b;
}

} // namespace

class TestColumnRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesReadBackAsGiven_data();
    void valuesReadBackAsGiven();
    void stampsReadAsLocalTime();
    void rowsMoveAsWholes();
};

void TestColumnRows::valuesReadBackAsGiven_data()
{
    QTest::addColumn<QVariantList>("values");
    // Has milliseconds, so a value cut to whole seconds would fail.
    const QDateTime local(QDate(2026, 3, 1), QTime(14, 5, 9, 250));
    // The float arrives after whole numbers, and the 3 and -1 before it must still read as
    // integers, not as 3.0 and -1.0.
    QTest::newRow("whole numbers, then a float") << QVariantList{QVariant(), 3, -1, 2.5, 7};
    QTest::newRow("floats") << QVariantList{-0.0, 1e300, QVariant(), 0.1};
    QTest::newRow("texts, empty and null among them") << QVariantList{
        QStringLiteral("ñandú"), QString(""), QString(), QVariant(), QStringLiteral("ñandú")};
    QTest::newRow("a text, then a number") << QVariantList{QStringLiteral("a"), 1};
    // The length is given because the first byte is zero, where a C string would end.
    QTest::newRow("bytes") << QVariantList{QByteArray("\0\xff", 2), QByteArray(), QVariant()};
    // The same moment twice, so the two differ in nothing but the zone.
    QTest::newRow("date-times local and in UTC") << QVariantList{local, local.toUTC(), QVariant()};
    // 1 shifted left by 40 does not fit in 32 bits, so narrowing it to an int would lose it.
    QTest::newRow("long numbers and booleans")
        << QVariantList{QVariant(qlonglong(1) << 40), true, QVariant()};
    QTest::newRow("only nulls") << QVariantList{QVariant(), QVariant()};
}

void TestColumnRows::valuesReadBackAsGiven()
{
    QFETCH(QVariantList, values);
    QList<QVariantList> given;
    // The second column gives every row a different text, "fila 0", "fila 1" and so on, beside the
    // value under test.
    for (const QVariant &value : std::as_const(values))
        given.append({value, QStringLiteral("fila %1").arg(given.size())});
    ColumnRows rows = ColumnRows::fromRows(2, given);
    QCOMPARE(rows.rowCount(), values.size());
    for (qsizetype r = 0; r < values.size(); ++r) {
        QVERIFY2(same(rows.value(r, 0), values.at(r)), qPrintable(values.at(r).toString()));
        // Null means an invalid QVariant. A QVariant holding a null QString is valid, so its cell
        // must not count as null.
        QCOMPARE(rows.isNull(r, 0), !values.at(r).isValid());
    }
    // Written over one by one, in the other order: the same values again.
    ColumnRows written = ColumnRows::fromRows(2, QList<QVariantList>(values.size()));
    // Going backwards, the column meets the types in the opposite order: for the first data row it
    // gets 7, then 2.5, and the integers -1 and 3 after the float.
    for (qsizetype r = values.size() - 1; r >= 0; --r)
        written.setValue(r, 0, values.at(r));
    for (qsizetype r = 0; r < values.size(); ++r)
        QVERIFY2(same(written.value(r, 0), values.at(r)), qPrintable(values.at(r).toString()));
    QCOMPARE(rows.toRows().size(), given.size());
}

void TestColumnRows::stampsReadAsLocalTime()
{
    const QDateTime local(QDate(2025, 10, 26), QTime(1, 30));
    ColumnRows rows(1);
    // The null comes before the column has seen a date-time, and must stay null once the next row
    // makes it a Stamp column. A row is closed by endRow().
    rows.appendNull(0);
    rows.endRow();
    // Milliseconds since the epoch carry no zone; reading the cell turns them back into local
    // time.
    rows.appendStamp(0, local.toMSecsSinceEpoch());
    rows.endRow();
    QCOMPARE(rows.kind(0), ColumnRows::Kind::Stamp);
    QVERIFY(same(rows.value(1, 0), local));
    QVERIFY(!rows.value(0, 0).isValid());
    // A local time stays typed; one in UTC makes the column hold values.
    rows.setValue(0, 0, local.addDays(1));
    QCOMPARE(rows.kind(0), ColumnRows::Kind::Stamp);
    QVERIFY(same(rows.value(0, 0), local.addDays(1)));
    // A stamp reads back as local time, so a UTC value cannot be kept as one. The whole column
    // changes to Variant, and the local value already in row 1 has to survive that.
    rows.setValue(0, 0, local.toUTC());
    QCOMPARE(rows.kind(0), ColumnRows::Kind::Variant);
    QVERIFY(same(rows.value(0, 0), local.toUTC()));
    QVERIFY(same(rows.value(1, 0), local));
}

void TestColumnRows::rowsMoveAsWholes()
{
    // The first row has two values for three columns, and is the one removed below.
    ColumnRows rows = ColumnRows::fromRows(
        3, {{1, QStringLiteral("uno")}, {2, QStringLiteral("dos"), 2.5}, {3, QVariant(), 3.5}});
    // A text goes into the column of floats, so from here on that column holds two types.
    rows.insertRow(1, {9, QStringLiteral("nueve"), QStringLiteral("no es un número")});
    rows.removeRow(0);
    // Entry i names the old row that moves to position i. By first value, the rows are 1, 2, 3,
    // then 1, 9, 2, 3 after the insert and 9, 2, 3 after the removal; {2, 0, 1} makes them 3, 9,
    // 2.
    rows.reorder({2, 0, 1});
    const QList<QVariantList> expected{
        {3, QVariant(), 3.5},
        {9, QStringLiteral("nueve"), QStringLiteral("no es un número")},
        {2, QStringLiteral("dos"), 2.5}};
    QCOMPARE(rows.rowCount(), 3);
    for (qsizetype r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            QVERIFY(same(rows.value(r, c), expected.at(r).at(c)));
    // Columns rearranged: the second first, a new column of nulls, the first.
    const ColumnRows arranged = ColumnRows::arranged(rows, {1, -1, 0});
    // Entries are source columns and -1 asks for nulls, so {1, -1, 0} gives the texts, an empty
    // column and the numbers.
    QCOMPARE(arranged.columnCount(), 3);
    for (qsizetype r = 0; r < 3; ++r) {
        QVERIFY(same(arranged.value(r, 0), expected.at(r).at(1)));
        QVERIFY(arranged.isNull(r, 1));
        QVERIFY(same(arranged.value(r, 2), expected.at(r).at(0)));
    }
    // A packet in either form reads as rows.
    platform::remote::DataPacket packet;
    packet.columns = std::make_shared<ColumnRows>(rows);
    const platform::remote::DataPacket asRows = platform::remote::withRows(packet);
    // withRows returns the packet with its rows filled in and no columns left, so a reader has one
    // form to deal with.
    QVERIFY(!asRows.columns);
    QCOMPARE(asRows.rows.size(), 3);
    // Row 1, column 2 is the text among the floats, the cell most easily lost in a conversion.
    QVERIFY(same(asRows.rows.at(1).at(2), expected.at(1).at(2)));
}

QTEST_GUILESS_MAIN(TestColumnRows)
#include "tst_columnrows.moc"
