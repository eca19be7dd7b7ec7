/*
 * Shows a form for the sign-on texts and hands them back once they pass signOnProblems. The
 * constructor builds one grid row per field from a table and keeps the message labels in
 * m_messages, keyed by field; showing, clearing and reading a message go through that map.
 * signOn() reads the editors afresh each time, and both the check in accept() and the result of
 * ask() use it, so what is returned is what was checked. Editing a field clears its message, and
 * the next Aceptar checks again.
 */
#include "hostapp/signondialog.h"

#include "platform/core/convert.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

namespace {

QLineEdit *lineEdit(const QString &name, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

SignOnDialog::SignOnDialog(const SignOn &prefilled, QWidget *parent)
    : QDialog(parent), m_prefilled(prefilled), m_protocol(new QComboBox(this)),
      m_server(lineEdit(QStringLiteral("edtServidor"), prefilled.server, this)),
      m_alias(lineEdit(QStringLiteral("edtAlias"), prefilled.alias, this)),
      m_aliasChooser(new QToolButton(this)),
      m_user(lineEdit(QStringLiteral("edtUsuario"), prefilled.user, this)),
      m_password(lineEdit(QStringLiteral("edtContrasena"), prefilled.password, this)),
      m_company(lineEdit(QStringLiteral("edtEmpresa"), prefilled.company, this))
{
    setObjectName(QStringLiteral("dlgIniciarSesion"));
    setWindowTitle(QStringLiteral("Iniciar sesión"));

    m_protocol->setObjectName(QStringLiteral("cmbProtocolo"));
    m_protocol->addItems(signOnProtocols());
    // indexOf gives -1 for an unknown protocol; the max turns that into 0, the first entry,
    // "local".
    m_protocol->setCurrentIndex(std::max(0, int(signOnProtocols().indexOf(prefilled.protocol))));
    m_aliasChooser->setObjectName(QStringLiteral("btnAlias"));
    m_aliasChooser->setText(QStringLiteral("..."));
    m_aliasChooser->setToolTip(QStringLiteral("Elegir el archivo de la base de datos SQLite"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                    Qt::ImhSensitiveData);
    m_alias->setMinimumWidth(280);

    auto *aliasRow = new QHBoxLayout;
    aliasRow->setContentsMargins(0, 0, 0, 0);
    aliasRow->addWidget(m_alias, 1);
    aliasRow->addWidget(m_aliasChooser);

    auto *grid = new QGridLayout;
    // The order of the rows is the order on screen, as `line` counts them into grid rows. `row` is
    // set where the editor shares its cell with another widget, as the alias does with its file
    // button; the caption's buddy is the editor in either case.
    const struct
    {
        SignOnField field;
        const char16_t *caption;
        QWidget *editor;
        QLayout *row;
    } rows[] = {
        {SignOnField::Protocol, u"Protocolo", m_protocol, nullptr},
        {SignOnField::Server, u"Servidor", m_server, nullptr},
        {SignOnField::Alias, u"Alias de conexión", m_alias, aliasRow},
        {SignOnField::User, u"Usuario", m_user, nullptr},
        {SignOnField::Password, u"Contraseña", m_password, nullptr},
        {SignOnField::Company, u"Empresa", m_company, nullptr},
    };
    QPalette warning = palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    int line = 0;
    for (const auto &row : rows) {
        auto *caption = new QLabel(QString::fromUtf16(row.caption), this);
        caption->setBuddy(row.editor);
        grid->addWidget(caption, line, 0);
        if (row.row)
            grid->addLayout(row.row, line, 1);
        else
            grid->addWidget(row.editor, line, 1);
        // signOnProblems never reports the password, so it gets no label. Lookups in m_messages
        // therefore have to cope with a null result.
        if (row.field != SignOnField::Password) {
            auto *message = new QLabel(this);
            message->setPalette(warning);
            grid->addWidget(message, line, 2);
            m_messages.insert(row.field, message);
        }
        ++line;
    }
    grid->setColumnStretch(1, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel =
        buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("btnAceptar"));
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SignOnDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SignOnDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // Each call places its second widget right after its first, so the calls must form one chain
    // from top to bottom.
    setTabOrder(m_protocol, m_server);
    setTabOrder(m_server, m_alias);
    setTabOrder(m_alias, m_aliasChooser);
    setTabOrder(m_aliasChooser, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_company);
    setTabOrder(m_company, ok);
    setTabOrder(ok, cancel);

    // Connected after the starting protocol is selected, so that selection does not run this; the
    // direct call of protocolChanged() below sets the first state. Both messages go because the
    // protocol decides whether a server or a file is required.
    connect(m_protocol, &QComboBox::currentIndexChanged, this, [this] {
        protocolChanged();
        clearMessage(SignOnField::Server);
        clearMessage(SignOnField::Alias);
    });
    // textEdited reports the user's typing but not setText, so code that fills an editor has to
    // clear the message itself.
    connect(m_server, &QLineEdit::textEdited, this, [this] { clearMessage(SignOnField::Server); });
    connect(m_alias, &QLineEdit::textEdited, this, [this] { clearMessage(SignOnField::Alias); });
    connect(m_user, &QLineEdit::textEdited, this, [this] { clearMessage(SignOnField::User); });
    connect(m_company, &QLineEdit::textEdited, this,
            [this] { clearMessage(SignOnField::Company); });
    connect(m_aliasChooser, &QToolButton::clicked, this, &SignOnDialog::chooseDatabaseFile);
    protocolChanged();

    // A text that came in wrong (a company that is no number) says so at
    // once; a text still missing is only a place to start typing.
    const QList<SignOnProblem> problems = signOnProblems(signOn());
    QList<SignOnProblem> wrong;
    for (const SignOnProblem &problem : problems) {
        // The protocol's editor is a combo box, so the cast gives null and the field is passed
        // over here.
        auto *edit = qobject_cast<QLineEdit *>(editor(problem.field));
        if (edit && !platform::core::trimText(edit->text()).isEmpty())
            wrong.append(problem);
    }
    showProblems(wrong);
    // When nothing is missing or wrong, the password is the one text left to type.
    if (problems.isEmpty())
        m_password->setFocus();
    else
        editor(problems.first().field)->setFocus();
}

SignOnDialog::~SignOnDialog()
{
    m_password->clear();
}

std::optional<SignOn> SignOnDialog::ask(const SignOn &prefilled, QSettings &settings,
                                        QWidget *parent)
{
    SignOnDialog dialog(prefilled, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    SignOn chosen = dialog.signOn();
    rememberSignOn(settings, chosen);
    return chosen;
}

SignOn SignOnDialog::signOn() const
{
    // Starting from the prefilled texts carries the launch parameters and the version through
    // unchanged.
    SignOn s = m_prefilled;
    s.protocol = m_protocol->currentText();
    s.server = platform::core::trimText(m_server->text());
    // Taken as typed, since blanks can be part of a file name.
    s.alias = m_alias->text();
    s.user = platform::core::trimText(m_user->text());
    s.password = m_password->text();
    s.company = platform::core::trimText(m_company->text());
    return s;
}

QString SignOnDialog::message(SignOnField field) const
{
    const QLabel *label = m_messages.value(field);
    return label ? label->text() : QString();
}

QWidget *SignOnDialog::editor(SignOnField field) const
{
    switch (field) {
    case SignOnField::Protocol:
        return m_protocol;
    case SignOnField::Server:
        return m_server;
    case SignOnField::Alias:
        return m_alias;
    case SignOnField::User:
        return m_user;
    case SignOnField::Password:
        return m_password;
    case SignOnField::Company:
        return m_company;
    }
    return nullptr;
}

void SignOnDialog::accept()
{
    // Replaces QDialog's own accept, which the Aceptar button would otherwise reach without a
    // check.
    const QList<SignOnProblem> problems = signOnProblems(signOn());
    showProblems(problems);
    if (!problems.isEmpty()) {
        editor(problems.first().field)->setFocus();
        // Returning without QDialog::accept() leaves the dialog open and exec() waiting.
        return;
    }
    QDialog::accept();
}

void SignOnDialog::showProblems(const QList<SignOnProblem> &problems)
{
    // Emptied first, so that a field corrected since the last check loses its old message.
    for (QLabel *label : std::as_const(m_messages))
        label->clear();
    for (const SignOnProblem &problem : problems) {
        if (QLabel *label = m_messages.value(problem.field))
            label->setText(problem.message);
    }
}

void SignOnDialog::clearMessage(SignOnField field)
{
    if (QLabel *label = m_messages.value(field))
        label->clear();
}

void SignOnDialog::protocolChanged()
{
    // The local protocol runs the server in this process: a file, no server.
    const bool local = m_protocol->currentText() == QLatin1String("local");
    // Disabling keeps the text, so a server typed earlier is there again after switching to
    // "local" and back. The alias stays editable under each protocol; only its file button depends
    // on "local".
    m_server->setEnabled(!local);
    m_aliasChooser->setEnabled(local);
}

void SignOnDialog::chooseDatabaseFile()
{
    const QString current = m_alias->text();
    // Opens in the folder of the current file, if one is entered.
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Base de datos SQLite"),
        current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
        QStringLiteral("Bases de datos SQLite (*.sqlite *.sqlite3 *.db);;Todos los archivos (*)"));
    // An empty result means the user cancelled, and the current alias stays.
    if (chosen.isEmpty())
        return;
    m_alias->setText(chosen);
    clearMessage(SignOnField::Alias);
}
