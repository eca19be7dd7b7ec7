#pragma once

// Search in the preview: the matches of a text across the pages of a
// prepared document, and which of them is shown.

#include "platform/report/engine/document.h"
#include "platform/report/preview/previewpageview.h"

#include <QList>
#include <QString>

namespace platform::report {

class PreviewFind
{
public:
    // The next match of `text` after (or before) the current one, wrapping
    // around; the first search of a text starts on `page`, the page being
    // read. nullptr when the document has none.
    const TextMatch *next(const Document &document, const QString &text, bool backward,
                          Qt::CaseSensitivity cs, int page);
    void clear();

    int count() const { return int(m_matches.size()); }
    int current() const { return m_current; } // 0-based; -1 when nothing is marked
    // Every match, the current one marked as such.
    QList<PreviewPageView::Highlight> highlights() const;

private:
    QList<TextMatch> m_matches;
    QString m_text;
    Qt::CaseSensitivity m_case = Qt::CaseInsensitive;
    int m_current = -1;
};

} // namespace platform::report
