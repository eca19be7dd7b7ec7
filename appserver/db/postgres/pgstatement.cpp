/*
 * Rewrites SQL text so that its parameters carry PostgreSQL's numbers, in one pass from left to
 * right. Both public functions ask skipQuoted, wherever they stop, whether a literal, quoted name
 * or comment begins there, and copy such a stretch untouched, so markers are only looked for in
 * plain SQL. A repeated name shares its number, while each positional mark gets a new one. No
 * syntax is checked: an unterminated quote or comment simply runs to the end of the text.
 */
#include "appserver/db/postgres/pgstatement.h"

namespace appserver {

namespace {

// A digit cannot start a name, so the colon in "[1:2]" stays plain text.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The end (one past) of the literal, quoted name or comment starting at `i`,
// or `i` itself when none starts there.
qsizetype skipQuoted(const QString &s, qsizetype i)
{
    const qsizetype n = s.size();
    const QChar c = s.at(i);
    const auto next = [&](qsizetype k) { return k + 1 < n ? s.at(k + 1) : QChar(); };
    if (c == QLatin1Char('-') && next(i) == QLatin1Char('-')) {
        const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? n : end + 1;
    }
    if (c == QLatin1Char('/') && next(i) == QLatin1Char('*')) {
        // Block comments nest in PostgreSQL.
        int depth = 0;
        qsizetype k = i;
        while (k < n) {
            if (s.at(k) == QLatin1Char('/') && next(k) == QLatin1Char('*')) {
                ++depth;
                k += 2;
            } else if (s.at(k) == QLatin1Char('*') && next(k) == QLatin1Char('/')) {
                k += 2;
                if (--depth == 0)
                    return k;
            } else {
                ++k;
            }
        }
        return n;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // E'...' takes backslash escapes; the letter before the quote was
        // copied already as part of a word, so look back for it.
        const bool escapes = c == QLatin1Char('\'') && i > 0 &&
                             (s.at(i - 1) == QLatin1Char('E') || s.at(i - 1) == QLatin1Char('e')) &&
                             (i < 2 || !isNamePart(s.at(i - 2)));
        qsizetype k = i + 1;
        while (k < n) {
            if (escapes && s.at(k) == QLatin1Char('\\')) {
                k += 2;
            } else if (s.at(k) == c) {
                if (next(k) == c) {
                    k += 2; // a doubled quote stands for itself
                } else {
                    return k + 1;
                }
            } else {
                ++k;
            }
        }
        return n;
    }
    if (c == QLatin1Char('$') && (i == 0 || !isNamePart(s.at(i - 1)))) {
        // $tag$ ... $tag$ (the tag may be empty); $1 is a parameter, not a quote.
        qsizetype k = i + 1;
        while (k < n && isNamePart(s.at(k)) && !(k == i + 1 && s.at(k).isDigit()))
            ++k;
        if (k < n && s.at(k) == QLatin1Char('$')) {
            // The tag keeps both dollar signs ("$$" or "$a$"), and the search starts just behind
            // the opening one so that it cannot find itself.
            const QString tag = s.mid(i, k - i + 1);
            const qsizetype end = s.indexOf(tag, k + 1);
            return end < 0 ? n : end + tag.size();
        }
    }
    return i;
}

} // namespace

PgStatement toPgStatement(const QString &sql)
{
    PgStatement out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    bool afterSemicolon = false;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = skipQuoted(sql, i);
        if (skipped > i) {
            const QChar c = sql.at(i);
            // A stretch skipped from '-' or '/' can only be a comment; a literal or quoted name
            // after a ';' does count as further content.
            const bool comment = c == QLatin1Char('-') || c == QLatin1Char('/');
            if (afterSemicolon && !comment)
                out.moreThanOne = true;
            out.sql += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql.at(i);
        // Handled ahead of the check below, so "SELECT 1;;" does not set moreThanOne.
        if (c == QLatin1Char(';')) {
            afterSemicolon = true;
            out.sql += c;
            ++i;
            continue;
        }
        if (afterSemicolon && !c.isSpace())
            out.moreThanOne = true;
        // Both colons are taken together; otherwise the second one in "x::int" would start a
        // parameter named int.
        if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
            out.sql += QStringLiteral("::");
            i += 2;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql.at(i + 1))) {
            qsizetype k = i + 1;
            while (k < n && isNamePart(sql.at(k)))
                ++k;
            const QString name = sql.mid(i + 1, k - i - 1);
            qsizetype index = -1;
            // ":Id, :name, :ID" becomes "$1, $2, $1" with params Id and name, since the first
            // spelling is kept.
            for (qsizetype p = 0; p < out.params.size(); ++p) {
                if (out.params[p].compare(name, Qt::CaseInsensitive) == 0) {
                    index = p;
                    break;
                }
            }
            if (index < 0) {
                out.params.append(name);
                index = out.params.size() - 1;
            }
            out.sql += QLatin1Char('$') + QString::number(index + 1);
            i = k;
            continue;
        }
        if (isNamePart(c)) {
            // A whole word at once, so that a ':' inside it is never looked at
            // and "E'" is recognised by the quote that follows.
            qsizetype k = i;
            while (k < n && isNamePart(sql.at(k)) && sql.at(k) != QLatin1Char('$'))
                ++k;
            out.sql += QStringView(sql).mid(i, k - i);
            i = k;
            continue;
        }
        out.sql += c;
        ++i;
    }
    return out;
}

// Words are copied character by character here; skipQuoted still recognises E'...' because it
// looks back in the input, not in the output. "a = ? AND b = '?'" becomes "a = $1 AND b = '?'".
QString numberedPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    int number = 0;
    qsizetype i = 0;
    while (i < sql.size()) {
        const qsizetype skipped = skipQuoted(sql, i);
        if (skipped > i) {
            out += QStringView(sql).mid(i, skipped - i);
            i = skipped;
        } else if (sql.at(i) == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++number);
            ++i;
        } else {
            out += sql.at(i++);
        }
    }
    return out;
}

} // namespace appserver
