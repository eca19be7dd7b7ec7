// Search in the preview: matches in page order, stepped through with
// wrapping, starting where the user reads.
#include "platform/report/preview/previewfind.h"

namespace platform::report {

const TextMatch *PreviewFind::next(const Document &document, const QString &text, bool backward,
                                   Qt::CaseSensitivity cs, int page)
{
    if (text != m_text || cs != m_case) {
        m_matches = document.find(text, cs);
        m_text = text;
        m_case = cs;
        m_current = -1;
    }
    if (m_matches.isEmpty())
        return nullptr;
    const int n = int(m_matches.size());
    if (m_current < 0) {
        // The first match from the page being read, in the direction asked.
        m_current = backward ? n - 1 : 0;
        for (int i = 0; i < n; ++i) {
            const int j = backward ? n - 1 - i : i;
            if (backward ? m_matches.at(j).page <= page : m_matches.at(j).page >= page) {
                m_current = j;
                break;
            }
        }
    } else {
        m_current = (m_current + (backward ? n - 1 : 1)) % n; // wraps around
    }
    return &m_matches.at(m_current);
}

void PreviewFind::clear()
{
    m_matches.clear();
    m_text.clear();
    m_current = -1;
}

QList<PreviewPageView::Highlight> PreviewFind::highlights() const
{
    QList<PreviewPageView::Highlight> marks;
    marks.reserve(m_matches.size());
    for (int i = 0; i < m_matches.size(); ++i)
        marks.append({m_matches.at(i).page, m_matches.at(i).rectMm, i == m_current});
    return marks;
}

} // namespace platform::report
