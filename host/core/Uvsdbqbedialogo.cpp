/*
 * Shows the query-by-example form and runs the query from inside it. The constructor makes one row
 * of widgets per field and then lays the starting conditions over them; Aceptar reads the rows
 * back into conditions and passes them to the button's Consultar. The dialog closes as accepted
 * only when that call returns, so an exception is what keeps it open. The rows in m_filas are the
 * state the methods share, and the list does not change after construction.
 */
#include "host/core/Uvsdbqbedialogo_p.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Uvdialogos.h"
#include "host/core/Uvsdbqbe.h"
#include "platform/core/formatsettings.h"
#include "platform/db/field.h"
#include "platform/ui/app/guard.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Uvsdbqbe {

using platform::db::Field;
using platform::remote::FieldType;

namespace {

// The dialog of the button: one line per field (label, operator, value).
class TFrmQbe final : public QDialog
{
public:
    // The button is held by reference and must outlive the dialog. The Field pointers are used
    // only while the rows are built; each row keeps the field's name, so the dataset can reopen
    // during Aceptar without leaving a row with a stale pointer.
    TFrmQbe(TVSDBQbe &qbe, const QList<Field *> &campos, const QList<TCondicionQbe> &iniciales,
            QWidget *parent)
        : QDialog(parent), m_qbe(qbe)
    {
        // How dates are typed, shown in the empty date edits.
        const QString formatoFecha = qbe.UsarFormatoFecha && !qbe.FormatoFecha.isEmpty()
                                         ? qbe.FormatoFecha
                                         : platform::core::formatSettings().shortDateFormat;
        setObjectName(QStringLiteral("FrmQbe"));
        setWindowTitle(QStringLiteral("Consulta por ejemplo"));
        auto *principal = new QVBoxLayout(this);
        auto *ayuda = new QLabel(QStringLiteral("Escriba el valor que busca en cada campo que "
                                                "quiera usar; los campos sin valor no cuentan."),
                                 this);
        ayuda->setWordWrap(true);
        principal->addWidget(ayuda);

        auto *area = new QScrollArea(this);
        area->setWidgetResizable(true);
        auto *contenido = new QWidget(area);
        auto *rejilla = new QGridLayout(contenido);
        rejilla->addWidget(new QLabel(QStringLiteral("Campo"), contenido), 0, 0);
        rejilla->addWidget(new QLabel(QStringLiteral("Operador"), contenido), 0, 1);
        rejilla->addWidget(new QLabel(QStringLiteral("Valor"), contenido), 0, 2);
        for (Field *campo : campos) {
            Fila fila;
            fila.campo = campo->fieldName();
            fila.operadores = OperadoresPara(campo->dataType());
            // Taken before this row's widgets are added, so it is the first free line: the
            // headings fill row 0, the first field gets row 1, the second row 2.
            const int r = rejilla->rowCount();
            auto *etiqueta = new QLabel(campo->displayLabel(), contenido);
            etiqueta->setObjectName(QStringLiteral("LblCampo_") + fila.campo);
            fila.operador = new platform::ui::ComboBox(contenido);
            fila.operador->setObjectName(QStringLiteral("CmbOperador_") + fila.campo);
            fila.operador->setDropDownList(true);
            for (TOperadorQbe op : fila.operadores)
                fila.operador->addItem(TextoOperador(op));
            fila.operador->setItemIndex(0);
            fila.valor = new platform::ui::Edit(contenido);
            fila.valor->setObjectName(QStringLiteral("EdtValor_") + fila.campo);
            if (campo->dataType() == FieldType::DateTime)
                fila.valor->setPlaceholderText(formatoFecha);
            etiqueta->setBuddy(fila.valor);
            rejilla->addWidget(etiqueta, r, 0);
            rejilla->addWidget(fila.operador, r, 1);
            rejilla->addWidget(fila.valor, r, 2);
            m_filas.append(fila);
        }
        // The stretch goes to the empty row below the last field, which takes up spare height and
        // keeps the lines together at the top.
        rejilla->setRowStretch(rejilla->rowCount(), 1);
        rejilla->setColumnStretch(2, 1);
        area->setWidget(contenido);
        principal->addWidget(area, 1);

        m_mensaje = Uvdialogos::EtiquetaMensaje(this);
        principal->addWidget(m_mensaje);

        auto *botones = new QHBoxLayout;
        auto *limpiar =
            Uvdialogos::Boton(QStringLiteral("Limpiar"), QStringLiteral("BtnLimpiar"), this);
        auto *aceptar =
            Uvdialogos::Boton(QStringLiteral("Aceptar"), QStringLiteral("BtnAceptar"), this);
        aceptar->setDefault(true);
        auto *cancelar =
            Uvdialogos::Boton(QStringLiteral("Cancelar"), QStringLiteral("BtnCancelar"), this);
        botones->addWidget(limpiar);
        botones->addStretch(1);
        botones->addWidget(aceptar);
        botones->addWidget(cancelar);
        principal->addLayout(botones);
        connect(limpiar, &QPushButton::clicked, this, [this] { Limpiar(); });
        connect(aceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
        connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

        // Has to follow the loop over the fields, because Mostrar looks for its row in m_filas.
        for (const TCondicionQbe &c : iniciales)
            Mostrar(c);
        // The height grows with the fields up to a limit: 3 fields give 120 + 90 = 210, while 20
        // would give 720 and are held at 560, the rest being reached by scrolling.
        resize(480, qMin(120 + 30 * int(campos.size()), 560));
    }

private:
    // The entries of operadores stand in the same order as the items of the operador combo, so an
    // item index is also an index into the list. Sorting or filtering one without the other would
    // run a different operator from the one shown.
    struct Fila
    {
        QString campo;
        QList<TOperadorQbe> operadores;
        platform::ui::ComboBox *operador = nullptr;
        platform::ui::Edit *valor = nullptr;
    };

    // A condition whose field has no row is passed over. An operator the row does not offer leaves
    // the combo as it was, but the value is still filled in. If two conditions name the same
    // field, the later one is what remains.
    void Mostrar(const TCondicionQbe &c)
    {
        for (Fila &fila : m_filas) {
            if (fila.campo.compare(c.Campo, Qt::CaseInsensitive) != 0)
                continue;
            const int i = int(fila.operadores.indexOf(c.Operador));
            if (i >= 0)
                fila.operador->setItemIndex(i);
            fila.valor->setText(c.Valor);
        }
    }

    // Resets only what is on screen; the button's conditions in force stay until Aceptar.
    // Accepting the cleared form passes an empty list, which runs the base statement alone.
    void Limpiar()
    {
        for (Fila &fila : m_filas) {
            fila.operador->setItemIndex(0);
            fila.valor->clear();
        }
        m_mensaje->hide();
    }

    void Aceptar()
    {
        QList<TCondicionQbe> condiciones;
        // Runs parallel to condiciones, since blank rows are skipped and positions shift. With
        // only rows 1 and 4 filled, an error with Indice 1 belongs to row 4. The pointers stay
        // good because m_filas is not resized meanwhile.
        QList<Fila *> origen;
        for (Fila &fila : m_filas) {
            if (fila.valor->text().trimmed().isEmpty())
                continue;
            // With no item selected the index is out of range and value() gives the enum's zero
            // value, Igual.
            condiciones.append({fila.campo, fila.operadores.value(fila.operador->itemIndex()),
                                fila.valor->text()});
            origen.append(&fila);
        }
        try {
            m_qbe.Consultar(condiciones);
            accept();
        } catch (const EErrorQbe &error) {
            // This handler must stay ahead of the general one, which would also catch EErrorQbe
            // and lose the position of the refused condition.
            Uvdialogos::Avisar(m_mensaje, error.message());
            if (error.Indice >= 0 && error.Indice < origen.size()) {
                origen.at(error.Indice)->valor->setFocus();
                origen.at(error.Indice)->valor->selectAll();
            }
        } catch (...) {
            // Other failures, such as a statement the server rejects, belong to no single row, so
            // just the message is shown and the focus is left alone.
            Uvdialogos::Avisar(m_mensaje, platform::ui::exceptionMessage(std::current_exception()));
        }
    }

    TVSDBQbe &m_qbe;
    QList<Fila> m_filas;
    QLabel *m_mensaje = nullptr;
};

} // namespace

// exec() blocks until the dialog is closed, so it can live on the stack and the references it
// holds stay valid throughout.
bool DialogoQbe(TVSDBQbe &AQbe, const QList<Field *> &ACampos,
                const QList<TCondicionQbe> &AIniciales, QWidget *AParent)
{
    TFrmQbe dialogo(AQbe, ACampos, AIniciales, AParent);
    return dialogo.exec() == QDialog::Accepted;
}

} // namespace Uvsdbqbe
