#pragma once

#include "platform/core/export.h"

#include "platform/core/component.h"
#include "platform/report/engine/document.h"
#include "platform/report/engine/model.h"
#include "platform/report/engine/prepare.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace platform::db {
class DataSet;
}

namespace platform::report {

class DataSetAdapter;

// A report component: its model (loaded from a template or built in code),
// the datasets it reads, its variables' value handler and its prepared
// document. The preview and the designer are windows beside the engine;
// they install themselves as the handlers showReport() and designReport()
// call, so the engine itself opens no window.
class VANDRA_EXPORT Report final : public QObject, public core::Component
{
    Q_OBJECT

public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    ReportModel &model() { return m_model; }
    const ReportModel &model() const { return m_model; }
    void setModel(ReportModel model);

    void loadFromFile(const QString &path); // a file or ":/" resource; ReportError on failure
    void saveToFile(const QString &path) const;
    QString fileName() const { return m_fileName; }

    // Datasets under their report names. Adapters are not owned.
    void addDataSet(DataSetAdapter *adapter);
    void removeDataSet(DataSetAdapter *adapter);
    // A report name bound straight to a dataset (an adapter the report owns).
    void bindDataSet(const QString &name, db::DataSet *dataSet);
    QList<DataSetAdapter *> dataSets() const;
    DataSetAdapter *findDataSet(const QString &name) const;

    // Fills a variable's value: the name as the template writes it and the
    // slot, which stays as passed when the handler leaves it.
    std::function<void(const QString &VarName, QVariant &Value)> OnGetValue;
    // Before a preparation: clearing PrintReport prepares nothing (the
    // previous document stays unless it was to be discarded).
    std::function<void(Report &Sender, bool &PrintReport)> BeforePrint;
    // Progress of a preparation; false cancels it.
    std::function<bool(const PrepareProgress &)> OnProgress;

    // Prepares from the datasets' current contents. With clearLastReport the
    // previous document is discarded first. Returns false when cancelled or refused.
    bool prepareReport(bool clearLastReport = true);
    // Prepares (when asked to discard, or when nothing is prepared) and hands
    // the document to the preview handler.
    void showReport(bool clearLastReport = true);
    // Opens the designer handler on this report.
    void designReport();

    std::shared_ptr<const Document> preparedDocument() const { return m_document; }
    void setPreparedDocument(std::shared_ptr<const Document> document);

    // Value of a variable as the report sees it (OnGetValue, then the
    // variable's own expression).
    QVariant variableValue(const QString &name) const;

    using Handler = std::function<void(Report &report)>;
    using PrepareHandler = std::function<bool(Report &report, bool clearLastReport)>;
    // The windows a report opens, installed once for the process (the
    // preview and the designer, or a program's own): showReport hands the
    // prepared document to `preview`, designReport the report to `designer`;
    // `prepare`, when set, runs the preparation of a show instead of
    // prepareReport (the preview drives its progress dialog so) and returns
    // false when cancelled. The engine itself opens no window.
    struct Windows
    {
        Handler preview;
        Handler designer;
        PrepareHandler prepare;
    };
    static void setWindows(Windows windows);
    static const Windows &windows();

    QDateTime fixedNow;   // tests and reproducible output: the time [DATE] and [TIME] show
    PrepareLimits limits; // of each preparation

Q_SIGNALS:
    // setModel() gave the report another model (the designer saved it).
    void modelReplaced();

private:
    QList<QPointer<DataSetAdapter>> m_adapters;
    ReportModel m_model;
    QString m_fileName;
    std::shared_ptr<const Document> m_document;
};

} // namespace platform::report
