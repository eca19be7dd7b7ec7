#pragma once

#include "hostapp/signon.h"

#include <QDialog>
#include <QMap>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSettings;
class QToolButton;

// "Iniciar sesión": asks for the sign-on texts the command line leaves out.
// Aceptar closes it only when the texts can sign on; otherwise each faulty
// field gets its message beside it and keeps what the user typed.
class SignOnDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SignOnDialog(const SignOn &prefilled, QWidget *parent = nullptr);
    ~SignOnDialog() override;

    // Shows the dialog over `prefilled` and waits. Accepted: stores the texts
    // but the password in `settings` and returns them with the password.
    // Cancelled: nullopt, settings untouched.
    static std::optional<SignOn> ask(const SignOn &prefilled, QSettings &settings,
                                     QWidget *parent = nullptr);

    // The texts as they stand: the password as typed; server, user and
    // company without surrounding blanks.
    SignOn signOn() const;
    // The message shown beside a field; empty when there is none.
    QString message(SignOnField field) const;
    // The editor of a field (the protocol's is a QComboBox).
    QWidget *editor(SignOnField field) const;

public Q_SLOTS:
    // Aceptar: accepts when the texts can sign on, else shows why.
    void accept() override;

private:
    void showProblems(const QList<SignOnProblem> &problems);
    void clearMessage(SignOnField field);
    void protocolChanged();
    void chooseDatabaseFile();

    SignOn m_prefilled; // what the dialog does not ask for (launch parameters, version)
    QComboBox *m_protocol;
    QLineEdit *m_server;
    QLineEdit *m_alias;
    QToolButton *m_aliasChooser;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_company;
    QMap<SignOnField, QLabel *> m_messages;
};
