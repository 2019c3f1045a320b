// The file engine's CREATE TABLE: each column gets the check of what it holds, as the server's
// column types hold it.
#include "platform/dao/Engine.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"
#include "platform/dao/SqliteFile.h"

#include <QRegularExpression>

namespace dao::detail {

// TEXT(n) columns get a named CHECK on their length, so that every write path (statements and
// recordsets alike) refuses a too long text with 3163; DATETIME columns one on a day number of the
// engine's calendar (a text or a number past its years is no date), refused with 3421 as on a server.
QString AddSizeChecks(const QString& stmt)
{
    static const QRegularExpression dateRe(QStringLiteral(R"(^\s*("[^"]+"|\[[^\]]+\]|`[^`]+`|\w+)\s+DATETIME\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createRe(
        QStringLiteral(R"(CREATE\s+(?:TEMP\w*\s+)?TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?(?:"[^"]+"|\[[^\]]+\]|\w+)\s*\()"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numberRe(QStringLiteral(R"(^\s*("[^"]+"|\[[^\]]+\]|`[^`]+`|\w+)\s+(\w+))"));
    static const QRegularExpression keyRe(QStringLiteral(R"(\bPRIMARY\s+KEY\b|\bAUTOINCREMENT\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression colRe(
        QStringLiteral(R"(^\s*("[^"]+"|\[[^\]]+\]|`[^`]+`|\w+)\s+(?:N?VAR)?(?:TEXT|CHAR\w*)\s*\(\s*(\d+)\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    auto it = createRe.globalMatch(stmt);
    while (it.hasNext()) {
        auto m = it.next();
        qsizetype open = m.capturedEnd() - 1;
        if (open < from)
            continue;
        const qsizetype close = ClosingParenthesis(stmt, open);
        if (close < 0)
            break;
        out += stmt.mid(from, open + 1 - from);
        // split the definitions at top-level commas
        QStringList defs = SplitTopLevel(stmt.mid(open + 1, close - open - 1));
        for (QString& def : defs) {
            // a named check after the definition, before its trailing blanks
            const auto addCheck = [&def](const QString& name, const QString& check) {
                qsizetype tail = def.size();
                while (tail > 0 && def[tail - 1].isSpace())
                    --tail;
                def = def.left(tail) + QStringLiteral(" CONSTRAINT \"%1\" CHECK (%2)").arg(name, check) + def.mid(tail);
            };
            auto cm = colRe.match(def);
            if (!cm.hasMatch()) {
                auto dm = dateRe.match(def);
                if (!dm.hasMatch()) {
                    // a number column: a number of its kind, as the server's column type keeps it (a key
                    // counted by the engine is one already)
                    auto nm = numberRe.match(def);
                    engine::NumberKind kind;
                    if (!nm.hasMatch() || !engine::NumberKindOf(nm.captured(2).toUpper(), &kind) || keyRe.match(def).hasMatch())
                        continue;
                    const QString bare = BareName(nm.captured(1));
                    const char* prefix = kind == engine::NumberKind::Whole ? "whole" : kind == engine::NumberKind::YesNo ? "yesno" : "number";
                    addCheck(QStringLiteral("%1_%2").arg(QLatin1String(prefix), bare), engine::NumberCheck(u'"' + bare + u'"', kind));
                    continue;
                }
                const QString bare = BareName(dm.captured(1));
                addCheck(QStringLiteral("date_") + bare, engine::DateCheck(u'"' + bare + u'"', true));
                continue;
            }
            const QString bare = BareName(cm.captured(1));
            addCheck(QStringLiteral("size_") + bare, QStringLiteral("length(\"%1\") <= %2").arg(bare, cm.captured(2)));
        }
        out += defs.join(u',');
        out += u')';
        from = close + 1;
    }
    out += stmt.mid(from);
    return out;
}

} // namespace dao::detail
