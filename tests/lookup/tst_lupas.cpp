#include "tests/lookup/lookupfixture.h"

#include "appserver/db/database.h"
#include "data/DNmParpu.h"
#include "forms/UNmParpu.h"
#include "host/core/Usclientdataset.h"
#include "host/core/Uvandradbgrid.h"
#include "host/core/Uvpfield.h"
#include "host/core/Uvscmbcodigo.h"
#include "lookup/DLLUFORM.h"
#include "platform/db/field.h"
#include "platform/ui/app/application.h"
#include "platform/ui/controls/dbedit.h"
#include "platform/ui/controls/edit.h"

#include <QHeaderView>
#include <QSqlQuery>
#include <QTest>

using DNmParpu::DtmNmParpu;
using UNmParpu::FrmNmParpu;

// The window's five magnifiers, as a user works them: edit the row, press
// one, find the entry by typing part of its name, press Enter, see the code
// and its name in the row, post, and find the code stored.
class TstLupas : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LookupFixture> f;

    // Reads over its own connection, so the result is what the post stored and not the dataset's
    // copy. The column name is pasted into the SQL because identifiers can't be bound; pass only
    // fixed names. With no matching row the QVariant is invalid and toInt() gives 0, which matches
    // no code in the table.
    QVariant enBase(const QString &columna)
    {
        appserver::Database db(appserver::DatabaseUrl::parse(f->demo.alias()),
                               appserver::Database::OpenMode::Existing);
        QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM NM_PARPU WHERE COD_EMPR = 1 AND "
                                             "ANO_PROC = 2026")
                                  .arg(columna));
        return q.next() ? q.value(0) : QVariant();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<LookupFixture>();
        platform::ui::Application &app = platform::ui::application();
        app.CreateForm(DtmNmParpu);
        app.CreateForm(FrmNmParpu);
        app.CreateForm(DLLUFORM::Captura);
        // The result is dropped so that messages from creating the forms don't count in the check
        // after the click.
        f->takeMessages();
    }
    void cleanup()
    {
        // Forms go in the reverse order of their creation, and the fixture goes last so that it
        // outlives them.
        platform::core::freeAndNil(DLLUFORM::Captura);
        if (FrmNmParpu)
            FrmNmParpu->close();
        platform::core::freeAndNil(FrmNmParpu);
        platform::core::freeAndNil(DtmNmParpu);
        f.reset();
    }

    void pickAndPost_data()
    {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("eco");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("employee's concept") << "VPFldCodConc" << 1 << "uti"
                                            << "COD_CONC" << 9 << "DBEdtDtfNmbCodConc"
                                            << "Utilidades empleado";
        QTest::newRow("dependants' concept") << "VPFldCodCoca" << 1 << "utilidades c"
                                             << "COD_COCA" << 10 << "DBEdtDtfNmbCodCoca"
                                             << "Utilidades cargas";
        QTest::newRow("excess provision") << "VPField1" << 1 << "fondo"
                                          << "COD_PREX" << 5 << "DBEdit4"
                                          << "Fondo de reserva acumulado";
        QTest::newRow("supplementary payroll class by its code") << "VPField2" << 0 << "2"
                                                                 << "COD_TNNO" << 2 << "DBEdit6"
                                                                 << "Nómina quincenal";
        QTest::newRow("inactive-employee prototype") << "VPField3" << 1 << "JUB"
                                                     << "COD_PRIN" << 3 << "DBEdit8"
                                                     << "Jubilados patronales";
    }
    void pickAndPost()
    {
        QFETCH(QString, boton);
        QFETCH(int, columna);
        QFETCH(QString, tecleado);
        QFETCH(QString, campo);
        QFETCH(int, codigo);
        QFETCH(QString, eco);
        QFETCH(QString, nombre);
        Usclientdataset::SClientDataSet *qry = DtmNmParpu->QryNmParpu;
        QVERIFY(qry->locate(QStringLiteral("ANO_PROC"), 2026));
        FrmNmParpu->MostrarDetalle();
        FrmNmParpu->show();
        QVERIFY(QTest::qWaitForWindowExposed(FrmNmParpu));
        qry->edit();
        QStringList filas;
        QList<int> anchos; // column width less its title's
        LookupDriver driver;
        driver.OnDialog = [&](DLLUFORM::TCaptura &c) {
            filas << QString::number(c.CdsTmp->recordCount());
            // Every column is wide enough for its title, once the titles arrived.
            for (int i = 0; i < c.CdsTmp->fieldCount(); ++i)
                anchos << c.DBGrid1->columnWidth(i) -
                              c.DBGrid1->horizontalHeader()->fontMetrics().horizontalAdvance(
                                  c.CdsTmp->field(i)->displayLabel());
            c.CmbCampos->setFocus();
            if (columna == 1)
                QTest::keyClick(c.CmbCampos, Qt::Key_Down); // the name column
            QTest::keyClicks(c.edtBusqueda, tecleado);
            QTest::keyClick(c.edtBusqueda, Qt::Key_Return);
        };
        auto *lupa = FrmNmParpu->findChild<Uvpfield::TVPField *>(boton);
        QVERIFY(lupa);
        QTest::mouseClick(lupa, Qt::LeftButton);
        QVERIFY(driver.shown);
        QVERIFY(!anchos.isEmpty());
        for (const int holgura : std::as_const(anchos))
            QVERIFY(holgura > 0);
        QVERIFY2(driver.boxes.isEmpty(), qPrintable(driver.boxes.join('\n')));
        QVERIFY2(f->takeMessages().isEmpty(), "no error shown");
        QCOMPARE(qry->fieldByName(campo)->asInteger(), codigo);
        QCOMPARE(FrmNmParpu->findChild<platform::ui::DBEdit *>(eco)->text(), nombre);
        qry->post();
        QCOMPARE(enBase(campo).toInt(), codigo);
        if (boton == QLatin1String("VPField3"))
            QCOMPARE(filas, QStringList{"3"}); // prototypes of kind P only
    }
};

QTEST_MAIN(TstLupas)
#include "tst_lupas.moc"
