#pragma once
// What each role may write straight into the database, whatever window it uses or none: one table
// of writes and of the roles that may make them, told by the rights mask the windows decide by (and
// the login, where a row belongs to one). The engine's tests ask it of every role's own connection
// on both engines; the start-up's tests ask it of the connection the program's own login opens,
// with the mask the login gave the windows.

#include "platform/dao/dao.h"

#include <QString>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rolewrites {

// The rows the writes act on, put in by an administrator ("ЖЖ" part numbers: none of a demo's).
//   ЖЖ.301.001 an assembly checked by petrov, developed by ivanov, with a line
//   ЖЖ.301.002 an assembly filled, unsigned; ЖЖ.301.003 an empty one
//   ЖЖ.305.001 an assembly approved by smirnov, with a line; ЖЖ.305.002 the same, its lines gone
//   ЖЖ.469.001 an assembly developed by ivanov, with a mechanical component's and a material's line
//              (the component's line at the system manufacturer's row with a code of its own, one of
//              three rows of that component)
//   ЖЖ.745.001..004 parts with a material line: checked, developed by ivanov, filled, approved
//   ЖЖ.002.001 a document nothing names
//   ЖЖ-КОД-1 an external code ЖЖ.745.004 holds, ЖЖ-КОД-2 one marked held that no record holds
// and a journal row of each kind by ivanov, a message from ivanov to petrov and one answered by
// petrov and locked.
inline void PutRows(dao::Database& db)
{
    auto item = [&](const char* cls, const char* pn, int level, const char* signers) {
        db.Execute(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, Utv, DateU) "
                                  "SELECT ID, '%1', 'Блок', %2, %3 FROM ClassDSI WHERE clName = '%4'")
                       .arg(QString::fromUtf8(pn))
                       .arg(level)
                       .arg(QString::fromUtf8(signers), QString::fromUtf8(cls)));
    };
    const char* none = "Null, Null, Null, Null, Null, Null";
    const char* developed = "'ivanov', 1, Null, Null, Null, Null";
    const char* checked = "'ivanov', 1, 'petrov', 2, Null, Null";
    const char* approved = "'ivanov', 1, 'petrov', 2, 'smirnov', 3";
    item("Сборка", "ЖЖ.301.001", 3, checked);
    item("Сборка", "ЖЖ.301.002", 1, none);
    item("Сборка", "ЖЖ.301.003", 0, none);
    item("Сборка", "ЖЖ.305.001", 4, approved);
    item("Сборка", "ЖЖ.305.002", 4, approved);
    item("Сборка", "ЖЖ.469.001", 2, developed);
    item("Деталь", "ЖЖ.745.001", 3, checked);
    item("Деталь", "ЖЖ.745.002", 2, developed);
    item("Деталь", "ЖЖ.745.003", 1, none);
    item("Деталь", "ЖЖ.745.004", 4, approved);
    item("Документация", "ЖЖ.002.001", 0, none);
    for (const char* pn : {"ЖЖ.301.001", "ЖЖ.301.002", "ЖЖ.305.001"})
        db.Execute(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) SELECT A.ID, P.ID, '1', 1 FROM DSI AS A, "
                                  "DSI AS P WHERE A.PartNumb = '%1' AND P.PartNumb = 'ЖЖ.745.003'")
                       .arg(QString::fromUtf8(pn)));
    // three replacement-table rows of one component: the system manufacturer's with a code of its
    // own, whose lines the merge moves to the component's base row (the system manufacturer's, code
    // "<>"), and another manufacturer's; a row of another component; the same three of a material
    const struct {
        int component;
        const char* code;
        const char* manufacturer;
        const char* table;
    } rows[] = {{-7, "ЖЖ-1", "<>", "D28K"},       {-7, "<>", "<>", "D28K"},       {-7, "ЖЖ-2", "<noname>", "D28K"},
                {-8, "ЖЖ-3", "<noname>", "D28K"}, {-5, "ЖЖ-5", "<>", "D28M"},     {-5, "<>", "<>", "D28M"},
                {-5, "ЖЖ-6", "<noname>", "D28M"}};
    for (const auto& r : rows)
        if (db.Execute(QStringLiteral("INSERT INTO %4 (PKIID, PartMnf, MnfID) SELECT %1, '%2', ID FROM Mnf WHERE MnfName = '%3'")
                           .arg(r.component)
                           .arg(QString::fromUtf8(r.code), QString::fromUtf8(r.manufacturer), QLatin1String(r.table)))
            != 1)
            throw std::runtime_error("no manufacturer " + std::string(r.manufacturer));
    // a material's line at the system manufacturer's coded row, in an unsigned specification
    db.Execute("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) SELECT A.ID, P.ID, '8', 1, 'кг' FROM DSI AS A, D28M AS P "
               "WHERE A.PartNumb = 'ЖЖ.301.002' AND P.PartMnf = 'ЖЖ-5'");
    db.Execute("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) SELECT ID, (SELECT ID FROM D28K WHERE PartMnf = 'ЖЖ-1'), "
               "'2', 1 FROM DSI WHERE PartNumb = 'ЖЖ.469.001'");
    db.Execute("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) SELECT ID, 1, '3', 1, 'кг' FROM DSI WHERE PartNumb = 'ЖЖ.469.001'");
    for (const char* pn : {"ЖЖ.745.001", "ЖЖ.745.002", "ЖЖ.745.003", "ЖЖ.745.004"})
        db.Execute(QStringLiteral("INSERT INTO SpcC (AssmID, PartID, Amount, MU) SELECT ID, 1, 1, 'кг' FROM DSI WHERE PartNumb = '%1'")
                       .arg(QString::fromUtf8(pn)));
    // two external codes: one that a record still holds, one whose holder is gone
    db.Execute("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES ('ЖЖ-КОД-1', 'занят', 2, 0), "
               "('ЖЖ-КОД-2', 'свободен', 2, 0)");
    db.Execute("UPDATE DSI SET ExtIDlink = 'ЖЖ-КОД-1' WHERE PartNumb = 'ЖЖ.745.004'");
    db.Execute("INSERT INTO LogMsg (FromV, ToV, Vopros) VALUES ('ivanov', 'petrov', 'вопрос')");
    db.Execute("INSERT INTO LogMsg (FromV, ToV, Vopros, DateO, FromO, Otvet, Lock) "
               "VALUES ('ivanov', 'petrov', 'отвечен', 46000, 'petrov', 'да', True)");
    db.Execute("INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author) VALUES ('ЖЖ.301.001', 1, '-', 'ivanov')");
    db.Execute("INSERT INTO LogD28 (PartNumb, ActionID, Author) VALUES ('R1', 1, 'ivanov')");
    db.Execute("INSERT INTO LogItem (ItemPN, ActionID, Author) VALUES ('R1', 1, 'ivanov')");
    db.Execute("INSERT INTO LogSign (PartNumb, ActionID, Old, New) VALUES ('ЖЖ.301.001', 17, '-', 'ivanov')");
}

// Who may write: the rights mask the login gave the windows, and the login.
using Who = std::function<bool(int mask, const QString& login)>;

struct Write {
    const char* sql; // "<login>" the connection's login, "<other>" another's
    Who allowed;
};

inline bool Any(int mask, int bits) { return (mask & bits) != 0; }

// The table. A slip in a rule shows as a role allowed or refused against its row here.
inline const std::vector<Write>& Writes()
{
    const Who nobody = [](int, const QString&) { return false; };
    const Who everyone = [](int, const QString&) { return true; };
    auto login = [](const char* name) { return Who([name](int, const QString& l) { return l == QLatin1String(name); }); };
    auto bits = [](int b) { return Who([b](int m, const QString&) { return Any(m, b); }); };
    // signatures: bit 0 developed, 1 checked, 2 approved
    const Who developer = bits(0x1), checker = bits(0x2), approver = bits(0x4);
    // the catalogue of own items (bit 6); with the documents' catalogue, the specifications' upload and
    // the kit window (bit 9), the writers of items
    const Who items = bits(0x40);
    const Who catalogue = bits(0x40 | 0x200);
    // the editors of specifications: assemblies (bits 6, 9), parts' materials (bit 8 and the technologist)
    const Who editors = bits(0x40 | 0x100 | 0x200);
    // the editors of an assembly's lines, and of ivanov's developed specification: ivanov alone
    const Who assmLines = catalogue;
    const Who ivanovsLines = [](int m, const QString& l) { return Any(m, 0x40 | 0x200) && l == QLatin1String("ivanov"); };
    // a part's material lines: the designers and the technologist
    const Who partLines = bits(0x40 | 0x100 | 0x200);
    const Who ivanovsPartLines = [](int m, const QString& l) { return Any(m, 0x40 | 0x100 | 0x200) && l == QLatin1String("ivanov"); };
    // the technologist's code links beside the catalogue
    const Who codeLinks = [](int m, const QString&) { return Any(m, 0x40 | 0x200) || m == 0x4500; };
    // the external codes' table: the technologist's; the code of a record the catalogue (bits 6, 9)
    // or the replacement table (bits 12-15) deleted is freed by its deleter
    const Who technologist = [](int m, const QString&) { return m == 0x4500; };
    const Who codeFreers = [](int m, const QString&) { return Any(m, 0x40 | 0x200 | 0xF000); };

#define ITEM(column, value)                                                                                            \
    "INSERT INTO DSI (ClassID, PartNumb, KodName, " column ") SELECT ClassID, 'ЖЖ.301.009', 'Блок', " value            \
    " FROM DSI WHERE PartNumb = 'ЖЖ.301.002'"
    static const std::vector<Write> writes = {
        // a new item carries no signature
        {ITEM("Signature", "1"), catalogue},
        {ITEM("Signature", "2"), nobody},
        {ITEM("Signature", "4"), nobody},
        {ITEM("Razrab", "'<login>'"), nobody},
        {ITEM("DateR", "<today>"), nobody},
        {ITEM("Prov", "'<login>'"), nobody},
        {ITEM("Utv, DateU", "'<login>', <today>"), nobody},
        // signing: the next level with one's own name and day
        {"UPDATE DSI SET Signature = 2, Razrab = '<login>', DateR = <today> WHERE PartNumb = 'ЖЖ.301.002'", developer},
        {"UPDATE DSI SET Signature = 3, Prov = '<login>', DateP = <today> WHERE PartNumb = 'ЖЖ.469.001'", checker},
        {"UPDATE DSI SET Signature = 3, Prov = '<login>', DateP = <today> WHERE PartNumb = 'ЖЖ.745.002'", checker},
        {"UPDATE DSI SET Signature = 4, Utv = '<login>', DateU = <today> WHERE PartNumb = 'ЖЖ.301.001'", approver},
        {"UPDATE DSI SET Signature = 4, Utv = '<login>', DateU = <today> WHERE PartNumb = 'ЖЖ.745.001'", approver},
        // the approval of a tree: an assembly of any level, an approved one approved again; a part
        // only from checked, as the lists' and the tree's menus offer it
        {"UPDATE DSI SET Signature = 4, Utv = '<login>', DateU = <today> WHERE PartNumb = 'ЖЖ.301.002'", approver},
        {"UPDATE DSI SET Signature = 4, Utv = '<login>', DateU = <today> WHERE PartNumb = 'ЖЖ.301.003'", approver},
        {"UPDATE DSI SET Utv = '<login>', DateU = <today> WHERE PartNumb = 'ЖЖ.305.001'", approver},
        {"UPDATE DSI SET Signature = 4, Utv = '<login>', DateU = <today> WHERE PartNumb = 'ЖЖ.745.002'", nobody},
        {"UPDATE DSI SET Signature = 4, Utv = '<login>', DateU = <today> WHERE PartNumb = 'ЖЖ.745.003'", nobody},
        {"UPDATE DSI SET Utv = '<login>', DateU = <today> WHERE PartNumb = 'ЖЖ.745.004'", nobody},
        // a signature replaced at its level or above, in one's own name; one's own is not put again
        {"UPDATE DSI SET Razrab = '<login>', DateR = <today> WHERE PartNumb = 'ЖЖ.301.001'",
         [developer](int m, const QString& l) { return developer(m, l) && l != QLatin1String("ivanov"); }},
        {"UPDATE DSI SET Prov = '<login>', DateP = <today> WHERE PartNumb = 'ЖЖ.301.001'",
         [checker](int m, const QString& l) { return checker(m, l) && l != QLatin1String("petrov"); }},
        {"UPDATE DSI SET DateR = <today> WHERE PartNumb = 'ЖЖ.301.001'", nobody},
        {"UPDATE DSI SET DateP = <today> WHERE PartNumb = 'ЖЖ.745.001'", nobody},
        // another's name, no name, a day alone, a name below its level, a level skipped or beyond the top
        {"UPDATE DSI SET Signature = 2, Razrab = '<other>', DateR = <today> WHERE PartNumb = 'ЖЖ.301.002'", nobody},
        {"UPDATE DSI SET Razrab = '<other>' WHERE PartNumb = 'ЖЖ.301.001'", nobody},
        {"UPDATE DSI SET Signature = 2 WHERE PartNumb = 'ЖЖ.301.002'", nobody},
        {"UPDATE DSI SET Signature = 4 WHERE PartNumb = 'ЖЖ.301.001'", nobody},
        {"UPDATE DSI SET Signature = 4, Utv = '<other>', DateU = <today> WHERE PartNumb = 'ЖЖ.301.001'", nobody},
        {"UPDATE DSI SET DateR = <today> WHERE PartNumb = 'ЖЖ.301.002'", nobody},
        {"UPDATE DSI SET DateU = <today> WHERE PartNumb = 'ЖЖ.301.001'", nobody},
        {"UPDATE DSI SET Razrab = '<login>', DateR = <today> WHERE PartNumb = 'ЖЖ.301.002'", nobody},
        {"UPDATE DSI SET Signature = 3, Prov = '<login>', DateP = <today> WHERE PartNumb = 'ЖЖ.301.002'", nobody},
        {"UPDATE DSI SET Signature = 9 WHERE PartNumb = 'ЖЖ.305.001'", nobody},
        {"UPDATE DSI SET Signature = 5, Utv = '<login>', DateU = <today> WHERE PartNumb = 'ЖЖ.305.001'", nobody},
        // names cleared and levels lowered only when an editor has emptied the specification; the
        // first lines raise 0 to 1, by the roles that write lines
        {"UPDATE DSI SET Utv = Null, Prov = Null, Signature = 1 WHERE PartNumb = 'ЖЖ.301.001'", nobody},
        {"UPDATE DSI SET Utv = Null WHERE PartNumb = 'ЖЖ.305.001'", nobody},
        {"UPDATE DSI SET Utv = '', Signature = 3 WHERE PartNumb = 'ЖЖ.305.001'", nobody},
        {"UPDATE DSI SET Razrab = '', Prov = '', Utv = '', Signature = 0, Edit = 'x' WHERE PartNumb = 'ЖЖ.305.001'", nobody},
        {"UPDATE DSI SET Razrab = '', Prov = '', Utv = '', Signature = 0, Edit = '<login>', DateE = <today> WHERE PartNumb = "
         "'ЖЖ.305.002'",
         editors},
        {"UPDATE DSI SET Signature = 1, Edit = '<login>', DateE = <today> WHERE PartNumb = 'ЖЖ.301.003'", editors},
        // the card's last edit: the writer's own name and today, as the editors stamp it
        {"UPDATE DSI SET Edit = '<login>', DateE = <today> WHERE PartNumb = 'ЖЖ.305.001'", editors},
        {"UPDATE DSI SET Edit = '<other>', DateE = <today> WHERE PartNumb = 'ЖЖ.305.001'", nobody},
        {"UPDATE DSI SET Edit = '<login>', DateE = <today> - 30 WHERE PartNumb = 'ЖЖ.305.001'", nobody},
        {"UPDATE DSI SET DateE = <today> WHERE PartNumb = 'ЖЖ.305.001'", nobody},
        {"UPDATE DSI SET Edit = '' WHERE PartNumb = 'ЖЖ.301.001'", nobody},
        {ITEM("Edit, DateE", "'<login>', <today>"), catalogue},
        {ITEM("DateE", "<today>"), catalogue},
        {ITEM("Edit, DateE", "'<other>', <today>"), nobody},
        {ITEM("DateE", "<today> - 2"), nobody},
        {"UPDATE DSI SET Signature = 1 WHERE PartNumb = 'ЖЖ.301.003'", editors},
        // an item's own columns: by the catalogue of own items, a document's by the documents' catalogue
        // too (within the documents' classes); an item goes by its catalogue; the code link by the
        // technologist too; an approved item's number only with its item journal row (write_rules_test)
        {"UPDATE DSI SET PartNumb = 'ЖЖ.301.008' WHERE PartNumb = 'ЖЖ.301.002'", items},
        {"UPDATE DSI SET PartNumb = 'ЖЖ.305.009' WHERE PartNumb = 'ЖЖ.305.001'", nobody},
        {"UPDATE DSI SET KodName = 'x', Descript = 'x' WHERE PartNumb = 'ЖЖ.745.004'", items},
        {"UPDATE DSI SET ClassID = (SELECT ID FROM ClassDSI WHERE clName = 'Комплект') WHERE PartNumb = 'ЖЖ.301.003'", items},
        {"UPDATE DSI SET PartNumb = 'ЖЖ.002.009', KodName = 'x', Form = 'А3', Author = 'x' WHERE PartNumb = 'ЖЖ.002.001'",
         catalogue},
        {"UPDATE DSI SET ClassID = (SELECT ID FROM ClassDSI WHERE clName = 'Сборочный чертеж') WHERE PartNumb = 'ЖЖ.002.001'",
         catalogue},
        {"UPDATE DSI SET ClassID = (SELECT ID FROM ClassDSI WHERE clName = 'Сборка') WHERE PartNumb = 'ЖЖ.002.001'", items},
        {"DELETE FROM DSI WHERE PartNumb = 'ЖЖ.002.001'", catalogue},
        {"DELETE FROM DSI WHERE PartNumb = 'ЖЖ.301.003'", items},
        {"UPDATE DSI SET SubAssm = True, Drawing = 'x', Form = 'А3', Author = 'x' WHERE PartNumb = 'ЖЖ.301.003'", catalogue},
        {"UPDATE DSI SET ExtIDlink = 'x' WHERE PartNumb = 'ЖЖ.305.001'", codeLinks},
        // a code is freed once no record holds it; nothing else of the codes' table is written but by
        // the technologist
        {"UPDATE ExtDbData SET flUse = 0 WHERE ExtID = 'ЖЖ-КОД-2'", codeFreers},
        {"UPDATE ExtDbData SET flUse = 0 WHERE ExtID = 'ЖЖ-КОД-1'", technologist},
        {"UPDATE ExtDbData SET flUse = 3 WHERE ExtID = 'ЖЖ-КОД-2'", technologist},
        {"UPDATE ExtDbData SET flUse = 0, ExtName = 'x' WHERE ExtID = 'ЖЖ-КОД-2'", technologist},
        {"UPDATE ExtDbData SET ExtID = 'ЖЖ-КОД-3' WHERE ExtID = 'ЖЖ-КОД-2'", technologist},
        {"DELETE FROM ExtDbData WHERE ExtID = 'ЖЖ-КОД-2'", technologist},
        // the lines of a developed specification: its developer's; a replacement row's merge (the lines
        // of the system manufacturer's row with a code moved to the component's base row) and a material's base-unit change reach them
        // whoever runs them
        {"UPDATE SpcK SET Amount = 5 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.469.001')", ivanovsLines},
        {"UPDATE SpcK SET PozN = '7' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.469.001')", ivanovsLines},
        {"DELETE FROM SpcK WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.469.001')", ivanovsLines},
        {"INSERT INTO SpcK (AssmID, PartID, PozN, Amount) SELECT ID, 2, '9', 1 FROM DSI WHERE PartNumb = 'ЖЖ.469.001'",
         ivanovsLines},
        {"INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) SELECT A.ID, P.ID, '9', 1 FROM DSI AS A, DSI AS P WHERE "
         "A.PartNumb = 'ЖЖ.469.001' AND P.PartNumb = 'ЖЖ.745.003'",
         ivanovsLines},
        {"UPDATE SpcK SET PartID = (SELECT ID FROM D28K WHERE PKIID = -7 AND PartMnf = '<>') WHERE AssmID = (SELECT ID FROM "
         "DSI WHERE PartNumb = 'ЖЖ.469.001')",
         assmLines},
        // another row of the component or another component put in (the where-used replacement) is
        // an edit of the specification
        {"UPDATE SpcK SET PartID = (SELECT ID FROM D28K WHERE PartMnf = 'ЖЖ-2') WHERE AssmID = (SELECT ID FROM DSI WHERE "
         "PartNumb = 'ЖЖ.469.001')",
         ivanovsLines},
        {"UPDATE SpcK SET PartID = (SELECT ID FROM D28K WHERE PartMnf = 'ЖЖ-3') WHERE AssmID = (SELECT ID FROM DSI WHERE "
         "PartNumb = 'ЖЖ.469.001')",
         ivanovsLines},
        // a material's line in an unsigned specification: its row changed by the editors; the merge
        // of the system rows by the technologist too, who changes nothing else of it
        {"UPDATE SpcM SET PartID = (SELECT ID FROM D28M WHERE PKIID = -5 AND PartMnf = '<>') WHERE PozN = '8' AND AssmID = "
         "(SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.301.002')",
         [](int m, const QString&) { return Any(m, 0x200) || m == 0x4500; }},
        {"UPDATE SpcM SET PartID = (SELECT ID FROM D28M WHERE PartMnf = 'ЖЖ-6') WHERE PozN = '8' AND AssmID = "
         "(SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.301.002')",
         bits(0x200)},
        {"UPDATE SpcM SET PartID = (SELECT ID FROM D28M WHERE PKIID = -5 AND PartMnf = '<>'), PozN = '9' WHERE PozN = '8' "
         "AND AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.301.002')",
         bits(0x200)},
        // a line's amount and unit only as the specification's editors write them: a material's
        // base-unit change rescales them only together with its journal row (the engine's tests)
        {"UPDATE SpcM SET Amount = 1000, MU = 'г' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.469.001')", ivanovsLines},
        {"UPDATE SpcM SET Amount = 1000 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.469.001')", ivanovsLines},
        {"UPDATE SpcM SET Amount = 1000, MU = 'г' WHERE PozN = '8' AND AssmID = (SELECT ID FROM DSI WHERE PartNumb = "
         "'ЖЖ.301.002')",
         bits(0x200)},
        {"UPDATE SpcM SET DescriptSpc = 'x' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.469.001')", ivanovsLines},
        {"UPDATE SpcC SET DescriptSpc = 'x' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.745.002')", ivanovsPartLines},
        {"DELETE FROM SpcC WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.745.002')", ivanovsPartLines},
        // (the quantity alone of a part's material by the where-used window, whoever developed the part)
        {"UPDATE SpcC SET Amount = 3 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.745.002')", partLines},
        {"UPDATE SpcC SET Amount = 3, MU = 'г' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.745.002')",
         ivanovsPartLines},
        {"UPDATE SpcC SET DescriptSpc = 'x' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.745.003')", partLines},
        // journals: in the writer's own name, dated now; a signature's row by the signer the item
        // holds, put today (the signatures of the fixture's items are of old days: their rows are
        // written by no one now, a second approver's row of an approved item among them)
        {"INSERT INTO LogSign (PartNumb, KodName, ActionID, Old, New, [Date]) VALUES ('ЖЖ.301.001', 'Блок', 19, '-', 'smirnov', "
         "<today>)",
         nobody},
        {"INSERT INTO LogSign (PartNumb, KodName, ActionID, Old, New, [Date]) VALUES ('ЖЖ.301.001', 'Блок', 19, '-', '<login>', "
         "<today>)",
         nobody},
        {"INSERT INTO LogSign (PartNumb, ActionID, Old, New, [Date]) VALUES ('ЖЖ.301.001', 17, 'sidorova', '<login>', <today>)",
         nobody},
        {"INSERT INTO LogSign (PartNumb, ActionID, Old, New, [Date]) VALUES ('ЖЖ.301.001', 20, 'sidorova', '<login>', <today>)",
         nobody},
        {"INSERT INTO LogSign (PartNumb, KodName, ActionID, Old, New, [Date]) VALUES ('ЖЖ.305.001', 'Блок', 19, '-', '<login>', "
         "<today>)",
         nobody},
        {"INSERT INTO LogSign (PartNumb, ActionID, Old, New, [Date]) VALUES ('ЖЖ.301.001', 1, '-', '<login>', <today>)", nobody},
        {"INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author, [Date], [Time]) VALUES ('ЖЖ.301.001', 1, '-', '<other>', <today>, "
         "<time>)",
         nobody},
        {"INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author, [Date], [Time]) VALUES ('ЖЖ.301.001', 1, '-', '<login>', <today>, "
         "<time>)",
         everyone},
        {"INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author) VALUES ('ЖЖ.301.001', 1, '-', '<login>')", nobody},
        {"INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author, [Date]) VALUES ('ЖЖ.301.001', 1, '-', '<login>', <today>)", nobody},
        {"INSERT INTO LogD28 (PartNumb, ActionID, Author, [Date]) VALUES ('R2', 1, '<other>', <today>)", nobody},
        {"INSERT INTO LogD28 (PartNumb, ActionID, Author, [Date]) VALUES ('R2', 1, '<login>', <today>)", everyone},
        {"INSERT INTO LogD28 (PartNumb, ActionID, Author) VALUES ('R2', 1, '<login>')", nobody},
        {"INSERT INTO LogItem (ItemPN, ActionID, Author, [Date], [Time]) VALUES ('R2', 1, '<other>', <today>, <time>)", nobody},
        {"INSERT INTO LogItem (ItemPN, ActionID, Author, [Date], [Time]) VALUES ('R2', 1, '<login>', <today>, <time>)", everyone},
        {"INSERT INTO LogItem (ItemPN, ActionID, Author) VALUES ('R2', 1, '<login>')", nobody},
        {"INSERT INTO LogAction (ChangeType) VALUES ('Подпись снята')", nobody},
        // and not changed afterwards, but for the executions merged into one's own row of the day and
        // the change notice number, which the journal's window gives bit 9
        {"UPDATE LogSpc SET Author = '<other>'", nobody},
        {"UPDATE LogSpc SET Isp = '-,-01'", login("ivanov")},
        {"UPDATE LogSpc SET NomerIzv = 'И-1'", bits(0x200)},
        {"UPDATE LogSign SET New = '<login>'", nobody},
        {"UPDATE LogD28 SET Author = '<login>'", nobody},
        {"UPDATE LogItem SET Author = '<login>'", nobody},
        {"UPDATE LogAction SET ChangeType = 'Подпись снята' WHERE ID = 19", nobody},
        {"DELETE FROM LogSpc", nobody},
        {"DELETE FROM LogSign", nobody},
        {"DELETE FROM LogD28", nobody},
        {"DELETE FROM LogItem", nobody},
        // messages: sent in one's own name, unread, unanswered, unlocked
        {"INSERT INTO LogMsg (FromV, ToV, Vopros) VALUES ('<other>', 'petrov', 'x')", nobody},
        {"INSERT INTO LogMsg (FromV, ToV, Vopros, [Date], [Time]) VALUES ('<login>', 'petrov', 'x', <today>, <time>)", everyone},
        {"INSERT INTO LogMsg (FromV, ToV, Vopros) VALUES ('<login>', 'petrov', 'x')", nobody},
        {"INSERT INTO LogMsg (FromV, ToV, Vopros, Lock) VALUES ('<login>', 'petrov', 'x', True)", nobody},
        {"INSERT INTO LogMsg (FromV, ToV, Vopros, DateO, FromO, Otvet) VALUES ('<login>', 'petrov', 'x', 1, 'petrov', 'да')", nobody},
        {"INSERT INTO LogMsg (FromV, ToV, Vopros, DatePV) VALUES ('<login>', 'petrov', 'x', <today>)", nobody},
        // the question stays as sent; only its addressee reads and answers it, once, in his own name
        {"UPDATE LogMsg SET FromV = 'kuznetsov' WHERE ToV = 'petrov'", nobody},
        {"UPDATE LogMsg SET Vopros = 'x' WHERE Vopros = 'вопрос'", nobody},
        {"UPDATE LogMsg SET DateO = <today>, FromO = 'sidorova', Otvet = 'x' WHERE Vopros = 'вопрос'", nobody},
        {"UPDATE LogMsg SET DateO = <today>, FromO = '<login>', Otvet = 'x' WHERE Vopros = 'вопрос'", login("petrov")},
        {"UPDATE LogMsg SET Otvet = 'x' WHERE Vopros = 'отвечен'", nobody},
        {"UPDATE LogMsg SET DatePV = <today> WHERE Vopros = 'вопрос'", login("petrov")},
        // only the one who answered locks and unlocks it
        {"UPDATE LogMsg SET Lock = False WHERE Vopros = 'отвечен'", login("petrov")},
        {"UPDATE LogMsg SET Lock = True WHERE Vopros = 'вопрос'", nobody},
        // only its sender deletes it, unlocked
        {"DELETE FROM LogMsg WHERE Vopros = 'отвечен'", nobody},
        {"DELETE FROM LogMsg WHERE Vopros = 'вопрос'", login("ivanov")},
    };
#undef ITEM
    return writes;
}

// The statement for a login: "<login>" its name, "<other>" another login's, "<today>" and "<time>"
// the database's day and time of day (a signature's day and a message's are the day they are put, a
// journal row's moment now).
inline QString For(const char* sql, const QString& login, double now)
{
    const QString other = login == QLatin1String("kuznetsov") ? QStringLiteral("volkova") : QStringLiteral("kuznetsov");
    const qint64 today = qint64(now);
    return QString::fromUtf8(sql)
        .replace(QLatin1String("<login>"), login)
        .replace(QLatin1String("<other>"), other)
        .replace(QLatin1String("<today>"), QString::number(today))
        .replace(QLatin1String("<time>"), QString::number(now - double(today), 'f', 8));
}

// The database's now as a Jet date, as its rules take it.
inline double Now(dao::Database& db) { return db.OpenRecordset(QStringLiteral("SELECT Now()")).Fields(0).toDouble(); }
// Its day.
inline qint64 Today(dao::Database& db) { return qint64(Now(db)); }

} // namespace rolewrites
