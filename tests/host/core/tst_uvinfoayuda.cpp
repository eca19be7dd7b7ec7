/*
 * Checks the link between labels and programs: pressing a label shows a message about its key
 * column, field, current value and program, and answering Yes hands the program path to the host's
 * callback. Each test starts from the setup in init, where labels, registered key and paths are
 * put together, and simulates mouse presses through presionar. The boxes are modal, so presionar
 * queues its answer before it presses. Paths given to the callback collect in abiertos, which the
 * tests compare with what they expect.
 */
#include "host/core/Uvinfoayuda.h"
#include "tests/platform/ui/fixture.h"

#include "platform/ui/controls/dbedit.h"
#include "platform/ui/controls/label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using platform::ui::Label;
using Uvinfoayuda::TVInfoAyuda;

namespace {

// Returns the first visible message box among the top-level windows, or null. The visibility check
// skips a box that still exists but is already closed.
QMessageBox *cajaAbierta()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *caja = qobject_cast<QMessageBox *>(w); caja && caja->isVisible())
            return caja;
    }
    return nullptr;
}

} // namespace

class TstUvinfoayuda : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Messages> messages;
    std::unique_ptr<Table> table;
    std::unique_ptr<QWidget> ventana;
    QList<Label *> etiquetas;
    TVInfoAyuda *info = nullptr;
    QStringList abiertos;

    // Presses on a label; answers the message box that may come with
    // `respuesta` and returns its text (empty when none came).
    QString presionar(Label *etiqueta, QMessageBox::StandardButton respuesta,
                      QList<QMessageBox::StandardButton> *botones = nullptr)
    {
        QString texto;
        // The answer has to be queued before the press, because a modal box holds the press until
        // it is closed; its own event loop then runs this timer. The lambda captures locals by
        // reference, so it must have run before this function returns, which processEvents below
        // takes care of when no box appeared.
        QTimer::singleShot(0, this, [&] {
            if (QMessageBox *caja = cajaAbierta()) {
                texto = caja->text();
                if (botones) {
                    for (QAbstractButton *b : caja->buttons())
                        botones->append(caja->standardButton(b));
                }
                // The box must contain this button, since button() gives null for one it lacks.
                // The test without the host's hook therefore passes Ok, not Yes.
                caja->button(respuesta)->click();
            }
        });
        QTest::mousePress(etiqueta, Qt::LeftButton);
        QTest::mouseRelease(etiqueta, Qt::LeftButton);
        QApplication::processEvents(); // the timer, when no box came
        return texto;
    }

private Q_SLOTS:
    void init()
    {
        messages = std::make_unique<Messages>();
        table = std::make_unique<Table>();
        table->dataSet.open();
        ventana = std::make_unique<QWidget>();
        auto *edit = new platform::ui::DBEdit(ventana.get());
        edit->setDataSource(&table->source);
        edit->setDataField(QStringLiteral("COD"));
        etiquetas.clear();
        for (const char *caption : {"Concepto", "Provisión", "Prototipo"}) {
            auto *l = new Label(ventana.get());
            l->setCaption(QString::fromUtf8(caption));
            etiquetas.append(l);
        }
        info = new TVInfoAyuda(ventana.get());
        abiertos.clear();
        info->OnAbrirPrograma = [this](const QString &ruta) { abiertos.append(ruta); };
        // A key is registered for the first label alone, so the third can show what a press says
        // without one.
        info->CrearLlavesInformacion(QStringLiteral("cod_conc"), QStringLiteral("COD"),
                                     etiquetas[0]);
        // Three labels get two paths: the first a real one, the second an empty one, the third
        // none at all.
        info->AsignarEventosMouseDown(etiquetas, QVariantList{"/opt/vandra/VNmConce.qmdl", ""});
    }
    void cleanup()
    {
        // The window goes first, while the data source its edit is bound to still exists.
        ventana.reset();
        table.reset();
        messages.reset();
    }

    // Each label answers with the path at its own position; an empty or
    // missing path gives no link.
    void linkedLabelOpensItsProgram()
    {
        QCOMPARE(info->Ruta(etiquetas[0]), QStringLiteral("/opt/vandra/VNmConce.qmdl"));
        QVERIFY(etiquetas[0]->OnMouseDown);
        QVERIFY(!etiquetas[1]->OnMouseDown);
        QVERIFY(!etiquetas[2]->OnMouseDown);

        const QString texto = presionar(etiquetas[0], QMessageBox::Yes);
        QCOMPARE(texto, QStringLiteral("Información de «Concepto»\n\n"
                                       "Columna llave: cod_conc\n"
                                       "Campo: COD\n"
                                       "Valor actual: 1\n"
                                       "Programa: /opt/vandra/VNmConce.qmdl\n\n"
                                       "¿Desea abrir el programa?"));
        QCOMPARE(abiertos, QStringList{"/opt/vandra/VNmConce.qmdl"});

        // Moving to the second row after the setup shows that the value is read at press time: 1
        // before, 2 now.
        table->dataSet.next();
        QVERIFY(presionar(etiquetas[0], QMessageBox::No).contains("Valor actual: 2\n"));
        QCOMPARE(abiertos.size(), 1);

        QVERIFY(presionar(etiquetas[1], QMessageBox::Yes).isEmpty());
        QVERIFY(presionar(etiquetas[2], QMessageBox::Yes).isEmpty());
        QCOMPARE(abiertos.size(), 1);
        QVERIFY(messages->shown.isEmpty());
    }

    // Without the host's hook the message says so and offers nothing.
    void withoutHostHook()
    {
        info->OnAbrirPrograma = nullptr;
        QList<QMessageBox::StandardButton> botones;
        const QString texto = presionar(etiquetas[0], QMessageBox::Ok, &botones);
        QVERIFY(texto.endsWith("El programa anfitrión no permite abrir programas desde aquí."));
        QCOMPARE(botones, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    }

    // A new assignment replaces the links: an empty path array unlinks all.
    void newAssignmentReplacesLinks()
    {
        info->AsignarEventosMouseDown(etiquetas, QVariantList{});
        for (Label *l : std::as_const(etiquetas)) {
            QVERIFY(!l->OnMouseDown);
            QVERIFY(info->Ruta(l).isEmpty());
        }
        QVERIFY(presionar(etiquetas[0], QMessageBox::Yes).isEmpty());
        QVERIFY(abiertos.isEmpty());

        // Empty strings hold the first two positions so that the path lands on the third label.
        info->AsignarEventosMouseDown(etiquetas, QVariantList{"", "", "/opt/p/VNmTprot.qmdl"});
        // A label without a registered key still offers its program.
        QVERIFY(presionar(etiquetas[2], QMessageBox::Yes)
                    .contains("Este campo no tiene llave de información registrada."));
        QCOMPARE(abiertos, QStringList{"/opt/p/VNmTprot.qmdl"});
    }
};

QTEST_MAIN(TstUvinfoayuda)
#include "tst_uvinfoayuda.moc"
