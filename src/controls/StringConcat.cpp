#include "controls/StringConcat.h"

#include <algorithm>

void StringConcat::Add(const QString& strAddString)
{
    const qint64 len = strAddString.size();
    if (len == 0)
        return;
    const qint64 shortfall = m_used + len - m_allocated;
    if (shortfall > 0) {
        const qint64 step = lngAllocSize > 0 ? lngAllocSize : 1;
        // The smallest multiple of the step that is larger than the shortfall.
        m_allocated += step * (shortfall / step + 1);
        m_buffer.resize(qsizetype(m_allocated), QLatin1Char(' '));
    }
    std::copy(strAddString.cbegin(), strAddString.cend(), m_buffer.begin() + qsizetype(m_used));
    m_used += len;
}
