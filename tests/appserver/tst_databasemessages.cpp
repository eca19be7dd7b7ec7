#include "appserver/db/database.h"
#include "appserver/db/databasemessage.h"
#include "appserver/db/databaseurl.h"
#include "appserver/db/postgres/pgwait.h"
#include "appserver/db/schema.h"
#include "platform/remote/remoteerror.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace appserver;
using platform::remote::RemoteError;

namespace {

// The message of the failure `action` raises; empty when it raised none.
template <class Action> QString messageOf(Action action)
{
    try {
        action();
    } catch (const platform::core::Exception &error) {
        return error.message();
    }
    return QString();
}

// Nothing of the driver's English or of the connection reaches the user.
void checkNoInternals(const QString &message)
{
    for (const char *internal : {"file is not", "readonly", "Connection refused", "server running",
                                 "postgresql:", "127.0.0.1", "secreto", "permission denied"})
        QVERIFY2(!message.contains(QLatin1String(internal)), qPrintable(message));
}

} // namespace

// The database failures a user meets, said in Spanish with what to do.
class TstDatabaseMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A URL that cannot be read is refused without repeating it: it may
    // hold a password.
    void unreadableUrlIsNotRepeated()
    {
        const QString message = messageOf([] {
            DatabaseUrl::parse(QStringLiteral("postgresql://vandra:secreto@db exa/nomina"));
        });
        QVERIFY2(message.startsWith(QStringLiteral("La dirección de la base de datos PostgreSQL no "
                                                   "es válida")),
                 qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("secreto")) &&
                     !message.contains(QStringLiteral("db exa")),
                 qPrintable(message));
    }

    void notADatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nomina.db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x')); // a spreadsheet, a text: anything but SQLite
        file.close();
        const QString message =
            messageOf([&] { Database db(DatabaseUrl::parse(path), Database::OpenMode::Existing); });
        QCOMPARE(message, QStringLiteral("El archivo no es una base de datos de Vandra. Elija el "
                                         "archivo de la base de datos de la nómina."));
        checkNoInternals(message);
    }

    void readOnlyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nomina.db"));
        {
            Database db(DatabaseUrl::parse(path), Database::OpenMode::Create);
            Schema::migrate(db);
        }
        // The driver's own failure to write into a file it may only read.
        QSqlError error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "ro");
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(!query.exec(QStringLiteral("DELETE FROM app_note")));
            error = query.lastError();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("ro"));
        const QString message = databaseMessage(QStringLiteral("guardar el registro"), error);
        QVERIFY2(message.startsWith(QStringLiteral("La base de datos es de solo lectura")),
                 qPrintable(message));
        checkNoInternals(message);
    }

    void stoppedPostgres()
    {
        // Port 1 of the loopback: nothing listens, as when the server is down.
        const QString message = messageOf([] {
            Database db(DatabaseUrl::parse(QStringLiteral(
                            "postgresql://vandra:secreto@127.0.0.1:1/nomina?connect_timeout=2")),
                        Database::OpenMode::Existing);
        });
        QCOMPARE(message, QStringLiteral("El servidor de aplicaciones no puede comunicarse con "
                                         "su base de datos. Intente de nuevo más tarde o avise "
                                         "al administrador."));
        checkNoInternals(message);
    }

    // The limits a PostgreSQL connection is made with: libpq's whole
    // seconds (2 at the least) for making it, the same limit for TCP's
    // unacknowledged data; what the URL sets itself is left to it.
    void connectionBounds_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("added");
        QTest::newRow("short limit")
            << QByteArray("host=127.0.0.1 dbname=nomina") << 1500
            << QByteArray("connect_timeout=2 keepalives=1 keepalives_idle=10 "
                          "keepalives_interval=5 keepalives_count=3 tcp_user_timeout=1500");
        QTest::newRow("default limit")
            << QByteArray("host=127.0.0.1") << 30500
            << QByteArray("connect_timeout=31 keepalives=1 keepalives_idle=10 "
                          "keepalives_interval=5 keepalives_count=3 tcp_user_timeout=30500");
        QTest::newRow("the URL's own")
            << QByteArray("host=127.0.0.1 connect_timeout=7 keepalives_idle=60 keepalives=0")
            << 1500 << QByteArray("keepalives_interval=5 keepalives_count=3 tcp_user_timeout=1500");
    }
    void connectionBounds()
    {
        QFETCH(QByteArray, info);
        QFETCH(int, limit);
        QFETCH(QByteArray, added);
        QCOMPARE(pgConnectOptions(info, std::chrono::milliseconds(limit)), added);
        QVERIFY(pgNoAnswerMessage(std::chrono::milliseconds(limit))
                    .startsWith(QStringLiteral("La base de datos no respondió en %1 s;")
                                    .arg((limit + 999) / 1000)));
    }

    void knownFailures_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("begins");
        QTest::newRow("no privilege on a table")
            << "42501"
            << "permission denied for table app_account"
            << "La cuenta con la que el servidor de aplicaciones entra";
        QTest::newRow("wrong database password")
            << "28P01"
            << "password authentication failed for user \"vandra\""
            << "El servidor de aplicaciones no puede comunicarse";
        QTest::newRow("unknown failure keeps to Spanish")
            << "XX000"
            << "internal error"
            << "Error de la base de datos al guardar el registro.";
    }
    void knownFailures()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, begins);
        const QString message =
            databaseMessage(QStringLiteral("guardar el registro"),
                            QSqlError(QString(), text, QSqlError::StatementError, code));
        QVERIFY2(message.startsWith(begins), qPrintable(message));
        QVERIFY(!message.contains(text));
    }
};

QTEST_GUILESS_MAIN(TstDatabaseMessages)
#include "tst_databasemessages.moc"
