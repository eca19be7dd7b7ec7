// The bracket-expression language of report texts and the text of values.
#include "platform/report/engine/expression.h"

#include "platform/core/formatsettings.h"
#include "platform/db/valuetext.h"
#include "platform/report/engine/datacursor.h"
#include "platform/report/engine/reporterror.h"
#include "platform/report/engine/units.h"

#include <QDate>

namespace platform::report {

QString valueText(const QVariant &value)
{
    // Must come before the switch: a null number would otherwise convert to 0 and print as a value
    // instead of leaving the element blank.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return db::valuetext::number(value.toDouble());
    case QMetaType::QDateTime:
        return db::valuetext::dateTime(value.toDateTime());
    case QMetaType::QDate:
        return core::formatSettings().dateText(value.toDate());
    case QMetaType::QTime:
        return core::formatSettings().timeText(value.toTime());
    case QMetaType::QByteArray:
        return QString(); // a blob has no text
    // Spelled out here because QVariant's own conversion would give lowercase "true" and "false".
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

DataCursor *CursorLookup::cursor(const QString &name, const QString &user) const
{
    // An empty finder and a finder that returns null end in the same error, so callers may use the
    // result without checking it.
    DataCursor *c = m_find ? m_find(name) : nullptr;
    if (!c)
        throw ReportError(
            QStringLiteral("%1: el conjunto de datos \"%2\" no está disponible en el informe")
                .arg(user, name));
    return c;
}

DataCursor *CursorLookup::cursorWith(const QString &name, const QString &field,
                                     const QString &user) const
{
    DataCursor *c = cursor(name, user);
    if (!c->hasField(field))
        throw ReportError(
            QStringLiteral("%1: el campo \"%2\" no existe en el conjunto de datos \"%3\"")
                .arg(user, field, name));
    return c;
}

// A value supplied by the caller wins over the expression declared in the model. `known` separates
// a variable that is merely empty from a name nobody defines, which evaluateOne turns into an
// error.
QString Expressions::variable(const QString &name, const QString &elementName, int depth,
                              bool &known)
{
    const Variable *declared = nullptr;
    // The loop doesn't stop at a match, so with duplicate names the last declaration counts.
    for (const Variable &v : m_s.run->variables)
        if (v.name == name)
            declared = &v;
    QVariant slot;
    if (m_s.getValue)
        m_s.getValue(name, slot);
    known = declared || slot.isValid();
    if (slot.isValid())
        return valueText(slot);
    // The declared expression is evaluated as a whole, without brackets. The depth bound ends
    // circular definitions: a variable declared as itself recurses until depth 8 and then yields
    // empty text, still known, so no error is raised.
    if (declared && !declared->expression.isEmpty() && depth < 8)
        return evaluateOne(declared->expression, elementName, depth + 1);
    return QString();
}

// Built-in names are compared first and case-sensitively, so a variable called DATE can't be
// reached from here. Variables come last because their names follow no pattern that could be
// tested.
QString Expressions::evaluateOne(const QString &expression, const QString &elementName, int depth)
{
    const QString e = expression.trimmed();
    if (e == QLatin1String("PAGE#"))
        return QString::number(m_s.page());
    if (e == QLatin1String("TOTALPAGES#"))
        return QString(QChar(cTotalPagesMark));
    if (e == QLatin1String("DATE"))
        return core::formatSettings().dateText(m_s.now.date());
    if (e == QLatin1String("TIME"))
        return core::formatSettings().timeText(m_s.now.time());
    if (e.startsWith(QLatin1String("COUNT(")) && e.endsWith(u')')) {
        // Drops the 6 characters of "COUNT(" and the final parenthesis, then keeps what precedes
        // the first comma: "COUNT(Detail,1)" has 15 characters, so mid(6, 8) gives "Detail,1" and
        // the band is "Detail".
        const QString band = e.mid(6, e.size() - 7).section(u',', 0, 0).trimmed();
        if (!m_s.run->band(band))
            throw ReportError(
                QStringLiteral("%1: la banda \"%2\" de [%3] no existe").arg(elementName, band, e));
        return QString::number(m_s.printed(band));
    }
    // dataset."FIELD"
    const qsizetype dot = e.indexOf(QLatin1String(".\""));
    // A dot at 0 would mean an empty dataset name, so it falls through to the variables. For
    // Orders."Total" the dot is at 6 and the length 14, so the field is mid(8, 5), "Total". The
    // field name is not trimmed.
    if (dot > 0 && e.endsWith(u'"')) {
        const QString dataSet = e.left(dot).trimmed();
        const QString field = e.mid(dot + 2, e.size() - dot - 3);
        return valueText(m_s.cursors->cursorWith(dataSet, field, elementName)->value(field));
    }
    bool known = false;
    const QString value = variable(e, elementName, depth, known);
    if (!known)
        throw ReportError(
            QStringLiteral("%1: la expresión [%2] no es un campo, una variable ni una función "
                           "conocida")
                .arg(elementName, e));
    return value;
}

// Makes a single pass from left to right. Replaced values go straight to the output and are not
// scanned again, so brackets inside data print literally.
QString Expressions::evaluate(const QString &text, const QString &elementName)
{
    if (!text.contains(u'['))
        return text;
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'[', i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        // The closing bracket, skipping brackets inside quoted field names.
        qsizetype close = open + 1;
        bool quoted = false;
        // In [Orders."A]B"] the first closing bracket is inside quotes and is passed over. An
        // unbalanced quote hides the brackets after it, so the scan can reach the end and raise
        // the error below.
        while (close < text.size() && (quoted || text.at(close) != u']')) {
            if (text.at(close) == u'"')
                quoted = !quoted;
            ++close;
        }
        if (close >= text.size())
            throw ReportError(
                QStringLiteral("%1: falta el corchete de cierre en \"%2\"").arg(elementName, text));
        out += evaluateOne(text.mid(open + 1, close - open - 1), elementName, 0);
        // For "No [PAGE#]/" open is 3 and close is 9: the expression is mid(4, 5), and scanning
        // resumes at 10, the slash.
        i = close + 1;
    }
    return out;
}

QString Expressions::systemText(const Element &element) const
{
    QString value;
    switch (element.system) {
    case SystemField::PageNumber:
        value = QString::number(m_s.page());
        break;
    case SystemField::PageCount:
        value = QChar(cTotalPagesMark);
        break;
    case SystemField::Date:
        value = core::formatSettings().dateText(m_s.now.date());
        break;
    case SystemField::Time:
        value = core::formatSettings().timeText(m_s.now.time());
        break;
    case SystemField::DateTime:
        value = db::valuetext::dateTime(m_s.now);
        break;
    case SystemField::ReportTitle:
        value = m_s.run->title;
        break;
    case SystemField::DetailCount:
        // Counts the prints so far, not the final total, so the result depends on when the element
        // is built.
        value = QString::number(m_s.printed(m_s.firstMaster));
        break;
    }
    // The element's own text is a literal prefix; bracket expressions in it are not evaluated
    // here.
    return element.text + value;
}

} // namespace platform::report
