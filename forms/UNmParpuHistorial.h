#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

namespace platform::db {
class DataSet;
class DataSource;
} // namespace platform::db
namespace platform::report {
class Report;
}
namespace platform::ui {
class DBGrid;
}

namespace UNmParpuHistorial {

// One line of a row's history: one field that one stored change altered.
struct TLineaHistorial
{
    QDateTime Fecha;  // the server's stamp of the change
    QString Usuario;  // the account that made it
    QString Cambio;   // "Alta", "Modificación", "Baja", "Empresa asociada añadida" ...
    QString Campo;    // the field's caption
    QString Anterior; // the value before, as the window shows it
    QString Nuevo;    // the value after
};

// The history of the current parameter row of QryNmParpu (its changes and
// those of its associated companies), newest first, as the application
// server keeps it (provider "DtsPHistorial"): captions and values as the
// window shows them, money as money, codes with their names. Raises a
// Spanish error when there is no stored row.
QList<TLineaHistorial> LeerHistorial();

// The read-only dialog of the lines (the command "Historial de cambios");
// its print button previews them through the report engine, which prints
// and exports them.
class TFrmHistorial final : public QDialog
{
    Q_OBJECT

public:
    TFrmHistorial(const QString &ATitulo, const QList<TLineaHistorial> &ALineas,
                  QWidget *parent = nullptr);
    ~TFrmHistorial() override;

    platform::db::DataSet *Lineas() const;
    platform::ui::DBGrid *Grid() const { return m_grid; }
    platform::report::Report *Reporte() const { return m_reporte.get(); }
    void Imprimir();

private:
    std::unique_ptr<platform::db::DataSet> m_lineas;
    platform::db::DataSource *m_fuente = nullptr;
    platform::ui::DBGrid *m_grid = nullptr;
    std::unique_ptr<platform::report::Report> m_reporte;
};

// What the command does: reads the current row's history and shows it.
void MostrarHistorial(QWidget *parent);

} // namespace UNmParpuHistorial
