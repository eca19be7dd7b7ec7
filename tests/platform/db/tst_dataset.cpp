/*
 * Drives a client dataset over an in-memory provider and checks what callers can observe: the
 * order of events, the state, the cursor position, the row count, the error texts and the change
 * packets sent. Most tests build a Fixture, whose handlers, data source and provider write to one
 * shared trace, and steer it with short text scripts. The table-driven tests bring the dataset to
 * a starting point with one script, run the operation under test with another, then compare the
 * outcome. Tests that need other columns build their own provider and dataset; declared fields
 * must exist before the dataset opens, because opening binds them to the fetched columns.
 */
#include "memoryprovider.h"

#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/floatfield.h"
#include "platform/db/integerfield.h"
#include "platform/db/rowcursor.h"
#include "platform/db/smallintfield.h"
#include "platform/db/stringfield.h"
#include "platform/remote/wire.h"

#include <QPointer>
#include <QtTest>

using namespace platform::db;
using platform::core::Exception;
using platform::remote::ChangeKind;
using platform::remote::FieldDef;
namespace wire = platform::remote::wire;

namespace {

// Gives the text that both the StateChange entries in the trace and the state columns of the test
// tables use, so the strings here and in the tables must agree. The switch has no default, which
// lets a compiler warn when an enumerator is added without its name; a value outside the list
// yields a null string.
QString stateName(DataSetState state)
{
    switch (state) {
    case DataSetState::Inactive:
        return QStringLiteral("Inactive");
    case DataSetState::Browse:
        return QStringLiteral("Browse");
    case DataSetState::Edit:
        return QStringLiteral("Edit");
    case DataSetState::Insert:
        return QStringLiteral("Insert");
    case DataSetState::Calc:
        return QStringLiteral("Calc");
    }
    return {};
}

// Pairs each label with a pointer to the DataSet member that holds the handler, so the Fixture can
// install them all in one loop. The label is both the trace text and the word that throwIn is
// compared with. OnCalcFields is left out because it gets a handler only with "+calc", and one
// that also computes a value.
const QList<QPair<const char *, DataSet::Event DataSet::*>> kEvents = {
    {"BeforeOpen", &DataSet::BeforeOpen},     {"AfterOpen", &DataSet::AfterOpen},
    {"BeforeClose", &DataSet::BeforeClose},   {"AfterClose", &DataSet::AfterClose},
    {"BeforeInsert", &DataSet::BeforeInsert}, {"AfterInsert", &DataSet::AfterInsert},
    {"BeforeEdit", &DataSet::BeforeEdit},     {"AfterEdit", &DataSet::AfterEdit},
    {"BeforePost", &DataSet::BeforePost},     {"AfterPost", &DataSet::AfterPost},
    {"BeforeCancel", &DataSet::BeforeCancel}, {"AfterCancel", &DataSet::AfterCancel},
    {"BeforeDelete", &DataSet::BeforeDelete}, {"AfterDelete", &DataSet::AfterDelete},
    {"BeforeScroll", &DataSet::BeforeScroll}, {"AfterScroll", &DataSet::AfterScroll},
    {"OnNewRecord", &DataSet::OnNewRecord},
};

// A dataset of three rows (CODE, NAME, and CAS_CONT carried without a
// field) whose every event, data-source notification and provider call
// goes to one trace. Options: "+calc" adds a calculated field, "+newname"
// makes OnNewRecord set NAME, "+empty" starts without rows.
struct Fixture
{
    // Declared before the dataset because members are built in declaration order and destroyed in
    // reverse: the dataset keeps a plain pointer to the provider, which therefore has to outlive
    // it.
    MemoryProvider provider;
    MemoryDataSet dataSet{&provider};
    DataSource source;
    SmallIntField *code;
    StringField *name;
    // Stays null unless the options contain "+calc", so a test that reads it must ask for that
    // option.
    StringField *upper = nullptr;
    QStringList trace;
    // Handlers write their trace entry before they compare their label with this, so an event that
    // raises still shows up in the trace. It can be set and cleared at any time, since the
    // handlers read it on each call.
    QString throwIn; // the event that raises

    // Options are looked up as substrings, so a whole setup script such as "+calc open next" can
    // be passed here and then to run(), which skips the words that begin with a plus sign. The
    // handlers capture this and the dataset points at the provider member, so a Fixture must stay
    // where it was built and not be copied.
    explicit Fixture(const QString &options = {})
    {
        provider.fields = {{QStringLiteral("CODE"), FieldType::SmallInt},
                           {QStringLiteral("NAME"), FieldType::String, 10},
                           {QStringLiteral("CAS_CONT"), FieldType::Integer}};
        // The provider finds the stored row of an update or delete through this column, and
        // refuses a second row with the same CODE. That is why scripts that post a new row first
        // give it an unused code such as 9.
        provider.keys = {QStringLiteral("CODE")};
        if (!options.contains(QLatin1String("+empty")))
            provider.rows = {{1, QStringLiteral("Ana"), 100},
                             {2, QStringLiteral("ANDRES"), 200},
                             {3, QStringLiteral("beto"), 300}};
        // Sharing the list puts the provider's "Fetch" and "Apply(...)" entries in between the
        // event labels, which is what lets a test prove that a change is sent after BeforePost and
        // before AfterPost.
        provider.trace = &trace;

        // The dataset's error messages quote this name, so operationErrors_data and
        // calculatedFields depend on it.
        dataSet.setObjectName(QStringLiteral("QryPrueba"));
        code = new SmallIntField(&dataSet);
        code->setFieldName(QStringLiteral("CODE"));
        name = new StringField(&dataSet);
        name->setFieldName(QStringLiteral("NAME"));
        name->setSize(10);
        // The label differs from the field name on purpose of the checks: the required-value
        // message must show 'Nombre', while a failed search for a field shows the name that was
        // asked for.
        name->setDisplayLabel(QStringLiteral("Nombre"));
        if (options.contains(QLatin1String("+calc"))) {
            upper = new StringField(&dataSet);
            upper->setFieldName(QStringLiteral("UPPER"));
            upper->setFieldKind(FieldKind::Calculated);
            upper->setSize(10);
            // While this runs, the fields read from the row being computed, which need not be the
            // current one: for the row "beto" name yields "beto" and UPPER becomes "BETO". The
            // raise comes before the assignment, so a failed computation leaves UPPER without a
            // value.
            dataSet.OnCalcFields = [this](DataSet *) {
                trace << QStringLiteral("OnCalcFields");
                if (throwIn == u"OnCalcFields")
                    throw Exception(QStringLiteral("falla en OnCalcFields"));
                upper->setAsString(name->asString().toUpper());
            };
        }
        // Each handler captures its label by value, since the loop's own variables are gone by the
        // time an event fires. The assignment through the member pointer replaces whatever handler
        // the dataset had.
        for (const auto &[eventName, member] : kEvents) {
            const QString label = QString::fromLatin1(eventName);
            dataSet.*member = [this, label](DataSet *) {
                trace << label;
                if (throwIn == label)
                    throw Exception(QStringLiteral("falla en ") + label);
            };
        }
        // Has to come after the loop, which also assigns OnNewRecord; in the other order the plain
        // tracing handler would overwrite this one and NAME would never be set. The trace entry
        // and the raise are repeated here so that this handler still obeys throwIn.
        if (options.contains(QLatin1String("+newname"))) {
            dataSet.OnNewRecord = [this](DataSet *) {
                trace << QStringLiteral("OnNewRecord");
                if (throwIn == u"OnNewRecord")
                    throw Exception(QStringLiteral("falla en OnNewRecord"));
                name->setAsString(QStringLiteral("Nuevo"));
            };
        }
        name->OnChange = [this](Field *f) {
            trace << QStringLiteral("OnChange(") + f->fieldName() + u')';
        };
        // The source is attached before its handlers are assigned, so nothing that attaching might
        // notify can end up in the trace.
        source.setDataSet(&dataSet);
        // The state is read from the dataset at the moment of the notice, so the entry names the
        // state just entered. An order such as "OnNewRecord" after "StateChange(Insert)" therefore
        // shows that the dataset was already inserting when the handler ran.
        source.OnStateChange = [this](QObject *) {
            trace << QStringLiteral("StateChange(") + stateName(dataSet.state()) + u')';
        };
        // A null field means the whole record may have changed and gives a bare "DataChange"; a
        // change of one field gives, for example, "DataChange(NAME)". The tables rely on the two
        // being distinct.
        source.OnDataChange = [this](QObject *, Field *field) {
            trace << (field ? QStringLiteral("DataChange(") + field->fieldName() + u')'
                            : QStringLiteral("DataChange"));
        };
    }

    // Runs blank-separated steps: open, close, insert, append, edit, post,
    // cancel, delete, first, last, next, prior, refresh, moveBy:N,
    // locate:FIELD:VALUE, set:FIELD:TEXT.
    void run(const QString &script)
    {
        // Empty parts are skipped, so a script without steps does nothing. Blanks and colons are
        // separators, hence a value in a script cannot contain either; tests that search for text
        // with a blank call locate() directly. An exception from a step leaves this loop at once
        // and the remaining steps do not run.
        for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
            const QStringList p = step.split(u':');
            const QString &op = p.at(0);
            if (op == u"open")
                dataSet.open();
            else if (op == u"close")
                dataSet.close();
            else if (op == u"insert")
                dataSet.insert();
            else if (op == u"append")
                dataSet.append();
            else if (op == u"edit")
                dataSet.edit();
            else if (op == u"post")
                dataSet.post();
            else if (op == u"cancel")
                dataSet.cancel();
            else if (op == u"delete")
                dataSet.deleteRecord();
            else if (op == u"first")
                dataSet.first();
            else if (op == u"last")
                dataSet.last();
            else if (op == u"next")
                dataSet.next();
            else if (op == u"prior")
                dataSet.prior();
            else if (op == u"refresh")
                dataSet.refresh();
            else if (op == u"moveBy")
                dataSet.moveBy(p.at(1).toInt());
            else if (op == u"locate")
                dataSet.locate(p.at(1), p.at(2));
            else if (op == u"set")
                dataSet.fieldByName(p.at(1))->setText(p.at(2));
            else if (!op.startsWith(u'+'))
                qFatal("unknown step %s", qPrintable(op));
        }
    }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot of the same name with
// _data appended, so the two names must change together. Every test builds its own provider and
// dataset, so no test depends on the order of the others.
class TstDataSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventOrder_data()
    {
        // The setup column runs before the trace is cleared, so only the events of steps are
        // compared. recNo counts from 1 and is 0 when there is no row; count covers stored rows
        // and leaves out a new row that is still pending.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("count");

        // Shared by insert and append, which differ only in where the new row goes. The state
        // changes before OnNewRecord so the handler can assign fields, and the DataChange for the
        // whole record follows it, so controls repaint with the initial values already in place.
        const QString insertTail = "BeforeInsert, BeforeScroll, StateChange(Insert), OnNewRecord, "
                                   "DataChange, AfterInsert, AfterScroll";
        // The provider is called before the state changes. A refusal at that point therefore
        // leaves the dataset still in Edit with the typed values, as
        // refusedChangesKeepTheUsersWork checks.
        const QString postEdit = "BeforePost, Apply(Update), StateChange(Browse), DataChange, "
                                 "AfterPost";
        const QString scroll = "BeforeScroll, DataChange, AfterScroll";

        // There is an AfterScroll but no BeforeScroll: opening arrives on a row without leaving
        // another.
        QTest::newRow("open")
            << ""
            << "open"
            << "BeforeOpen, Fetch, StateChange(Browse), DataChange, AfterOpen, AfterScroll"
            << "Browse" << 1 << 3;
        // One OnCalcFields for three rows: opening computes the current row and leaves the others
        // until they are needed. It happens before StateChange and DataChange, so whoever listens
        // to those already reads the finished value.
        QTest::newRow("open computes the row that becomes current")
            << "+calc"
            << "open"
            << "BeforeOpen, Fetch, OnCalcFields, StateChange(Browse), DataChange, AfterOpen, "
               "AfterScroll"
            << "Browse" << 1 << 3;
        QTest::newRow("a move computes a row not computed yet")
            << "+calc open"
            << "next"
            << "BeforeScroll, OnCalcFields, DataChange, AfterScroll"
            << "Browse" << 2 << 3;
        QTest::newRow("moving back to a computed row computes nothing")
            << "+calc open next"
            << "prior" << scroll << "Browse" << 1 << 3;
        // Row 1 was computed by the open, so walking to "BETO" computes rows 2 and 3, hence two
        // entries. Both come before BeforeScroll because the search finishes before the cursor
        // moves, and arriving on row 3 needs no further computation.
        QTest::newRow("locate on a calculated field computes the rows it walks")
            << "+calc open"
            << "locate:UPPER:BETO"
            << "OnCalcFields, OnCalcFields, BeforeScroll, DataChange, AfterScroll"
            << "Browse" << 3 << 3;
        // A refresh throws away computed values along with the old rows, so row 2 is computed anew
        // although it was already computed before. The cursor stays on row 2 and no scroll events
        // fire.
        QTest::newRow("refresh computes the current row again") << "+calc open next"
                                                                << "refresh"
                                                                << "Fetch, OnCalcFields, DataChange"
                                                                << "Browse" << 2 << 3;
        QTest::newRow("open without rows has no AfterScroll")
            << "+empty"
            << "open"
            << "BeforeOpen, Fetch, StateChange(Browse), DataChange, AfterOpen"
            << "Browse" << 0 << 0;
        QTest::newRow("open when open") << "open"
                                        << "open"
                                        << ""
                                        << "Browse" << 1 << 3;
        // The new row takes the place of the current one, so recNo stays 2, while count stays 3
        // until the row is posted. An append instead puts it after the last row, which gives recNo
        // 4 with the same count of 3.
        QTest::newRow("insert") << "open next"
                                << "insert" << insertTail << "Insert" << 2 << 3;
        QTest::newRow("append") << "open"
                                << "append" << insertTail << "Insert" << 4 << 3;
        // The handler's assignment to NAME happens inside OnNewRecord, which is why its OnChange
        // and field-level DataChange appear between that entry and the DataChange for the whole
        // record.
        QTest::newRow("values of a new record")
            << "+newname open"
            << "insert"
            << "BeforeInsert, BeforeScroll, StateChange(Insert), OnNewRecord, OnChange(NAME), "
               "DataChange(NAME), DataChange, AfterInsert, AfterScroll"
            << "Insert" << 1 << 3;
        QTest::newRow("edit") << "open"
                              << "edit"
                              << "BeforeEdit, StateChange(Edit), DataChange, AfterEdit"
                              << "Edit" << 1 << 3;
        // The row is computed before the state changes to Edit. If the computation raises, the
        // dataset is therefore still in Browse, which calculatedFields verifies.
        QTest::newRow("edit recomputes the calculated fields")
            << "+calc open"
            << "edit"
            << "BeforeEdit, OnCalcFields, StateChange(Edit), DataChange, AfterEdit"
            << "Edit" << 1 << 3;
        QTest::newRow("edit while editing") << "open edit"
                                            << "edit"
                                            << ""
                                            << "Edit" << 1 << 3;
        QTest::newRow("edit while inserting") << "open insert"
                                              << "edit"
                                              << ""
                                              << "Insert" << 1 << 3;
        // With no row to edit, the call behaves as an append: the full insert sequence runs, no
        // BeforeEdit fires, and the pending row is number 1 while the count is still 0.
        QTest::newRow("edit on an empty dataset appends")
            << "+empty open"
            << "edit" << insertTail << "Insert" << 1 << 0;
        // The calculated fields are brought up to date before OnChange and DataChange, so a
        // handler for NAME that reads UPPER sees the value that belongs to the new text.
        QTest::newRow("field change") << "+calc open edit"
                                      << "set:NAME:Zoe"
                                      << "OnCalcFields, OnChange(NAME), DataChange(NAME)"
                                      << "Edit" << 1 << 3;
        QTest::newRow("post an edit") << "open edit set:NAME:Zoe"
                                      << "post" << postEdit << "Browse" << 1 << 3;
        // The computation follows Apply(Insert) because it must use the row as the provider stored
        // it, which may differ from what was typed. The row was inserted at position 1 and stays
        // there, so recNo is 1 while the count rises from 3 to 4.
        QTest::newRow("post a new row computes the stored row")
            << "+calc open insert set:CODE:9"
            << "post"
            << "BeforePost, Apply(Insert), OnCalcFields, StateChange(Browse), DataChange, "
               "AfterPost"
            << "Browse" << 1 << 4;
        QTest::newRow("cancel") << "open edit set:NAME:Zoe"
                                << "cancel"
                                << "BeforeCancel, StateChange(Browse), DataChange, AfterCancel"
                                << "Browse" << 1 << 3;
        // The append went to position 4 from row 2; cancelling returns to the row that was current
        // before it, not to the last row or the first. No scroll events accompany this return.
        QTest::newRow("cancel a new row goes back")
            << "open next append"
            << "cancel"
            << "BeforeCancel, StateChange(Browse), DataChange, AfterCancel"
            << "Browse" << 2 << 3;
        QTest::newRow("cancel in browse") << "open"
                                          << "cancel"
                                          << ""
                                          << "Browse" << 1 << 3;
        // Both Before events run ahead of the provider call, so either can still stop the delete
        // by raising. The row that followed moves up into the free place, so recNo remains 1 and
        // count drops to 2.
        QTest::newRow("delete")
            << "open"
            << "delete"
            << "BeforeDelete, BeforeScroll, Apply(Delete), DataChange, AfterDelete, AfterScroll"
            << "Browse" << 1 << 2;
        // No row follows the deleted third one, so the cursor falls back to the new last row,
        // number 2.
        QTest::newRow("delete the last row moves back")
            << "open last"
            << "delete"
            << "BeforeDelete, BeforeScroll, Apply(Delete), DataChange, AfterDelete, AfterScroll"
            << "Browse" << 2 << 2;
        // A pending new row exists only on the client, so this is a plain cancel: no BeforeDelete,
        // no Apply, and the count of stored rows stays 3.
        QTest::newRow("delete while inserting cancels")
            << "open insert"
            << "delete"
            << "BeforeCancel, StateChange(Browse), DataChange, AfterCancel"
            << "Browse" << 1 << 3;
        // The typed text is dropped without being posted and without Cancel events.
        // StateChange(Browse) appears here, unlike in a delete from Browse, because the dataset
        // has to leave Edit.
        QTest::newRow("delete while editing")
            << "open edit set:NAME:Zoe"
            << "delete"
            << "BeforeDelete, BeforeScroll, Apply(Delete), StateChange(Browse), DataChange, "
               "AfterDelete, AfterScroll"
            << "Browse" << 1 << 2;
        QTest::newRow("next") << "open"
                              << "next" << scroll << "Browse" << 2 << 3;
        // first, last and a successful locate fire the full scroll sequence even if the cursor
        // ends where it was. This differs from next, prior and moveBy, which after BeforeScroll
        // stay silent when they cannot or need not move.
        QTest::newRow("first without moving") << "open"
                                              << "first" << scroll << "Browse" << 1 << 3;
        QTest::newRow("last") << "open"
                              << "last" << scroll << "Browse" << 3 << 3;
        QTest::newRow("last without moving") << "open last"
                                             << "last" << scroll << "Browse" << 3 << 3;
        QTest::newRow("prior") << "open last"
                               << "prior" << scroll << "Browse" << 2 << 3;
        // A distance past the end is cut to what is available: from row 1, five steps end on row 3
        // and count as a normal move with all its events.
        QTest::newRow("moveBy beyond the end stops at the last row")
            << "open"
            << "moveBy:5" << scroll << "Browse" << 3 << 3;
        // BeforeScroll fires before it is known whether there is anywhere to go, so it appears
        // alone: with no move there is neither DataChange nor AfterScroll.
        QTest::newRow("next at the end") << "open last"
                                         << "next"
                                         << "BeforeScroll"
                                         << "Browse" << 3 << 3;
        QTest::newRow("prior at the start") << "open"
                                            << "prior"
                                            << "BeforeScroll"
                                            << "Browse" << 1 << 3;
        QTest::newRow("moveBy zero") << "open next"
                                     << "moveBy:0"
                                     << "BeforeScroll"
                                     << "Browse" << 2 << 3;
        QTest::newRow("locate a row") << "open"
                                      << "locate:NAME:beto" << scroll << "Browse" << 3 << 3;
        QTest::newRow("locate the current row") << "open"
                                                << "locate:CODE:1" << scroll << "Browse" << 1 << 3;
        // The search comes first, and only a hit starts the move, so a miss fires nothing at all
        // and leaves the cursor on row 2.
        QTest::newRow("locate without a match") << "open next"
                                                << "locate:NAME:zzz"
                                                << ""
                                                << "Browse" << 2 << 3;
        QTest::newRow("close") << "open"
                               << "close"
                               << "BeforeClose, StateChange(Inactive), AfterClose"
                               << "Inactive" << 0 << 0;
        // Closing drops the pending row outright: no post is attempted and no BeforeCancel or
        // AfterCancel runs, so the trace equals that of closing from Browse.
        QTest::newRow("close discards a pending row without events")
            << "open edit set:NAME:Zoe"
            << "close"
            << "BeforeClose, StateChange(Inactive), AfterClose"
            << "Inactive" << 0 << 0;
        QTest::newRow("close when closed") << ""
                                           << "close"
                                           << ""
                                           << "Inactive" << 0 << 0;
        QTest::newRow("refresh") << "open last"
                                 << "refresh"
                                 << "Fetch, DataChange"
                                 << "Browse" << 3 << 3;

        // Settling the pending row.
        QTest::newRow("a move posts a modified row")
            << "open edit set:NAME:Zoe"
            << "next" << postEdit + ", " + scroll << "Browse" << 2 << 3;
        // Whether the pending row is posted or cancelled depends on whether it was modified, not
        // on the state alone. Here Edit was entered but nothing typed, so the move cancels first
        // and then scrolls.
        QTest::newRow("a move cancels an untouched row")
            << "open edit"
            << "next"
            << "BeforeCancel, StateChange(Browse), DataChange, AfterCancel, " + scroll << "Browse"
            << 2 << 3;
        // OnNewRecord filled in NAME, yet the row still counts as untouched and is cancelled. The
        // cursor returns to row 1 and next then takes it to row 2. If initial values counted,
        // merely passing through an insert would store rows nobody typed.
        QTest::newRow("values of OnNewRecord do not count")
            << "+newname open insert"
            << "next"
            << "BeforeCancel, StateChange(Browse), DataChange, AfterCancel, " + scroll << "Browse"
            << 2 << 3;
        // One typed value is enough for the row to be posted. It is stored at position 1, which
        // makes four rows, and last then goes to row 4.
        QTest::newRow("a typed new row is posted by a move")
            << "+newname open insert set:CODE:9"
            << "last"
            << "BeforePost, Apply(Insert), StateChange(Browse), DataChange, AfterPost, " + scroll
            << "Browse" << 4 << 4;
        QTest::newRow("insert posts a modified row")
            << "open edit set:NAME:Zoe"
            << "insert" << postEdit + ", " + insertTail << "Insert" << 1 << 3;
        // The first new row is cancelled completely, including the return to row 1, before the
        // second begins, so the append still lands at 3 + 1 = 4 rather than 5.
        QTest::newRow("append cancels an untouched new row")
            << "open insert"
            << "append"
            << "BeforeCancel, StateChange(Browse), DataChange, AfterCancel, " + insertTail
            << "Insert" << 4 << 3;
        QTest::newRow("locate posts before it moves")
            << "open edit set:NAME:Zoe"
            << "locate:NAME:beto" << postEdit + ", " + scroll << "Browse" << 3 << 3;
        // A miss must not settle the pending row either: the text "Zoe" is neither posted nor
        // cancelled, and the dataset remains in Edit.
        QTest::newRow("locate without a match keeps the pending row") << "open edit set:NAME:Zoe"
                                                                      << "locate:NAME:zzz"
                                                                      << ""
                                                                      << "Edit" << 1 << 3;
        // The new row is posted ahead of the row with CODE 3 and pushes it from position 3 to 4.
        // The cursor must go to the position valid after the post; one remembered from before it
        // would land on CODE 2.
        QTest::newRow("locate finds a row after a posted new one")
            << "open insert set:CODE:9 set:NAME:beto"
            << "locate:CODE:3"
            << "BeforePost, Apply(Insert), StateChange(Browse), DataChange, AfterPost, " + scroll
            << "Browse" << 4 << 4;
    }
    void eventOrder()
    {
        QFETCH(QString, setup);
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        QFETCH(QString, state);
        QFETCH(int, recNo);
        QFETCH(int, count);
        // The same string serves twice: the constructor picks out the options and run() executes
        // the rest.
        Fixture f(setup);
        f.run(setup);
        // Everything logged by the setup is dropped here, so the expected text starts with the
        // first event of the operation under test.
        f.trace.clear();
        f.run(steps);
        QCOMPARE(f.trace.join(QStringLiteral(", ")), expected);
        QCOMPARE(stateName(f.dataSet.state()), state);
        QCOMPARE(f.dataSet.recNo(), recNo);
        QCOMPARE(f.dataSet.recordCount(), count);
    }

    void exceptionRules_data()
    {
        // Each row names the event that raises, the preparation, and the single step in which it
        // raises. The remaining columns describe the dataset after the exception, including the
        // NAME then visible, which shows both the current row and whether typed text survived.
        QTest::addColumn<QString>("thrower");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("name"); // NAME of the current row afterwards

        // A Before event or OnNewRecord abandons the operation...
        QTest::newRow("BeforeOpen") << "BeforeOpen"
                                    << ""
                                    << "open"
                                    << "Inactive" << 0 << 0 << "";
        // This raise comes after BeforeOpen and the fetch have succeeded, and the open must still
        // be undone as a whole: the dataset ends Inactive without rows.
        QTest::newRow("OnCalcFields while opening") << "OnCalcFields"
                                                    << "+calc"
                                                    << "open"
                                                    << "Inactive" << 0 << 0 << "";
        QTest::newRow("BeforeInsert") << "BeforeInsert"
                                      << "open next"
                                      << "insert"
                                      << "Browse" << 2 << 3 << "ANDRES";
        QTest::newRow("BeforeScroll of insert") << "BeforeScroll"
                                                << "open next"
                                                << "insert"
                                                << "Browse" << 2 << 3 << "ANDRES";
        // When OnNewRecord runs, the dataset is already in Insert on the new row. Abandoning the
        // operation therefore means going back to Browse and from position 4 to row 2, not just
        // stopping.
        QTest::newRow("OnNewRecord") << "OnNewRecord"
                                     << "+newname open next"
                                     << "append"
                                     << "Browse" << 2 << 3 << "ANDRES";
        QTest::newRow("BeforeEdit") << "BeforeEdit"
                                    << "open"
                                    << "edit"
                                    << "Browse" << 1 << 3 << "Ana";
        // The text stays "Zoe" and the state Edit: a rule that refuses the post must leave the
        // user's input there to be corrected.
        QTest::newRow("BeforePost") << "BeforePost"
                                    << "open edit set:NAME:Zoe"
                                    << "post"
                                    << "Edit" << 1 << 3 << "Zoe";
        QTest::newRow("BeforeCancel") << "BeforeCancel"
                                      << "open edit set:NAME:Zoe"
                                      << "cancel"
                                      << "Edit" << 1 << 3 << "Zoe";
        QTest::newRow("BeforeDelete") << "BeforeDelete"
                                      << "open"
                                      << "delete"
                                      << "Browse" << 1 << 3 << "Ana";
        QTest::newRow("BeforeScroll of delete") << "BeforeScroll"
                                                << "open"
                                                << "delete"
                                                << "Browse" << 1 << 3 << "Ana";
        QTest::newRow("BeforeScroll of next") << "BeforeScroll"
                                              << "open"
                                              << "next"
                                              << "Browse" << 1 << 3 << "Ana";
        QTest::newRow("BeforeClose") << "BeforeClose"
                                     << "open"
                                     << "close"
                                     << "Browse" << 1 << 3 << "Ana";
        // ...an After event leaves it done.
        QTest::newRow("AfterOpen") << "AfterOpen"
                                   << ""
                                   << "open"
                                   << "Browse" << 1 << 3 << "Ana";
        // The insert itself is complete, so the dataset stays in Insert on the blank new row at
        // position 1, with three stored rows.
        QTest::newRow("AfterInsert") << "AfterInsert"
                                     << "open"
                                     << "insert"
                                     << "Insert" << 1 << 3 << "";
        QTest::newRow("AfterEdit") << "AfterEdit"
                                   << "open"
                                   << "edit"
                                   << "Edit" << 1 << 3 << "Ana";
        QTest::newRow("AfterPost") << "AfterPost"
                                   << "open edit set:NAME:Zoe"
                                   << "post"
                                   << "Browse" << 1 << 3 << "Zoe";
        QTest::newRow("AfterCancel") << "AfterCancel"
                                     << "open edit set:NAME:Zoe"
                                     << "cancel"
                                     << "Browse" << 1 << 3 << "Ana";
        // The row is gone despite the exception: count is 2 and "ANDRES" has moved up to row 1.
        QTest::newRow("AfterDelete") << "AfterDelete"
                                     << "open"
                                     << "delete"
                                     << "Browse" << 1 << 2 << "ANDRES";
        QTest::newRow("AfterScroll") << "AfterScroll"
                                     << "open"
                                     << "next"
                                     << "Browse" << 2 << 3 << "ANDRES";
        QTest::newRow("AfterClose") << "AfterClose"
                                    << "open"
                                    << "close"
                                    << "Inactive" << 0 << 0 << "";
    }
    void exceptionRules()
    {
        QFETCH(QString, thrower);
        QFETCH(QString, setup);
        QFETCH(QString, step);
        QFETCH(QString, state);
        QFETCH(int, recNo);
        QFETCH(int, count);
        QFETCH(QString, name);
        Fixture f(setup);
        f.run(setup);
        // Armed only after the setup, since the setup may fire the same event; the preparation of
        // a "BeforeScroll" row, for instance, can contain a next.
        f.throwIn = thrower;
        try {
            f.run(step);
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("falla en ") + thrower);
        }
        // Disarmed before the final retry, which repeats the refused step and passes if no
        // exception escapes. It would fail here if the abandoned operation had left the dataset
        // blocked half way.
        f.throwIn.clear();
        QCOMPARE(stateName(f.dataSet.state()), state);
        QCOMPARE(f.dataSet.recNo(), recNo);
        QCOMPARE(f.dataSet.recordCount(), count);
        QCOMPARE(f.name->asString(), name);
        // A refused operation can run again once the handler lets it.
        if (thrower.startsWith(QLatin1String("Before")) && step != u"open")
            f.run(step);
    }

    void operationErrors_data()
    {
        // The messages are compared letter by letter, so a change of wording, accent or quote in
        // the dataset's texts has to be made here too.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("post in browse")
            << "open"
            << "post"
            << "El conjunto de datos 'QryPrueba' no está en modo de edición o inserción";
        QTest::newRow("delete on an empty dataset")
            << "+empty open"
            << "delete"
            << "El conjunto de datos 'QryPrueba' está vacío";
        QTest::newRow("move on a closed dataset")
            << ""
            << "next"
            << "El conjunto de datos 'QryPrueba' está cerrado";
        QTest::newRow("locate on a closed dataset")
            << ""
            << "locate:CODE:1"
            << "El conjunto de datos 'QryPrueba' está cerrado";
        QTest::newRow("edit on a closed dataset")
            << ""
            << "edit"
            << "El conjunto de datos 'QryPrueba' está cerrado";
        QTest::newRow("missing field") << "open"
                                       << "set:NOMBRE:x"
                                       << "Campo 'NOMBRE' no encontrado";
        // The Fixture ignores "+required"; operationErrors itself looks for it in the setup and
        // run() skips it. The script sets CODE and leaves NAME null, so the post stops on NAME and
        // reports it by its label.
        QTest::newRow("required field") << "+required open insert set:CODE:9"
                                        << "post"
                                        << "El campo 'Nombre' debe tener un valor";
    }
    void operationErrors()
    {
        QFETCH(QString, setup);
        QFETCH(QString, step);
        QFETCH(QString, message);
        Fixture f(setup);
        // Set before the setup runs, so that the required flag is in force from the open onwards.
        f.name->setRequired(setup.contains(QLatin1String("+required")));
        f.run(setup);
        // Taken after the setup and compared at the end: an operation that reports an error must
        // not change the state, so a refused post of a new row, for instance, remains in Insert.
        const QString before = stateName(f.dataSet.state());
        try {
            f.run(step);
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(stateName(f.dataSet.state()), before);
    }

    void refusedChangesKeepTheUsersWork_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("name");
        // Rows held by the provider once the same step is repeated and accepted: an update keeps
        // 3, an insert makes 4 and a delete leaves 2. It shows that the retry really reached the
        // store, and reached it once.
        QTest::addColumn<int>("storedAfterRetry");
        QTest::newRow("update") << "open edit set:NAME:Zoe"
                                << "post"
                                << "Edit" << 3 << "Zoe" << 3;
        QTest::newRow("insert") << "open insert set:CODE:9 set:NAME:Zoe"
                                << "post"
                                << "Insert" << 3 << "Zoe" << 4;
        // The post is triggered by next here. Its failure must also stop the move, so recNo
        // remains 1 and the dataset stays in Edit.
        QTest::newRow("implicit post of a move") << "open edit set:NAME:Zoe"
                                                 << "next"
                                                 << "Edit" << 3 << "Zoe" << 3;
        QTest::newRow("delete") << "open"
                                << "delete"
                                << "Browse" << 3 << "Ana" << 2;
    }
    void refusedChangesKeepTheUsersWork()
    {
        QFETCH(QString, setup);
        QFETCH(QString, step);
        QFETCH(QString, state);
        QFETCH(int, count);
        QFETCH(QString, name);
        QFETCH(int, storedAfterRetry);
        Fixture f;
        f.run(setup);
        // Installed after the setup and called before the provider stores anything, so it stands
        // for a server that refuses: the provider's rows remain as they were and the dataset has
        // to keep its side unchanged as well.
        f.provider.BeforeApply = [](const platform::remote::RowChange &) {
            throw Exception(QStringLiteral("El servidor rechazó el cambio"));
        };
        try {
            f.run(step);
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("El servidor rechazó el cambio"));
        }
        QCOMPARE(stateName(f.dataSet.state()), state);
        QCOMPARE(f.dataSet.recordCount(), count);
        QCOMPARE(f.name->asString(), name);
        QCOMPARE(f.dataSet.recNo(), 1);
        // Once the server accepts, the same values go through.
        f.provider.BeforeApply = nullptr;
        // Repeats the step without typing anything again, so it can only store the right values if
        // the refusal left them in the pending row.
        f.run(step);
        QCOMPARE(f.provider.rows.size(), storedAfterRetry);
    }

    void concurrentChangeIsRefused()
    {
        Fixture mine;
        // Both datasets work on one provider, like two users on one table. This one declares no
        // fields and gets them from the packet. It is created after the Fixture, so it is
        // destroyed before the provider it points at.
        MemoryDataSet theirs(&mine.provider);
        // Must run before the other post: this side has to fetch "Ana" as its original value. The
        // other side then stores "Otra", so the later update looks for a row with CODE 1 and NAME
        // "Ana" and finds none.
        mine.run(QStringLiteral("open edit set:NAME:Zoe"));
        theirs.open();
        theirs.edit();
        theirs.fieldByName(QStringLiteral("NAME"))->setText(QStringLiteral("Otra"));
        theirs.post();
        try {
            mine.dataSet.post();
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("El registro fue modificado o borrado por otro usuario; "
                                    "actualice los datos e intente de nuevo"));
        }
        // The conflict is treated like other refusals: the edit stays open with "Zoe", and the
        // first user's update does not overwrite "Otra" in the provider.
        QCOMPARE(mine.dataSet.state(), DataSetState::Edit);
        QCOMPARE(mine.name->asString(), QStringLiteral("Zoe"));
        QCOMPARE(mine.provider.rows.at(0).at(1), QVariant(QStringLiteral("Otra")));
    }

    void changesCarryTheWholeStoredRow()
    {
        Fixture f(QStringLiteral("+calc"));
        // Adds one to CAS_CONT each time a row is stored, so the value shows whether the dataset
        // took the row back. The first update sends 100 and stores 101, the second must send 101
        // and stores 102, and the delete must send 102.
        f.provider.Stamp = [](QVariantList &row) { row[2] = row.at(2).toInt() + 1; };
        f.run(QStringLiteral("+calc open edit set:NAME:Zoe post"));
        // A reference into the provider's list, which the next post extends and may relocate. It
        // is therefore used only up to the next run(); the later checks call last() again.
        const auto &change = f.provider.applied.last();
        QCOMPARE(change.kind, ChangeKind::Update);
        QStringList names;
        for (const FieldDef &def : change.fields)
            names << def.name;
        // Data fields and the carried column travel, the calculated one never.
        QCOMPARE(names, QStringList({"CODE", "NAME", "CAS_CONT"}));
        // The original carries every column as fetched, not just the changed one, and the current
        // row differs from it in NAME alone.
        QCOMPARE(change.original, QVariantList({1, QStringLiteral("Ana"), 100}));
        QCOMPARE(change.current, QVariantList({1, QStringLiteral("Zoe"), 100}));
        QCOMPARE(change.fields.at(1).size, 10);
        // The carried column is nobody's field...
        QCOMPARE(f.dataSet.findField(QStringLiteral("CAS_CONT")), nullptr);
        // CODE, NAME and the calculated UPPER; the carried column adds no field.
        QCOMPARE(f.dataSet.fieldCount(), 3);
        // ...yet the row took the stored value, so the next change sends it.
        f.run(QStringLiteral("edit set:NAME:Zoa post"));
        QCOMPARE(f.provider.applied.last().original.at(2), QVariant(101));
        QCOMPARE(f.upper->asString(), QStringLiteral("ZOA"));
        f.run(QStringLiteral("delete"));
        QCOMPARE(f.provider.applied.last().original, QVariantList({1, QStringLiteral("Zoa"), 102}));
        // A delete has nothing to store, so it sends the original values with an empty current
        // row.
        QVERIFY(f.provider.applied.last().current.isEmpty());
    }

    void storedRowIsTakenOver()
    {
        Fixture f;
        // The server writes its own stamp into NAME.
        f.provider.Stamp = [](QVariantList &row) { row[1] = QStringLiteral("SELLO"); };
        f.run(QStringLiteral("open insert set:CODE:9 set:NAME:Zoe post"));
        // The screen value must be the provider's "SELLO" and not the typed "Zoe". The columns
        // that were not stamped, such as CODE 9, come back as sent.
        QCOMPARE(f.name->asString(), QStringLiteral("SELLO"));
        QCOMPARE(f.code->asInteger(), 9);
        QCOMPARE(f.dataSet.recNo(), 1);
        // Taking over the stored row assigns values, but they must not count as the user's
        // changes; otherwise the next move would treat the row as modified.
        QVERIFY(!f.dataSet.modified());
    }

    void declaredFieldsBindByName()
    {
        MemoryProvider provider;
        // The column names differ in case from the declared COD_EMPR, and their order differs from
        // the order in which the fields are created below, so binding by position or by exact case
        // would fail here.
        provider.fields = {{QStringLiteral("cod_empr"), FieldType::SmallInt},
                           {QStringLiteral("NOMBRE"), FieldType::FixedChar, 40},
                           {QStringLiteral("DtfNmbCodConc"), FieldType::String, 40}};
        provider.rows = {{5, QStringLiteral("Empresa   "), QStringLiteral("del servidor")}};
        MemoryDataSet dataSet(&provider);
        auto *name = new StringField(&dataSet);
        name->setFieldName(QStringLiteral("NOMBRE"));
        name->setFixedChar(true);
        name->setSize(40);
        auto *code = new SmallIntField(&dataSet);
        code->setFieldName(QStringLiteral("COD_EMPR"));
        auto *calc = new StringField(&dataSet);
        calc->setFieldName(QStringLiteral("DtfNmbCodConc"));
        calc->setFieldKind(FieldKind::Calculated);
        dataSet.OnCalcFields = [&](DataSet *) { calc->setAsString(QStringLiteral("calculado")); };
        dataSet.open();
        // Declaration order, whatever the packet's order.
        QCOMPARE(dataSet.fields(), QList<Field *>({name, code, calc}));
        QCOMPARE(code->asInteger(), 5);
        QCOMPARE(name->value(), QVariant(QStringLiteral("Empresa"))); // padding dropped
        // The search text has two trailing blanks and the fetched value had three. It matches
        // because padding is dropped from both sides for a fixed-width field.
        QVERIFY(dataSet.locate(QStringLiteral("NOMBRE"), QStringLiteral("Empresa  ")));
        // A column named like a calculated field is the client's to compute.
        QCOMPARE(calc->asString(), QStringLiteral("calculado"));
    }

    void fetchedValuesTakeTheFieldsForm_data()
    {
        QTest::addColumn<int>("type"); // FieldType
        QTest::addColumn<int>("size");
        QTest::addColumn<QVariant>("fetched");
        QTest::addColumn<QVariant>("expected");
        // The type travels through the table as an int and is cast back to FieldType in the test.
        const auto t = [](FieldType type) { return int(type); };
        QTest::newRow("small integer as it is")
            << t(FieldType::SmallInt) << 0 << QVariant(7) << QVariant(7);
        // The value is unchanged but its type is not: a field for small integers must hold an int,
        // whatever integer width was fetched.
        QTest::newRow("64-bit integer")
            << t(FieldType::SmallInt) << 0 << QVariant(qlonglong(7)) << QVariant(7);
        QTest::newRow("whole float for an integer")
            << t(FieldType::Integer) << 0 << QVariant(3.0) << QVariant(3);
        QTest::newRow("integer for a float")
            << t(FieldType::Float) << 0 << QVariant(10) << QVariant(10.0);
        QTest::newRow("text as it is")
            << t(FieldType::String) << 10 << QVariant(QStringLiteral("abc"))
            << QVariant(QStringLiteral("abc"));
        // The text is cut to the field's size: six letters in a field of 4 leave "abcd".
        QTest::newRow("text longer than the field")
            << t(FieldType::String) << 4 << QVariant(QStringLiteral("abcdef"))
            << QVariant(QStringLiteral("abcd"));
        QTest::newRow("empty text")
            << t(FieldType::String) << 4 << QVariant(QString("")) << QVariant();
        QTest::newRow("fixed width with its padding")
            << t(FieldType::FixedChar) << 4 << QVariant(QStringLiteral("AB  "))
            << QVariant(QStringLiteral("AB"));
        // The ñ is kept while the euro sign becomes a question mark, so the result is still three
        // characters long.
        QTest::newRow("fixed width beyond single bytes")
            << t(FieldType::FixedChar) << 4 << QVariant(QStringLiteral("Añ€"))
            << QVariant(QStringLiteral("Añ?"));
        QTest::newRow("float as it is")
            << t(FieldType::Float) << 0 << QVariant(2.5) << QVariant(2.5);
        QTest::newRow("null") << t(FieldType::Integer) << 0 << QVariant() << QVariant();
    }
    void fetchedValuesTakeTheFieldsForm()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QVariant, fetched);
        QFETCH(QVariant, expected);
        MemoryProvider provider;
        provider.fields = {{QStringLiteral("V"), FieldType(type), size}};
        provider.rows = {{fetched}};
        MemoryDataSet dataSet(&provider);
        Field *field = nullptr;
        // Strings and fixed-width strings share one field class and differ by the flag, so both go
        // through the default branch. Another type added to the table needs its own case, or it
        // would be given a text field.
        switch (FieldType(type)) {
        case FieldType::SmallInt:
            field = new SmallIntField(&dataSet);
            break;
        case FieldType::Integer:
            field = new IntegerField(&dataSet);
            break;
        case FieldType::Float:
            field = new FloatField(&dataSet);
            break;
        default: {
            auto *text = new StringField(&dataSet);
            text->setFixedChar(FieldType(type) == FieldType::FixedChar);
            field = text;
        }
        }
        field->setFieldName(QStringLiteral("V"));
        field->setSize(size);
        // A packet that says its values are in their type's delivered form
        // gets the same: the field's form is the field's to give.
        const bool deliverable = wire::inDeliveredForm(FieldType(type), fetched);
        // The same dataset is opened once without the claim and, where allowed, once with it. The
        // declared field survives the close in between, so the pointer stays valid for both
        // passes.
        for (const bool delivered : {false, true}) {
            if (delivered && !deliverable)
                continue;
            provider.delivered = delivered;
            dataSet.open();
            // The type is compared separately because QVariant equality converts between numeric
            // types: an int 7 equals a 64-bit 7, and a missing conversion would go unnoticed.
            QCOMPARE(field->value().typeId(), expected.typeId());
            QCOMPARE(field->value(), expected);
            dataSet.close();
        }
    }

    void bindingErrors_data()
    {
        // The declared field is always the integer CAS_CONT, so the first row gets the name wrong
        // and the second the type. The provider has no rows, so the errors must come from the
        // column definitions alone.
        QTest::addColumn<FieldType>("columnType");
        QTest::addColumn<QString>("columnName");
        QTest::addColumn<QString>("message");
        QTest::newRow("declared field without its column")
            << FieldType::SmallInt << "OTRA"
            << "El campo 'CAS_CONT' de 'QryNmParpu' no está entre las columnas que llegaron con "
               "los datos";
        QTest::newRow("column of another kind of type")
            << FieldType::String << "CAS_CONT"
            << "El campo 'CAS_CONT' de 'QryNmParpu' no es del tipo de la columna que llegó con "
               "los datos";
    }
    void bindingErrors()
    {
        QFETCH(FieldType, columnType);
        QFETCH(QString, columnName);
        QFETCH(QString, message);
        MemoryProvider provider;
        provider.fields = {{columnName, columnType}};
        MemoryDataSet dataSet(&provider);
        dataSet.setObjectName(QStringLiteral("QryNmParpu"));
        auto *field = new IntegerField(&dataSet);
        field->setFieldName(QStringLiteral("CAS_CONT"));
        try {
            dataSet.open();
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), message);
        }
        // A failed bind must leave the dataset closed, and with exactly its declared field: no
        // field made from the packet may remain behind.
        QVERIFY(!dataSet.isActive());
        QCOMPARE(dataSet.fields(), QList<Field *>({field}));
    }

    void fieldsFromThePacket()
    {
        MemoryProvider provider;
        provider.fields = {{QStringLiteral("cod_prov"), FieldType::SmallInt},
                           {QStringLiteral("nom_prov"), FieldType::FixedChar, 40},
                           {QStringLiteral("val"), FieldType::Float},
                           {QStringLiteral("fecha"), FieldType::DateTime},
                           {QStringLiteral("logo"), FieldType::Blob}};
        provider.rows = {{4, QStringLiteral("Vacaciones"), 1.5, QVariant(), QVariant()}};
        MemoryDataSet dataSet(&provider);
        dataSet.setObjectName(QStringLiteral("CdsTmp"));
        dataSet.open();
        QCOMPARE(dataSet.fieldCount(), 5);
        // Each entry joins field name, object name and label. The object name is the dataset's
        // name followed by the column's, as in "CdsTmpval", and the label defaults to the column
        // name.
        QStringList names;
        for (Field *f : dataSet.fields())
            names << f->fieldName() + u'/' + f->objectName() + u'/' + f->displayLabel();
        QCOMPARE(names, QStringList({"cod_prov/CdsTmpcod_prov/cod_prov",
                                     "nom_prov/CdsTmpnom_prov/nom_prov", "val/CdsTmpval/val",
                                     "fecha/CdsTmpfecha/fecha", "logo/CdsTmplogo/logo"}));
        QCOMPARE(dataSet.field(1)->dataType(), FieldType::FixedChar);
        QCOMPARE(dataSet.field(1)->size(), 40);
        QCOMPARE(dataSet.field(0)->text(), QStringLiteral("4"));
        QCOMPARE(dataSet.field(1)->value(), QVariant(QStringLiteral("Vacaciones")));
        QVERIFY(dataSet.field(3)->isNull());
        // A QPointer turns null when its object is destroyed, so the check after the close can be
        // made without touching a dangling pointer.
        QPointer<Field> first = dataSet.field(0);
        // The changed label is a marker: after reopening it must read "cod_prov" again, which
        // proves that the field was built anew and not kept.
        first->setDisplayLabel(QStringLiteral("Código"));
        dataSet.close();
        QVERIFY(first.isNull()); // they go with the rows
        QCOMPARE(dataSet.fieldCount(), 0);
        // With the last column gone the second open must yield 4 fields, so the set follows the
        // packet of each open and not that of the first.
        provider.fields.removeLast();
        dataSet.open();
        QCOMPARE(dataSet.fieldCount(), 4);
        QCOMPARE(dataSet.field(0)->displayLabel(), QStringLiteral("cod_prov"));
    }

    void calculatedFields()
    {
        Fixture f(QStringLiteral("+calc"));
        f.run(QStringLiteral("+calc open"));
        // Every row has its value without moving the cursor.
        QCOMPARE(RowCursor(&f.dataSet).value(2, f.upper), QVariant(QStringLiteral("BETO")));
        // Reading another row through the cursor leaves the fields on the current row, so UPPER
        // still gives the first row's value.
        QCOMPARE(f.upper->asString(), QStringLiteral("ANA"));
        try {
            f.run(QStringLiteral("edit set:UPPER:x"));
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("El campo 'UPPER' no se puede modificar"));
        }
        // The refused assignment to UPPER did not end the edit begun just before it, so NAME can
        // be set without a new edit step. UPPER follows at once, without a post, and the cancel
        // below brings back "ANA".
        f.run(QStringLiteral("set:NAME:zoe"));
        QCOMPARE(f.upper->asString(), QStringLiteral("ZOE"));
        f.run(QStringLiteral("cancel"));
        QCOMPARE(f.upper->asString(), QStringLiteral("ANA"));

        // Only calculated fields may be written while they are computed,
        // and the dataset itself stays still.
        f.dataSet.OnCalcFields = [&f](DataSet *) { f.name->setAsString(QStringLiteral("x")); };
        // The handler now writes to NAME, a data field, in the middle of a computation. Since edit
        // computes before it changes state, the exception leaves the dataset in Browse.
        QVERIFY_THROWS_EXCEPTION(Exception, f.run(QStringLiteral("edit")));
        QCOMPARE(f.dataSet.state(), DataSetState::Browse);
        // Moving the cursor from within the computation would change the row being computed, so
        // the dataset refuses and names itself in the message. The cursor is still on row 1
        // afterwards.
        f.dataSet.OnCalcFields = [&f](DataSet *) { f.dataSet.next(); };
        try {
            f.run(QStringLiteral("edit"));
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QCOMPARE(
                e.message(),
                QStringLiteral("No se puede operar sobre 'QryPrueba' mientras calcula sus campos"));
        }
        QCOMPARE(f.dataSet.recNo(), 1);
    }

    void calculatedOnDemand()
    {
        Fixture f(QStringLiteral("+calc"));
        f.run(QStringLiteral("open"));
        // The cursor numbers rows from 0, whereas recNo starts at 1: row 2 here is the third row,
        // "beto".
        const RowCursor cursor(&f.dataSet);
        f.trace.clear();
        // Data fields need no computation; each row is computed once, the
        // first time one of its calculated values is read.
        QCOMPARE(cursor.value(2, f.name), QVariant(QStringLiteral("beto")));
        QCOMPARE(f.trace, QStringList());
        // Six reads in two passes must cost two computations: row 0 was computed by the open, rows
        // 1 and 2 on the first pass, and the second pass finds all three ready.
        for (int pass = 0; pass < 2; ++pass) {
            for (int row = 0; row < 3; ++row)
                QVERIFY(!cursor.value(row, f.upper).isNull());
        }
        QCOMPARE(f.trace,
                 QStringList({QStringLiteral("OnCalcFields"), QStringLiteral("OnCalcFields")}));
        f.trace.clear();
        f.run(QStringLiteral("last first"));
        QVERIFY(!f.trace.contains(QStringLiteral("OnCalcFields")));

        // A computation that fails leaves the row's calculated values empty
        // and raises once; the row is not computed again until it changes.
        f.run(QStringLiteral("refresh"));
        // Armed after the refresh, because the refresh computes the current row itself and would
        // raise already there. Rows 1 and 2 are uncomputed at this point, which both the read and
        // the move below depend on.
        f.throwIn = QStringLiteral("OnCalcFields");
        f.trace.clear();
        QVERIFY_THROWS_EXCEPTION(Exception, cursor.value(1, f.upper));
        // The second read of the same row neither raises nor computes; the single trace entry
        // confirms it. Without that rule, a grid painting a faulty row would raise on each
        // repaint.
        QVERIFY(cursor.value(1, f.upper).isNull());
        QCOMPARE(f.trace, QStringList({QStringLiteral("OnCalcFields")}));

        // On a move the new row is still current, its rules run, then the
        // error goes on.
        f.trace.clear();
        try {
            f.run(QStringLiteral("last"));
            QFAIL("no error raised");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("falla en OnCalcFields"));
        }
        // The failure comes between BeforeScroll and DataChange, yet the rest of the move is
        // carried out before the exception reaches the caller. The dataset and its listeners thus
        // agree on row 3.
        QCOMPARE(f.trace.join(QStringLiteral(", ")),
                 QStringLiteral("BeforeScroll, OnCalcFields, DataChange, AfterScroll"));
        QCOMPARE(f.dataSet.recNo(), 3);
        QVERIFY(f.upper->isNull());

        // Editing computes the row again.
        f.throwIn.clear();
        // The earlier failure does not stick: edit computes the row afresh, and with the handler
        // disarmed it succeeds.
        f.run(QStringLiteral("edit"));
        QCOMPARE(f.upper->asString(), QStringLiteral("BETO"));
    }

    void lookupFields()
    {
        MemoryProvider companies;
        companies.fields = {{QStringLiteral("COD_EMPR"), FieldType::SmallInt},
                            {QStringLiteral("NOM_EMPR"), FieldType::FixedChar, 80}};
        companies.rows = {{1, QStringLiteral("Norte")}, {2, QStringLiteral("Sur")}};
        MemoryDataSet qryEmpresas(&companies);

        MemoryProvider details;
        details.fields = {{QStringLiteral("EMP_ASOC"), FieldType::SmallInt}};
        // One row for each outcome: 2 has a company, 7 has none, and the last has no key at all.
        // The latter two must both give null and not an error.
        details.rows = {{2}, {7}, {QVariant()}};
        details.keys = {QStringLiteral("EMP_ASOC")};
        MemoryDataSet qryNmDpapu(&details);
        auto *asoc = new SmallIntField(&qryNmDpapu);
        asoc->setFieldName(QStringLiteral("EMP_ASOC"));
        auto *nombre = new StringField(&qryNmDpapu);
        nombre->setFieldName(QStringLiteral("DtfNmbEmpresa"));
        nombre->setFieldKind(FieldKind::Lookup);
        nombre->setSize(80);
        // The lookup takes EMP_ASOC of the detail row, finds the company whose COD_EMPR equals it
        // and returns its NOM_EMPR, so the key 2 gives "Sur". The companies dataset is left closed
        // here on purpose of the check that opening the detail opens it.
        nombre->setLookupDataSet(&qryEmpresas);
        nombre->setKeyFields(QStringLiteral("EMP_ASOC"));
        nombre->setLookupKeyFields(QStringLiteral("COD_EMPR"));
        nombre->setLookupResultField(QStringLiteral("NOM_EMPR"));

        qryNmDpapu.open();
        QVERIFY(qryEmpresas.isActive()); // opened with the detail
        QCOMPARE(nombre->asString(), QStringLiteral("Sur"));
        QCOMPARE(qryEmpresas.recNo(), 1);                          // its cursor did not move
        QVERIFY(RowCursor(&qryNmDpapu).value(1, nombre).isNull()); // no such company
        QVERIFY(RowCursor(&qryNmDpapu).value(2, nombre).isNull()); // no key
        qryNmDpapu.edit();
        // The name follows the key while the row is still being edited, before any post.
        asoc->setAsInteger(1);
        QCOMPARE(nombre->asString(), QStringLiteral("Norte"));
        qryNmDpapu.post();
        // The packet holds EMP_ASOC alone. The change is to the key column itself, so the provider
        // must find the row by the original value 2.
        QCOMPARE(details.applied.last().fields.size(), 1); // the lookup field never travels
        QVERIFY_THROWS_EXCEPTION(Exception, nombre->setAsString(QStringLiteral("x")));
    }

    void locateOptions_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("recNo"); // 0: not found

        const int none = 0;
        const int ci = int(LocateOption::CaseInsensitive);
        const int partial = int(LocateOption::PartialKey);
        QTest::newRow("exact") << "NAME" << QVariant("ANDRES") << none << 2;
        QTest::newRow("exact is case-sensitive") << "NAME" << QVariant("andres") << none << 0;
        QTest::newRow("case-insensitive") << "NAME" << QVariant("andres") << ci << 2;
        QTest::newRow("exact is no prefix") << "NAME" << QVariant("An") << none << 0;
        QTest::newRow("prefix") << "NAME" << QVariant("AN") << partial << 2;
        QTest::newRow("prefix keeps case") << "NAME" << QVariant("be") << partial << 3;
        // Both "Ana" and "ANDRES" begin with these letters when case is ignored; the earlier row
        // wins, hence 1.
        QTest::newRow("prefix of any case is the first")
            << "NAME" << QVariant("an") << (ci | partial) << 1;
        QTest::newRow("numbers ignore the options")
            << "CODE" << QVariant("1") << (ci | partial) << 1;
        // Surrounding blanks do not hinder the conversion of the text to the number 3.
        QTest::newRow("number as text") << "CODE" << QVariant(" 3 ") << none << 3;
        // Field names are separated by semicolons and the values come as a list in the same order;
        // all of them must match in one row.
        QTest::newRow("several fields")
            << "CODE;NAME" << QVariant(QVariantList({2, "ANDRES"})) << none << 2;
        // CODE 2 exists and so does "beto", but in different rows, so there is no match. The blank
        // after the semicolon must be tolerated, since an unknown field name would raise.
        QTest::newRow("several fields, one differs")
            << "CODE; NAME" << QVariant(QVariantList({2, "beto"})) << none << 0;
        // Row 1 holds 0 in CAS, which must not be taken for null; the search has to pass it and
        // reach row 3.
        QTest::newRow("null finds a null") << "CAS" << QVariant() << none << 3;
    }
    // A prefix is the text as typed, its trailing blank included, also in
    // a fixed-width column (whose assigned text loses it).
    void prefixKeepsATrailingBlank()
    {
        MemoryProvider provider;
        provider.fields = {{QStringLiteral("NOM"), FieldType::FixedChar, 30}};
        provider.rows = {{QStringLiteral("Viático del ejercicio")},
                         {QStringLiteral("Viático de salud")}};
        MemoryDataSet dataSet(&provider);
        auto *nom = new StringField(&dataSet);
        nom->setFieldName(QStringLiteral("NOM"));
        nom->setSize(30);
        nom->setFixedChar(true);
        dataSet.open();
        const LocateOptions prefix = LocateOption::CaseInsensitive | LocateOption::PartialKey;
        // With its blank the prefix rules out "Viático del ejercicio" and finds row 2. Without the
        // blank, in the next search, both rows match and the first wins, although the cursor
        // stands on row 2: a search starts from the first row, not from the current one.
        QVERIFY(dataSet.locate(QStringLiteral("NOM"), QStringLiteral("viático de "), prefix));
        QCOMPARE(dataSet.recNo(), 2);
        QVERIFY(dataSet.locate(QStringLiteral("NOM"), QStringLiteral("viático de"), prefix));
        QCOMPARE(dataSet.recNo(), 1);
    }

    void locateOptions()
    {
        QFETCH(QString, fields);
        QFETCH(QVariant, values);
        QFETCH(int, options);
        QFETCH(int, recNo);
        Fixture f;
        // The extra field must be declared, and its column and values added to the provider,
        // before the open. CAS becomes 0, 1 and null in the three rows.
        auto *cas = new IntegerField(&f.dataSet);
        cas->setFieldName(QStringLiteral("CAS"));
        f.provider.fields.append({QStringLiteral("CAS"), FieldType::Integer});
        for (int i = 0; i < 2; ++i)
            f.provider.rows[i].append(i);
        f.provider.rows[2].append(QVariant());
        // Starting on the last row makes a move to row 1 or 2 visible, and a miss has to leave the
        // cursor at 3.
        f.run(QStringLiteral("open last"));
        const bool found = f.dataSet.locate(fields, values, LocateOptions(LocateOption(options)));
        QCOMPARE(found, recNo > 0);
        QCOMPARE(f.dataSet.recNo(), found ? recNo : 3);
    }

    // A search repeated over the same rows reads an index of the column:
    // it finds what a scan finds, and follows every change of the rows.
    void repeatedSearches_data()
    {
        QTest::addColumn<QString>("steps"); // between the searches before and after
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("before"); // recNo; 0: not found
        QTest::addColumn<int>("after");

        const int none = 0;
        const int ci = int(LocateOption::CaseInsensitive);
        const int partial = int(LocateOption::PartialKey);
        QTest::newRow("prefix of any case: the first in row order")
            << ""
            << "AN" << (ci | partial) << 2 << 2;
        QTest::newRow("prefix keeps case") << ""
                                           << "an" << partial << 5 << 5;
        QTest::newRow("whole text of any case") << ""
                                                << "ANA" << ci << 2 << 2;
        QTest::newRow("whole text keeps case") << ""
                                               << "ana" << none << 5 << 5;
        QTest::newRow("accented capitals fold") << ""
                                                << "ÁLV" << (ci | partial) << 6 << 6;
        // The blank excludes "beto" in row 1, so the first match is "Beto Luis" in row 8.
        QTest::newRow("a blank is part of the prefix") << ""
                                                       << "beto " << (ci | partial) << 8 << 8;
        QTest::newRow("no text has the prefix") << ""
                                                << "bz" << (ci | partial) << 0 << 0;
        // Row 1 changes from "beto" to "anita" and now comes before "ana" in row 5, so the answer
        // moves from 5 to 1. An index not updated by the post would still say 5.
        QTest::newRow("a posted change is found") << "first edit set:NAME:anita post"
                                                  << "an" << partial << 5 << 1;
        QTest::newRow("a new row is found") << "last append set:CODE:9 set:NAME:ann post"
                                            << "ann" << partial << 0 << 9;
        // The step deletes row 5. "Ana" in row 2 remains but differs in case, so an exact search
        // now finds nothing.
        QTest::newRow("a deleted row is not found") << "locate:NAME:ana delete"
                                                    << "ana" << none << 5 << 0;
        // "Álvaro" in row 6 only begins with the text, and a search without PartialKey wants the
        // whole of it, so row 7 is found both before and after the rows are fetched again.
        QTest::newRow("reopened rows are searched") << "close open"
                                                    << "álva" << ci << 7 << 7;
    }
    void repeatedSearches()
    {
        QFETCH(QString, steps);
        QFETCH(QString, text);
        QFETCH(int, options);
        QFETCH(int, before);
        QFETCH(int, after);
        Fixture f;
        // CODE equals the row number, which keeps the expected positions easy to read. The null
        // NAME in row 4 checks that a search passes over rows without text.
        f.provider.rows = {{1, QStringLiteral("beto"), 1},   {2, QStringLiteral("Ana"), 2},
                           {3, QStringLiteral("ANDRES"), 3}, {4, QVariant(), 4},
                           {5, QStringLiteral("ana"), 5},    {6, QStringLiteral("Álvaro"), 6},
                           {7, QStringLiteral("álva"), 7},   {8, QStringLiteral("Beto Luis"), 8}};
        f.run(QStringLiteral("open"));
        const auto search = [&](int expected) {
            // Repeating the search covers both the first run and the later ones that may use the
            // index; all must agree. Each round starts from the last row, so a hit has to move the
            // cursor and a miss has to leave it at recordCount, which is 9 after the append.
            for (int i = 0; i < 3; ++i) {
                f.dataSet.last();
                const bool found = f.dataSet.locate(QStringLiteral("NAME"), text,
                                                    LocateOptions(LocateOption(options)));
                QCOMPARE(found, expected > 0);
                QCOMPARE(f.dataSet.recNo(), found ? expected : f.dataSet.recordCount());
            }
        };
        search(before);
        f.run(steps);
        search(after);
    }

    // Sorting moves the rows under a search index: the searches that follow
    // find the rows where they are now.
    void searchesAfterSorting()
    {
        Fixture f;
        f.provider.rows = {{1, QStringLiteral("beto"), 1},
                           {2, QStringLiteral("Ana"), 2},
                           {3, QStringLiteral("ANDRES"), 3},
                           {4, QVariant(), 4},
                           {5, QStringLiteral("ana"), 5}};
        f.run(QStringLiteral("open"));
        const auto search = [&](int expected) {
            for (int i = 0; i < 3; ++i) {
                f.dataSet.last();
                QVERIFY(f.dataSet.locate(QStringLiteral("NAME"), QStringLiteral("AN"),
                                         LocateOption::CaseInsensitive | LocateOption::PartialKey));
                QCOMPARE(f.dataSet.recNo(), expected);
            }
        };
        // Finds "Ana" at position 2 and, by repeating the search, gives the dataset reason to
        // build its index before the rows are sorted.
        search(2);
        // The codes now run 5, 4, 3, 2, 1, so "ana" with CODE 5 comes first and is the new match.
        // An index left over from before would point to position 2, where the row without a name
        // now stands.
        f.dataSet.sortRows(f.code, true);
        search(1);
    }

    void locateConvertsTheSearchValue()
    {
        Fixture f;
        f.run(QStringLiteral("open"));
        f.code->setDisplayLabel(QStringLiteral("Concepto"));
        try {
            // Text that is no number cannot be compared with an integer column, so locate raises
            // instead of reporting a miss. The message shows the label set above, not the field
            // name.
            f.dataSet.locate(QStringLiteral("CODE"), QStringLiteral("x"));
            QFAIL("no error raised");
        } catch (const platform::core::EConvertError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("'x' no es un valor entero válido para el campo 'Concepto'"));
        }
        // Two fields need a list of values; a single one is an error, not a search on the first
        // field alone. A valid number that no row has, as in the next check, is simply not found.
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 f.dataSet.locate(QStringLiteral("CODE;NAME"), QVariant(1)));
        QVERIFY(!f.dataSet.locate(QStringLiteral("CODE"), 0));
    }

    void lookupDoesNotMove()
    {
        Fixture f;
        f.run(QStringLiteral("open"));
        QCOMPARE(f.dataSet.lookup(QStringLiteral("CODE"), 3, QStringLiteral("NAME")),
                 QVariant(QStringLiteral("beto")));
        // Unlike locate, lookup answers a value that cannot be converted with null instead of
        // raising.
        QVERIFY(
            f.dataSet.lookup(QStringLiteral("CODE"), QStringLiteral("x"), QStringLiteral("NAME"))
                .isNull());
        QCOMPARE(f.dataSet.recNo(), 1);
    }

    void walkWithEof()
    {
        Fixture f;
        f.run(QStringLiteral("open"));
        QVERIFY(f.dataSet.bof());
        QStringList names;
        // eof becomes true only when next fails to move from the last row, not on reaching it, so
        // "beto" is still collected before the loop ends.
        for (f.dataSet.first(); !f.dataSet.eof(); f.dataSet.next())
            names << f.name->asString();
        QCOMPARE(names, QStringList({"Ana", "ANDRES", "beto"}));
        QVERIFY(!f.dataSet.bof());
        // An empty dataset is at both ends.
        Fixture empty(QStringLiteral("+empty"));
        empty.run(QStringLiteral("open"));
        QVERIFY(empty.dataSet.bof() && empty.dataSet.eof() && empty.dataSet.isEmpty());
        QVERIFY(empty.name->isNull());
        // A pending new row is enough to make the dataset non-empty, although recordCount stays 0
        // because nothing has been stored.
        empty.run(QStringLiteral("insert"));
        QVERIFY(!empty.dataSet.isEmpty());
        QCOMPARE(empty.dataSet.recordCount(), 0);
    }

    void commandTextAndParamsReachTheProvider()
    {
        Fixture f;
        f.dataSet.setCommandText(
            QStringLiteral("select * from nm_conce where cod_empr = :codempr"));
        // Parameters are handed over at fetch time, so text and values must be set before the
        // open. The value arrives as an int, and the last check finds the parameter under a name
        // in another case.
        f.dataSet.params().add(QStringLiteral("codempr"), FieldType::SmallInt)->setAsSmallInt(2);
        f.run(QStringLiteral("open"));
        QCOMPARE(f.provider.lastCommand,
                 QStringLiteral("select * from nm_conce where cod_empr = :codempr"));
        QCOMPARE(f.provider.lastParams.size(), 1);
        QCOMPARE(f.provider.lastParams.at(0).name, QStringLiteral("codempr"));
        QCOMPARE(f.provider.lastParams.at(0).value, QVariant(2));
        QCOMPARE(f.dataSet.paramByName(QStringLiteral("CODEMPR"))->asInteger(), 2);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc file is included
// below because a class with Q_OBJECT defined in a source file needs its generated code in that
// same file.
QTEST_GUILESS_MAIN(TstDataSet)
#include "tst_dataset.moc"
