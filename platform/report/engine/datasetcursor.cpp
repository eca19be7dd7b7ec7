// A report cursor over one of our datasets.
#include "platform/report/engine/datasetcursor.h"

#include "platform/db/dataset.h"
#include "platform/report/engine/reporterror.h"

#include <utility>

namespace platform::report {

DataSetCursor::DataSetCursor(QString name, db::DataSet *dataSet, QMap<QString, QString> aliases)
    // Every move of the walk would otherwise repaint the window's grids and
    // fields: most of a print with the window open.
    : m_name(std::move(name)), m_dataSet(dataSet), m_aliases(std::move(aliases)), m_quiet(dataSet)
{
}

DataSetCursor::~DataSetCursor() = default;

void DataSetCursor::release()
{
    m_quiet.release();
}

void DataSetCursor::open()
{
    if (!m_dataSet)
        throw ReportError(
            QStringLiteral("El conjunto de datos \"%1\" del informe no tiene datos asociados")
                .arg(m_name));
    if (!m_dataSet->isActive())
        m_dataSet->open();
}

// Opens a closed dataset, so a walk needs no open() before it. A dataset that is gone raises
// there, before it is used here.
void DataSetCursor::first()
{
    open();
    m_dataSet->first();
}

void DataSetCursor::next()
{
    if (m_dataSet && m_dataSet->isActive())
        m_dataSet->next();
}

// A closed or destroyed dataset counts as being at its end, so a loop over its rows stops instead
// of running on.
bool DataSetCursor::eof() const
{
    return !m_dataSet || !m_dataSet->isActive() || m_dataSet->eof();
}

bool DataSetCursor::isEmpty() const
{
    return !m_dataSet || !m_dataSet->isActive() || m_dataSet->isEmpty();
}

int DataSetCursor::recordCount() const
{
    return m_dataSet && m_dataSet->isActive() ? m_dataSet->recordCount() : 0;
}

// An alias counts only if the field it stands for exists; with aliases set, a field's real name is
// not accepted.
bool DataSetCursor::hasField(const QString &name) const
{
    if (!m_dataSet)
        return false;
    if (!m_aliases.isEmpty())
        return m_aliases.contains(name) && m_dataSet->findField(m_aliases.value(name));
    return m_dataSet->findField(name) != nullptr;
}

// Aliases come sorted and are listed without looking at the dataset, so hasField() may still
// refuse one of them.
QStringList DataSetCursor::fieldNames() const
{
    if (!m_aliases.isEmpty())
        return m_aliases.keys();
    QStringList names;
    if (m_dataSet)
        for (const db::Field *f : m_dataSet->fields())
            names << f->fieldName();
    return names;
}

db::Field *DataSetCursor::field(const QString &name) const
{
    db::Field *f = nullptr;
    if (m_dataSet)
        f = m_dataSet->findField(m_aliases.isEmpty() ? name : m_aliases.value(name, QString()));
    // The message carries the name the report asked for, not the field its alias leads to.
    if (!f)
        throw ReportError(
            QStringLiteral("El campo \"%1\" no existe en el conjunto de datos \"%2\" del informe")
                .arg(name, m_name));
    return f;
}

QVariant DataSetCursor::value(const QString &name) const
{
    // The field is looked up before the row is checked, so a misspelt name raises even when the
    // dataset is empty.
    db::Field *f = field(name);
    if (!m_dataSet->isActive() || m_dataSet->isEmpty())
        return QVariant();
    return f->value();
}

QString DataSetCursor::displayText(const QString &name) const
{
    db::Field *f = field(name);
    if (!m_dataSet->isActive() || m_dataSet->isEmpty())
        return QString();
    return f->displayText();
}

// Row numbers count from 1, as setPosition() expects them back; -1 stands for no row to return to.
int DataSetCursor::position() const
{
    return m_dataSet && m_dataSet->isActive() && !m_dataSet->isEmpty() ? m_dataSet->recNo() : -1;
}

void DataSetCursor::setPosition(int position)
{
    // The -1 of position() is ignored, and so is a row that no longer exists: going back to row 5
    // of a dataset now holding 3 leaves it where it is.
    if (position > 0 && m_dataSet && m_dataSet->isActive() && position <= m_dataSet->recordCount())
        m_dataSet->setRecNo(position);
}

bool DataSetCursor::hasDependents() const
{
    // Our details follow their master in its scroll events; the controls
    // are quiet for the walk, so the events are all a move can reach.
    return !m_dataSet || m_dataSet->BeforeScroll || m_dataSet->AfterScroll;
}

bool DataSetCursor::isOpen() const
{
    return m_dataSet && m_dataSet->isActive();
}

} // namespace platform::report
