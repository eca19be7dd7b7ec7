/*
 * Checks the sources a password can come from, first a file's first line, then the VANDRA_PASSWORD
 * variable, then a question on the terminal. initTestCase() redirects standard input for the whole
 * process before the other tests run. cleanup() unsets the variable after each test and data row,
 * so a value set by one cannot answer for the next. The files lie in a temporary directory that
 * the tests share.
 */
#include "hostapp/password.h"
#include "platform/core/exception.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

class TstPassword : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Standard input must not be a terminal here, or the prompt would wait.
        const int devNull = open("/dev/null", O_RDONLY);
        QVERIFY(devNull >= 0);
        QVERIFY(dup2(devNull, STDIN_FILENO) >= 0);
        close(devNull);
        QVERIFY(m_dir.isValid());
    }
    void cleanup() { qunsetenv("VANDRA_PASSWORD"); }

    void fromFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("password");
        QTest::newRow("line with newline") << QByteArray("clave ñ\n") << "clave ñ";
        QTest::newRow("line with carriage return") << QByteArray("clave\r\n") << "clave";
        QTest::newRow("no newline") << QByteArray("clave") << "clave";
        QTest::newRow("only the first line") << QByteArray("primera\nsegunda\n") << "primera";
        QTest::newRow("blanks are part of it") << QByteArray(" a b \n") << " a b ";
    }
    void fromFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, password);
        const QString path = m_dir.filePath(QStringLiteral("clave"));
        QFile file(path);
        // The rows write to the same path, so the contents of the row before must go first.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        // Closing flushes the buffered bytes; givenPassword() opens the path by itself and would
        // otherwise miss them.
        file.close();
        // The file wins over the environment.
        qputenv("VANDRA_PASSWORD", "del entorno");
        QCOMPARE(givenPassword(path), std::optional<QString>(password));
    }

    void fromEnvironmentWhichIsThenRemoved()
    {
        qputenv("VANDRA_PASSWORD", "del entorno");
        QCOMPARE(givenPassword(QString()), std::optional<QString>(QStringLiteral("del entorno")));
        // Reading the variable also unsets it, so processes started later do not inherit the
        // password.
        QVERIFY(!qEnvironmentVariableIsSet("VANDRA_PASSWORD"));
    }

    void noneWithoutAnySource()
    {
        QCOMPARE(givenPassword(QString()), std::nullopt);
        QCOMPARE(promptPassword(), std::nullopt); // not a terminal: nobody to ask
    }

    void unreadableFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("no-existe"));
        try {
            givenPassword(path);
            // Reached when givenPassword() returns normally; the catch below takes the expected
            // path.
            QFAIL("no error raised");
        } catch (const platform::core::Exception &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("No se puede leer el archivo de contraseña %1: no existe.")
                         .arg(path));
        }
    }

private:
    QTemporaryDir m_dir;
};

QTEST_APPLESS_MAIN(TstPassword)
#include "tst_password.moc"
