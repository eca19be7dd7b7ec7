#include "host/core/Uvsdbqbe.h"

#include "host/core/Usclientdataset.h"
#include "host/core/Uvdialogos.h"
#include "host/core/Uvglifos.h"
#include "platform/db/field.h"
#include "platform/db/param.h"
#include "platform/ui/combobox.h"
#include "platform/ui/edit.h"
#include "platform/core/formatsettings.h"
#include "platform/ui/guard.h"

#include <QDateTime>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Uvsdbqbe {

using platform::db::Field;
using platform::db::FieldKind;
using platform::remote::FieldType;
using Usclientdataset::SClientDataSet;

namespace {

bool esTexto(FieldType tipo)
{
    return tipo == FieldType::String || tipo == FieldType::FixedChar;
}

// A name that can stand in a statement as it is.
bool esIdentificador(const QString &nombre)
{
    static const QRegularExpression kIdentificador(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return kIdentificador.match(nombre).hasMatch();
}

QString operadorSql(TOperadorQbe operador)
{
    switch (operador) {
    case TOperadorQbe::Igual:
        return QStringLiteral("=");
    case TOperadorQbe::Distinto:
        return QStringLiteral("<>");
    case TOperadorQbe::Menor:
        return QStringLiteral("<");
    case TOperadorQbe::MenorIgual:
        return QStringLiteral("<=");
    case TOperadorQbe::Mayor:
        return QStringLiteral(">");
    case TOperadorQbe::MayorIgual:
        return QStringLiteral(">=");
    case TOperadorQbe::EmpiezaCon:
    case TOperadorQbe::Contiene:
        return QStringLiteral("LIKE");
    }
    return {};
}

// The user's text inside a LIKE pattern, with % and _ meaning themselves.
QString escaparPatron(const QString &texto)
{
    QString escapado;
    escapado.reserve(texto.size());
    for (const QChar c : texto) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escapado.append(QLatin1Char('!'));
        escapado.append(c);
    }
    return escapado;
}

std::optional<QDateTime> leerFecha(const QString &texto, const QString &formato)
{
    for (const QString &conHora :
         {formato + QStringLiteral(" HH:mm:ss"), formato + QStringLiteral(" HH:mm")}) {
        const QDateTime fecha = QDateTime::fromString(texto, conHora);
        if (fecha.isValid())
            return fecha;
    }
    const QDate dia = QDate::fromString(texto, formato);
    if (dia.isValid())
        return QDateTime(dia, QTime(0, 0));
    return std::nullopt;
}

// Builds the condition text, numbering the parameters as they come.
class TConstructor
{
public:
    QString Parametro(FieldType tipo, const QVariant &valor)
    {
        TParametroQbe p{QStringLiteral("QBE_%1").arg(parametros.size() + 1),
                        esTexto(tipo) ? FieldType::String : tipo, valor};
        parametros.append(p);
        return QLatin1Char(':') + p.Nombre;
    }

    QList<TParametroQbe> parametros;
};

// The dialog of the button: one line per field (label, operator, value).
class TFrmQbe final : public QDialog
{
public:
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

        for (const TCondicionQbe &c : iniciales)
            Mostrar(c);
        resize(480, qMin(120 + 30 * int(campos.size()), 560));
    }

private:
    struct Fila
    {
        QString campo;
        QList<TOperadorQbe> operadores;
        platform::ui::ComboBox *operador = nullptr;
        platform::ui::Edit *valor = nullptr;
    };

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
        QList<Fila *> origen;
        for (Fila &fila : m_filas) {
            if (fila.valor->text().trimmed().isEmpty())
                continue;
            condiciones.append({fila.campo, fila.operadores.value(fila.operador->itemIndex()),
                                fila.valor->text()});
            origen.append(&fila);
        }
        try {
            m_qbe.Consultar(condiciones);
            accept();
        } catch (const EErrorQbe &error) {
            Uvdialogos::Avisar(m_mensaje, error.message());
            if (error.Indice >= 0 && error.Indice < origen.size()) {
                origen.at(error.Indice)->valor->setFocus();
                origen.at(error.Indice)->valor->selectAll();
            }
        } catch (...) {
            Uvdialogos::Avisar(m_mensaje, platform::ui::exceptionMessage(std::current_exception()));
        }
    }

    TVSDBQbe &m_qbe;
    QList<Fila> m_filas;
    QLabel *m_mensaje = nullptr;
};

} // namespace

QString TextoOperador(TOperadorQbe AOperador)
{
    switch (AOperador) {
    case TOperadorQbe::EmpiezaCon:
        return QStringLiteral("empieza con");
    case TOperadorQbe::Contiene:
        return QStringLiteral("contiene");
    default:
        return operadorSql(AOperador);
    }
}

QList<TOperadorQbe> OperadoresPara(FieldType ATipo)
{
    QList<TOperadorQbe> operadores{TOperadorQbe::Igual, TOperadorQbe::Distinto,
                                   TOperadorQbe::Menor, TOperadorQbe::MenorIgual,
                                   TOperadorQbe::Mayor, TOperadorQbe::MayorIgual};
    if (esTexto(ATipo))
        operadores << TOperadorQbe::EmpiezaCon << TOperadorQbe::Contiene;
    return operadores;
}

TVSDBQbe::TVSDBQbe(QWidget *parent) : platform::ui::SpeedButton(parent)
{
    setFlat(true);
    setGlyph(Uvglifos::GlifoQbe(), 2);
    connect(this, &QToolButton::clicked, this,
            [this] { platform::ui::guarded([this] { Ejecutar(); }); });
}

TVSDBQbe::~TVSDBQbe() = default;

void TVSDBQbe::SetDataset(SClientDataSet *ADataset)
{
    m_dataset = ADataset;
    m_base = ADataset ? ADataset->commandText() : QString();
    m_condiciones.clear();
    m_parametros.clear();
}

SClientDataSet *TVSDBQbe::DatasetRequerido() const
{
    if (!m_dataset) {
        throw platform::core::Exception(
            QStringLiteral("El botón de consulta «%1» no tiene un conjunto de datos asignado.")
                .arg(objectName()));
    }
    return m_dataset;
}

void TVSDBQbe::Inicializar(bool AAbrir)
{
    m_condiciones.clear();
    if (AAbrir)
        Vquery(QString());
}

void TVSDBQbe::Vquery(const QString &ACondicion)
{
    Aplicar(ACondicion, {});
    m_condiciones.clear();
}

void TVSDBQbe::Consultar(const QList<TCondicionQbe> &ACondiciones)
{
    const TFiltroQbe filtro = ConstruirFiltro(ACondiciones);
    Aplicar(filtro.Texto, filtro.Parametros);
    m_condiciones.clear();
    for (const TCondicionQbe &c : ACondiciones) {
        if (!c.Valor.trimmed().isEmpty())
            m_condiciones.append(c);
    }
}

void TVSDBQbe::Aplicar(const QString &ACondicion, const QList<TParametroQbe> &AParametros)
{
    SClientDataSet *ds = DatasetRequerido();
    const QString texto = m_base + ACondicion;
    if (!Refrescar && ds->isActive() && ds->commandText() == texto && m_parametros == AParametros)
        return;
    ds->checkBrowseMode();

    const QString textoAnterior = ds->commandText();
    const QList<TParametroQbe> anteriores = m_parametros;
    const bool abierto = ds->isActive();
    const auto poner = [&](const QString &sentencia, const QList<TParametroQbe> &parametros) {
        ds->close();
        for (const TParametroQbe &p : std::as_const(m_parametros))
            ds->params().remove(p.Nombre);
        m_parametros.clear();
        for (const TParametroQbe &p : parametros) {
            ds->params().add(p.Nombre, p.Tipo)->setValue(p.Valor);
            m_parametros.append(p);
        }
        ds->setCommandText(sentencia);
    };
    poner(texto, AParametros);
    try {
        ds->open();
    } catch (...) {
        poner(textoAnterior, anteriores);
        if (abierto) {
            try {
                ds->open();
            } catch (...) {
                // The error of the new query is the one to report; the dataset stays closed.
            }
        }
        throw;
    }
}

QList<Field *> TVSDBQbe::CamposConsultables() const
{
    QList<Field *> campos;
    if (!m_dataset)
        return campos;
    for (Field *campo : m_dataset->fields()) {
        if (campo->fieldKind() == FieldKind::Data && campo->isVisible() &&
            campo->dataType() != FieldType::Blob && esIdentificador(campo->fieldName()))
            campos.append(campo);
    }
    return campos;
}

QVariant TVSDBQbe::Valor(const Field *ACampo, const QString &ATexto, int AIndice) const
{
    if (esTexto(ACampo->dataType()))
        return ATexto;
    if (ACampo->dataType() == FieldType::DateTime && UsarFormatoFecha && !FormatoFecha.isEmpty()) {
        if (const auto fecha = leerFecha(ATexto, FormatoFecha))
            return *fecha;
        throw EErrorQbe(AIndice, QStringLiteral("'%1' no es una fecha válida para el campo '%2'; "
                                                "escríbala con el formato %3.")
                                     .arg(ATexto, ACampo->displayLabel(), FormatoFecha));
    }
    try {
        return ACampo->convert(ATexto);
    } catch (const platform::core::Exception &error) {
        throw EErrorQbe(AIndice, error.message());
    }
}

TFiltroQbe TVSDBQbe::ConstruirFiltro(const QList<TCondicionQbe> &ACondiciones) const
{
    const QList<Field *> campos = CamposConsultables();
    TConstructor c;
    QStringList partes;
    for (qsizetype i = 0; i < ACondiciones.size(); ++i) {
        const TCondicionQbe &condicion = ACondiciones.at(i);
        const QString texto = condicion.Valor.trimmed();
        if (texto.isEmpty())
            continue;
        Field *campo = nullptr;
        for (Field *f : campos) {
            if (f->fieldName().compare(condicion.Campo, Qt::CaseInsensitive) == 0)
                campo = f;
        }
        if (!campo) {
            throw EErrorQbe(
                int(i),
                QStringLiteral("No se puede consultar por el campo '%1'.").arg(condicion.Campo));
        }
        const FieldType tipo = campo->dataType();
        if (!OperadoresPara(tipo).contains(condicion.Operador)) {
            throw EErrorQbe(int(i),
                            QStringLiteral("El operador «%1» solo se aplica a campos de "
                                           "texto; el campo '%2' no lo es.")
                                .arg(TextoOperador(condicion.Operador), campo->displayLabel()));
        }
        const QVariant valor = Valor(campo, texto, int(i));
        const QString nombre = campo->fieldName();
        const QString op = operadorSql(condicion.Operador);

        if (esTexto(tipo)) {
            const QString columna = SQLUpperCase ? QStringLiteral("UPPER(%1)").arg(nombre) : nombre;
            const auto lado = [&](const QString &v) {
                const QString p = c.Parametro(tipo, v);
                return SQLUpperCase ? QStringLiteral("UPPER(%1)").arg(p) : p;
            };
            if (condicion.Operador == TOperadorQbe::EmpiezaCon) {
                partes << QStringLiteral("%1 LIKE %2 ESCAPE '!'")
                              .arg(columna, lado(escaparPatron(texto) + QLatin1Char('%')));
            } else if (condicion.Operador == TOperadorQbe::Contiene) {
                partes << QStringLiteral("%1 LIKE %2 ESCAPE '!'")
                              .arg(columna, lado(QLatin1Char('%') + escaparPatron(texto) +
                                                 QLatin1Char('%')));
            } else {
                partes << QStringLiteral("%1 %2 %3").arg(columna, op, lado(valor.toString()));
            }
            continue;
        }

        const QDateTime fecha = valor.toDateTime();
        if (tipo == FieldType::DateTime && fecha.time() == QTime(0, 0)) {
            // A whole day: from its first moment up to the next day's.
            const QDateTime siguiente = fecha.addDays(1);
            switch (condicion.Operador) {
            case TOperadorQbe::Igual: {
                const QString a = c.Parametro(tipo, fecha);
                const QString b = c.Parametro(tipo, siguiente);
                partes << QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(nombre, a, b);
                break;
            }
            case TOperadorQbe::Distinto: {
                const QString a = c.Parametro(tipo, fecha);
                const QString b = c.Parametro(tipo, siguiente);
                partes << QStringLiteral("(%1 < %2 OR %1 >= %3)").arg(nombre, a, b);
                break;
            }
            case TOperadorQbe::Menor:
            case TOperadorQbe::MayorIgual:
                partes << QStringLiteral("%1 %2 %3").arg(nombre, op, c.Parametro(tipo, fecha));
                break;
            case TOperadorQbe::MenorIgual:
                partes << QStringLiteral("%1 < %2").arg(nombre, c.Parametro(tipo, siguiente));
                break;
            case TOperadorQbe::Mayor:
                partes << QStringLiteral("%1 >= %2").arg(nombre, c.Parametro(tipo, siguiente));
                break;
            default:
                break;
            }
            continue;
        }
        partes << QStringLiteral("%1 %2 %3").arg(nombre, op, c.Parametro(tipo, valor));
    }
    TFiltroQbe filtro;
    if (!partes.isEmpty()) {
        filtro.Texto = (Tag == 1 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
                       partes.join(QStringLiteral(" AND "));
    }
    filtro.Parametros = c.parametros;
    return filtro;
}

bool TVSDBQbe::Ejecutar()
{
    DatasetRequerido();
    const QList<Field *> campos = CamposConsultables();
    if (campos.isEmpty()) {
        throw platform::core::Exception(
            QStringLiteral("No hay campos por los que consultar: abra primero la consulta."));
    }
    TFrmQbe dialogo(*this, campos, PermiteFiltro ? m_condiciones : QList<TCondicionQbe>(),
                    window());
    return dialogo.exec() == QDialog::Accepted;
}

} // namespace Uvsdbqbe
