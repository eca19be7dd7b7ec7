/*
 * Checks how a data source and the links attached to it pass dataset events to controls, and how
 * text typed in a control travels back into the dataset. An in-memory provider feeds a dataset,
 * the data source listens to that dataset, and field or grid links listen to the source. The
 * fixtures record what each listener hears, so the tests can compare the exact notifications as
 * well as the resulting values. Edits run the other way: a link puts the dataset into edit state,
 * and the post collects the control's text before the row reaches the provider.
 */
#include "memoryprovider.h"

#include "platform/core/exception.h"
#include "platform/db/datasetlink.h"
#include "platform/db/datasource.h"
#include "platform/db/fielddatalink.h"
#include "platform/db/integerfield.h"
#include "platform/db/stringfield.h"

#include <QtTest>

#include <memory>

using namespace platform::db;
using platform::remote::FieldDef;

namespace {

// Two rows (CODE, NAME) and a calculated LABEL = CODE-NAME.
struct Rows
{
    MemoryProvider provider;
    // Takes the address of provider, so provider has to be declared first: it is then built
    // earlier and destroyed later than the dataset.
    MemoryDataSet dataSet{&provider};
    IntegerField *code;
    StringField *name;
    StringField *label;

    Rows()
    {
        provider.fields = {{QStringLiteral("CODE"), FieldType::Integer},
                           {QStringLiteral("NAME"), FieldType::String, 20}};
        provider.rows = {{1, QStringLiteral("uno")}, {2, QStringLiteral("dos")}};
        provider.keys = {QStringLiteral("CODE")};
        code = new IntegerField(&dataSet);
        code->setFieldName(QStringLiteral("CODE"));
        name = new StringField(&dataSet);
        name->setFieldName(QStringLiteral("NAME"));
        label = new StringField(&dataSet);
        label->setFieldName(QStringLiteral("LABEL"));
        label->setFieldKind(FieldKind::Calculated);
        // The handler captures this, so a Rows must stay at the address where it was built. For
        // the first row it gives "1-uno".
        dataSet.OnCalcFields = [this](DataSet *) {
            label->setAsString(code->asString() + u'-' + name->asString());
        };
    }
};

// A stand-in for an edit control: the text it shows and what the user typed.
struct Edit
{
    FieldDataLink link;
    QString shown;
    QStringList heard;

    Edit(DataSource *source, const QString &field)
    {
        // The handlers are set before the link gets its field name and source, so no early
        // notification is missed. A null field means the whole row may have changed and is logged
        // as "*". After a close link.field() is null, and the shown text becomes empty.
        link.OnDataChange = [this](Field *f) {
            heard << (f ? f->fieldName() : QStringLiteral("*"));
            shown = link.field() ? link.field()->text() : QString();
        };
        // Runs when the dataset asks for pending text. setText may throw on text the field can't
        // convert, which stops the post.
        link.OnUpdateData = [this] { link.field()->setText(shown); };
        link.setFieldName(field);
        link.setDataSource(source);
    }

    void type(const QString &text)
    {
        // Entering edit state itself fires OnDataChange, which overwrites shown with the field's
        // old text, so the typed text must be stored after edit() returns. When edit() refuses,
        // the typing is dropped.
        if (link.edit()) {
            shown = text;
            link.setModified();
        }
    }
};

} // namespace

// Qt Test runs each private slot as a test of its own. Every slot builds its own provider, dataset
// and source, so no rows or handlers carry over between them.
class TstDataSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void disabledSourceHearsNothing()
    {
        Rows rows;
        DataSource source;
        QStringList heard;
        source.OnStateChange = [&](QObject *sender) {
            QCOMPARE(sender, &source);
            heard << QStringLiteral("state");
        };
        source.OnDataChange = [&](QObject *, Field *) { heard << QStringLiteral("data"); };
        source.setDataSet(&rows.dataSet);
        source.setEnabled(false);
        rows.dataSet.open();
        rows.dataSet.next();
        QVERIFY(heard.isEmpty());
        // The dataset is open here, yet a disabled source reports Inactive. Enabling it therefore
        // counts as a state change and is heard as one "state", without replaying the move made by
        // next().
        QCOMPARE(source.state(), DataSetState::Inactive);
        source.setEnabled(true);
        QCOMPARE(heard, QStringList({"state"}));
        QCOMPARE(source.state(), DataSetState::Browse);
    }

    void disableControlsHoldsBackNotifications()
    {
        Rows rows;
        DataSource source;
        source.setDataSet(&rows.dataSet);
        QStringList heard;
        source.OnStateChange = [&](QObject *) { heard << QStringLiteral("state"); };
        source.OnDataChange = [&](QObject *, Field *) { heard << QStringLiteral("data"); };
        rows.dataSet.open();
        heard.clear();
        rows.dataSet.disableControls();
        // The calls nest: after two disables the first enableControls() still stays silent. The
        // second one delivers a single "state" and a single "data" for both the move and the edit.
        rows.dataSet.disableControls();
        rows.dataSet.next();
        rows.dataSet.edit();
        rows.dataSet.enableControls();
        QVERIFY(heard.isEmpty());
        rows.dataSet.enableControls();
        QCOMPARE(heard, QStringList({"state", "data"}));
        QCOMPARE(source.state(), DataSetState::Edit);
    }

    void controlsPushTheirTextBeforePost()
    {
        Rows rows;
        DataSource source;
        source.setDataSet(&rows.dataSet);
        Edit name(&source, QStringLiteral("name")); // bound without regard to case
        rows.dataSet.open();
        QCOMPARE(name.link.field(), rows.name);
        QCOMPARE(name.shown, QStringLiteral("uno"));
        QString seenByBeforePost;
        // Until the post, "once" exists only in the control. Seeing it in this handler proves that
        // the links are asked for their text before BeforePost runs.
        rows.dataSet.BeforePost = [&](DataSet *) { seenByBeforePost = rows.name->asString(); };
        name.type(QStringLiteral("once"));
        QCOMPARE(rows.dataSet.state(), DataSetState::Edit);
        rows.dataSet.post();
        QCOMPARE(seenByBeforePost, QStringLiteral("once"));
        QCOMPARE(rows.provider.rows.at(0).at(1), QVariant(QStringLiteral("once")));
        QVERIFY(!name.link.modified());
    }

    void refusedTextStaysInTheControl()
    {
        Rows rows;
        DataSource source;
        source.setDataSet(&rows.dataSet);
        Edit code(&source, QStringLiteral("CODE"));
        rows.dataSet.open();
        // "1x" is accepted while typing, because conversion is only tried when the text is pushed
        // into the integer field.
        code.type(QStringLiteral("1x"));
        try {
            rows.dataSet.next(); // the implicit post asks for the text first
            QFAIL("no error raised");
        } catch (const platform::core::EConvertError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("'1x' no es un valor entero válido para el campo 'CODE'"));
        }
        // The failed conversion must abort the move before anything changes: still editing, still
        // on record 1, the text still pending in the control and nothing sent to the provider.
        QCOMPARE(rows.dataSet.state(), DataSetState::Edit);
        QCOMPARE(rows.dataSet.recNo(), 1);
        QCOMPARE(code.shown, QStringLiteral("1x"));
        QVERIFY(code.link.modified());
        QVERIFY(rows.provider.applied.isEmpty());
    }

    void calculatedFieldControlsFollowTheRow()
    {
        Rows rows;
        DataSource source;
        source.setDataSet(&rows.dataSet);
        Edit label(&source, QStringLiteral("LABEL"));
        Edit code(&source, QStringLiteral("CODE"));
        rows.dataSet.open();
        QCOMPARE(label.shown, QStringLiteral("1-uno"));
        label.heard.clear();
        code.heard.clear();
        rows.dataSet.edit();
        rows.name->setAsString(QStringLiteral("otro"));
        QCOMPARE(label.shown, QStringLiteral("1-otro"));
        // "*" comes from edit() and "NAME" from the assignment. A calculated field may depend on
        // any other, so its link also hears changes to NAME, and LABEL must already be
        // recalculated by then.
        QCOMPARE(label.heard, QStringList({"*", "NAME"}));
        QCOMPARE(code.heard, QStringList({"*"})); // another field's change is not its business
        QVERIFY(!label.link.canModify());
        QVERIFY(code.link.canModify());
    }

    void linksFollowOpenAndClose()
    {
        MemoryProvider provider;
        provider.fields = {{QStringLiteral("nom_conc"), FieldType::FixedChar, 40}};
        provider.rows = {{QStringLiteral("Sueldo")}};
        // No field objects are created by hand here, so the link has to find its field by name
        // each time the dataset opens and let go of it on close.
        MemoryDataSet dataSet(&provider);
        DataSource source;
        source.setDataSet(&dataSet);
        int activeChanges = 0;
        Edit edit(&source, QStringLiteral("nom_conc"));
        edit.link.OnActiveChange = [&] { ++activeChanges; };
        QVERIFY(!edit.link.active());
        dataSet.open();
        QVERIFY(edit.link.active());
        QCOMPARE(edit.shown, QStringLiteral("Sueldo"));
        dataSet.close(); // the field created from the packet goes
        QVERIFY(!edit.link.active());
        QCOMPARE(edit.link.field(), nullptr);
        QCOMPARE(edit.shown, QString());
        // One change for the open and one for the close.
        QCOMPARE(activeChanges, 2);

        // A dataset that goes away leaves its data source inactive.
        auto other = std::make_unique<MemoryDataSet>(&provider);
        source.setDataSet(other.get());
        other->open();
        QVERIFY(edit.link.active());
        // Destroys the dataset while it is still open and attached; the source must drop its
        // pointer.
        other.reset();
        QVERIFY(!edit.link.active());
        QCOMPARE(source.dataSet(), nullptr);
    }

    void gridReadsRowsWithoutMoving()
    {
        Rows rows;
        DataSource source;
        source.setDataSet(&rows.dataSet);
        DataSetLink grid;
        QStringList heard;
        grid.OnDataChange = [&](Field *f) { heard << (f ? f->fieldName() : QStringLiteral("*")); };
        grid.setDataSource(&source);
        rows.dataSet.open();
        QCOMPARE(grid.rows().rowCount(), 2);
        QCOMPARE(grid.rows().currentRow(), 0);
        // Row 1 is read while row 0 stays current. The calculation reads the code and name fields,
        // so these must yield row 1's values meanwhile.
        QCOMPARE(grid.rows().displayText(1, rows.label), QStringLiteral("2-dos"));

        // The pending new row shows at its place.
        rows.dataSet.last();
        rows.dataSet.insert();
        QCOMPARE(grid.rows().rowCount(), 3);
        QCOMPARE(grid.rows().currentRow(), 1);
        rows.code->setAsInteger(5);
        QCOMPARE(grid.rows().value(1, rows.code), QVariant(5));
        QCOMPARE(grid.rows().value(2, rows.name), QVariant(QStringLiteral("dos")));
        // The pending row counts in the grid's rowCount() but isn't a record until it is posted.
        QCOMPARE(rows.dataSet.recordCount(), 2);

        // Clicking the row below posts the new one and lands on the row shown there.
        grid.moveTo(2);
        QCOMPARE(rows.dataSet.state(), DataSetState::Browse);
        QCOMPARE(rows.dataSet.recordCount(), 3);
        QCOMPARE(rows.name->asString(), QStringLiteral("dos"));

        // An untouched new row is cancelled; the row under the click is still the one shown.
        rows.dataSet.first();
        rows.dataSet.insert();
        // The grid shows new, 1, 5, 2 at this point, so index 2 is the row with code 5. Cancelling
        // the new row shifts it to index 1, and the move has to follow the row rather than the
        // number.
        grid.moveTo(2);
        QCOMPARE(rows.dataSet.recordCount(), 3);
        QCOMPARE(rows.code->asInteger(), 5);
        QVERIFY(heard.contains(QStringLiteral("CODE")));
    }
};

QTEST_GUILESS_MAIN(TstDataSource)
#include "tst_datasource.moc"
