/*
 * Drives SignOnDialog through its real widgets, with key presses and mouse clicks, and reads back
 * texts, messages and the dialog's result. Child widgets are found by object name, so renaming one
 * in the dialog breaks these tests. Most tests construct the dialog directly, while
 * askRemembersAllButThePassword() goes through the static ask(), which also writes the settings.
 * The secret typed as password must survive a refused attempt, yet must not turn up in the
 * settings file.
 */
#include "hostapp/signondialog.h"
#include "tests/hostapp/signontexts.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Searches the whole tree below parent and gives null when no child has both the name and the type
// W.
template <class W> W *child(const QWidget &parent, const char *name)
{
    return parent.findChild<W *>(QString::fromLatin1(name));
}

// Presses a button as a user would, so a disabled one does not react. A failed QVERIFY leaves just
// this helper; the calling test goes on with its next line.
void click(const QWidget &dialog, const char *button)
{
    QPushButton *b = child<QPushButton>(dialog, button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

class TstSignOnDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Needed before ask() is tested, because that test clears and writes QSettings under the
    // application's own names.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void captionsAndPrefilledTexts()
    {
        SignOn prefilled = signOnTexts("https", "srv:8443", "nomina", "DEMO", "3");
        prefilled.password = QString::fromLatin1(kSecret);
        SignOnDialog dialog(prefilled);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Iniciar sesión"));

        QStringList captions;
        // A label with a buddy is the caption of an input field. Labels without one are left out,
        // so the list below holds the captions in the order of the dialog's children.
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->buddy())
                captions << label->text();
        }
        // The parentheses keep the commas inside the braces from being taken as separate macro
        // arguments.
        QCOMPARE(captions, (QStringList{"Protocolo", "Servidor", "Alias de conexión", "Usuario",
                                        "Contraseña", "Empresa"}));
        QCOMPARE(child<QPushButton>(dialog, "btnAceptar")->text(), QStringLiteral("Aceptar"));
        QCOMPARE(child<QPushButton>(dialog, "btnCancelar")->text(), QStringLiteral("Cancelar"));
        QCOMPARE(child<QToolButton>(dialog, "btnAlias")->text(), QStringLiteral("..."));

        auto *protocol = child<QComboBox>(dialog, "cmbProtocolo");
        QCOMPARE(protocol->currentText(), QStringLiteral("https"));
        QCOMPARE(protocol->count(), 3);
        QCOMPARE(child<QLineEdit>(dialog, "edtServidor")->text(), QStringLiteral("srv:8443"));
        QCOMPARE(child<QLineEdit>(dialog, "edtAlias")->text(), QStringLiteral("nomina"));
        QCOMPARE(child<QLineEdit>(dialog, "edtUsuario")->text(), QStringLiteral("DEMO"));
        QCOMPARE(child<QLineEdit>(dialog, "edtEmpresa")->text(), QStringLiteral("3"));
        auto *password = child<QLineEdit>(dialog, "edtContrasena");
        // The echo mode affects what is drawn; text() still returns the password itself.
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), QString::fromLatin1(kSecret));

        // A server for the remote protocols, a file to choose for the local one.
        QVERIFY(dialog.editor(SignOnField::Server)->isEnabled());
        QVERIFY(!child<QToolButton>(dialog, "btnAlias")->isEnabled());
        // Starting from https, the switch must take effect at once: the server field goes off and
        // btnAlias comes on, without Aceptar being pressed.
        protocol->setCurrentText(QStringLiteral("local"));
        QVERIFY(!dialog.editor(SignOnField::Server)->isEnabled());
        QVERIFY(child<QToolButton>(dialog, "btnAlias")->isEnabled());
        QCOMPARE(dialog.signOn().server, QStringLiteral("srv:8443")); // kept, only unused
    }

    // Every row has exactly one fault. That lets the test demand a message at that field and none
    // at the three others it looks at.
    void refusedTextsStayForCorrection_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("company");
        QTest::addColumn<SignOnField>("field");
        QTest::addColumn<QString>("message");
        const QString noNumber =
            QStringLiteral("La empresa debe ser un código numérico entre -32768 y 32767.");
        QTest::newRow("empty user") << "local"
                                    << ""
                                    << "demo.sqlite"
                                    << ""
                                    << "1" << SignOnField::User << "Falta el usuario.";
        QTest::newRow("company a word") << "local"
                                        << ""
                                        << "demo.sqlite"
                                        << "DEMO"
                                        << "uno" << SignOnField::Company << noNumber;
        // 40000 is a whole number but lies above 32767, so it gets the same message as a word.
        QTest::newRow("company beyond 16 bits") << "local"
                                                << ""
                                                << "demo.sqlite"
                                                << "DEMO"
                                                << "40000" << SignOnField::Company << noNumber;
        QTest::newRow("local without its file")
            << "local"
            << ""
            << ""
            << "DEMO"
            << "1" << SignOnField::Alias << "Falta el archivo de la base de datos SQLite.";
        // The alias needs to be no file here, as the protocol is a remote one; the empty server is
        // the sole fault.
        QTest::newRow("https without server") << "https"
                                              << ""
                                              << "nomina"
                                              << "DEMO"
                                              << "1" << SignOnField::Server << "Falta el servidor.";
    }
    void refusedTextsStayForCorrection()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, server);
        QFETCH(QString, alias);
        QFETCH(QString, user);
        QFETCH(QString, company);
        QFETCH(SignOnField, field);
        QFETCH(QString, message);

        // Just the protocol is given in advance. The other texts are typed below, so they pass
        // through the editors' own key handling.
        SignOnDialog dialog(signOnTexts(protocol, "", "", "", ""));
        dialog.show();
        // The focus check further down needs a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto type = [&dialog](SignOnField f, const QString &text) {
            QTest::keyClicks(dialog.editor(f), text);
        };
        // In the local rows this text is empty, so no key goes to the server field while it is
        // disabled.
        type(SignOnField::Server, server);
        type(SignOnField::Alias, alias);
        type(SignOnField::User, user);
        type(SignOnField::Password, QString::fromLatin1(kSecret));
        type(SignOnField::Company, company);

        click(dialog, "btnAceptar");
        QVERIFY(dialog.isVisible());
        // Rejected is also the value a dialog has before it is closed, so it is the visibility
        // check above that shows it stayed open.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.message(field), message);
        for (SignOnField other :
             {SignOnField::Server, SignOnField::Alias, SignOnField::User, SignOnField::Company}) {
            if (other != field)
                QCOMPARE(dialog.message(other), QString());
        }
        // The focus must land on the field at fault, ready for the correction.
        QCOMPARE(QApplication::focusWidget(), dialog.editor(field));
        const SignOn kept = dialog.signOn();
        QCOMPARE(kept.server, server);
        QCOMPARE(kept.alias, alias);
        QCOMPARE(kept.user, user);
        QCOMPARE(kept.password, QString::fromLatin1(kSecret));
        QCOMPARE(kept.company, company);

        // Correcting the field takes its message away; then Aceptar closes.
        auto *edit = static_cast<QLineEdit *>(dialog.editor(field));
        // With the old text selected, the first key replaces it: "uno" becomes "7" and not "uno7",
        // which would be refused again.
        edit->selectAll();
        // Company needs a number to pass; for the other fields a single letter is enough.
        QTest::keyClicks(edit,
                         field == SignOnField::Company ? QStringLiteral("7") : QStringLiteral("X"));
        QCOMPARE(dialog.message(field), QString());
        click(dialog, "btnAceptar");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void wrongCompanyGivenIsFlaggedAtOnce()
    {
        // Two texts are wrong from the start, an empty user and a company that is no number, but
        // just the second is flagged before Aceptar is pressed.
        SignOnDialog dialog(signOnTexts("local", "", "demo.sqlite", "", "uno"));
        QCOMPARE(dialog.message(SignOnField::Company),
                 QStringLiteral("La empresa debe ser un código numérico entre -32768 y 32767."));
        QCOMPARE(dialog.message(SignOnField::User), QString()); // missing is no fault yet
    }

    void surroundingBlanksAreDropped()
    {
        // Blanks surround all four texts, and the alias has one inside as well. The checks below
        // tell which fields are trimmed and which keep them.
        SignOnDialog dialog(signOnTexts("http", " srv:80 ", " /d/a b.sqlite ", " DEMO ", " 3 "));
        dialog.show();
        QTest::keyClicks(dialog.editor(SignOnField::Password), QStringLiteral(" clave "));
        click(dialog, "btnAceptar");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const SignOn s = dialog.signOn();
        QCOMPARE(s.server, QStringLiteral("srv:80"));
        QCOMPARE(s.user, QStringLiteral("DEMO"));
        QCOMPARE(s.company, QStringLiteral("3"));
        QCOMPARE(s.alias, QStringLiteral(" /d/a b.sqlite ")); // a path is taken as written
        // Blanks belong to a password, as they do when it is read from a file.
        QCOMPARE(s.password, QStringLiteral(" clave "));
    }

    void askRemembersAllButThePassword_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Aceptar") << true;
        QTest::newRow("Cancelar") << false;
    }
    void askRemembersAllButThePassword()
    {
        QFETCH(bool, accept);
        QSettings settings(QStringLiteral("Vandra"), QStringLiteral("vandra"));
        // Starting empty lets the number of keys tell afterwards whether ask() stored anything.
        settings.clear();
        settings.sync();
        QVERIFY(settings.fileName().contains(QStringLiteral(".qttest")));

        SignOn prefilled = signOnTexts("local", "", "/d/demo.sqlite", "DEMO", "1");
        prefilled.params = QStringLiteral("uno dos");
        // Has to be queued before ask(), which does not return until its dialog is closed. The
        // timer fires once the dialog's own event loop runs, and by then the dialog is the active
        // modal widget.
        QTimer::singleShot(0, this, [accept] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("edtContrasena")),
                             QString::fromLatin1(kSecret));
            click(*dialog, accept ? "btnAceptar" : "btnCancelar");
        });
        const std::optional<SignOn> chosen = SignOnDialog::ask(prefilled, settings);

        QCOMPARE(chosen.has_value(), accept);
        // Cancelling must leave the settings without a single key, even though a password was
        // typed.
        QCOMPARE(settings.allKeys().isEmpty(), !accept);
        // After a cancel chosen is empty, and reading through it below would be undefined.
        if (!accept)
            return;
        QCOMPARE(chosen->password, QString::fromLatin1(kSecret));
        QCOMPARE(chosen->params, QStringLiteral("uno dos")); // not asked, carried through
        QCOMPARE(rememberedSignOn(settings).alias, QStringLiteral("/d/demo.sqlite"));
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(kSecret));
        settings.clear();
    }
};

QTEST_MAIN(TstSignOnDialog)
#include "tst_signondialog.moc"
