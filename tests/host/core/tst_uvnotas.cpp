/*
 * Tests notes attached to a dataset row, stored in the app_note table and told apart by company
 * and key value. init builds a fresh server fixture, a dataset over NM_PARPU and a notes button
 * bound to that dataset and its field ANO_PROC. The tests move the dataset with locate, then add
 * or read notes through the button, directly or through its dialog. Row counts taken straight from
 * the server confirm what was stored, independently of what the button reports.
 */
#include "host/core/Uvnotas.h"
#include "tests/host/core/abiertos.h"
#include "tests/host/core/corefixture.h"

#include "platform/ui/app/application.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using Usclientdataset::SClientDataSet;
using Uvnotas::TNota;
using Uvnotas::TVNotas;

class TstUvnotas : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole run; the fixture, dataset and button below are rebuilt for each
    // test and each data row.
    std::unique_ptr<platform::ui::Application> app;
    std::unique_ptr<CoreFixture> f;
    std::unique_ptr<SClientDataSet> d;
    std::unique_ptr<TVNotas> notas;

private Q_SLOTS:
    void initTestCase() { app = std::make_unique<platform::ui::Application>(); }
    void cleanupTestCase() { app.reset(); }
    void init()
    {
        f = std::make_unique<CoreFixture>();
        d = CoreFixture::dataSet(f->conn.get(), QStringLiteral("DtsPNmParpu"),
                                 QStringLiteral("NM_PARPU"),
                                 QStringLiteral("SELECT * FROM NM_PARPU PA"));
        d->open();
        notas = std::make_unique<TVNotas>();
        notas->setObjectName(QStringLiteral("VNotas1"));
        notas->setDataSet(d.get());
        notas->TituloForma = QStringLiteral("Parámetros de Participación de Utilidades");
        notas->Forma = QStringLiteral("FrmNmParpu");
        notas->Campo = QStringLiteral("ANO_PROC");
        notas->Usuario = QStringLiteral("ANA");
    }
    void cleanup()
    {
        // Reverse order of creation: the button refers to the dataset, and the dataset uses the
        // fixture's connection.
        notas.reset();
        d.reset();
        f.reset();
    }

    // A note belongs to the row's company and key value; the server names
    // the author and the time.
    void addAndList()
    {
        QVERIFY(d->locate(QStringLiteral("COD_EMPR;ANO_PROC"), QVariantList{1, 2024}));
        // The key joins company and field value with a bar, so company 1 and year 2024 give
        // 1|2024.
        QCOMPARE(notas->LlaveFila(), QStringLiteral("1|2024"));
        QVERIFY(notas->LeerNotas().isEmpty());
        // The second of slack allows for a stored time without milliseconds: a note taken at
        // 10:00:05.7 and cut to 10:00:05 still passes against 10:00:04.7.
        const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
        // The blanks around the text are there to show that it is trimmed.
        const TNota nueva = notas->AgregarNota(QStringLiteral("  Revisar el tope con RR.HH.  "));
        QCOMPARE(nueva.Autor, QStringLiteral("ANA"));
        QCOMPARE(nueva.Texto, QStringLiteral("Revisar el tope con RR.HH."));
        QVERIFY(nueva.Fecha >= antes);
        notas->AgregarNota(QStringLiteral("Segunda"));

        const QList<TNota> leidas = notas->LeerNotas();
        QCOMPARE(leidas.size(), 2);
        QCOMPARE(leidas[0].Texto, nueva.Texto);
        QCOMPARE(leidas[0].Autor, QStringLiteral("ANA"));
        QCOMPARE(leidas[1].Texto, QStringLiteral("Segunda"));

        // Same year, other company; same company, other year: other rows.
        QVERIFY(d->locate(QStringLiteral("COD_EMPR;ANO_PROC"), QVariantList{2, 2025}));
        QCOMPARE(notas->LlaveFila(), QStringLiteral("2|2025"));
        QVERIFY(notas->LeerNotas().isEmpty());
        QVERIFY(d->locate(QStringLiteral("COD_EMPR;ANO_PROC"), QVariantList{1, 2025}));
        QVERIFY(notas->LeerNotas().isEmpty());
        // Both notes are still in the table; the empty lists above come from the row key, not from
        // lost data.
        QCOMPARE(f->server.scalar(QStringLiteral("SELECT COUNT(*) FROM app_note")).toInt(), 2);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("closed") << "closed"
                                << "No hay un registro del que ver notas.";
        QTest::newRow("inserting")
            << "insert"
            << "Guarde o cancele los cambios del registro antes de ver sus notas.";
        QTest::newRow("editing")
            << "edit"
            << "Guarde o cancele los cambios del registro antes de ver sus notas.";
        QTest::newRow("no such field") << "field"
                                       << "El campo 'NO_HAY' de las notas no está en "
                                          "los datos.";
        QTest::newRow("empty text") << "text"
                                    << "Escriba el texto de la nota.";
    }

    void refused()
    {
        QFETCH(QString, estado);
        QFETCH(QString, mensaje);
        // Brings the dataset or the button into the one state that blocks a note. The empty-text
        // row changes nothing here and instead passes blanks and a line break as the text.
        if (estado == "closed")
            d->close();
        else if (estado == "insert")
            d->insert();
        else if (estado == "edit")
            d->edit();
        else if (estado == "field")
            notas->Campo = QStringLiteral("NO_HAY");
        try {
            notas->AgregarNota(estado == "text" ? QStringLiteral("  \n ") : QStringLiteral("x"));
            QFAIL("the note was taken");
        } catch (const platform::core::Exception &error) {
            QCOMPARE(error.message(), mensaje);
        }
        // A refusal has to leave nothing behind, so the table must still be empty.
        QCOMPARE(f->server.scalar(QStringLiteral("SELECT COUNT(*) FROM app_note")).toInt(), 0);
    }

    // A click opens the dialog with the row's notes; a note added there is
    // listed at once and stored.
    void dialog()
    {
        QVERIFY(d->locate(QStringLiteral("COD_EMPR;ANO_PROC"), QVariantList{1, 2025}));
        notas->AgregarNota(QStringLiteral("Antigua"));
        QString titulo;
        QStringList antes;
        QStringList despues;
        QString quedo;
        // Queued before the click because the dialog blocks mouseClick until it closes. Results
        // are copied into locals and compared afterwards: a failed QCOMPARE in here would leave
        // the lambda with the dialog still open.
        QTimer::singleShot(0, this, [&] {
            QWidget *dialogo = ventanaAbierta(QStringLiteral("FrmNotas"));
            if (!dialogo)
                return;
            titulo = dialogo->windowTitle();
            auto *lista = dialogo->findChild<QTreeWidget *>("LstNotas");
            // Column 1 holds the author and column 2 the text.
            for (int i = 0; i < lista->topLevelItemCount(); ++i)
                antes << lista->topLevelItem(i)->text(1) + ": " + lista->topLevelItem(i)->text(2);
            auto *texto = dialogo->findChild<QPlainTextEdit *>("MemNota");
            QTest::keyClicks(texto, QStringLiteral("Nueva"));
            QTest::mouseClick(dialogo->findChild<QPushButton *>("BtnAgregar"), Qt::LeftButton);
            for (int i = 0; i < lista->topLevelItemCount(); ++i)
                despues << lista->topLevelItem(i)->text(2);
            // Read before closing; an empty box shows that adding cleared the typed text.
            quedo = texto->toPlainText();
            dialogo->findChild<QPushButton *>("BtnCerrar")->click();
        });
        QTest::mouseClick(notas.get(), Qt::LeftButton);
        // If the dialog was not found, the title stays empty and this comparison fails first.
        QCOMPARE(titulo, QStringLiteral("Parámetros de Participación de Utilidades"));
        QCOMPARE(antes, QStringList{"ANA: Antigua"});
        QCOMPARE(despues, (QStringList{"Antigua", "Nueva"}));
        QCOMPARE(quedo, QString());
        QCOMPARE(notas->LeerNotas().size(), 2);
    }
};

QTEST_MAIN(TstUvnotas)
#include "tst_uvnotas.moc"
