/*
 * A button that shows the notes of the dataset's current row and adds new ones through the
 * application server. A click runs MostrarNotas, which reads the list and opens a modal dialog;
 * the dialog sends each new note back through the button's own AgregarNota. Reading and adding
 * both identify the row by Forma, Campo and the text LlaveFila builds, so a change to that text
 * would separate rows from notes stored under the old one. Failures travel as exceptions, shown by
 * the guard around the click or in the dialog's message line.
 */
#include "host/core/Uvnotas.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Uvdialogos.h"
#include "host/core/Uvglifos.h"
#include "platform/core/formatsettings.h"
#include "platform/db/field.h"
#include "platform/ui/app/application.h"
#include "platform/ui/app/guard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Uvnotas {

using platform::db::DataSetState;
using platform::db::Field;
using platform::remote::FieldType;
using Usclientdataset::SClientDataSet;

namespace {

const QString kLeerNotas = QStringLiteral("LeerNotas");
const QString kAgregarNota = QStringLiteral("AgregarNota");

// The same value gives the same key on every machine, whatever its locale.
QString textoLlave(const Field *campo)
{
    const QVariant valor = campo->value();
    switch (campo->dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return QString::number(valor.toLongLong());
    case FieldType::Float:
        // Seventeen significant digits tell any two different doubles apart: 0.1 becomes
        // 0.10000000000000001.
        return QString::number(valor.toDouble(), 'g', 17);
    case FieldType::DateTime:
        return valor.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    default: {
        QString texto = valor.toString();
        // Trailing blanks are dropped so that padded and unpadded values share a key: "A1  " and
        // "A1" both give "A1". Leading blanks count.
        while (texto.endsWith(QLatin1Char(' ')))
            texto.chop(1);
        return texto;
    }
    }
}

// Entries missing from the map, or a value that is no map at all, give empty texts and an invalid
// date instead of an error.
TNota notaDe(const QVariant &valor)
{
    const QVariantMap m = valor.toMap();
    return TNota{m.value(QStringLiteral("autor")).toString(),
                 m.value(QStringLiteral("fecha")).toDateTime(),
                 m.value(QStringLiteral("texto")).toString()};
}

QString textoFecha(const QDateTime &fecha)
{
    return platform::core::formatSettings().fullDateTimeText(fecha);
}

// Keeps a reference to the button that opened it, so it must not outlive that button. The list is
// filled once from the notes given; later additions are appended from the server's reply without
// reading the list again.
class TFrmNotas final : public QDialog
{
public:
    TFrmNotas(TVNotas &notas, const QString &registro, const QList<TNota> &lista, QWidget *parent)
        : QDialog(parent), m_notas(notas)
    {
        setObjectName(QStringLiteral("FrmNotas"));
        setWindowTitle(notas.TituloForma.isEmpty() ? QStringLiteral("Notas") : notas.TituloForma);
        auto *principal = new QVBoxLayout(this);
        auto *titulo = new QLabel(QStringLiteral("Notas de %1").arg(registro), this);
        titulo->setObjectName(QStringLiteral("LblRegistro"));
        principal->addWidget(titulo);

        m_lista = new QTreeWidget(this);
        m_lista->setObjectName(QStringLiteral("LstNotas"));
        m_lista->setRootIsDecorated(false);
        m_lista->setColumnCount(3);
        m_lista->setHeaderLabels(
            {QStringLiteral("Fecha"), QStringLiteral("Autor"), QStringLiteral("Nota")});
        m_lista->header()->setStretchLastSection(true);
        m_lista->setWordWrap(true);
        principal->addWidget(m_lista, 1);
        for (const TNota &n : lista)
            Agregar(n);

        auto *nueva = new QLabel(notas.Usuario.isEmpty()
                                     ? QStringLiteral("Nueva nota:")
                                     : QStringLiteral("Nueva nota de %1:").arg(notas.Usuario),
                                 this);
        principal->addWidget(nueva);
        m_texto = new QPlainTextEdit(this);
        m_texto->setObjectName(QStringLiteral("MemNota"));
        // Tab moves on to the buttons instead of writing a tab into the note.
        m_texto->setTabChangesFocus(true);
        m_texto->setMaximumHeight(90);
        principal->addWidget(m_texto);

        m_mensaje = Uvdialogos::EtiquetaMensaje(this);
        principal->addWidget(m_mensaje);

        auto *botones = new QHBoxLayout;
        auto *agregar =
            Uvdialogos::Boton(QStringLiteral("Agregar nota"), QStringLiteral("BtnAgregar"), this);
        auto *cerrar =
            Uvdialogos::Boton(QStringLiteral("Cerrar"), QStringLiteral("BtnCerrar"), this);
        botones->addStretch(1);
        botones->addWidget(agregar);
        botones->addWidget(cerrar);
        principal->addLayout(botones);
        connect(agregar, &QPushButton::clicked, this, [this] { AgregarNota(); });
        connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
        resize(560, 400);
        m_texto->setFocus();
    }

private:
    void Agregar(const TNota &n)
    {
        auto *item = new QTreeWidgetItem(m_lista, {textoFecha(n.Fecha), n.Autor, n.Texto});
        // Scrolling after each insertion leaves the last note in view, both when the dialog opens
        // and after an addition.
        m_lista->scrollToItem(item);
    }

    void AgregarNota()
    {
        try {
            // The server call comes first: the text is cleared and the old message hidden only
            // once the note has been accepted and listed. On failure the user's text stays for
            // another try.
            Agregar(m_notas.AgregarNota(m_texto->toPlainText()));
            m_texto->clear();
            m_mensaje->hide();
        } catch (...) {
            // The exception has to end here, since Qt does not support exceptions leaving a slot
            // through its event loop.
            Uvdialogos::Avisar(m_mensaje, platform::ui::exceptionMessage(std::current_exception()));
        }
    }

    TVNotas &m_notas;
    QTreeWidget *m_lista = nullptr;
    QPlainTextEdit *m_texto = nullptr;
    QLabel *m_mensaje = nullptr;
};

} // namespace

TVNotas::TVNotas(QWidget *parent) : platform::ui::SpeedButton(parent)
{
    setFlat(true);
    setGlyph(Uvglifos::GlifoNotas());
    // The guard stops exceptions from MostrarNotas before they reach Qt's signal code.
    connect(this, &QToolButton::clicked, this,
            [this] { platform::ui::guarded([this] { MostrarNotas(); }); });
}

TVNotas::~TVNotas() = default;

// Throws instead of returning null, so callers use the result without testing it.
SClientDataSet *TVNotas::DataSetRequerido() const
{
    if (!m_dataSet) {
        throw platform::core::Exception(
            QStringLiteral("El botón de notas «%1» no tiene un conjunto de datos asignado.")
                .arg(objectName()));
    }
    return m_dataSet;
}

// Both server calls pass through these checks, so the row is checked again for every note added,
// not just when the dialog opens.
QString TVNotas::LlaveFila() const
{
    SClientDataSet *ds = DataSetRequerido();
    if (!ds->isActive() || ds->isEmpty())
        throw platform::core::Exception(QStringLiteral("No hay un registro del que ver notas."));
    // During an insert or edit the key field may hold a value not yet saved, and notes would be
    // looked up or stored under it.
    if (ds->state() == DataSetState::Insert || ds->state() == DataSetState::Edit) {
        throw platform::core::Exception(
            QStringLiteral("Guarde o cancele los cambios del registro antes de ver sus notas."));
    }
    const Field *campo = ds->findField(Campo);
    if (!campo) {
        throw platform::core::Exception(
            QStringLiteral("El campo '%1' de las notas no está en los datos.").arg(Campo));
    }
    if (campo->isNull()) {
        throw platform::core::Exception(
            QStringLiteral("El registro no tiene valor en el campo '%1'.")
                .arg(campo->displayLabel()));
    }
    // The row's own company code takes precedence; the application's Tag stands in when the field
    // is absent or null.
    const Field *empresa = ds->findField(QStringLiteral("COD_EMPR"));
    const qint64 codigo = empresa && !empresa->isNull() ? empresa->value().toLongLong()
                                                        : platform::ui::application().Tag;
    // Company 3 and the text "A10 " give "3|A10". The number comes first and never contains a bar,
    // so the first bar is the separator even when the value has bars of its own.
    return QString::number(codigo) + QLatin1Char('|') + textoLlave(campo);
}

QList<TNota> TVNotas::LeerNotas() const
{
    const QString llave = LlaveFila();
    const QVariant notas =
        DataSetRequerido()->connection()->AppServer().call(kLeerNotas, {Forma, Campo, llave});
    QList<TNota> lista;
    // A result that is not a list converts to an empty one, so the caller sees no notes rather
    // than an error.
    for (const QVariant &n : notas.toList())
        lista.append(notaDe(n));
    return lista;
}

TNota TVNotas::AgregarNota(const QString &texto)
{
    // Blank text is refused before the row is examined or the server called. Line breaks inside
    // the note are kept.
    const QString limpio = texto.trimmed();
    if (limpio.isEmpty())
        throw platform::core::Exception(QStringLiteral("Escriba el texto de la nota."));
    const QString llave = LlaveFila();
    // The note returned is built from the server's reply, not from the text sent, so the dialog
    // lists the author, date and text the server gives.
    return notaDe(DataSetRequerido()->connection()->AppServer().call(
        kAgregarNota, {Forma, Campo, llave, limpio}));
}

void TVNotas::MostrarNotas()
{
    // Reading comes first because it throws when the dataset, the row or the field is missing;
    // that is why campo is used below without a null test.
    const QList<TNota> lista = LeerNotas();
    SClientDataSet *ds = DataSetRequerido();
    const Field *campo = ds->findField(Campo);
    const QString registro =
        QStringLiteral("%1 %2").arg(campo->displayLabel(), campo->displayText());
    TFrmNotas dialogo(*this, registro, lista, window());
    dialogo.exec();
}

} // namespace Uvnotas
