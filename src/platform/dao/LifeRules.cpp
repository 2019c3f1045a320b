// What a role may do over a row's whole life, beside the values of its columns (WriteRules): an item
// goes only as the catalogue deletes it, a key once used is not inserted again, a journal row is
// dated the database's now and a signature the day it is put.
#include "platform/dao/RuleText.h"
#include "platform/dao/dao_internal.h"

namespace dao::detail {

using ruletext::isToday;
using ruletext::kTolerance;
using ruletext::notToday;

std::vector<WriteRule> LifeRules(const std::function<QString(const QString&)>& table,
                                 const std::function<QString(const QString&)>& freshKey)
{
    std::vector<WriteRule> rules;
    auto exists = [&](const char* t, const char* column, const char* key) {
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE \"%2\" = OLD.\"%3\")")
            .arg(table(QString::fromLatin1(t)), QLatin1String(column), QLatin1String(key));
    };

    // An item goes only when nothing names it: no line of its own (an assembly's list, a part's
    // materials), no line that uses it, no analog pair of it.
    {
        QStringList named;
        QStringList needs = {QStringLiteral("DSI")};
        for (const char* t : {"SpecDSI", "SpcK", "SpcR", "SpcM", "SpcC"}) {
            named << exists(t, "assmid", "id");
            needs << QString::fromLatin1(t);
        }
        named << exists("SpecDSI", "partid", "id") << exists("DSIPKI", "dsiid", "id");
        needs << QStringLiteral("DSIPKI");
        rules.push_back({QStringLiteral("DSI"), QStringLiteral("DELETE"), named.join(QStringLiteral(" OR ")), needs});
    }

    // A row added takes a new key: the approval, the signers or the answer of a row deleted do not
    // come back under its key, nor a line's technological data (kept by the line's key) to a new line.
    for (const char* t : {"DSI", "SpecDSI", "SpcK", "SpcR", "SpcM", "SpcC", "LogSpc", "LogD28", "LogItem", "LogSign",
                          "LogMsg"}) {
        const QString name = QString::fromLatin1(t);
        rules.push_back({name, QStringLiteral("INSERT"), QStringLiteral("NOT ") + freshKey(name), {name}});
    }

    // A journal row and a message are dated now, by the database's clock; every writer dates it
    // (a row without its day or time is no writer's).
    for (const char* t : {"LogSpc", "LogD28", "LogItem", "LogSign", "LogMsg"}) {
        const QString name = QString::fromLatin1(t);
        const bool timed = name != u"LogD28" && name != u"LogSign";
        QString refused = notToday(QStringLiteral("NEW.\"date\""));
        if (timed)
            refused += QStringLiteral(" OR (NEW.\"date\" IS NOT NULL AND NEW.\"time\" IS NOT NULL AND "
                                      "abs(NEW.\"date\" + NEW.\"time\" - osl_now()) > %1)")
                           .arg(kTolerance);
        rules.push_back({name, QStringLiteral("INSERT"), refused, {name}, true});
        rules.push_back({name, QStringLiteral("INSERT"),
                         QStringLiteral("NEW.\"date\" IS NULL") + (timed ? QStringLiteral(" OR NEW.\"time\" IS NULL") : QString()),
                         {name}});
    }
    // A message is read and answered today.
    rules.push_back({QStringLiteral("LogMsg"), QStringLiteral("UPDATE"),
                     QStringLiteral("(NEW.\"datepv\" IS DISTINCT FROM OLD.\"datepv\" AND coalesce(NEW.\"datepv\", 0) <> 0 "
                                    "AND NOT %1) OR (NEW.\"dateo\" IS DISTINCT FROM OLD.\"dateo\" AND "
                                    "coalesce(NEW.\"dateo\", 0) <> 0 AND NOT %2)")
                         .arg(isToday(QStringLiteral("NEW.\"datepv\"")), isToday(QStringLiteral("NEW.\"dateo\""))),
                     {QStringLiteral("LogMsg")}, true});

    // A signature is dated the day it is put.
    {
        QStringList refused;
        for (const signing::Signature& s : signing::kSignatures) {
            const QString day = QStringLiteral("NEW.\"%1\"").arg(QLatin1String(s.day));
            refused << QStringLiteral("(%1 IS DISTINCT FROM OLD.\"%2\" AND %3)").arg(day, QLatin1String(s.day), notToday(day));
        }
        // and the card's last edit the day it is made
        refused << QStringLiteral("(NEW.\"datee\" IS DISTINCT FROM OLD.\"datee\" AND %1)").arg(notToday(QStringLiteral("NEW.\"datee\"")));
        rules.push_back({QStringLiteral("DSI"), QStringLiteral("UPDATE"), refused.join(QStringLiteral(" OR ")),
                         {QStringLiteral("DSI")}, true});
        rules.push_back({QStringLiteral("DSI"), QStringLiteral("INSERT"), notToday(QStringLiteral("NEW.\"datee\"")),
                         {QStringLiteral("DSI")}, true});
    }

    // A signature's journal row goes with the signature put today: the item holds the writer's
    // name at the row's level with today's day.
    {
        QStringList kinds;
        for (const signing::Signature& s : signing::kSignatures) {
            QStringList types = {QString::fromUtf8(s.put)};
            if (s.replaced)
                types << QString::fromUtf8(s.replaced);
            for (QString& t : types)
                t = ruletext::literal(t);
            kinds << QStringLiteral("(NEW.\"actionid\" IN (SELECT \"id\" FROM %1 WHERE \"changetype\" IN (%2)) AND NOT EXISTS "
                                    "(SELECT 1 FROM %3 WHERE \"partnumb\" = NEW.\"partnumb\" AND osl_is_login(\"%4\") AND %5))")
                         .arg(table(QStringLiteral("LogAction")), types.join(u','), table(QStringLiteral("DSI")),
                              QLatin1String(s.signer), isToday(QStringLiteral("\"%1\"").arg(QLatin1String(s.day))));
        }
        rules.push_back({QStringLiteral("LogSign"), QStringLiteral("INSERT"), kinds.join(QStringLiteral(" OR ")),
                         {QStringLiteral("LogSign"), QStringLiteral("LogAction"), QStringLiteral("DSI")}});
    }

    // What names a journalled change stays as the journal names it.
    for (WriteRule& r : IdentityRules(table))
        rules.push_back(std::move(r));
    return rules;
}

} // namespace dao::detail
