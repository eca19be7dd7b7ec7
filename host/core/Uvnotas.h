#pragma once

#include "platform/core/export.h"

#include "platform/ui/controls/speedbutton.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

namespace Usclientdataset {
class SClientDataSet;
} // namespace Usclientdataset

namespace Uvnotas {

// One note of a row, as the application server keeps it.
struct VANDRA_EXPORT TNota
{
    QString Autor;   // the account that wrote it
    QDateTime Fecha; // when the server stored it
    QString Texto;
};

// The notes button: notes written on the current row of a window's dataset.
// A click opens a dialog titled TituloForma that lists the row's notes,
// oldest first, with author and time, and lets the user add one.
//
// The application server keeps the notes (methods LeerNotas and
// AgregarNota, reached through the dataset's connection); it takes the
// author from the session and the time from its own clock, so neither can
// be forged from here. A note belongs to Forma, Campo and the row's key:
// the row's company and the value of field Campo, written "<company>|<value>"
// (LlaveFila). The company is the row's COD_EMPR when the dataset has that
// field, else the current company (the application object's Tag).
//
// Notes need a stored row: with the dataset closed, empty, or its row
// being inserted or edited, a click says so instead.
//
// Usuario (the current user's code, which the window sets) is shown beside
// the box for a new note.
class VANDRA_EXPORT TVNotas : public platform::ui::SpeedButton
{
    Q_OBJECT

public:
    explicit TVNotas(QWidget *parent = nullptr);
    ~TVNotas() override;

    QString TituloForma;
    QString Forma;
    QString Campo;
    QString Usuario;

    Usclientdataset::SClientDataSet *DataSet() const { return m_dataSet; }
    void setDataSet(Usclientdataset::SClientDataSet *dataSet) { m_dataSet = dataSet; }

    // The key of the current row's notes. Raises a Spanish error when there
    // is no stored row or Campo is not a field of it (or has no value).
    QString LlaveFila() const;
    // The notes of the current row, oldest first.
    QList<TNota> LeerNotas() const;
    // Stores a note on the current row; returns it as stored. An empty
    // text is refused.
    TNota AgregarNota(const QString &texto);

    // The dialog (what a click does).
    void MostrarNotas();

private:
    Usclientdataset::SClientDataSet *DataSetRequerido() const;

    QPointer<Usclientdataset::SClientDataSet> m_dataSet;
};

} // namespace Uvnotas
