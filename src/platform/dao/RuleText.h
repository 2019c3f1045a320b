// The words the write rules and the life rules are written in, the same on both engines.
#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>

namespace dao::detail::ruletext {

// How far a written moment may stand from the database's own now, in days (five minutes).
inline const QString kTolerance = QStringLiteral("0.0034722");

// A day number (every Date column holds whole ones) that is the database's today: the day of now,
// or near midnight the day of a moment of tolerance either side. Said as whole numbers, so that
// the column's index finds the day (a fraction beside the column makes the server read it all).
inline QString isToday(const QString& day)
{
    return QStringLiteral("%1 IN (CAST(floor(osl_now() - %2) AS bigint), CAST(floor(osl_now() + %2) AS bigint))")
        .arg(day, kTolerance);
}

// A day written other than today (an empty one is left alone).
inline QString notToday(const QString& day) { return QStringLiteral("(%1 IS NOT NULL AND NOT %2)").arg(day, isToday(day)); }

// A text literal of SQL.
inline QString literal(const QString& s) { return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\''; }

// A rule's text with its parts named: each {name} is the part given under that name, any other
// {Table} the table as the engine names it.
inline QString fill(const QString& text, std::initializer_list<std::pair<const char*, QString>> parts,
                    const std::function<QString(const QString&)>& table)
{
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype end = text[i] == u'{' ? text.indexOf(u'}', i) : -1;
        if (end < 0) {
            out += text[i++];
            continue;
        }
        const QString name = text.mid(i + 1, end - i - 1);
        const auto* part = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return name == QLatin1String(p.first); });
        out += part != parts.end() ? part->second : table(name);
        i = end + 1;
    }
    return out;
}

} // namespace dao::detail::ruletext
