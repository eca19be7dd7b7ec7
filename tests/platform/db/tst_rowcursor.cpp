/*
 * Checks that RowCursor reads any row of an open dataset without moving it or setting off its
 * events. Each test builds its own Rows, a dataset in memory with stored columns and one
 * calculated column. The cursor numbers rows from 0 while the dataset's recNo starts at 1, so the
 * two differ by one throughout. The tests also cover unsaved edits, reads that have no row behind
 * them, and a cursor left over after its dataset is destroyed.
 */
#include "memoryprovider.h"

#include "platform/core/exception.h"
#include "platform/db/blobfield.h"
#include "platform/db/datasetlink.h"
#include "platform/db/datasource.h"
#include "platform/db/floatfield.h"
#include "platform/db/integerfield.h"
#include "platform/db/rowcursor.h"
#include "platform/db/stringfield.h"

#include <QtTest>

#include <memory>

using namespace platform::db;
using platform::core::Exception;
using platform::remote::FieldType;

namespace {

// Three rows with a number, a text, an amount shown as currency, a picture
// and a calculated label.
struct Rows
{
    // Comes before the dataset because the next member's initializer takes its address, and
    // because it must be destroyed after it.
    MemoryProvider provider;
    MemoryDataSet dataSet{&provider};
    // The field pointers are set in the constructor and never deleted by this struct.
    IntegerField *code;
    StringField *name;
    FloatField *amount;
    BlobField *photo;
    StringField *label;

    Rows()
    {
        provider.fields = {{QStringLiteral("CODE"), FieldType::Integer},
                           {QStringLiteral("NAME"), FieldType::String, 20},
                           {QStringLiteral("AMOUNT"), FieldType::Float},
                           {QStringLiteral("PHOTO"), FieldType::Blob}};
        // Values follow the order of provider.fields. The nulls are spread out: the second row has
        // no picture and the third no amount. The picture's length is given explicitly because its
        // bytes contain a zero, which would otherwise end it after four of the six.
        provider.rows = {{1, QStringLiteral("uno"), 1234.5, QByteArray("\x89PNG\0a", 6)},
                         {2, QStringLiteral("dos"), 0.25, QVariant()},
                         {3, QStringLiteral("tres"), QVariant(), QByteArray("xyz")}};
        provider.keys = {QStringLiteral("CODE")};
        code = new IntegerField(&dataSet);
        code->setFieldName(QStringLiteral("CODE"));
        name = new StringField(&dataSet);
        name->setFieldName(QStringLiteral("NAME"));
        amount = new FloatField(&dataSet);
        amount->setFieldName(QStringLiteral("AMOUNT"));
        amount->setCurrency(true);
        photo = new BlobField(&dataSet);
        photo->setFieldName(QStringLiteral("PHOTO"));
        label = new StringField(&dataSet);
        label->setFieldName(QStringLiteral("LABEL"));
        // LABEL is absent from the provider's columns; its value comes from the handler below.
        label->setFieldKind(FieldKind::Calculated);
        // Builds the label from the code and name of the row being calculated, "3-tres" for the
        // last one. It captures this, so the struct must stay at the address where it was built.
        dataSet.OnCalcFields = [this](DataSet *) {
            label->setAsString(code->asString() + u'-' + name->asString());
        };
    }
};

} // namespace

class TstRowCursor : public QObject
{
    Q_OBJECT

private slots:
    void readsAnyRowWithoutMovingOrEvents()
    {
        Rows rows;
        rows.dataSet.open();
        // Puts the dataset on its second row, so a cursor that moved it and returned to the first
        // would be noticed.
        rows.dataSet.next();
        DataSource source;
        source.setDataSet(&rows.dataSet);
        // The listeners are attached after opening and moving, so their counters show only what
        // the cursor causes.
        DataSetLink watcher;
        int heard = 0;
        watcher.OnDataChange = [&](Field *) { ++heard; };
        watcher.setDataSource(&source);
        int scrolls = 0;
        rows.dataSet.BeforeScroll = [&](DataSet *) { ++scrolls; };
        rows.dataSet.AfterScroll = [&](DataSet *) { ++scrolls; };

        const RowCursor cursor(&rows.dataSet);
        QCOMPARE(cursor.dataSet(), &rows.dataSet);
        QCOMPARE(cursor.rowCount(), 3);
        QCOMPARE(cursor.currentRow(), 1);
        QCOMPARE(cursor.value(2, rows.code), QVariant(3));
        QCOMPARE(cursor.value(0, QStringLiteral("name")), QVariant(QStringLiteral("uno")));
        // The calculated field must be worked out for the row asked for, not for the current one,
        // which would give "2-dos".
        QCOMPARE(cursor.value(2, rows.label), QVariant(QStringLiteral("3-tres")));
        QCOMPARE(cursor.blob(0, rows.photo), QByteArray("\x89PNG\0a", 6));
        // A null picture reads as empty bytes; isNull is what shows that there is no value.
        QVERIFY(cursor.blob(1, rows.photo).isEmpty());
        QVERIFY(cursor.isNull(1, rows.photo));
        QVERIFY(cursor.isNull(2, rows.amount));
        QVERIFY(!cursor.isNull(0, rows.amount));
        // Collected before anything moves, so the counters can be checked first and the texts
        // compared later with what the field itself shows.
        QStringList texts;
        for (int row = 0; row < cursor.rowCount(); ++row)
            texts << cursor.displayText(row, rows.amount);

        QCOMPARE(rows.dataSet.recNo(), 2);
        QCOMPARE(heard, 0);
        QCOMPARE(scrolls, 0);

        // Each text is the one the field shows when its row is current.
        for (int row = 0; row < cursor.rowCount(); ++row) {
            // Converts the cursor's row, counted from 0, to a record number counted from 1.
            rows.dataSet.setRecNo(row + 1);
            QCOMPARE(texts.at(row), rows.amount->displayText());
        }
    }

    void pendingValuesShowAtTheirRow()
    {
        Rows rows;
        rows.dataSet.open();
        rows.dataSet.next();
        rows.dataSet.edit();
        // Not posted, yet the cursor must show it at the row being edited, and the calculated
        // label must follow it. The other rows keep their stored values.
        rows.name->setAsString(QStringLiteral("DOS"));
        const RowCursor cursor(&rows.dataSet);
        QCOMPARE(cursor.value(1, rows.name), QVariant(QStringLiteral("DOS")));
        QCOMPARE(cursor.value(1, rows.label), QVariant(QStringLiteral("2-DOS")));
        QCOMPARE(cursor.value(2, rows.name), QVariant(QStringLiteral("tres")));
        rows.dataSet.cancel();
        // The same cursor sees the cancelled edit disappear, so it reads the dataset afresh and
        // keeps no copy of the row.
        QCOMPARE(cursor.value(1, rows.name), QVariant(QStringLiteral("dos")));
    }

    void noRowsReadAsNull()
    {
        Rows rows;
        Rows other;
        // A cursor with no dataset and one on a closed dataset behave alike: no rows, current row
        // -1, and null for any value asked of them here.
        const RowCursor none;
        QCOMPARE(none.rowCount(), 0);
        QCOMPARE(none.currentRow(), -1);
        QVERIFY(none.value(0, rows.code).isNull());

        const RowCursor closed(&rows.dataSet);
        QCOMPARE(closed.rowCount(), 0);
        QCOMPARE(closed.currentRow(), -1);
        QVERIFY(closed.value(0, rows.code).isNull());

        rows.dataSet.open();
        other.dataSet.open();
        const RowCursor cursor(&rows.dataSet);
        QVERIFY(cursor.value(-1, rows.code).isNull());
        // With three rows the valid indexes run from 0 to 2, so 3 is the first one past the end.
        QVERIFY(cursor.value(3, rows.code).isNull());
        QVERIFY(cursor.value(0, other.code).isNull()); // a field of another dataset
        QVERIFY(cursor.displayText(0, nullptr).isEmpty());
        try {
            // An unknown name throws, unlike a null or foreign field pointer, which simply reads
            // as empty.
            cursor.value(0, QStringLiteral("NADA"));
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Campo 'NADA' no encontrado"));
        }

        // A cursor may outlive its dataset.
        auto gone = std::make_unique<Rows>();
        gone->dataSet.open();
        const RowCursor orphan(&gone->dataSet);
        QCOMPARE(orphan.rowCount(), 3);
        // Destroys the dataset while the cursor still refers to it. The cursor must notice by
        // itself and go from 3 rows to none, with a null dataset.
        gone.reset();
        QCOMPARE(orphan.rowCount(), 0);
        QCOMPARE(orphan.dataSet(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TstRowCursor)
#include "tst_rowcursor.moc"
