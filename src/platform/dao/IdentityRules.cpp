// What names a journalled change: an item's part number and class, and the executions of a
// specification journal row. A role cannot take an item out of the journal's reach for the time of
// its own transaction, nor rewrite the executions of a row of an earlier day.
#include "platform/dao/Signing.h"
#include "platform/dao/RuleText.h"
#include "platform/dao/dao_internal.h"

#include <algorithm>

namespace dao::detail {

using ruletext::isToday;
using ruletext::literal;

std::vector<WriteRule> IdentityRules(const std::function<QString(const QString&)>& table)
{
    std::vector<WriteRule> rules;
    int journalledFrom = signing::kTop + 1;
    for (const signing::Signature& s : signing::kSignatures)
        if (s.journalled)
            journalledFrom = std::min(journalledFrom, s.level);
    const QString kit = QStringLiteral("(SELECT \"id\" FROM %1 WHERE \"clname\" = %2)").arg(table(QStringLiteral("ClassDSI")),
                                                                                          literal(QStringLiteral("_Kit")));
    // the first level whose lines a rule keeps: to their developer, or to the journal
    int signedFrom = journalledFrom;
    for (const signing::Signature& s : signing::kSignatures)
        if (s.signerAloneEdits)
            signedFrom = std::min(signedFrom, s.level);
    // an item whose specification's changes are journalled (a kit's aside)
    const QString journalled = QStringLiteral("(coalesce(OLD.\"signature\", 0) >= %1 AND coalesce(OLD.\"classid\", 0) NOT IN %2)")
                                   .arg(journalledFrom)
                                   .arg(kit);

    // No window puts an item into the kits' class (the catalogue refuses it): the class would take
    // a signed item's lines out of the journal's and the developer's rules.
    // A journalled item is renamed only as the catalogue renames it: with its row of the item
    // journal, old number to new, written first by the same login today; and not after the
    // transaction has written the specification journal, which would then name another item.
    rules.push_back(
        {QStringLiteral("DSI"), QStringLiteral("UPDATE"),
         QStringLiteral("(NEW.\"classid\" IS DISTINCT FROM OLD.\"classid\" AND coalesce(NEW.\"classid\", 0) IN %1 "
                        "AND coalesce(OLD.\"classid\", 0) NOT IN %1 AND coalesce(OLD.\"signature\", 0) >= %6) "
                        "OR (NEW.\"partnumb\" IS DISTINCT FROM OLD.\"partnumb\" AND %2 "
                        "AND (NOT EXISTS (SELECT 1 FROM %3 AS j WHERE j.\"itemid\" = OLD.\"id\" AND j.\"itemtabl\" = 2 "
                        "AND j.\"old\" = OLD.\"partnumb\" AND j.\"new\" = NEW.\"partnumb\" AND osl_is_login(j.\"author\") AND %4) "
                        "OR EXISTS (SELECT 1 FROM %5 AS s WHERE %7 AND osl_journalled(s.\"id\"))))")
             .arg(kit, journalled, table(QStringLiteral("LogItem")), isToday(QStringLiteral("j.\"date\"")),
                  table(QStringLiteral("LogSpc")), QString::number(signedFrom), isToday(QStringLiteral("s.\"date\""))),
         {QStringLiteral("DSI"), QStringLiteral("ClassDSI"), QStringLiteral("LogItem"), QStringLiteral("LogSpc")}});
    // The kits' class keeps its name, and no other class takes it.
    rules.push_back({QStringLiteral("ClassDSI"), QStringLiteral("UPDATE"),
                     QStringLiteral("NEW.\"clname\" IS DISTINCT FROM OLD.\"clname\" AND (OLD.\"clname\" = %1 OR NEW.\"clname\" = %1)")
                         .arg(literal(QStringLiteral("_Kit"))),
                     {QStringLiteral("ClassDSI")}});
    // The merge adds executions to its writer's row of today only.
    rules.push_back({QStringLiteral("LogSpc"), QStringLiteral("UPDATE"),
                     QStringLiteral("NEW.\"isp\" IS DISTINCT FROM OLD.\"isp\" AND NOT %1").arg(isToday(QStringLiteral("OLD.\"date\""))),
                     {QStringLiteral("LogSpc")}});
    return rules;
}

} // namespace dao::detail
