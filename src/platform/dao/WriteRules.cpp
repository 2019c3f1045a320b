// What a role may write into the signature columns, the journals and the messages, checked where the
// data lives: the server's triggers and the file connection's own triggers test the same conditions.
#include "platform/dao/RuleText.h"
#include "platform/dao/dao_internal.h"

#include <algorithm>

namespace dao::detail {

namespace {

QString col(const char* row, const char* name) { return QStringLiteral("%1.\"%2\"").arg(QLatin1String(row), QLatin1String(name)); }
QString changed(const char* name) { return col("NEW", name) + QStringLiteral(" IS DISTINCT FROM ") + col("OLD", name); }
QString text(const char* row, const char* name) { return QStringLiteral("coalesce(%1, '')").arg(col(row, name)); }
QString isLogin(const char* row, const char* name) { return QStringLiteral("osl_is_login(%1)").arg(col(row, name)); }
using ruletext::literal;

// Any of the columns changed.
QString anyChanged(std::initializer_list<const char*> names)
{
    QStringList parts;
    for (const char* n : names)
        parts << changed(n);
    return u'(' + parts.join(QStringLiteral(" OR ")) + u')';
}

} // namespace

std::vector<WriteRule> WriteRules(const std::function<QString(const QString&)>& table)
{
    std::vector<WriteRule> rules;
    const QString always = QStringLiteral("1 = 1");
    auto exists = [&](const char* t, const QString& where) {
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %2)").arg(table(QString::fromLatin1(t)), where);
    };
    // a rule's text with its parts named, the tables named by the engine
    auto sql = [&](const char* text, std::initializer_list<std::pair<const char*, QString>> parts = {}) {
        return ruletext::fill(QString::fromUtf8(text), parts, table);
    };
    // a journal row of one change type
    auto ofType = [&](const char* row, const char* changeType) {
        return sql(R"({row}."actionid" IN (SELECT "id" FROM {LogAction} WHERE "changetype" = {type}))",
                   {{"row", QString::fromLatin1(row)}, {"type", literal(changeType)}});
    };


    // DSI: a new item has no signature; the level moves only as the windows move it: 0 to 1 when lines
    // are added (by a role that adds them), to 0 when an editor has emptied the specification (the signers' names cleared then),
    // a signing puts the next level (the approval of a tree any lower one up to the top) with the
    // signer's own name, and a signature is replaced only by its level's signer in his own name.
    {
        const QStringList& spcTables = kLineTables;
        // no line in an assembly's list nor in a part's materials
        QStringList noLines;
        for (const QString& t : spcTables)
            noLines << QStringLiteral("NOT ") + exists(t.toLatin1().constData(), QStringLiteral("\"assmid\" = OLD.\"id\""));
        const QString empty = u'(' + noLines.join(QStringLiteral(" AND ")) + u')';
        const QString lo = QStringLiteral("coalesce(OLD.\"signature\", 0)");
        const QString ln = QStringLiteral("coalesce(NEW.\"signature\", 0)");
        const QString emptied = QStringLiteral("(%1 = %2 AND %3)").arg(ln).arg(signing::kNone).arg(empty);

        // an assembly: the approval of a tree approves it whatever its level; a part only from checked
        const QString assembly =
            exists("ClassDSI", QStringLiteral("\"id\" = OLD.\"classid\" AND \"clgroup\" = %1").arg(literal("Сборка")));
        QStringList onInsert = {ln + QStringLiteral(" NOT IN (%1, %2)").arg(signing::kNone).arg(signing::kDeveloping)};
        QStringList moves = {QStringLiteral("(%1 = %3 AND %2 < %3 AND osl_adds_lines())").arg(ln, lo).arg(signing::kDeveloping), emptied};
        QStringList onUpdate = {changed("id"), QStringLiteral("%1 < 0 OR %1 > %2").arg(ln).arg(signing::kTop)};
        for (const signing::Signature& s : signing::kSignatures) {
            onInsert << text("NEW", s.signer) + QStringLiteral(" <> ''") << col("NEW", s.day) + QStringLiteral(" IS NOT NULL");
            const QString from = !s.treeApproves
                ? QStringLiteral("%1 = %2").arg(lo).arg(s.level - 1)
                : QStringLiteral("(%1 = %2 OR (%1 < %3 AND %4))").arg(lo).arg(s.level - 1).arg(s.level).arg(assembly);
            const QString signer = QStringLiteral("osl_signs(%1) AND %2").arg(s.level).arg(isLogin("NEW", s.signer));
            moves << QStringLiteral("(%1 = %2 AND %3 AND %4)").arg(ln).arg(s.level).arg(from, signer);
            // the name and the day of a signature only with the signer's own name, at its level or above
            // the approver's put again only by a tree's approval; another's put again replaces
            // the signer below the top level, one's own stays as put
            const QString again = !s.treeApproves
                ? QStringLiteral(" AND %1 < %2 AND (%3 < %4 OR NOT %5)")
                      .arg(ln)
                      .arg(signing::kTop)
                      .arg(lo)
                      .arg(s.level)
                      .arg(isLogin("OLD", s.signer))
                : QStringLiteral(" AND (%1 <> %2 OR %3)").arg(lo).arg(s.level).arg(assembly);
            const QString signs = QStringLiteral("(%1 AND %2 >= %3%4)").arg(signer, ln).arg(s.level).arg(again);
            const QString nameChanged = text("NEW", s.signer) + QStringLiteral(" <> ") + text("OLD", s.signer);
            onUpdate << QStringLiteral("(%1 AND %2 = '' AND NOT %3)").arg(nameChanged, text("NEW", s.signer), emptied)
                     << QStringLiteral("(%1 AND %2 <> '' AND NOT %3)").arg(nameChanged, text("NEW", s.signer), signs)
                     << QStringLiteral("(%1 AND NOT %2)").arg(changed(s.day), signs);
        }
        onUpdate << QStringLiteral("(%1 <> %2 AND NOT (%3))").arg(ln, lo, moves.join(QStringLiteral(" OR ")));
        // the card's last edit names the writer himself (its day is the life rules')
        onInsert << QStringLiteral("(%1 <> '' AND NOT %2)").arg(text("NEW", "edit"), isLogin("NEW", "edit"));
        onUpdate << QStringLiteral("(%1 AND NOT %2)").arg(anyChanged({"edit", "datee"}), isLogin("NEW", "edit"));
        // An item's own columns: any item's by the catalogue of own items; a document's by every role
        // that writes items (the documents' catalogue); another item keeps its number, name, class and
        // description against the roles that add items and edit specifications (their lists write any
        // item's format, and the documents' catalogue renames an author in every item), and goes only
        // by that catalogue.
        auto document = [&](const char* row) {
            return exists("ClassDSI", QStringLiteral("\"id\" = %1 AND \"clgroup\" = %2").arg(col(row, "classid"), literal("Документация")));
        };
        onUpdate << QStringLiteral("(NOT osl_edits_items() AND %1 AND NOT (%2 AND %3))")
                        .arg(anyChanged({"classid", "partnumb", "kodname", "descript"}), document("OLD"),
                             document("NEW"));
        const QStringList needs = QStringList{QStringLiteral("DSI"), QStringLiteral("ClassDSI")} + spcTables;
        rules.push_back({QStringLiteral("DSI"), QStringLiteral("INSERT"), onInsert.join(QStringLiteral(" OR ")), needs});
        rules.push_back({QStringLiteral("DSI"), QStringLiteral("UPDATE"), onUpdate.join(QStringLiteral(" OR ")), needs});
        rules.push_back({QStringLiteral("DSI"), QStringLiteral("DELETE"),
                         QStringLiteral("NOT osl_edits_items() AND NOT %1").arg(document("OLD")), needs});
    }

    // Lines of a developed specification: only its developer adds, changes or deletes them, as the
    // editors (the where-used replacement too) refuse everybody else. What the other windows write
    // into any specification whatever its level stays open: a replacement row's merge points the lines
    // of a row of the system manufacturer with a code of its own at the component's base row (the
    // system manufacturer's, code "<>"), a material's base-unit change rescales the amounts and
    // units of its lines, and the where-used window changes the quantity of a part's material line
    // without the developer's rule (a kit is cleared and reloaded by its own window).
    // A base-unit change journals itself and moves the material before its lines: a line and its
    // technological data are rescaled only into the material's present unit from another, by the
    // login whose journal row of today names that unit as the material's new one.
    auto rescaled = [&](const QString& material) {
        return sql(R"((coalesce(OLD."mu", '') <> coalesce(NEW."mu", '') AND EXISTS (
                          SELECT 1 FROM {Material} AS m, {LogItem} AS j
                          WHERE m."id" = ({material}) AND m."mu" = NEW."mu"
                            AND j."itemtabl" = 5 AND j."itemid" = m."id" AND j."new" = m."mu"
                            AND osl_is_login(j."author") AND {today} AND {unitChange})))",
                   {{"material", material},
                    {"today", ruletext::isToday(QStringLiteral("j.\"date\""))},
                    {"unitChange", ofType("j", "Изменена единица измерения")}});
    };
    const QStringList rescaleNeeds = {QStringLiteral("Material"), QStringLiteral("LogItem"), QStringLiteral("LogAction"),
                                      QStringLiteral("D28M")};
    {
        struct Lines {
            const char* table;
            std::initializer_list<const char*> others; // the columns beside the owner and the row
            std::initializer_list<const char*> rescaled;
            const char* rows; // the replacement-table rows its lines name (none: items)
            bool amountAlone; // the where-used window's quantity of a part's material, whoever developed it
        };
        const Lines lines[] = {
            {"SpecDSI", {"partid", "pozn", "amount", "descriptspc"}, {}, nullptr, false},
            {"SpcK", {"partid", "pozn", "amount", "descriptspc"}, {}, "D28K", false},
            {"SpcR", {"partid", "pozn", "refdes", "descriptspc"}, {}, "D28R", false},
            {"SpcM", {"partid", "pozn", "amount", "mu", "descriptspc"}, {"amount", "mu"}, "D28M", false},
            {"SpcC", {"partid", "amount", "mu", "descriptspc"}, {"amount", "mu"}, "D28M", true},
        };
        // the developed level, whose lines only its developer writes
        const signing::Signature* alone = nullptr;
        for (const signing::Signature& s : signing::kSignatures)
            if (s.signerAloneEdits)
                alone = &s;
        // a kit's lines are the kit window's, whatever its level
        const QString kit = sql(R"(SELECT "id" FROM {ClassDSI} WHERE "clname" = '_Kit')");
        auto developedByAnother = [&](const char* row) {
            return sql(R"(EXISTS (SELECT 1 FROM {DSI} WHERE "id" = {row}."assmid" AND coalesce("signature", 0) = {developed}
                                  AND NOT osl_is_login("{developer}") AND "classid" NOT IN ({kit})))",
                       {{"row", QString::fromLatin1(row)},
                        {"developed", QString::number(alone->level)},
                        {"developer", QString::fromLatin1(alone->signer)},
                        {"kit", kit}});
        };
        // A line of a checked or approved specification (a kit's aside) is added, changed or deleted
        // only with its journal row: a row of the specification journal naming its assembly (the part
        // number before the execution's dash), by the writer, of today and written in this very
        // transaction (osl_journalled, which nobody sets by hand).
        int journalledFrom = signing::kTop + 1;
        for (const signing::Signature& s : signing::kSignatures)
            if (s.journalled)
                journalledFrom = std::min(journalledFrom, s.level);
        auto unjournalled = [&](const char* row) {
            return sql(R"(EXISTS (SELECT 1 FROM {DSI} AS a WHERE a."id" = {row}."assmid"
                                  AND coalesce(a."signature", 0) >= {journalledFrom}
                                  AND NOT EXISTS (SELECT 1 FROM {ClassDSI} WHERE "id" = a."classid" AND "clname" = '_Kit')
                                  AND NOT EXISTS (SELECT 1 FROM {LogSpc} AS j WHERE {today}
                                                  AND j."assmpn" = osl_base_pn(a."partnumb") AND osl_is_login(j."author")
                                                  AND osl_journalled(j."id"))))",
                       {{"row", QString::fromLatin1(row)},
                        {"journalledFrom", QString::number(journalledFrom)},
                        {"today", ruletext::isToday(QStringLiteral("j.\"date\""))}});
        };
        for (const Lines& l : lines) {
            const QString t = QString::fromLatin1(l.table);
            QStringList needs = {t, QStringLiteral("DSI"), QStringLiteral("ClassDSI"), QStringLiteral("LogSpc")};
            // only the given columns changed
            auto onlyChanged = [&](std::initializer_list<const char*> cols) {
                QStringList kept = {changed("id"), changed("assmid")};
                for (const char* c : l.others)
                    if (std::find_if(cols.begin(), cols.end(), [&](const char* x) { return qstrcmp(x, c) == 0; }) == cols.end())
                        kept << changed(c);
                return QStringLiteral("NOT (%1)").arg(kept.join(QStringLiteral(" OR ")));
            };
            QStringList open;
            if (l.rows) {
                // the merge: the line moves from a system manufacturer's row with a code to its
                // component's base row; any other row put in is the where-used replacement's edit
                needs << QString::fromLatin1(l.rows) << QStringLiteral("Mnf");
                open << sql(R"(({onlyRow} AND EXISTS (SELECT 1 FROM {rows} AS a, {rows} AS b, {Mnf} AS m
                                                      WHERE a."id" = OLD."partid" AND b."id" = NEW."partid" AND a."pkiid" = b."pkiid"
                                                        AND m."mnfname" = '<>' AND a."mnfid" = m."id" AND b."mnfid" = m."id"
                                                        AND b."partmnf" = '<>' AND coalesce(a."partmnf", '') <> '<>')))",
                            {{"onlyRow", onlyChanged({"partid"})}, {"rows", table(QString::fromLatin1(l.rows))}});
            }
            if (l.rescaled.size() > 0) {
                const QString material = sql(R"(SELECT "pkiid" FROM {D28M} WHERE "id" = NEW."partid")");
                open << QStringLiteral("(%1 AND %2)").arg(onlyChanged(l.rescaled), rescaled(material));
                needs << rescaleNeeds;
            }
            // what the journal does not hold: the merge, the rescale (journalled as the material's
            // change), a note and a position alone (a checked specification's positions are not
            // journalled, nor are notes), a line written as it was
            QStringList unlogged = open;
            unlogged << onlyChanged({"pozn", "descriptspc"});
            if (l.amountAlone)
                open << onlyChanged({"amount"});
            // a line written as it was
            open << onlyChanged({});
            rules.push_back({t, QStringLiteral("INSERT"), developedByAnother("NEW") + QStringLiteral(" OR ") + unjournalled("NEW"),
                             needs});
            rules.push_back({t, QStringLiteral("DELETE"), developedByAnother("OLD") + QStringLiteral(" OR ") + unjournalled("OLD"),
                             needs});
            // a role that adds no lines to the table (the technologist's merge and rescaling of
            // materials' lines) changes them only as those windows do
            rules.push_back({t, QStringLiteral("UPDATE"),
                             sql(R"((({byOld} OR {byNew} OR NOT osl_adds_lines_to({table})) AND NOT ({open}))
                                    OR (({unjournalledOld} OR {unjournalledNew}) AND NOT ({unlogged})))",
                                 {{"byOld", developedByAnother("OLD")},
                                  {"byNew", developedByAnother("NEW")},
                                  {"table", literal(l.table)},
                                  {"open", open.join(QStringLiteral(" OR "))},
                                  {"unjournalledOld", unjournalled("OLD")},
                                  {"unjournalledNew", unjournalled("NEW")},
                                  {"unlogged", unlogged.join(QStringLiteral(" OR "))}}),
                             needs});
        }
    }

    // The technological data of a material's lines: their norm and unit, beside the roles that
    // write the technological data, only by a base-unit change.
    for (const auto& [data, lines] : {std::pair{"TechDataM", "SpcM"}, std::pair{"TechDataC", "SpcC"}}) {
        const QString t = QString::fromLatin1(data);
        const QString material = sql(R"(SELECT d."pkiid" FROM {lines} AS s, {D28M} AS d WHERE s."id" = NEW."spcid" AND d."id" = s."partid")",
                                     {{"lines", table(QString::fromLatin1(lines))}});
        rules.push_back({t, QStringLiteral("UPDATE"),
                         QStringLiteral("NOT osl_adds_lines_to(%1) AND %2 AND NOT %3")
                             .arg(literal(data), anyChanged({"massaz", "mu"}), rescaled(material)),
                         QStringList{t, QString::fromLatin1(lines)} + rescaleNeeds});
    }

    // External codes: a role that does not write the codes' table (it adds none) only frees a code,
    // its flag back to 0, once no record names it: the catalogue's and the replacement table's
    // deletions free the code of the record they deleted.
    {
        QStringList held;
        QStringList needs = {QStringLiteral("ExtDbData")};
        for (const char* t : {"DSI", "D28K", "D28R", "D28M", "D28C"}) {
            held << exists(t, QStringLiteral("\"extidlink\" = OLD.\"extid\""));
            needs << QString::fromLatin1(t);
        }
        rules.push_back({QStringLiteral("ExtDbData"), QStringLiteral("UPDATE"),
                         QStringLiteral("NOT osl_adds_rows_to('ExtDbData') AND (%1 OR (%2 AND (coalesce(NEW.\"fluse\", 0) <> 0 "
                                        "OR %3)))")
                             .arg(anyChanged({"id", "extid", "extname", "prise"}), changed("fluse"),
                                  held.join(QStringLiteral(" OR "))),
                         needs});
    }

    // Journals: a row is written in the writer's own name and not changed afterwards; of the
    // specification journal the merge adds executions to the writer's own row of the day, and the
    // change notice number is filled in later.
    for (const char* j : {"LogSpc", "LogD28", "LogItem"}) {
        const QString t = QString::fromLatin1(j);
        rules.push_back({t, QStringLiteral("INSERT"), QStringLiteral("NOT ") + isLogin("NEW", "author"), {t}});
        rules.push_back({t, QStringLiteral("DELETE"), always, {t}});
    }
    {
        const QString others = anyChanged({"id", "date", "time", "assmpn", "assmkn", "actionid", "pozn", "partpn",
                                           "partkn", "old", "new", "author", "spctabl"});
        rules.push_back({QStringLiteral("LogSpc"), QStringLiteral("UPDATE"),
                         QStringLiteral("%1 OR (%2 AND NOT %3)").arg(others, changed("isp"), isLogin("OLD", "author")),
                         {QStringLiteral("LogSpc")}});
    }
    for (const char* j : {"LogD28", "LogItem"})
        rules.push_back({QString::fromLatin1(j), QStringLiteral("UPDATE"), always, {QString::fromLatin1(j)}});
    // A signature's row names its new signer, the writer himself, whose name the item holds now at the
    // level of the row's change type; a signature put replaces nobody ("-"), a replaced one names the
    // former signer.
    {
        QStringList kinds;
        for (const signing::Signature& s : signing::kSignatures) {
            const QString holds = exists("DSI", QStringLiteral("\"partnumb\" = NEW.\"partnumb\" AND osl_is_login(\"%1\")")
                                                    .arg(QLatin1String(s.signer)));
            auto of = [&](const char* type) { return ofType("NEW", type); };
            kinds << QStringLiteral("(%1 AND %2 = '-' AND %3)").arg(of(s.put), text("NEW", "old"), holds);
            if (s.replaced)
                kinds << QStringLiteral("(%1 AND %2)").arg(of(s.replaced), holds);
        }
        const QStringList needs = {QStringLiteral("LogSign"), QStringLiteral("LogAction"), QStringLiteral("DSI")};
        rules.push_back({QStringLiteral("LogSign"), QStringLiteral("INSERT"),
                         QStringLiteral("NOT %1 OR NOT (%2)").arg(isLogin("NEW", "new"), kinds.join(QStringLiteral(" OR "))),
                         needs});
        rules.push_back({QStringLiteral("LogSign"), QStringLiteral("UPDATE"), always, {QStringLiteral("LogSign")}});
        rules.push_back({QStringLiteral("LogSign"), QStringLiteral("DELETE"), always, {QStringLiteral("LogSign")}});
    }

    // Messages: sent in one's own name, unread, unanswered and unlocked; the question stays as sent;
    // only its addressee marks it read and answers it once, in his own name; only the one who answered
    // locks it; only its sender deletes it, while it is not locked.
    {
        const QString t = QStringLiteral("LogMsg");
        rules.push_back({t, QStringLiteral("INSERT"),
                         QStringLiteral("NOT %1 OR coalesce(NEW.\"datepv\", 0) <> 0 OR coalesce(NEW.\"dateo\", 0) <> 0 "
                                        "OR %2 <> '' OR %3 <> '' OR coalesce(NEW.\"lock\", 0) <> 0")
                             .arg(isLogin("NEW", "fromv"), text("NEW", "fromo"), text("NEW", "otvet")),
                         {t}});
        const QString answer = QStringLiteral("(%1 AND %2 AND coalesce(OLD.\"dateo\", 0) = 0)")
                                   .arg(isLogin("OLD", "tov"), isLogin("NEW", "fromo"));
        rules.push_back({t, QStringLiteral("UPDATE"),
                         QStringLiteral("%1 OR (%2 AND NOT %3) OR (%4 AND NOT %5) OR (%6 AND NOT %7)")
                             .arg(anyChanged({"id", "date", "time", "fromv", "tov", "assmpn", "assmkn", "vopros"}),
                                  changed("datepv"), isLogin("OLD", "tov"), anyChanged({"dateo", "fromo", "otvet"}), answer,
                                  changed("lock"), isLogin("OLD", "fromo")),
                         {t}});
        rules.push_back({t, QStringLiteral("DELETE"),
                         QStringLiteral("NOT %1 OR coalesce(OLD.\"lock\", 0) <> 0").arg(isLogin("OLD", "fromv")), {t}});
    }
    return rules;
}

} // namespace dao::detail
