// A read handed over column by column (typed, without a QVariant per value)
// must read, value for value, as the rows of the same read: every type,
// nulls, trimmed fixed-width text, and date-times on the days the clock
// jumps, in zones with and without summer time.
#include "appserver/db/sqlite/sqlitereader.h"
#include "tests/support/localzone.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using platform::remote::DataPacket;
using platform::remote::withRows;

class TestSqliteReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnsReadAsRows_data();
    void columnsReadAsRows();
    void valueOutOfItsTypeTakesTheRows();

private:
    // A database file with table t holding `inserts`.
    QString makeDatabase(const QStringList &inserts);
    static void compareValues(const DataPacket &rows, const DataPacket &columns);

    QTemporaryDir m_dir;
    int m_made = 0;
};

QString TestSqliteReader::makeDatabase(const QStringList &inserts)
{
    const QString path = m_dir.filePath(QStringLiteral("t%1.sqlite").arg(++m_made));
    const QString name = QStringLiteral("tst_sqlitereader_make");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("%s", qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        QStringList statements{
            QStringLiteral("CREATE TABLE t (n SMALLINT, i INTEGER, f DOUBLE, s VARCHAR(8), "
                           "c CHAR(4), h TIMESTAMP, b BLOB, v VARCHAR)")};
        statements.append(QStringLiteral("BEGIN"));
        statements += inserts;
        statements.append(QStringLiteral("COMMIT"));
        for (const QString &sql : std::as_const(statements)) {
            if (!query.exec(sql))
                qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return path;
}

void TestSqliteReader::compareValues(const DataPacket &rows, const DataPacket &columns)
{
    QCOMPARE(columns.fields.size(), rows.fields.size());
    for (qsizetype i = 0; i < rows.fields.size(); ++i) {
        QCOMPARE(columns.fields[i].type, rows.fields[i].type);
        QCOMPARE(columns.fields[i].size, rows.fields[i].size);
    }
    QCOMPARE(columns.delivered, rows.delivered);
    const DataPacket back = withRows(columns);
    QCOMPARE(back.rows.size(), rows.rows.size());
    for (qsizetype r = 0; r < rows.rows.size(); ++r) {
        for (qsizetype c = 0; c < rows.fields.size(); ++c) {
            const QVariant &a = back.rows[r][c];
            const QVariant &b = rows.rows[r][c];
            const QByteArray where =
                QByteArray::number(r) + "/" + QByteArray::number(c) + ": " + b.toString().toUtf8();
            QVERIFY2(a.typeId() == b.typeId(), where.constData());
            QVERIFY2(a == b, where.constData());
            if (b.typeId() == QMetaType::QDateTime) {
                QVERIFY2(a.toDateTime().timeSpec() == b.toDateTime().timeSpec(), where.constData());
                QVERIFY2(a.toDateTime().date() == b.toDateTime().date(), where.constData());
                QVERIFY2(a.toDateTime().time() == b.toDateTime().time(), where.constData());
            }
        }
    }
}

void TestSqliteReader::columnsReadAsRows_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("Madrid") << QByteArray("Europe/Madrid");
    QTest::newRow("Santiago") << QByteArray("America/Santiago");
    QTest::newRow("UTC") << QByteArray("UTC");
}

void TestSqliteReader::columnsReadAsRows()
{
    QFETCH(QByteArray, zone);
    const LocalZone local(zone);

    QStringList inserts{
        QStringLiteral("INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"),
        QStringLiteral("INSERT INTO t VALUES (-32768, 2147483647, -0.0, '', '    ', "
                       "'2026-02-30 00:00:00', x'', '')"),
        QStringLiteral("INSERT INTO t VALUES (7, -1, 1e300, 'ñandú', 'ab  ', 'texto', x'00ff', "
                       "'una línea más larga')"),
        // A stamp stored as a number, and the same texts twice in a row.
        QStringLiteral("INSERT INTO t VALUES (7, 3, 2.5, 'ñandú', 'ab', 20260105, x'00ff', 'x')"),
        QStringLiteral("INSERT INTO t VALUES (7, 3, 2.5, 'ñandú', 'ab', 20260105, x'00ff', 'x')"),
        // Zeros, and numbers' columns holding what a column's declared type
        // does not make certain: texts, floats in whole numbers' columns,
        // bytes.
        QStringLiteral("INSERT INTO t VALUES (0, 0, 0.0, '0', '0', NULL, NULL, NULL)"),
        QStringLiteral("INSERT INTO t VALUES (-0.0, -0.0, -0.0, NULL, NULL, NULL, NULL, NULL)"),
        QStringLiteral("INSERT INTO t VALUES ('12abc', 'abc', '3.5x', 12, 4.5, NULL, NULL, 7)"),
        QStringLiteral("INSERT INTO t VALUES (1.5, 2.75, 'nada', NULL, NULL, NULL, NULL, NULL)"),
        QStringLiteral("INSERT INTO t VALUES (x'31', x'', x'2e35', x'41', x'4220', NULL, NULL, "
                       "NULL)"),
    };
    // Every half hour of an ordinary day and of the days the clock jumps
    // (backwards, then forwards, at 02:00 and at midnight), twice each: the
    // hours that do not exist last, as a zone's column holds instants until
    // one of them comes.
    for (const QDate day : {QDate(2025, 6, 1), QDate(2025, 10, 26), QDate(2025, 4, 6),
                            QDate(2025, 3, 30), QDate(2025, 9, 7)}) {
        for (int minutes = -90; minutes < 26 * 60; minutes += 30) {
            const QString text = QDateTime(day, QTime(0, 0), Qt::UTC)
                                     .addSecs(minutes * 60)
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            for (int twice = 0; twice < 2; ++twice)
                inserts.append(QStringLiteral("INSERT INTO t (i, h) VALUES (%1, '%2')")
                                   .arg(minutes)
                                   .arg(text));
        }
    }
    inserts.append(QStringLiteral("INSERT INTO t VALUES (1, 1, 1, 'a', 'a', "
                                  "'2026-01-05T08:30:00.120Z', NULL, NULL)"));
    appserver::SqliteReader reader(makeDatabase(inserts), QStringLiteral("tst_sqlitereader"),
                                   std::chrono::seconds(30), appserver::AnswerLimits{});
    const QString sql = QStringLiteral("SELECT * FROM t");
    const auto trust = appserver::ReadOnlyReader::Trust::Server;
    const DataPacket rows = reader.select(sql, {}, trust);
    // A statement read again takes room for the rows of its last read: the
    // same rows, then far fewer.
    const QString from = QStringLiteral("SELECT * FROM t WHERE coalesce(i, 0) >= :DESDE");
    for (const int least : {-100000, -100000, std::numeric_limits<int>::max()}) {
        const platform::remote::ParamList params{{QStringLiteral("DESDE"),
                                                  platform::remote::FieldType::Integer,
                                                  platform::remote::ParamDirection::Input, least}};
        const DataPacket columns = reader.selectColumns(from, params, trust);
        QVERIFY(columns.columns);
        QVERIFY(columns.rows.isEmpty());
        QVERIFY(least < 0 ? columns.rowCount() == rows.rows.size() : columns.rowCount() < 5);
        compareValues(reader.select(from, params, trust), columns);
    }
    compareValues(rows, reader.selectColumns(sql, {}, trust));
}

// A small integer out of its range is not in its type's delivered form:
// the read comes as rows, so that it takes the same checks as ever.
void TestSqliteReader::valueOutOfItsTypeTakesTheRows()
{
    appserver::SqliteReader reader(
        makeDatabase({QStringLiteral("INSERT INTO t (n, i) VALUES (40000, 1)")}),
        QStringLiteral("tst_sqlitereader_range"), std::chrono::seconds(30),
        appserver::AnswerLimits{});
    const QString sql = QStringLiteral("SELECT n, i FROM t");
    const auto trust = appserver::ReadOnlyReader::Trust::Server;
    const DataPacket columns = reader.selectColumns(sql, {}, trust);
    QVERIFY(!columns.columns);
    QVERIFY(!columns.delivered);
    compareValues(reader.select(sql, {}, trust), columns);
}

QTEST_GUILESS_MAIN(TestSqliteReader)
#include "tst_sqlitereader.moc"
