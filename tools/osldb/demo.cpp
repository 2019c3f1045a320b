// osldb demo: a new installation filled with one realistic product (classes, a product with its
// executions and assemblies four levels deep, parts, documents, purchased components of both
// designers with positional designators, materials, the replacement table, signatures, journal rows
// and messages) plus demo logins. --scale N adds N-1 generated product families of about a thousand
// items and ten thousand specification lines each, for benchmarks.
//
// The rows go in through prepared statements on the raw connection inside one transaction, so that
// a million lines take seconds. Text sizes are kept within the declared sizes by construction, since
// the raw connection does not check them.
#include "demo.h"

#include "osldb.h"

#include "platform/dao/Installation.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <sqlite3.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using std::string;

// Tag type whose bindOne overload binds SQL NULL, so a call can pass NULL for a column of whatever
// type. A literal 0 in its place would be stored as the number 0.
struct Null {};

// A prepared statement on the raw connection; run() binds its arguments in order and steps once.
class Stmt {
public:
    // Compiles the SQL once. When preparation fails, SQLite leaves st_ null and fail() throws out
    // of the constructor; the destructor then does not run, and there is nothing to release.
    Stmt(sqlite3* db, const string& sql) : db_(db) {
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr);
        if (rc != SQLITE_OK) fail(rc, sql);
    }
    // Finalizing has to come before the connection is closed. Filler keeps its statements in a
    // map, so they go when the Filler goes, which in FillDemo is before the caller closes the
    // database.
    ~Stmt() { sqlite3_finalize(st_); }
    // A copy would hold the same sqlite3_stmt pointer and finalize it a second time, so the type
    // cannot be copied; Filler stores it behind unique_ptr.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Executes; returns the new row's autonumber (for inserts).
    template <class... A> qint64 run(const A&... a) {
        bindAll(a...);
        int rc = sqlite3_step(st_);
        // The result code is already in rc, so the reset can come before the check. It leaves no
        // statement half-stepped even when fail() throws, and the next run() can bind straight
        // away.
        sqlite3_reset(st_);
        // SQLITE_ROW is accepted beside SQLITE_DONE, so a statement that yields a row is no error
        // here; the row is simply dropped. sqlite3_sql gives the text with its question marks, not
        // the bound values.
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc, sqlite3_sql(st_));
        // The rowid belongs to the connection, not to this statement. It means something only
        // directly after a successful insert; after another kind of statement it is still the ID
        // of some earlier insert.
        return sqlite3_last_insert_rowid(db_);
    }
    // First column of the first row as a whole number, -1 when there is no row.
    template <class... A> qint64 value(const A&... a) {
        bindAll(a...);
        int rc = sqlite3_step(st_);
        // The column has to be read before the reset below, which ends the row. No row gives -1,
        // and callers test for id < 0; a NULL in the column would come back as 0, as
        // sqlite3_column_int64 converts it.
        qint64 v = rc == SQLITE_ROW ? sqlite3_column_int64(st_, 0) : -1;
        sqlite3_reset(st_);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc, sqlite3_sql(st_));
        return v;
    }

private:
    // The comma fold runs left to right, so the first argument goes to parameter 1, the second to
    // 2 and so on. Pass exactly one argument per question mark: sqlite3_reset keeps old bindings,
    // so a parameter left out would silently reuse the value of the previous call.
    template <class... A> void bindAll(const A&... a) {
        // SQLite refuses to bind to a statement that has been stepped and not reset. run() and
        // value() reset after stepping as well; this one makes binding independent of how the last
        // call ended.
        sqlite3_reset(st_);
        int i = 0;
        (bindOne(++i, a), ...);
    }
    // Without an int overload a plain int argument would be ambiguous, since its conversions to
    // qint64 and to double rank equally. An unsigned or size_t argument has that problem still and
    // needs a cast at the call.
    void bindOne(int i, int v) { sqlite3_bind_int64(st_, i, v); }
    void bindOne(int i, qint64 v) { sqlite3_bind_int64(st_, i, v); }
    void bindOne(int i, double v) { sqlite3_bind_double(st_, i, v); }
    // SQLITE_TRANSIENT makes SQLite take its own copy. The arguments are often temporaries or a
    // scratch buffer that is overwritten next, while the binding lives on in the cached statement.
    // The length is in bytes, which for Cyrillic text in UTF-8 is about twice the number of
    // letters.
    void bindOne(int i, const string& v) { sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    // A null pointer becomes SQL NULL, which is how optional texts such as a description, a line
    // note or an absent signer reach the table. An empty string stays an empty string, so "" and
    // nullptr are different values to a caller.
    void bindOne(int i, const char* v) {
        if (v) sqlite3_bind_text(st_, i, v, -1, SQLITE_TRANSIENT);
        else sqlite3_bind_null(st_, i);
    }
    void bindOne(int i, Null) { sqlite3_bind_null(st_, i); }
    // Never returns: ThrowSqlite raises the error, and [[noreturn]] holds callers to that. During
    // a fill the exception travels up to FillDemo, which rolls the whole transaction back.
    [[noreturn]] void fail(int rc, const string& sql) {
        dao::detail::ThrowSqlite(db_, rc, QString::fromStdString(sql));
    }

    // Borrowed connection, never closed here; it has to outlive the statement.
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) dao::detail::ThrowSqlite(db, rc, QString::fromUtf8(sql));
}

// Day number counted from 30 December 1899, which is day 0. So 1 January 1900 gives 2 and 1
// January 2000 gives 36526. The date columns of the fill hold such whole numbers, and "ago" values
// are simply subtracted from today's.
int jetDay(const QDate& d) { return int(QDate(1899, 12, 30).daysTo(d)); }

// The demo logins and their role groups. Their names appear as authors, signers and in messages.
struct DemoUser {
    const char* name;
    const char* group;
};
// addDemoUsers makes two accounts from each entry. The same names are typed again as authors,
// signers and message partners in the fill and in the login list that RunDemo prints, so a renamed
// login has to be changed there too.
const DemoUser kDemoUsers[] = {{"ivanov", "Konstr"}, {"petrov", "AdvKonstr"}, {"sidorova", "Radist"},
                               {"kuznetsov", "Buyer"}, {"smirnov", "Chief"},   {"volkova", "Technolog"}};

// Signature of an assembly or part: level and the signers of levels 2, 3 and 4 with their days.
struct Sign {
    // Levels used below: 0 nothing signed, 1 filled in, 2 developed, 3 checked, 4 approved. Level
    // and names are set separately and nothing compares them, so whoever builds a Sign must keep
    // them in step. A null name means that signature was not put, whatever its day field holds.
    int level = 0;
    const char* razrab = nullptr;
    int dateR = 0;
    const char* prov = nullptr;
    int dateP = 0;
    const char* utv = nullptr;
    int dateU = 0;
};

// What the fill must remember of a DSI row. Specification lines refer to it by id, whereas first
// uses and journal rows store the part number and name as text, so those need pn and kn exactly as
// inserted.
struct Item {
    qint64 id = 0;
    string pn;
    string kn;
};

// A purchased component or material with its replacement-table rows: the base row and, when it has
// one, the row of its real manufacturer (the one specification lines refer to).
struct Pki {
    // ID in PKIK, PKIR or Material. Specification lines do not use it: they refer to the
    // replacement-table row in d28, which in turn points back here.
    qint64 id = 0;
    string pn;
    string code;
    string refPrefix; // positional designator letters of electronics components
    qint64 d28Base = 0;
    qint64 d28 = 0;
    // Unit of measure, set by material() alone. lineM and lineC copy it into each line, so a Pki
    // that came from pki() would give them an empty unit.
    string mu;
};

// Holds the whole state of one fill: cached statements, IDs by name and the items made so far. The
// steps build on each other through these maps, so they work only in the order run() calls them,
// and one Filler serves one fill inside the caller's transaction.
class Filler {
public:
    // Neither opens a transaction nor reads the database. today is a jetDay number from which the
    // dates of the fill are counted back.
    Filler(sqlite3* db, int today) : db_(db), today_(today) {}

    void run(int scale);

private:
    // statements, prepared on first use and kept
    Stmt& S(const string& sql) {
        // The full SQL text is the key, so a text is prepared once however many rows it writes.
        // Only table and column names may be spliced into it; a value spliced in would make a new
        // statement for each row. The returned reference stays valid while more statements are
        // added, because map nodes and the owned Stmt do not move.
        auto it = stmts_.find(sql);
        if (it == stmts_.end()) it = stmts_.emplace(sql, std::make_unique<Stmt>(db_, sql)).first;
        return *it->second;
    }

    qint64 cls(const string& table, const string& group, const string& name, const char* descr = nullptr);
    // Finds a row the new installation must already hold and never adds one. Names of tables and
    // columns cannot be bound as parameters, so they are joined into the SQL and have to be
    // literals of this program; the value itself is bound.
    qint64 sysId(const string& table, const string& column, const string& value) {
        qint64 id = S("SELECT ID FROM " + table + " WHERE " + column + " = ?").value(value);
        // Throwing here gives up the whole fill instead of storing -1 as a reference.
        if (id < 0) throw osl::Error(dao::errItemNotFound, QStringLiteral("system row %1 missing in %2")
                                                               .arg(QString::fromStdString(value), QString::fromStdString(table)));
        return id;
    }
    Item dsi(qint64 classId, const string& pn, const string& kn, const char* descr, const char* author,
             const char* form, const Sign& s, int created, const char* ext = nullptr);
    // Both columns hold part numbers, not IDs: the item, then the assembly it was first used in,
    // or "-" for a product. For an execution of an assembly the callers pass the base number
    // without its suffix.
    void firstUse(const string& pnD, const string& pnF) {
        S("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES (?, ?)").run(pnD, pnF);
    }
    Pki pki(const string& table, qint64 classId, const string& pn, const char* descr, const string& refPrefix);
    Pki material(qint64 classId, const string& pn, const char* descr, const string& mu, qint64 denId,
                 qint64 geomId, double geomVal);
    qint64 d28(const string& table, qint64 pkiId, qint64 mnfId, const string& partMnf, qint64 suppId,
               const string& partSupp, qint64 statId, const char* descr, const char* ext = "<>");
    // Gives a new catalogue item its neutral replacement-table row, with the "<>" maker, supplier
    // and status, and points d28 at it. Callers overwrite d28 when a real maker's row follows; an
    // item without one, such as shayba3, keeps using this row. It needs p.id, p.pn and the sys IDs
    // that run() looks up first.
    void baseRow(const string& d28Table, Pki& p) {
        p.d28Base = d28(d28Table, p.id, sysMnf_, p.pn, sysSupp_, "<>", sysStat_, nullptr);
        p.d28 = p.d28Base;
    }

    // Own items are referred to directly by their DSI ID. There is no replacement-table step here,
    // unlike in the three line methods for purchased items that follow.
    void lineD(const Item& assm, const Item& part, const char* poz, int amount, const char* note = nullptr) {
        S("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount, DescriptSpc) VALUES (?, ?, ?, ?, ?)")
            .run(assm.id, part.id, poz, amount, note);
    }
    // PartID takes p.d28, the row of a particular maker, not p.id. The Pki must therefore have its
    // final d28 before the first line is written.
    void lineK(const Item& assm, const Pki& p, const char* poz, int amount, const char* note = nullptr) {
        S("INSERT INTO SpcK (AssmID, PartID, PozN, Amount, DescriptSpc) VALUES (?, ?, ?, ?, ?)")
            .run(assm.id, p.d28, poz, amount, note);
    }
    // One SpcR row per designator: prefix + from .. prefix + to.
    void lineR(const Item& assm, const Pki& p, const char* poz, int from, int to) {
        // Both ends are included: prefix R with 5 and 8 writes R5, R6, R7 and R8. There is no
        // amount column in this insert, so the quantity is the number of rows; equal ends give one
        // row, and from above to gives none.
        for (int n = from; n <= to; ++n)
            S("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (?, ?, ?, ?)")
                .run(assm.id, p.d28, poz, p.refPrefix + std::to_string(n));
    }
    // Returns the ID of the line, which TechDataM needs to attach the technologist's data to it.
    qint64 lineM(const Item& assm, const Pki& p, const char* poz, double amount, const char* note = nullptr) {
        return S("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU, DescriptSpc) VALUES (?, ?, ?, ?, ?, ?)")
            .run(assm.id, p.d28, poz, amount, p.mu, note);
    }
    // The material a part is made of. The part stands in the AssmID column and there is no
    // position number. The returned line ID goes to techC.
    qint64 lineC(const Item& part, const Pki& p, double amount) {
        return S("INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (?, ?, ?, ?)").run(part.id, p.d28, amount, p.mu);
    }
    // spcId is the ID of a SpcC line, so lineC has to run first. The unit of the blank's mass is
    // fixed to kilograms in the SQL, and massa must be given in them.
    void techC(qint64 spcId, double trud, double massa, const char* blank, const char* how, const char* lwh) {
        S("INSERT INTO TechDataC (SpcID, Trud, MassaZ, MU, Zagotovka, TechDsc, LWH) VALUES (?, ?, ?, 'кг', ?, ?, ?)")
            .run(spcId, trud, massa, blank, how, lwh);
    }

    // Journal texts are not free: each must match a seeded LogAction row letter for letter, or
    // sysId throws and the fill is undone.
    qint64 action(const char* text) { return sysId("LogAction", "ChangeType", text); }
    void logSign(const Item& it, const Sign& s);

    void fillCatalogue();
    void fillProduct();
    void fillJournal();
    void fillFamily(int family);
    void finish();

    sqlite3* db_;
    int today_;
    std::map<string, std::unique_ptr<Stmt>> stmts_;
    // Holds groups as well as classes, under one key form. The table name in front keeps equal
    // names of different class tables apart, such as "Соединители", which is a group for both
    // kinds of purchased component.
    std::map<string, qint64> classes_; // "table/name" -> ID
    // Name to ID for the rows fillCatalogue inserts. The definitions below look names up with
    // at(), so a name spelled differently, even in its quotation marks, throws and rolls the fill
    // back.
    std::map<string, qint64> mnf_, supp_, stat_, den_;
    std::map<string, Pki> pk_; // catalogue by short key
    std::map<string, Item> it_; // own items by short key
    // Filled by dsi() only while keepSigns_ is true, that is during fillProduct, which writes the
    // signature journal from it at its end. The generated families leave it alone, so it does not
    // grow with the scale.
    std::map<string, Sign> signs_; // signatures of the product's items by part number
    bool keepSigns_ = false;
    // Made by the first generated family and empty at scale 1. Sharing it keeps the Material table
    // from growing with each family.
    std::vector<Pki> stock_;       // sheet stock shared by the generated families
    qint64 sysMnf_ = 0, sysSupp_ = 0, sysStat_ = 0;
    qint64 geomSheet_ = 0, geomProfile_ = 0, geomRound_ = 0, geomBlock_ = 0;
    // Counted up from 0 by each Filler without looking at the tables, so a second fill of the same
    // database would hand out the same codes again.
    int codeK_ = 0, codeR_ = 0, codeM_ = 0; // running 8-character codes of PKIK, PKIR, Material
};

// Returns the ID of a class, adding its group and itself when absent. The lookup goes by name
// alone: a class name already known in that table is returned with the group it has, and descr
// matters only when the row is first inserted.
qint64 Filler::cls(const string& table, const string& group, const string& name, const char* descr) {
    // A group has its own row (clName = clGroup); seeded groups are found, new ones added once.
    const string groupKey = table + "/" + group;
    // The group comes first, so its row exists before a class names it. When class and group are
    // called the same, as with "Радиаторы", both keys are equal and the lookup below returns the
    // group's own row instead of adding a second one.
    if (!classes_.count(groupKey)) {
        qint64 id = S("SELECT ID FROM " + table + " WHERE clName = ?").value(group);
        if (id < 0)
            id = S("INSERT INTO " + table + " (clGroup, clName, clDescript) VALUES (?, ?, ?)").run(group, group, Null{});
        classes_[groupKey] = id;
    }
    const string key = table + "/" + name;
    auto it = classes_.find(key);
    if (it != classes_.end()) return it->second;
    qint64 id = S("SELECT ID FROM " + table + " WHERE clName = ?").value(name);
    // Not cached and not in the table, so the class is new. Later calls with this name get the ID
    // from the map without another query.
    if (id < 0) id = S("INSERT INTO " + table + " (clGroup, clName, clDescript) VALUES (?, ?, ?)").run(group, name, descr);
    classes_[key] = id;
    return id;
}

Item Filler::dsi(qint64 classId, const string& pn, const string& kn, const char* descr, const char* author,
                 const char* form, const Sign& s, int created, const char* ext) {
    // The last editor is the last signer, else the author; the edit day follows the last signature.
    const char* editor = s.utv ? s.utv : s.prov ? s.prov : s.razrab ? s.razrab : author;
    // The same order of choice as for the editor, so name and day belong to one signature. An item
    // checked 5 days ago by petrov gets petrov and today - 5, although ivanov signed before. The
    // created day is used only when nobody has signed; it is not stored otherwise.
    int dateE = s.utv ? s.dateU : s.prov ? s.dateP : s.razrab ? s.dateR : created;
    Item it{0, pn, kn};
    // Remembered by part number, so that fillProduct can write the journal rows after all items
    // exist.
    if (keepSigns_) signs_[pn] = s;
    // A day counts only together with its signer. The generated families fill in all three days
    // whatever the level, and this keeps the surplus ones out of the row.
    auto day = [](const char* who, int d) -> qint64 { return who ? d : 0; };
    const string sql =
        "INSERT INTO DSI (ClassID, PartNumb, KodName, Descript, Author, Form, Signature, Razrab, DateR, Prov, DateP, "
        "Utv, DateU, Edit, DateE, ExtIDlink) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // Both branches below bind the same sixteen parameters, so the column list, the question marks
    // and the two argument lists have to be changed together.
    Stmt& st = S(sql);
    // Day columns stay Null for a signature that was never put.
    if (s.razrab || s.prov || s.utv) {
        st.run(classId, pn, kn, descr, author, form, s.level, s.razrab, day(s.razrab, s.dateR), s.prov,
               day(s.prov, s.dateP), s.utv, day(s.utv, s.dateU), editor, dateE, ext ? ext : "<>");
    } else {
        st.run(classId, pn, kn, descr, author, form, s.level, Null{}, Null{}, Null{}, Null{}, Null{}, Null{}, editor,
               dateE, ext ? ext : "<>");
    }
    // Read before another insert can run on this connection, since that would replace the rowid.
    // Until here the item carries id 0, which must not reach a specification line.
    it.id = sqlite3_last_insert_rowid(db_);
    return it;
}

Pki Filler::pki(const string& table, qint64 classId, const string& pn, const char* descr, const string& refPrefix) {
    // A reference, so the increment below moves the member counter on. Anything but "PKIK" is
    // taken for the electronics table, so callers pass just these two names.
    int& counter = table == "PKIK" ? codeK_ : codeR_;
    char code[32];
    // One Cyrillic letter and seven digits: the first mechanical component gets К0000001. That is
    // 8 characters but 9 bytes in UTF-8 plus the terminator, well within the buffer. Beyond
    // 9999999 the code would grow longer; the largest permitted scale stays below a million per
    // table.
    std::snprintf(code, sizeof code, "%s%07d", table == "PKIK" ? "К" : "Р", ++counter);
    Pki p;
    p.pn = pn;
    p.code = code;
    p.refPrefix = refPrefix;
    p.id = S("INSERT INTO " + table + " (ClassID, PartNumb, KodName, K1, Descript) VALUES (?, ?, ?, '1', ?)")
               .run(classId, pn, p.code, descr);
    // Comes after the insert, because the base row refers to p.id, and before the return, so a
    // caller always gets a Pki with a usable d28.
    baseRow(table == "PKIK" ? "D28K" : "D28R", p);
    return p;
}

Pki Filler::material(qint64 classId, const string& pn, const char* descr, const string& mu, qint64 denId,
                     qint64 geomId, double geomVal) {
    char code[32];
    // Materials have their own letter and counter, shared by the fixed catalogue and the sheet
    // stock of the generated families.
    std::snprintf(code, sizeof code, "М%07d", ++codeM_);
    Pki p;
    p.pn = pn;
    p.code = code;
    p.mu = mu;
    Stmt& st = S("INSERT INTO Material (ClassID, PartNumb, KodName, Descript, MU, DenID, GeomID, GeomVal) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // IDs of 0 mean "not given". With a geometry all three columns are written; with a density
    // alone the geometry stays NULL; with neither, as for paint or solder, all three stay NULL, so
    // such a material cannot be mistaken for one of zero size.
    if (geomId > 0)
        p.id = st.run(classId, pn, p.code, descr, mu, denId > 0 ? denId : 0, geomId, geomVal);
    else if (denId > 0)
        p.id = st.run(classId, pn, p.code, descr, mu, denId, Null{}, Null{});
    else
        p.id = st.run(classId, pn, p.code, descr, mu, Null{}, Null{}, Null{});
    baseRow("D28M", p);
    return p;
}

// Adds one maker and supplier pair for a catalogue item and returns its ID. Several rows may point
// to one pkiId; which of them specification lines use is decided by the caller that stores the
// result in Pki::d28. ext defaults to "<>", meaning no external code.
qint64 Filler::d28(const string& table, qint64 pkiId, qint64 mnfId, const string& partMnf, qint64 suppId,
                   const string& partSupp, qint64 statId, const char* descr, const char* ext) {
    return S("INSERT INTO " + table +
             " (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, ExtIDlink) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .run(pkiId, mnfId, partMnf, suppId, partSupp, statId, descr, ext);
}

void Filler::logSign(const Item& it, const Sign& s) {
    // In the order of the who and day arrays below: one index selects the text, the signer and the
    // day. The texts have to equal the seeded journal actions.
    static const char* const kTexts[] = {"Поставлена подпись \"Разработал\"", "Поставлена подпись \"Проверил\"",
                                         "Поставлена подпись \"Утвердил\""};
    const char* who[] = {s.razrab, s.prov, s.utv};
    const int day[] = {s.dateR, s.dateP, s.dateU};
    // One row per signature actually put. A part approved 50 days ago gets three rows dated today
    // - 70, - 60 and - 50; an item with no signer gets none.
    for (int i = 0; i < 3; ++i)
        if (who[i])
            S("INSERT INTO LogSign (Date, PartNumb, KodName, ActionID, Old, New) VALUES (?, ?, ?, ?, '-', ?)")
                .run(day[i], it.pn, it.kn, action(kTexts[i]), who[i]);
}

// The system IDs come first because each catalogue row made later refers to them. The catalogue
// must exist before the product's lines, and the journal quotes items of both.
void Filler::run(int scale) {
    sysMnf_ = sysId("Mnf", "MnfName", "<>");
    sysSupp_ = sysId("Suppliers", "SuppName", "<>");
    sysStat_ = sysId("Status", "StName", "<>");
    geomSheet_ = sysId("TypeMTRL", "GeomMTRL", "Лист");
    geomProfile_ = sysId("TypeMTRL", "GeomMTRL", "Профиль");
    geomRound_ = sysId("TypeMTRL", "GeomMTRL", "Круг");
    geomBlock_ = sysId("TypeMTRL", "GeomMTRL", "Блок");
    fillCatalogue();
    fillProduct();
    fillJournal();
    // Starts at 1 because the hand-written product counts as the first: scale 1 adds no family,
    // scale 3 adds families 1 and 2. finish() has to follow the loop, as it looks at the
    // specification lines of all of them.
    for (int f = 1; f < scale; ++f) fillFamily(f);
    finish();
}

// ---------------------------------------------------------------------------------------------
// Catalogue: units, densities, manufacturers, suppliers, statuses, external codes, purchased
// components of both designers and materials with their replacement-table rows.

void Filler::fillCatalogue() {
    // k is how many of the unit make one base unit of its group: 1000 for grams and 0.001 for
    // tonnes against the kilogram, 100 for square decimetres against the square metre. The base
    // unit itself has 1.
    struct Unit { const char* name; const char* group; double k; };
    const Unit units[] = {{"шт", "Штуки", 1},     {"компл", "Штуки", 1},  {"кг", "Масса", 1},
                          {"г", "Масса", 1000},   {"т", "Масса", 0.001},  {"м", "Длина", 1},
                          {"мм", "Длина", 1000},  {"см", "Длина", 100},   {"м2", "Площадь", 1},
                          {"дм2", "Площадь", 100}, {"л", "Объем", 1},     {"мл", "Объем", 1000}};
    for (const Unit& u : units) S("INSERT INTO MU (muName, muGroup, muK) VALUES (?, ?, ?)").run(u.name, u.group, u.k);

    struct Den { const char* name; double val; };
    const Den dens[] = {{"Сталь", 7.85},  {"Алюминиевый сплав АМг6", 2.64}, {"Медь", 8.94},
                        {"Латунь", 8.5},  {"Стеклотекстолит", 1.85},        {"Резина", 1.3},
                        {"Полиамид", 1.14}, {"Фторопласт", 2.2}};
    // The names are keys for the material tables further down and for the sheet grades of the
    // generated families, so renaming one here means renaming it there.
    for (const Den& d : dens) den_[d.name] = S("INSERT INTO Density (DenName, DenVal) VALUES (?, ?)").run(d.name, d.val);

    const char* mnfs[][2] = {
        {"АО «Эркон»", "Резисторы постоянные и переменные, г. Нижний Новгород"},
        {"АО «Элеконд»", "Конденсаторы танталовые и алюминиевые, г. Сарапул"},
        {"АО «ПКК Миландр»", "Микроконтроллеры и микросхемы, г. Зеленоград"},
        {"АО «НЗПП с ОКБ»", "Диоды и транзисторы, г. Новосибирск"},
        {"АО «Протон»", "Светодиоды и индикаторы, г. Орел"},
        {"АО «Морион»", "Кварцевые резонаторы, г. Санкт-Петербург"},
        {"ОАО «Электродеталь»", "Соединители, г. Карачев"},
        {"ООО «Метиз-Профи»", "Крепежные изделия"},
        {"ПАО «Северсталь»", "Металлопрокат"},
        {"АО «КУМЗ»", "Алюминиевый прокат, г. Каменск-Уральский"},
        {"АО «Элеконд-Керамика»", "Конденсаторы керамические"},
        {"Vishay", "Импортные резисторы и конденсаторы"},
        {"Murata", "Импортные конденсаторы"},
        {"Sunon", "Вентиляторы"},
        {"Connfly", "Штыревые соединители"}};
    // The array's first text becomes the map key with its guillemets included; the component
    // tables repeat it in exactly that form.
    for (auto& m : mnfs) mnf_[m[0]] = S("INSERT INTO Mnf (MnfName, Descript) VALUES (?, ?)").run(m[0], m[1]);

    const char* supps[][4] = {
        {"ООО «Компэл»", "+7 495 995-09-01", "г. Москва, ул. Лесная, д. 10", "Орлова Е.В."},
        {"АО «Платан»", "+7 495 970-00-99", "г. Москва, ул. Ивана Франко, д. 40", "Соколов Д.А."},
        {"ООО «Промэлектроника»", "+7 343 378-77-77", "г. Екатеринбург, ул. Малышева, д. 85", "Лебедева М.И."},
        {"ООО «ЧИП и ДИП»", "+7 495 544-00-05", "г. Москва, ул. Земляной Вал, д. 34", "Зайцев П.Н."},
        {"ООО «Метизы-Комплект»", "+7 812 320-11-22", "г. Санкт-Петербург, пр. Обуховской Обороны, д. 70",
         "Никитин В.В."},
        {"ООО «Металлсервис»", "+7 495 363-40-00", "г. Москва, Рябиновая ул., д. 26", "Федорова О.Л."}};
    for (auto& s : supps)
        supp_[s[0]] = S("INSERT INTO Suppliers (SuppName, Tel, Addr, Contact) VALUES (?, ?, ?, ?)").run(s[0], s[1], s[2], s[3]);

    for (const char* st : {"Основной", "Разрешен к применению", "Ограниченного применения", "Запрещен",
                           "Снят с производства"})
        stat_[st] = S("INSERT INTO Status (StName) VALUES (?)").run(st);

    // External codes of the enterprise system: a few taken by rows below (flUse = holder kind).
    struct Ext { const char* id; const char* name; int use; double price; };
    // The third value tells what kind of row holds the code: 2 an own item, 3 a mechanical
    // component, 4 an electronic one, 5 a material, 0 nobody yet. It is not derived from anything,
    // so it must agree with the ext fields below: 00-00004711 has 4 because r10k carries it. The
    // journal tables use the same numbers.
    const Ext exts[] = {{"00-00004711", "Резистор Р1-12-0,125-10 кОм", 4, 3.2},
                        {"00-00004712", "Конденсатор К10-17в 0,1 мкФ", 4, 5.6},
                        {"00-00005120", "Микроконтроллер К1986ВЕ92QI", 4, 1450},
                        {"00-00000815", "Винт М3х8 оцинк.", 3, 0.8},
                        {"00-00000920", "Лист АМг6 2,0", 5, 640},
                        {"00-00010001", "Блок управления", 2, 0},
                        {"00-00004713", "Конденсатор К53-68 10 мкФ", 0, 24.5},
                        {"00-00004714", "Диод 2Д522Б", 0, 12}};
    for (const Ext& e : exts)
        S("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES (?, ?, ?, ?)").run(e.id, e.name, e.use, e.price);

    // Purchased components of the mechanical designer.
    struct KDef {
        // mnf decides whether a maker's row is made. When it is set, partMnf, supp, partSupp and
        // status must be set too, because the loop turns them into strings and looks them up; when
        // it is null they are ignored.
        const char* key; const char* group; const char* cls; const char* pn; const char* descr;
        const char* mnf; const char* partMnf; const char* supp; const char* partSupp; const char* status; const char* ext;
    };
    const KDef kdefs[] = {
        {"vint3", "Крепеж", "Винты", "Винт М3-6gх8.48.016 ГОСТ 17473-80", "Винт М3х8 с полукруглой головкой",
         "ООО «Метиз-Профи»", "DIN 7985 M3x8", "ООО «Метизы-Комплект»", "МК-100308", "Основной", "00-00000815"},
        {"vint4", "Крепеж", "Винты", "Винт М4-6gх10.48.016 ГОСТ 17475-80", "Винт М4х10 с потайной головкой",
         "ООО «Метиз-Профи»", "DIN 965 M4x10", "ООО «Метизы-Комплект»", "МК-100410", "Основной", nullptr},
        {"gaika3", "Крепеж", "Гайки", "Гайка М3-6H.5.016 ГОСТ 5927-70", "Гайка шестигранная М3",
         "ООО «Метиз-Профи»", "DIN 934 M3", "ООО «Метизы-Комплект»", "МК-200003", "Основной", nullptr},
        {"gaika4", "Крепеж", "Гайки", "Гайка М4-6H.5.016 ГОСТ 5927-70", "Гайка шестигранная М4",
         "ООО «Метиз-Профи»", "DIN 934 M4", "ООО «Метизы-Комплект»", "МК-200004", "Основной", nullptr},
        {"shayba3", "Крепеж", "Шайбы", "Шайба 3.01.016 ГОСТ 11371-78", "Шайба плоская 3", nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr},
        {"grover3", "Крепеж", "Шайбы", "Шайба 3 65Г 016 ГОСТ 6402-70", "Шайба пружинная 3", nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr},
        {"shayba4", "Крепеж", "Шайбы", "Шайба 4.01.016 ГОСТ 11371-78", "Шайба плоская 4", nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr},
        {"zaklepka", "Крепеж", "Заклепки", "Заклепка 3х8.00.016 ГОСТ 10299-80", "Заклепка с полукруглой головкой",
         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"shtift", "Крепеж", "Штифты", "Штифт 3х16 ГОСТ 3128-70", "Штифт цилиндрический", nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr},
        {"stoyka", "Крепеж", "Стойки", "Стойка PCHSN-10 М3", "Стойка латунная М3х10", "Connfly", "PCHSN-10",
         "ООО «ЧИП и ДИП»", "ЧД-58214", "Разрешен к применению", nullptr},
        {"vilka", "Соединители", "Разъемы круглые", "Вилка 2РМ18Б7Ш1В1 ГЕ0.364.126 ТУ", "Вилка приборная",
         "ОАО «Электродеталь»", "2РМ18Б7Ш1В1", "АО «Платан»", "ПЛ-2РМ18Б7Ш", "Основной", nullptr},
        {"rozetka", "Соединители", "Разъемы круглые", "Розетка 2РМТ18КПН7Г1В1 ГЕ0.364.126 ТУ", "Розетка кабельная",
         "ОАО «Электродеталь»", "2РМТ18КПН7Г1В1", "АО «Платан»", "ПЛ-2РМТ18КП", "Основной", nullptr},
        {"fan", "Электромеханика", "Вентиляторы", "Вентилятор JF0825B1H", "Вентилятор 80х80х25, 12 В", "Sunon",
         "JF0825B1H-R", "ООО «ЧИП и ДИП»", "ЧД-10233", "Снят с производства", nullptr},
        {"tumbler", "Электромеханика", "Выключатели", "Тумблер МТ1 ОЮ0.360.016 ТУ", "Тумблер однополюсный",
         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"radiator", "Радиаторы", "Радиаторы", "Радиатор HS 115-30", "Радиатор игольчатый 30 мм", nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr}};
    for (const KDef& d : kdefs) {
        // Mechanical components have no positional designators, hence the empty prefix; they are
        // listed by quantity through lineK.
        Pki p = pki("PKIK", cls("ClassPKIK", d.group, d.cls), d.pn, d.descr, "");
        // A second row beside the neutral one from baseRow. p.d28 now means the real maker while
        // d28Base still points to the neutral row.
        if (d.mnf) p.d28 = d28("D28K", p.id, mnf_.at(d.mnf), d.partMnf, supp_.at(d.supp), d.partSupp,
                               stat_.at(d.status), nullptr, d.ext ? d.ext : "<>");
        // Stored by value, so this has to come after d28 is settled; a later change to p would not
        // reach the catalogue.
        pk_[d.key] = p;
    }
    // A second source for the fan, since the first is no longer made.
    d28("D28K", pk_["fan"].id, mnf_.at("Sunon"), "MF80251V1-1000U-A99", supp_.at("ООО «Компэл»"), "КМ-77120",
        stat_.at("Разрешен к применению"), "Замена JF0825B1H", "<>");

    // Purchased components of the electronics designer, with their designator letters.
    struct RDef {
        // Same rule as for the mechanical table: with mnf set, the maker's code, supplier,
        // supplier's code and status are all required. ref is the letter part of the designators,
        // and lineR appends the number.
        const char* key; const char* group; const char* cls; const char* pn; const char* descr; const char* ref;
        const char* mnf; const char* partMnf; const char* supp; const char* partSupp; const char* status; const char* ext;
    };
    const RDef rdefs[] = {
        {"r100", "Резисторы", "Резисторы постоянные", "Р1-12-0,125-100 Ом ±5%", "Резистор", "R", "АО «Эркон»",
         "Р1-12-0,125-100 Ом±5%-Т", "ООО «Промэлектроника»", "ПЭ-112100", "Основной", nullptr},
        {"r1k", "Резисторы", "Резисторы постоянные", "Р1-12-0,125-1 кОм ±5%", "Резистор", "R", "АО «Эркон»",
         "Р1-12-0,125-1 кОм±5%-Т", "ООО «Промэлектроника»", "ПЭ-11201К", "Основной", nullptr},
        {"r4k7", "Резисторы", "Резисторы постоянные", "Р1-12-0,125-4,7 кОм ±5%", "Резистор", "R", "АО «Эркон»",
         "Р1-12-0,125-4,7 кОм±5%-Т", "ООО «Промэлектроника»", "ПЭ-1124К7", "Основной", nullptr},
        {"r10k", "Резисторы", "Резисторы постоянные", "Р1-12-0,125-10 кОм ±5%", "Резистор", "R", "АО «Эркон»",
         "Р1-12-0,125-10 кОм±5%-Т", "ООО «Промэлектроника»", "ПЭ-11210К", "Основной", "00-00004711"},
        {"c01", "Конденсаторы", "Конденсаторы керамические", "К10-17в-50 В-0,1 мкФ ±10%", "Конденсатор", "C",
         "АО «Элеконд-Керамика»", "К10-17в-Н50-0,1мкФ", "АО «Платан»", "ПЛ-К1017-104", "Основной", "00-00004712"},
        {"c22p", "Конденсаторы", "Конденсаторы керамические", "К10-17в-50 В-22 пФ ±5%", "Конденсатор", "C",
         "АО «Элеконд-Керамика»", "К10-17в-М47-22пФ", "АО «Платан»", "ПЛ-К1017-220", "Основной", nullptr},
        {"c10u", "Конденсаторы", "Конденсаторы танталовые", "К53-68-16 В-10 мкФ ±20%", "Конденсатор", "C",
         "АО «Элеконд»", "К53-68-16В-10мкФ±20%", "АО «Платан»", "ПЛ-К5368-106", "Основной", nullptr},
        {"mcu", "Микросхемы", "Микроконтроллеры", "К1986ВЕ92QI", "Микроконтроллер 32-разрядный", "DD",
         "АО «ПКК Миландр»", "К1986ВЕ92QI", "ООО «Компэл»", "КМ-1986ВЕ92", "Основной", "00-00005120"},
        {"reg", "Микросхемы", "Стабилизаторы", "К142ЕН5А", "Стабилизатор напряжения 5 В", "DA", nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr},
        {"ir9", "Микросхемы", "Логические микросхемы", "1564ИР9", "Регистр сдвига", "DD", nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr},
        {"vd", "Полупроводники", "Диоды", "2Д522Б", "Диод импульсный", "VD", "АО «НЗПП с ОКБ»", "2Д522Б",
         "ООО «Промэлектроника»", "ПЭ-2Д522Б", "Разрешен к применению", nullptr},
        {"vt", "Полупроводники", "Транзисторы", "2Т3129А9", "Транзистор p-n-p", "VT", "АО «НЗПП с ОКБ»",
         "2Т3129А9", "ООО «Промэлектроника»", "ПЭ-2Т3129", "Основной", nullptr},
        {"hl", "Оптоэлектроника", "Светодиоды", "КИПД40А-К", "Светодиод красный", "HL", "АО «Протон»",
         "КИПД40А-К", "АО «Платан»", "ПЛ-КИПД40А", "Основной", nullptr},
        {"hg", "Оптоэлектроника", "Индикаторы", "АЛС324Б", "Индикатор семисегментный", "HG", "АО «Протон»",
         "АЛС324Б", "АО «Платан»", "ПЛ-АЛС324Б", "Ограниченного применения", nullptr},
        {"zq", "Пьезоэлектроника", "Резонаторы кварцевые", "РК374-8ВС-16000 кГц", "Резонатор кварцевый", "ZQ",
         "АО «Морион»", "РК374МА-8ВС", "ООО «Компэл»", "КМ-РК374-16", "Основной", nullptr},
        {"l", "Моточные изделия", "Дроссели", "Дроссель ДМ-0,4-50", "Дроссель высокочастотный", "L", nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr},
        {"pls", "Соединители", "Вилки штыревые", "Вилка PLS-10", "Вилка штыревая однорядная 10 конт.", "XP",
         "Connfly", "DS1021-1x10SF1", "ООО «ЧИП и ДИП»", "ЧД-PLS10", "Основной", nullptr}};
    for (const RDef& d : rdefs) {
        Pki p = pki("PKIR", cls("ClassPKIR", d.group, d.cls), d.pn, d.descr, d.ref);
        if (d.mnf) p.d28 = d28("D28R", p.id, mnf_.at(d.mnf), d.partMnf, supp_.at(d.supp), d.partSupp,
                               stat_.at(d.status), nullptr, d.ext ? d.ext : "<>");
        pk_[d.key] = p;
    }
    // Imported second sources.
    d28("D28R", pk_["r10k"].id, mnf_.at("Vishay"), "CRCW080510K0JNEA", supp_.at("ООО «Компэл»"), "КМ-CRCW10K",
        stat_.at("Ограниченного применения"), "Импортный аналог", "<>");
    // The ID of a second source is not kept. Specification lines go on using the row stored in
    // pk_, and the alternative exists only in the replacement table.
    d28("D28R", pk_["c01"].id, mnf_.at("Murata"), "GRM21BR71H104KA01L", supp_.at("ООО «Компэл»"), "КМ-GRM104",
        stat_.at("Запрещен"), "Не применять в изделиях с приемкой", "<>");
    // The rows an earlier kit load left, which the kit loader looks a bill of material up in: the
    // manufacturer's code with the supplier "<>" and the status "Kit".
    const qint64 kitStat = sysId("Status", "StName", "Kit");
    // These IDs are dropped too, so the lines stay on the row with a real supplier. reg, ir9 and l
    // have no maker and get no such row. The sample bill of material written by writeSampleBom
    // relies on the four resistor codes here, so partMnf and that sheet must keep the same
    // spelling.
    for (const RDef& d : rdefs)
        if (d.mnf) d28("D28R", pk_[d.key].id, mnf_.at(d.mnf), d.partMnf, sysSupp_, "<>", kitStat, "KIT item");

    // Materials.
    struct MDef {
        // mnf and supp are independent here: either may be null, and a row of its own is made when
        // at least one is given. A null den means no density. geomVal goes with geom: 2 for a 2 mm
        // sheet, 20 for a 20 mm round bar.
        const char* key; const char* group; const char* cls; const char* pn; const char* descr; const char* mu;
        const char* den; int geom; double geomVal; const char* mnf; const char* supp; const char* ext;
    };
    // The values are indexes into geomIds below, so the two lists must keep the same order. gNone
    // selects ID 0, which material() takes as no geometry.
    enum { gNone, gSheet, gProfile, gRound, gBlock };
    const MDef mdefs[] = {
        {"amg2", "Металлы", "Алюминиевые сплавы", "Лист АМг6 2,0 ГОСТ 21631-76", "Лист алюминиевый 2 мм", "кг",
         "Алюминиевый сплав АМг6", gSheet, 2, "АО «КУМЗ»", "ООО «Металлсервис»", "00-00000920"},
        {"amg15", "Металлы", "Алюминиевые сплавы", "Лист АМг6 1,5 ГОСТ 21631-76", "Лист алюминиевый 1,5 мм", "кг",
         "Алюминиевый сплав АМг6", gSheet, 1.5, "АО «КУМЗ»", "ООО «Металлсервис»", nullptr},
        {"st2", "Металлы", "Сталь", "Лист 2 ГОСТ 19903-74 / Ст3 ГОСТ 14637-89", "Лист стальной 2 мм", "кг", "Сталь",
         gSheet, 2, "ПАО «Северсталь»", "ООО «Металлсервис»", nullptr},
        {"krug20", "Металлы", "Сталь", "Круг 20 ГОСТ 2590-2006 / 45 ГОСТ 1050-2013", "Круг стальной 20 мм", "кг",
         "Сталь", gRound, 20, "ПАО «Северсталь»", "ООО «Металлсервис»", nullptr},
        {"ugol", "Металлы", "Сталь", "Уголок 25х25х3 ГОСТ 8509-93", "Уголок равнополочный", "кг", "Сталь", gProfile,
         143, nullptr, nullptr, nullptr},
        {"l63", "Металлы", "Медь и сплавы", "Пруток Л63 12 ГОСТ 2060-2006", "Пруток латунный 12 мм", "кг", "Латунь",
         gRound, 12, nullptr, nullptr, nullptr},
        {"m1", "Металлы", "Медь и сплавы", "Лист М1 0,5 ГОСТ 1173-2006", "Лист медный 0,5 мм", "кг", "Медь", gSheet,
         0.5, nullptr, nullptr, nullptr},
        {"sf2", "Неметаллы", "Слоистые пластики", "Стеклотекстолит СФ-2-35-1,5 ГОСТ 10316-78",
         "Стеклотекстолит фольгированный 1,5 мм", "кг", "Стеклотекстолит", gSheet, 1.5, nullptr, nullptr, nullptr},
        {"rezina", "Неметаллы", "Резина", "Резина 7ИРП-1068 лист 3 мм", "Резина маслобензостойкая", "кг", "Резина",
         gSheet, 3, nullptr, nullptr, nullptr},
        {"pa6", "Неметаллы", "Пластмассы", "Полиамид ПА-6 блочный", "Полиамид блочный", "кг", "Полиамид", gBlock, 0,
         nullptr, nullptr, nullptr},
        {"emal", "Лакокрасочные", "Эмали", "Эмаль ПФ-115 серая ГОСТ 6465-76", "Эмаль", "кг", nullptr, gNone, 0,
         nullptr, nullptr, nullptr},
        {"lak", "Лакокрасочные", "Лаки", "Лак УР-231 ТУ 6-21-14-90", "Лак влагозащитный", "кг", nullptr, gNone, 0,
         nullptr, nullptr, nullptr},
        {"grunt", "Лакокрасочные", "Грунтовки", "Грунтовка ГФ-021 ГОСТ 25129-82", "Грунтовка", "кг", nullptr, gNone,
         0, nullptr, nullptr, nullptr},
        {"pripoy", "PKI", "Припои", "Припой ПОС-61 ГОСТ 21931-76", "Припой оловянно-свинцовый", "кг", nullptr, gNone,
         0, nullptr, "ООО «ЧИП и ДИП»", nullptr},
        {"mgtf", "PKI", "Провода и кабели", "Провод МГТФ 0,12 ТУ 16-505.185-71", "Провод монтажный", "м", nullptr,
         gNone, 0, nullptr, "ООО «ЧИП и ДИП»", nullptr},
        {"tut", "PKI", "Трубки", "Трубка ТУТ 4/2", "Трубка термоусаживаемая", "м", nullptr, gNone, 0, nullptr,
         "ООО «ЧИП и ДИП»", nullptr}};
    const qint64 geomIds[] = {0, geomSheet_, geomProfile_, geomRound_, geomBlock_};
    // Differs from sysMnf_: "<>" marks the neutral base row, "<noname>" a real supplier's row
    // whose maker is not known, as for solder and wire.
    const qint64 noname = sysId("Mnf", "MnfName", "<noname>");
    for (const MDef& d : mdefs) {
        Pki p = material(cls("ClassMaterial", d.group, d.cls), d.pn, d.descr, d.mu, d.den ? den_.at(d.den) : 0,
                         geomIds[d.geom], d.geomVal);
        // A row known only by its supplier keeps the maker unknown.
        if (d.mnf || d.supp)
            p.d28 = d28("D28M", p.id, d.mnf ? mnf_.at(d.mnf) : noname, p.pn, d.supp ? supp_.at(d.supp) : sysSupp_,
                        "<>", stat_.at("Основной"), nullptr, d.ext ? d.ext : "<>");
        pk_[d.key] = p;
    }

    // The parallel catalogue of part materials.
    qint64 dsimCls = cls("ClassDSIM", "Металлы", "Листовой прокат");
    // DSIM repeats the part number and code of the Material rows, so the two catalogues agree on
    // them. Its replacement rows go to D28C and refer to the DSIM ID; none of these IDs is kept,
    // since the lines written here use the Material side.
    for (const char* k : {"amg2", "st2"}) {
        const Pki& m = pk_[k];
        qint64 id = S("INSERT INTO DSIM (ClassID, PartNumb, KodName, Descript, MU) VALUES (?, ?, ?, ?, 'кг')")
                        .run(dsimCls, m.pn, m.code, "Лист для деталей");
        d28("D28C", id, sysMnf_, m.pn, sysSupp_, "<>", sysStat_, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// The product: "Блок управления" with executions -01 and -02.
//
//   АБВГ.301412.001 Блок управления (изделие)
//     АБВГ.305311.001 Корпус в сборе
//       АБВГ.305121.001 Панель передняя в сборе
//         АБВГ.468382.001 Узел индикации
//           АБВГ.469535.002 Плата индикации
//     АБВГ.469535.001 Плата управления (-01)
//     АБВГ.436234.001 Модуль питания
//     АБВГ.685621.001 Жгут

void Filler::fillProduct() {
    const int t = today_;
    // Shorthand for classes of own items. Groups matter beyond sorting: finish() recognises
    // assemblies by the group "Сборка", so a new kind of assembly has to be put into it.
    auto C = [&](const char* group, const char* name) { return cls("ClassDSI", group, name); };
    const qint64 clsAsmDrw = C("Документация", "Сборочный чертеж");
    const qint64 clsScheme = C("Документация", "Схемы электрические");
    const qint64 clsList = C("Документация", "Перечни элементов");
    const qint64 clsTU = C("Документация", "Технические условия");
    const qint64 clsGab = C("Документация", "Габаритные чертежи");
    const qint64 clsProduct = C("Сборка", "Изделия");
    const qint64 clsBlock = C("Сборка", "Блоки");
    const qint64 clsBoard = C("Сборка", "Платы в сборе");
    const qint64 clsUnit = C("Сборка", "Узлы");
    const qint64 clsHarness = C("Сборка", "Жгуты и кабели");
    const qint64 clsBody = C("Деталь", "Корпусные детали");
    const qint64 clsPanel = C("Деталь", "Панели и крышки");
    const qint64 clsBracket = C("Деталь", "Кронштейны и планки");
    const qint64 clsPcb = C("Деталь", "Платы печатные");
    const qint64 clsAxle = C("Деталь", "Оси и втулки");
    const qint64 clsGasket = C("Деталь", "Прокладки");

    const Sign none;
    // ago counts to the last signature and the earlier two lie ten days apart before it. With ago
    // = 30 the developer signs at t - 50, the checker at t - 40 and the approver at t - 30. Level
    // 4 goes with all three names.
    auto approved = [&](const char* r, const char* p, const char* u, int ago) {
        return Sign{4, r, t - ago - 20, p, t - ago - 10, u, t - ago};
    };
    // The same spacing with one signature fewer: ago = 5 gives t - 15 and t - 5.
    auto checked = [&](const char* r, const char* p, int ago) { return Sign{3, r, t - ago - 10, p, t - ago, nullptr, 0}; };
    auto developed = [&](const char* r, int ago) { return Sign{2, r, t - ago, nullptr, 0, nullptr, 0}; };
    // Level 1 without a signer: the item is filled in, yet there is no name, so it gets no
    // signature journal row.
    const Sign filled{1};
    // From here on dsi() records each item's signatures for the journal written at the end of this
    // method, so it must be set before the first item.
    keepSigns_ = true;

    // Documents are ordinary DSI rows without signatures. Their number is the assembly's with a
    // letter suffix, and they get into an assembly through lineD at position "-".
    auto doc = [&](const char* key, qint64 clsId, const string& pn, const char* kn, const char* form) {
        it_[key] = dsi(clsId, pn, kn, nullptr, "ivanov", form, none, t - 200);
    };
    // Documents.
    doc("bu_sb", clsAsmDrw, "АБВГ.301412.001СБ", "Блок управления. Сборочный чертеж", "A1");
    doc("bu_e3", clsScheme, "АБВГ.301412.001Э3", "Блок управления. Схема электрическая", "A2");
    doc("bu_pe3", clsList, "АБВГ.301412.001ПЭ3", "Блок управления. Перечень элементов", "A4");
    doc("bu_tu", clsTU, "АБВГ.301412.001ТУ", "Блок управления. Технические условия", "A4");
    doc("bu_gch", clsGab, "АБВГ.301412.001ГЧ", "Блок управления. Габаритный чертеж", "A3");
    doc("ku_sb", clsAsmDrw, "АБВГ.305311.001СБ", "Корпус в сборе. Сборочный чертеж", "A2");
    doc("pu_sb", clsAsmDrw, "АБВГ.469535.001СБ", "Плата управления. Сборочный чертеж", "A2");
    doc("pu_e3", clsScheme, "АБВГ.469535.001Э3", "Плата управления. Схема электрическая", "A2");
    doc("pu_pe3", clsList, "АБВГ.469535.001ПЭ3", "Плата управления. Перечень элементов", "A4");
    doc("mp_e3", clsScheme, "АБВГ.436234.001Э3", "Модуль питания. Схема электрическая", "A3");
    doc("zh_sb", clsAsmDrw, "АБВГ.685621.001СБ", "Жгут. Сборочный чертеж", "A3");

    // Assemblies (the base of each family is its "-" execution).
    const char* descrBU = "Блок управления приводом, исполнения -01 без вентилятора, -02 с двумя модулями питания";
    // The last argument is the external code that fillCatalogue entered with holder kind 2.
    // Executions below do not repeat it and get "<>".
    it_["bu"] = dsi(clsProduct, "АБВГ.301412.001", "Блок управления", descrBU, "ivanov", "A1",
                    checked("ivanov", "petrov", 5), t - 210, "00-00010001");
    // An execution is an item of its own, told apart by the suffix after the hyphen. Code further
    // down gets the base number by cutting at the first '-', so base numbers must not contain one.
    it_["bu01"] = dsi(clsProduct, "АБВГ.301412.001-01", "Блок управления", "Исполнение без вентилятора", "ivanov",
                      "A1", developed("ivanov", 4), t - 150);
    it_["bu02"] = dsi(clsProduct, "АБВГ.301412.001-02", "Блок управления", "Исполнение с двумя модулями питания",
                      "ivanov", "A1", filled, t - 20);
    it_["ku"] = dsi(clsUnit, "АБВГ.305311.001", "Корпус в сборе", nullptr, "ivanov", "A2",
                    approved("ivanov", "petrov", "smirnov", 30), t - 200);
    it_["pp"] = dsi(clsUnit, "АБВГ.305121.001", "Панель передняя в сборе", nullptr, "ivanov", "A3",
                    approved("ivanov", "petrov", "smirnov", 35), t - 195);
    it_["ui"] = dsi(clsUnit, "АБВГ.468382.001", "Узел индикации", nullptr, "sidorova", "A3",
                    approved("sidorova", "petrov", "smirnov", 40), t - 190);
    it_["pi"] = dsi(clsBoard, "АБВГ.469535.002", "Плата индикации", nullptr, "sidorova", "A3",
                    approved("sidorova", "petrov", "smirnov", 45), t - 185);
    it_["pu"] = dsi(clsBoard, "АБВГ.469535.001", "Плата управления", "Плата контроллера привода", "sidorova", "A2",
                    checked("sidorova", "petrov", 12), t - 180);
    it_["pu01"] = dsi(clsBoard, "АБВГ.469535.001-01", "Плата управления", "Исполнение с R5-R8 4,7 кОм", "sidorova",
                      "A2", developed("sidorova", 8), t - 100);
    it_["mp"] = dsi(clsBlock, "АБВГ.436234.001", "Модуль питания", "Модуль питания 24/5 В", "sidorova", "A3",
                    approved("sidorova", "petrov", "smirnov", 25), t - 170);
    it_["zh"] = dsi(clsHarness, "АБВГ.685621.001", "Жгут", nullptr, "ivanov", "A3", checked("ivanov", "petrov", 15),
                    t - 160);

    // Parts (those with a material are "filled" at least).
    it_["korpus"] = dsi(clsBody, "АБВГ.741124.001", "Корпус", nullptr, "ivanov", "A2",
                        approved("ivanov", "petrov", "smirnov", 50), t - 200);
    it_["kryshka"] = dsi(clsPanel, "АБВГ.741133.001", "Крышка", nullptr, "ivanov", "A3",
                         approved("ivanov", "petrov", "smirnov", 50), t - 200);
    it_["panel"] = dsi(clsPanel, "АБВГ.754312.001", "Панель передняя", "Гравировка надписей по ГОСТ 26.020-80",
                       "ivanov", "A3", approved("ivanov", "petrov", "smirnov", 48), t - 198);
    it_["kronsht"] = dsi(clsBracket, "АБВГ.745422.001", "Кронштейн", nullptr, "ivanov", "A4",
                         developed("ivanov", 60), t - 190);
    it_["planka"] = dsi(clsBracket, "АБВГ.745422.002", "Планка", nullptr, "ivanov", "A4", filled, t - 190);
    it_["pcb_pu"] = dsi(clsPcb, "АБВГ.758726.001", "Плата печатная", "Плата управления", "sidorova", "A2",
                        checked("sidorova", "petrov", 14), t - 182);
    it_["pcb_pi"] = dsi(clsPcb, "АБВГ.758726.002", "Плата печатная", "Плата индикации", "sidorova", "A3",
                        approved("sidorova", "petrov", "smirnov", 46), t - 186);
    it_["pcb_mp"] = dsi(clsPcb, "АБВГ.758726.003", "Плата печатная", "Модуль питания", "sidorova", "A3",
                        approved("sidorova", "petrov", "smirnov", 26), t - 171);
    it_["vtulka"] = dsi(clsAxle, "АБВГ.713141.001", "Втулка", nullptr, "ivanov", "A4", filled, t - 188);
    it_["os"] = dsi(clsAxle, "АБВГ.715151.001", "Ось", "Изготовление по кооперации", "ivanov", "A4", none, t - 188);
    it_["prokl"] = dsi(clsGasket, "АБВГ.754152.001", "Прокладка", nullptr, "ivanov", "A4", filled, t - 187);
    it_["ekran"] = dsi(clsBody, "АБВГ.741134.001", "Экран", nullptr, "sidorova", "A3",
                       approved("sidorova", "petrov", "smirnov", 42), t - 186);

    // Lookup by short key with at(): a mistyped key throws and the fill is rolled back, where
    // operator[] would quietly add an empty item with id 0.
    auto I = [&](const char* k) -> const Item& { return it_.at(k); };
    auto P = [&](const char* k) -> const Pki& { return pk_.at(k); };

    // First uses: the product and its executions are products, the rest name their first assembly's base.
    for (const char* k : {"bu", "bu01", "bu02"}) firstUse(I(k).pn, "-");
    // Each pair is an item and the assembly it was first used in. pu01 is used by execution -01 of
    // the product yet names "bu", the base. The documents made by doc() have no entry.
    const std::pair<const char*, const char*> uses[] = {
        {"ku", "bu"},       {"pu", "bu"},      {"pu01", "bu"},     {"mp", "bu"},    {"zh", "bu"},
        {"kronsht", "bu"},  {"pp", "ku"},      {"korpus", "ku"},   {"kryshka", "ku"}, {"vtulka", "ku"},
        {"prokl", "ku"},    {"ui", "pp"},      {"panel", "pp"},    {"planka", "pp"}, {"pi", "ui"},
        {"ekran", "ui"},    {"pcb_pi", "pi"},  {"pcb_pu", "pu"},   {"pcb_mp", "mp"}, {"os", "ku"}};
    for (auto& u : uses) firstUse(I(u.first).pn, I(u.second).pn);

    // Блок управления and its executions: each execution has its own full list.
    for (const char* k : {"bu", "bu01", "bu02"}) {
        const Item& a = I(k);
        // As a string, so that the comparisons below compare text; comparing the char pointers
        // themselves would not be reliable.
        const string isp = k;
        for (const char* d : {"bu_sb", "bu_e3", "bu_pe3", "bu_tu", "bu_gch"}) lineD(a, I(d), "-", 1);
        lineD(a, I("ku"), "1", 1);
        // The three executions differ in three places: -01 takes the other control board, -02
        // takes two power modules, and -01 has no fan. Everything else in the list is written
        // alike for each.
        lineD(a, I(isp == "bu01" ? "pu01" : "pu"), "2", 1);
        lineD(a, I("mp"), "3", isp == "bu02" ? 2 : 1);
        lineD(a, I("zh"), "4", 1);
        lineD(a, I("kronsht"), "5", 2);
        lineK(a, P("vint3"), "10", 8);
        lineK(a, P("shayba3"), "11", 8);
        lineK(a, P("grover3"), "12", 8);
        lineK(a, P("vilka"), "13", 1);
        lineK(a, P("tumbler"), "14", 1);
        // Position 15 is left out for -01, not given to the next row, so the remaining items have
        // the same positions in all executions. The journal below tells of this removal with
        // position 15, so the two should change together.
        if (isp != "bu01") lineK(a, P("fan"), "15", 1, isp == "bu02" ? "Допускается замена на MF80251V1" : nullptr);
        lineM(a, P("emal"), "20", 0.05, "Для подкраски");
    }

    // Корпус в сборе.
    {
        const Item& a = I("ku");
        lineD(a, I("ku_sb"), "-", 1);
        lineD(a, I("pp"), "1", 1);
        lineD(a, I("korpus"), "2", 1);
        lineD(a, I("kryshka"), "3", 1);
        lineD(a, I("vtulka"), "4", 4);
        lineD(a, I("prokl"), "5", 1);
        lineD(a, I("os"), "6", 2);
        lineK(a, P("vint4"), "7", 4);
        lineK(a, P("gaika4"), "8", 4);
        lineK(a, P("shayba4"), "9", 4);
        lineK(a, P("zaklepka"), "10", 6);
        // The line ID is caught here because the technologist's row for the priming refers to this
        // very line, not to the assembly or the material.
        qint64 m = lineM(a, P("grunt"), "11", 0.03);
        S("INSERT INTO TechDataM (SpcID, Trud, MassaZ, MU, TechDsc) VALUES (?, 0.2, 0.03, 'кг', 'Грунтование кистью')")
            .run(m);
    }
    // Панель передняя в сборе.
    {
        const Item& a = I("pp");
        lineD(a, I("ui"), "1", 1);
        lineD(a, I("panel"), "2", 1);
        lineD(a, I("planka"), "3", 2);
        lineK(a, P("vint3"), "4", 4);
        lineK(a, P("gaika3"), "5", 4);
    }
    // Узел индикации.
    {
        const Item& a = I("ui");
        lineD(a, I("pi"), "1", 1);
        lineD(a, I("ekran"), "2", 1);
        lineK(a, P("stoyka"), "3", 4);
        lineK(a, P("vint3"), "4", 4);
    }
    // Плата индикации.
    {
        const Item& a = I("pi");
        lineD(a, I("pcb_pi"), "1", 1);
        // Four indicators become HG1 to HG4. Where only one piece is fitted, both ends are 1 and
        // the designator still carries its number, as in DD1.
        lineR(a, P("hg"), "2", 1, 4);
        lineR(a, P("r1k"), "3", 1, 8);
        lineR(a, P("ir9"), "4", 1, 1);
        lineR(a, P("c01"), "5", 1, 1);
        lineR(a, P("pls"), "6", 1, 1);
        lineM(a, P("pripoy"), "7", 0.01);
    }
    // Плата управления and its execution -01 (R5-R8 of another value, one transistor).
    for (const char* k : {"pu", "pu01"}) {
        const Item& a = I(k);
        const bool e01 = string(k) == "pu01";
        for (const char* d : {"pu_sb", "pu_e3", "pu_pe3"}) lineD(a, I(d), "-", 1);
        lineD(a, I("pcb_pu"), "1", 1);
        lineR(a, P("mcu"), "2", 1, 1);
        lineR(a, P("reg"), "3", 1, 1);
        lineR(a, P("zq"), "4", 1, 1);
        // Parts with the same letter share one run of numbers: R1-R4, R5-R8 and R9-R10 here,
        // C1-C6, C7-C8 and C9 below. Changing one range means moving its neighbours, or two parts
        // get the same designator or a gap opens.
        lineR(a, P("r10k"), "5", 1, 4);
        // The position and the designators stay the same in both executions; only the part
        // changes, 1 kOhm in the base and 4.7 kOhm in -01.
        lineR(a, P(e01 ? "r4k7" : "r1k"), "6", 5, 8);
        lineR(a, P("r100"), "7", 9, 10);
        lineR(a, P("c01"), "8", 1, 6);
        lineR(a, P("c22p"), "9", 7, 8);
        lineR(a, P("c10u"), "10", 9, 9);
        lineR(a, P("vd"), "11", 1, 2);
        // VT1 and VT2 in the base, VT1 alone in -01. fillJournal has a matching row for the
        // removal of VT2 at position 12, as it has for C9 and R10 of this board.
        lineR(a, P("vt"), "12", 1, e01 ? 1 : 2);
        lineR(a, P("hl"), "13", 1, 1);
        lineR(a, P("pls"), "14", 1, 1);
        lineM(a, P("pripoy"), "20", 0.02);
        lineM(a, P("lak"), "21", 0.015, "Покрытие по ОСТ 4.070.012");
    }
    // Модуль питания.
    {
        const Item& a = I("mp");
        lineD(a, I("mp_e3"), "-", 1);
        lineD(a, I("pcb_mp"), "1", 1);
        lineR(a, P("reg"), "2", 1, 1);
        lineR(a, P("vd"), "3", 1, 4);
        lineR(a, P("c10u"), "4", 1, 2);
        lineR(a, P("c01"), "5", 3, 4);
        lineR(a, P("l"), "6", 1, 1);
        lineR(a, P("r4k7"), "7", 1, 2);
        lineR(a, P("pls"), "8", 1, 1);
        lineK(a, P("radiator"), "9", 1);
        lineK(a, P("vint3"), "10", 2);
        lineK(a, P("grover3"), "11", 2);
        lineM(a, P("pripoy"), "12", 0.01);
    }
    // Жгут.
    {
        const Item& a = I("zh");
        lineD(a, I("zh_sb"), "-", 1);
        lineK(a, P("rozetka"), "1", 1);
        // The amount is in the unit of the material itself: 3.5 metres of wire here, whereas the
        // solder and lacquer amounts of the boards are kilograms.
        lineM(a, P("mgtf"), "2", 3.5, "Длина по месту");
        lineM(a, P("tut"), "3", 0.4);
    }

    // Materials of the parts, with the technologist's data for some.
    struct PartMat { const char* part; const char* mat; double amount; const char* blank; const char* how; const char* lwh; };
    const PartMat pms[] = {
        {"korpus", "amg2", 1.2, "Лист 2х300х400", "Фрезерование, гибка", "300х400х2"},
        {"kryshka", "amg15", 0.45, "Лист 1,5х250х350", "Вырубка, гибка", "250х350х1,5"},
        {"panel", "amg2", 0.35, "Лист 2х150х280", "Фрезерование, гравировка", "150х280х2"},
        {"kronsht", "st2", 0.12, "Лист 2х60х120", "Вырубка, гибка", "60х120х2"},
        {"planka", "st2", 0.05, nullptr, nullptr, nullptr},
        {"pcb_pu", "sf2", 0.09, "Лист 1,5х160х200", "Изготовление ПП", "160х200х1,5"},
        {"pcb_pi", "sf2", 0.03, nullptr, nullptr, nullptr},
        {"pcb_mp", "sf2", 0.04, nullptr, nullptr, nullptr},
        {"vtulka", "l63", 0.02, "Пруток 12х25", "Токарная", "25х12х12"},
        {"prokl", "rezina", 0.015, nullptr, nullptr, nullptr},
        {"ekran", "m1", 0.08, "Лист 0,5х120х160", "Вырубка", "120х160х0,5"}};
    for (const PartMat& pm : pms) {
        // Every listed part gets a material line, and those with a blank also the technologist's
        // row. The blank is taken 15 % heavier than the net amount: 1.2 kg of sheet for the
        // housing gives 1.38 kg. The axle is not listed, as it has no material of its own.
        qint64 id = lineC(I(pm.part), P(pm.mat), pm.amount);
        if (pm.blank) techC(id, 0.25, pm.amount * 1.15, pm.blank, pm.how, pm.lwh);
    }
    // Labour of the assemblies.
    const std::pair<const char*, double> labour[] = {{"bu", 6.5}, {"ku", 2.4}, {"pp", 1.1}, {"ui", 0.6},
                                                     {"pi", 1.8}, {"pu", 3.2}, {"mp", 1.5}, {"zh", 0.9}};
    // SpcID receives the assembly's own DSI ID here, because the labour belongs to the assembly as
    // a whole. In techC and in TechDataM the column of that name holds the ID of a line.
    for (auto& l : labour)
        S("INSERT INTO TechDataD (SpcID, Trud, TechDsc) VALUES (?, ?, ?)").run(I(l.first).id, l.second, "Сборка, монтаж");

    // The axle is bought as a pin: its purchased analog.
    S("INSERT INTO DSIPKI (DSIID, PKIID) VALUES (?, ?)").run(I("os").id, P("shtift").id);

    // Signatures in the journal, in the order they were put.
    const char* signedKeys[] = {"korpus", "kryshka", "panel", "kronsht", "pcb_pu", "pcb_pi", "pcb_mp", "ekran",
                                "pi", "ui", "pp", "ku", "mp", "zh", "pu", "pu01", "bu", "bu01"};
    for (const char* k : signedKeys) logSign(I(k), signs_.at(I(k).pn));
    // The generated families also go through dsi() but pass their signature to logSign directly,
    // so nothing more needs to be remembered.
    keepSigns_ = false;
}

// ---------------------------------------------------------------------------------------------
// Journal rows of the specification, the catalogue and the replacement table, and messages.
// Every day lies in the past, so that the journal's guard against a clock set back never trips.

void Filler::fillJournal() {
    const int t = today_;
    auto I = [&](const char* k) -> const Item& { return it_.at(k); };
    const string base = "АБВГ.301412.001";
    struct SpcLog {
        // ago is in days before today and time is a fraction of a day: 0.40 is 09:36. tabl names
        // the kind of list: 2 own items, 3 mechanical components, 4 electronic ones, 5 materials,
        // and it has to fit the part of the same row.
        int ago; double time; const char* assm; const char* isp; const char* action; const char* poz;
        const char* part; const char* old; const char* nw; const char* author; int tabl;
    };
    const SpcLog spc[] = {
        {11, 0.40, "pu", "-,-01", "Добавлен", "10", "c10u", "", "C9", "sidorova", 4},
        {11, 0.41, "pu", "-", "Изменено поз.обозначение", "7", "r100", "R11", "R10", "sidorova", 4},
        {9, 0.55, "pu", "-01", "Удален", "12", "vt", "VT2", "", "sidorova", 4},
        {29, 0.45, "ku", "-", "Изменена позиция", "6", "os", "7", "6", "ivanov", 2},
        {4, 0.60, "bu", "-01", "Удален", "15", "fan", "1", "", "ivanov", 3},
        {3, 0.38, "bu", "-", "Добавлен", "20", "emal", "", "0,05", "ivanov", 5},
        {14, 0.50, "zh", "-", "Добавлен", "3", "tut", "", "0,4", "ivanov", 5}};
    for (const SpcLog& l : spc) {
        const Item& a = I(l.assm);
        // An own item by part number and name, a purchased one by part number and code.
        const bool own = it_.count(l.part) > 0;
        const string partPN = own ? I(l.part).pn : pk_.at(l.part).pn;
        const string partKN = own ? I(l.part).kn : pk_.at(l.part).code;
        // The assembly is stored by its base number, cut before the first '-', and the executions
        // concerned stand in Isp: "-,-01" means both the base and -01. Without a hyphen find()
        // gives npos and the number is taken whole.
        S("INSERT INTO LogSpc (Date, Time, AssmPN, AssmKN, Isp, ActionID, PozN, PartPN, PartKN, Old, New, Author, "
          "SpcTabl, NomerIzv) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '<>')")
            .run(t - l.ago, l.time, a.pn.substr(0, a.pn.find('-')), a.kn, l.isp, action(l.action), l.poz, partPN,
                 partKN, l.old, l.nw, l.author, l.tabl);
    }

    struct ItemLog {
        // own chooses the map in which the key is looked up, and tabl has to agree with it: 2 goes
        // with own items, 4 and 5 here with purchased ones.
        int ago; const char* key; bool own; int tabl; const char* action; const char* old; const char* nw;
        const char* author;
    };
    const ItemLog items[] = {
        {61, "kronsht", true, 2, "Изменен PartNumber", "АБВГ.745422.011", "АБВГ.745422.001", "ivanov"},
        {55, "os", true, 2, "Добавлен аналог ПКИК", "", "Штифт 3х16 ГОСТ 3128-70", "ivanov"},
        {40, "mgtf", false, 5, "Изменена единица измерения", "кг", "м", "volkova"},
        {20, "r10k", false, 4, "Изменен Varnik Code", "<>", "00-00004711", "kuznetsov"}};
    for (const ItemLog& l : items) {
        qint64 id;
        string pn, kn;
        if (l.own) {
            id = I(l.key).id;
            pn = I(l.key).pn;
            kn = I(l.key).kn;
        } else {
            id = pk_.at(l.key).id;
            pn = pk_.at(l.key).pn;
            kn = pk_.at(l.key).code;
        }
        // The time is derived from the age just to make the rows differ: 61 days gives 0.461,
        // shortly after 11:00. It stays below 1, a full day, as long as ago is under 600.
        S("INSERT INTO LogItem (Date, ItemID, ItemPN, ItemKN, ActionID, Old, New, Author, ItemTabl, Time) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .run(t - l.ago, id, pn, kn, action(l.action), l.old, l.nw, l.author, l.tabl, 0.4 + l.ago / 1000.0);
    }

    struct D28Log {
        // mnf and mnfKod are written as plain text, not looked up, so they must be kept equal to
        // the catalogue rows they speak of. Only the item behind key and the action are checked,
        // by at() and by action().
        int ago; const char* key; int tabl; const char* mnf; const char* mnfKod; const char* action;
        const char* group; const char* result; const char* author;
    };
    const D28Log d28s[] = {
        {70, "r10k", 4, "АО «Эркон»", "Р1-12-0,125-10 кОм±5%-Т", "Добавлен Производитель", "Резисторы", "АО «Эркон»",
         "kuznetsov"},
        {21, "r10k", 4, "Vishay", "CRCW080510K0JNEA", "Добавлен Код Производителя", "Резисторы", "CRCW080510K0JNEA",
         "kuznetsov"},
        {18, "c01", 4, "Murata", "GRM21BR71H104KA01L", "Изменен Статус", "Конденсаторы",
         "Ограниченного применения -> Запрещен", "kuznetsov"},
        {6, "fan", 3, "Sunon", "JF0825B1H-R", "Изменен Статус", "Электромеханика", "Основной -> Снят с производства",
         "kuznetsov"},
        {6, "fan", 3, "Sunon", "MF80251V1-1000U-A99", "Добавлен Поставщик", "Электромеханика", "ООО «Компэл»",
         "kuznetsov"},
        {33, "amg2", 5, "АО «КУМЗ»", "Лист АМг6 2,0 ГОСТ 21631-76", "Добавлен Производитель", "Металлы", "АО «КУМЗ»",
         "volkova"}};
    for (const D28Log& l : d28s) {
        const Pki& p = pk_.at(l.key);
        S("INSERT INTO LogD28 (Date, PartNumb, KodName, MnfName, MnfKod, ActionID, clGroup, Result, Author, D28Tabl) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .run(t - l.ago, p.pn, p.code, l.mnf, l.mnfKod, action(l.action), l.group, l.result, l.author, l.tabl);
    }

    // Messages: one row per recipient, the answer in the same row.
    struct Msg {
        // readAgo and answerAgo are days before today, with -1 for not yet; 0 is a real value and
        // means today. An answer text should come with an answerAgo of 0 or more, since the two
        // are stored independently.
        int ago; double time; const char* from; const char* to; const char* assm; const char* q; int readAgo;
        int answerAgo; const char* answer;
    };
    const Msg msgs[] = {
        {3, 0.42, "ivanov", "sidorova", "pu", "Проверьте, пожалуйста, номиналы R5-R8 в исполнении -01", 3, 2,
         "Проверила: в исполнении -01 номиналы 4,7 кОм, всё верно."},
        {2, 0.47, "kuznetsov", "petrov", "bu", "Вентилятор JF0825B1H снят с производства, согласуйте замену на MF80251V1",
         -1, -1, nullptr},
        {1, 0.58, "volkova", "ivanov", "ku", "Уточните толщину листа для детали Корпус: на складе только АМг6 1,5", -1,
         -1, nullptr},
        {0, 0.35, "smirnov", "ivanov", "bu", "Прошу завершить проверку блока управления до конца месяца", -1, -1, nullptr},
        {0, 0.35, "smirnov", "petrov", "bu", "Прошу завершить проверку блока управления до конца месяца", 0, -1, nullptr}};
    for (const Msg& m : msgs) {
        const Item& a = I(m.assm);
        // A message not yet read or answered gets 0 in the date concerned. FromO, who answered, is
        // the recipient and is set only when there is an answer; otherwise it and the text are
        // NULL.
        S("INSERT INTO LogMsg (Date, Time, FromV, ToV, AssmPN, AssmKN, Vopros, DatePV, DateO, FromO, Otvet) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .run(t - m.ago, m.time, m.from, m.to, a.pn, a.kn, m.q, m.readAgo >= 0 ? t - m.readAgo : 0,
                 m.answerAgo >= 0 ? t - m.answerAgo : 0, m.answer ? m.to : nullptr, m.answer);
    }
}

// ---------------------------------------------------------------------------------------------
// Generated product families for --scale: per family about 160 catalogue items, 840 own items and
// 10,200 specification lines, named in the same style under an organisation code of their own.

void Filler::fillFamily(int f) {
    // Twenty-four letters, a number the organisation code below relies on: a change of this list
    // needs its 24 and 576 changed too.
    static const char* const kLetters[] = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "И", "К", "Л", "М", "Н",
                                           "П", "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ш", "Э", "Ю", "Я"};
    // Two letters count the family in base 24: family 1 gives ГНАБ, family 25 ГНББ. After 576
    // pairs they repeat, so a number follows: family 577 is ГНАБ1. Part numbers start with this
    // code, and its being different for each family keeps their numbers apart.
    const string org = string("ГН") + kLetters[(f / 24) % 24] + kLetters[f % 24] + (f >= 576 ? std::to_string(f / 576) : "");
    const int t = today_;
    // Cycles through the levels: family 1 has 2, family 2 has 3, family 3 has 4 and family 4 has
    // 1, so a fill with several families shows items in each state.
    const int level = 1 + f % 4;
    const char* razrab = level >= 2 ? (f % 2 ? "ivanov" : "sidorova") : nullptr;
    // The three spans do not overlap: developed at least 90 days ago, checked 60 to 79, approved
    // 30 to 39. The order of signatures therefore holds for each f. Days of signers who are null
    // are ignored by dsi() and logSign().
    const Sign sig{level, razrab, t - 90 - f % 30, level >= 3 ? "petrov" : nullptr, t - 60 - f % 20,
                   level >= 4 ? "smirnov" : nullptr, t - 30 - f % 10};
    const Sign& partSig = sig;
    const char* author = f % 2 ? "ivanov" : "sidorova";
    // Scratch for composed names, shared by the loops and by pn() below. What is built here must
    // be copied or bound before the next snprintf.
    char buf[160];

    // Catalogue of the family: mechanical and electronics components and materials.
    static const char* const kFast[][3] = {{"Винт", "Винты", "ГОСТ 17473-80"}, {"Винт", "Винты", "ГОСТ 17475-80"},
                                           {"Гайка", "Гайки", "ГОСТ 5927-70"},   {"Шайба", "Шайбы", "ГОСТ 11371-78"},
                                           {"Заклепка", "Заклепки", "ГОСТ 10299-80"}, {"Штифт", "Штифты", "ГОСТ 3128-70"}};
    std::vector<Pki> ks, rs;
    for (int i = 0; i < 60; ++i) {
        const auto& fd = kFast[i % 6];
        // Two indexes give the size: i % 7 the thread and i / 7 the length, so all 60 names of a
        // family differ. The family number in the middle keeps them apart between families: i = 0
        // in family 1 gives М2-6gх4.1.016.
        std::snprintf(buf, sizeof buf, "%s М%d-6gх%d.%d.016 %s", fd[0], 2 + i % 7, 4 + (i / 7) * 2, f, fd[2]);
        Pki p = pki("PKIK", cls("ClassPKIK", "Крепеж", fd[1]), buf, fd[0], "");
        // Every third fastener, 20 of the 60, gets a maker's row; the others stay on their base
        // row, so both cases occur in the lines. f * 100 + i cannot repeat between families
        // because i stays below 100.
        if (i % 3 == 0)
            p.d28 = d28("D28K", p.id, mnf_.at("ООО «Метиз-Профи»"), "DIN-" + std::to_string(f * 100 + i),
                        supp_.at("ООО «Метизы-Комплект»"), "МК-" + std::to_string(f * 100 + i), stat_.at("Основной"), nullptr);
        ks.push_back(p);
    }
    // fmt must take exactly three integers, in the order value, decimal or second digit, family
    // number. A literal percent sign has to be doubled.
    struct RFam { const char* group; const char* cls; const char* fmt; const char* descr; const char* ref; const char* mnf; };
    static const RFam kR[] = {
        {"Резисторы", "Резисторы постоянные", "Р1-12-0,125-%d,%d кОм ±1%% исп.%d", "Резистор", "R", "АО «Эркон»"},
        {"Конденсаторы", "Конденсаторы керамические", "К10-17в-50 В-%d,%d нФ ±10%% исп.%d", "Конденсатор", "C",
         "АО «Элеконд-Керамика»"},
        {"Конденсаторы", "Конденсаторы танталовые", "К53-68-16 В-%d,%d мкФ ±20%% исп.%d", "Конденсатор", "C",
         "АО «Элеконд»"},
        {"Микросхемы", "Логические микросхемы", "5584ЛА%d%dТ исп.%d", "Микросхема", "DD", "АО «ПКК Миландр»"},
        {"Полупроводники", "Диоды", "2Д%d%dА исп.%d", "Диод", "VD", "АО «НЗПП с ОКБ»"}};
    // Resistors and capacitors dominate a board, as they do in practice.
    static const int kRShare[] = {0, 0, 0, 0, 1, 1, 1, 2, 3, 4};
    for (int i = 0; i < 100; ++i) {
        const RFam& r = kR[kRShare[i % 10]];
        // The first number starts over at i = 97, but the second is the last digit of i and
        // differs there: i = 0 gives 1,0 and i = 97 gives 1,7.
        std::snprintf(buf, sizeof buf, r.fmt, 1 + i % 97, i % 10, f);
        Pki p = pki("PKIR", cls("ClassPKIR", r.group, r.cls), buf, r.descr, r.ref);
        // Even i only, so half the components get a maker's row. Tantalum capacitors and diodes
        // sit at the odd digits 7 and 9 and always stay on their base row. buf still holds the
        // component's name here, since pki() composes its code in a buffer of its own, and serves
        // as the maker's code.
        if (i % 2 == 0)
            p.d28 = d28("D28R", p.id, mnf_.at(r.mnf), buf, supp_.at("ООО «Промэлектроника»"),
                        "ПЭ-" + std::to_string(f * 1000 + i), stat_.at(i % 7 ? "Основной" : "Разрешен к применению"), nullptr);
        rs.push_back(p);
    }
    // Sheet stock: grades by thickness, made once and shared by all families.
    if (stock_.empty()) {
        static const char* const kGrades[][4] = {{"АМг6", "ГОСТ 21631-76", "Алюминиевые сплавы", "Алюминиевый сплав АМг6"},
                                                 {"АМг2", "ГОСТ 21631-76", "Алюминиевые сплавы", "Алюминиевый сплав АМг6"},
                                                 {"Д16АТ", "ГОСТ 21631-76", "Алюминиевые сплавы", "Алюминиевый сплав АМг6"},
                                                 {"08пс", "ГОСТ 16523-97", "Сталь", "Сталь"},
                                                 {"12Х18Н10Т", "ГОСТ 5582-75", "Сталь", "Сталь"},
                                                 {"Ст3", "ГОСТ 16523-97", "Сталь", "Сталь"}};
        static const char* const kThick[] = {"0,8", "1,0", "1,2", "2,5", "3,0", "4,0", "5,0", "6,0"};
        // Six grades by eight thicknesses make 48 materials. The last column of a grade is a key
        // of den_, the third a class under "Металлы".
        for (const auto& g : kGrades)
            for (int k = 0; k < 8; ++k) {
                std::snprintf(buf, sizeof buf, "Лист %s %s %s", g[0], kThick[k], g[1]);
                stock_.push_back(material(cls("ClassMaterial", "Металлы", g[2]), buf, "Лист", "кг", den_.at(g[3]),
                                          geomSheet_, 1 + k * 0.5));
            }
    }
    const std::vector<Pki>& ms = stock_;
    const Pki& solder = pk_.at("pripoy");
    const Pki& lacquer = pk_.at("lak");

    const qint64 clsProduct = cls("ClassDSI", "Сборка", "Изделия");
    const qint64 clsBlock = cls("ClassDSI", "Сборка", "Блоки");
    const qint64 clsBoard = cls("ClassDSI", "Сборка", "Платы в сборе");
    const qint64 clsAsmDrw = cls("ClassDSI", "Документация", "Сборочный чертеж");
    const qint64 clsScheme = cls("ClassDSI", "Документация", "Схемы электрические");
    static const char* const kPartCls[] = {"Корпусные детали", "Панели и крышки", "Кронштейны и планки",
                                           "Оси и втулки", "Прокладки"};
    // Classification code and name. Bracket and plank share 745422 and so draw their numbers from
    // one series.
    static const char* const kPartNames[][2] = {{"741124", "Корпус"},  {"741133", "Крышка"},  {"745422", "Кронштейн"},
                                                {"745422", "Планка"},  {"713141", "Втулка"},  {"715151", "Ось"},
                                                {"754152", "Прокладка"}, {"741134", "Экран"}, {"754312", "Панель"},
                                                {"745112", "Скоба"},   {"741522", "Основание"}, {"745524", "Уголок"}};
    static const char* const kBlockNames[] = {"Блок питания", "Блок обработки", "Блок коммутации", "Блок интерфейсов",
                                              "Блок индикации", "Блок усилителей", "Блок реле", "Блок контроля"};
    // Local to the call, so numbering starts at 001 in each family; the organisation code in front
    // makes the full number differ.
    std::map<string, int> serial; // next serial number per classification code
    // Each call uses up a number: the first for 436234 in family 1 is ГНАБ.436234.001, the next
    // ends in 002. Call it once per item and keep the result. It overwrites buf and returns a
    // copy.
    auto pn = [&](const char* code) {
        std::snprintf(buf, sizeof buf, "%s.%s.%03d", org.c_str(), code, ++serial[code]);
        return string(buf);
    };
    // Makes a part with its first use and its material line, but does not put it into the parent's
    // list; the caller does that with lineD. i only varies the data: the name repeats after 12,
    // the material after the size of the stock, and the amount runs from 0.05 to 0.44.
    auto part = [&](int i, const Item& parent) {
        const auto& pd = kPartNames[i % 12];
        Item p = dsi(cls("ClassDSI", "Деталь", kPartCls[i % 5]), pn(pd[0]), pd[1], nullptr, author, "A4", partSig, t - 200);
        firstUse(p.pn, parent.pn.substr(0, parent.pn.find('-')));
        lineC(p, ms[size_t(i % ms.size())], 0.05 + (i % 40) * 0.01);
        return p;
    };
    // Number and name of both documents derive from the assembly, so it must be complete before
    // the call. They are unsigned and go into its list at position "-", without using up a
    // position number.
    auto docs = [&](const Item& a) {
        Item sb = dsi(clsAsmDrw, a.pn + "СБ", a.kn + ". Сборочный чертеж", nullptr, author, "A2", Sign{}, t - 200);
        Item e3 = dsi(clsScheme, a.pn + "Э3", a.kn + ". Схема электрическая", nullptr, author, "A2", Sign{}, t - 200);
        lineD(a, sb, "-", 1);
        lineD(a, e3, "-", 1);
    };

    // Product with two executions.
    const string prodPN = pn("301412");
    std::vector<Item> prod;
    for (const char* suffix : {"", "-01", "-02"}) {
        prod.push_back(dsi(clsProduct, prodPN + suffix, "Изделие " + org, "Сгенерированное изделие", author, "A1", sig, t - 220));
        firstUse(prod.back().pn, "-");
    }
    std::vector<Item> prodParts;
    // One set of parts for the whole product: their first use names the base, and each execution
    // lists the same forty below.
    for (int i = 0; i < 40; ++i) prodParts.push_back(part(i, prod[0]));

    // Kept as a reference because the innermost loop writes 8 x 4 x 260 = 8320 rows per family,
    // and S() would compare the long SQL text for each. Statements added to the cache meanwhile do
    // not invalidate it.
    Stmt& insR = S("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (?, ?, ?, ?)");

    // Blocks (each with 4 boards and 80 parts).
    std::vector<Item> blocks;
    for (int b = 0; b < 8; ++b) {
        Item blk = dsi(clsBlock, pn("436234"), kBlockNames[b], nullptr, author, "A2", sig, t - 210);
        firstUse(blk.pn, prodPN);
        docs(blk);
        // One running position for the whole block: boards get 1 to 4, parts 5 to 84, fasteners 85
        // to 104 and materials 105 to 107. The order of the calls below therefore decides the
        // positions.
        int poz = 1;
        for (int k = 0; k < 4; ++k) {
            Item brd = dsi(clsBoard, pn("469535"), "Плата " + std::to_string(k + 1), nullptr, "sidorova", "A2", sig, t - 205);
            firstUse(brd.pn, blk.pn);
            lineD(blk, brd, std::to_string(poz++).c_str(), 1);
            docs(brd);
            Item pcb = dsi(cls("ClassDSI", "Деталь", "Платы печатные"), pn("758726"), "Плата печатная", nullptr,
                           "sidorova", "A3", partSig, t - 205);
            firstUse(pcb.pn, brd.pn);
            lineC(pcb, pk_.at("sf2"), 0.05);
            lineD(brd, pcb, "1", 1);
            // 260 designators over the family's electronics catalogue.
            std::map<string, int> next;
            for (int n = 0; n < 260; ++n) {
                // Steps of 7 through 100 components reach each one before any comes again, because
                // 7 and 100 have no common factor. 260 steps are two full rounds and 60 more, so a
                // component has two or three designators on a board. b and k only shift the
                // starting point, so the boards differ.
                const size_t ci = size_t((b * 37 + k * 11 + n * 7) % 100);
                const Pki& c = rs[ci];
                // Counted per letter, not per component, so C1, C2, C3 run on across ceramic and
                // tantalum capacitors and no designator repeats on a board. The map is new for
                // each board.
                const int num = ++next[c.refPrefix];
                // The position follows from the component's index, so all designators of one
                // component share a position; 1 belongs to the bare board.
                insR.run(brd.id, c.d28, std::to_string(2 + ci), c.refPrefix + std::to_string(num));
            }
            lineM(brd, solder, "70", 0.02);
            lineM(brd, lacquer, "71", 0.01);
        }
        for (int i = 0; i < 80; ++i)
            lineD(blk, part(i + b, blk), std::to_string(poz++).c_str(), 1 + i % 4);
        // Twenty neighbouring fasteners out of 60, starting seven further on for each block, so
        // none occurs twice in a block.
        for (int i = 0; i < 20; ++i) lineK(blk, ks[size_t((b * 7 + i) % 60)], std::to_string(poz++).c_str(), 2 + i % 6);
        lineM(blk, pk_.at("emal"), std::to_string(poz++).c_str(), 0.04);
        lineM(blk, pk_.at("grunt"), std::to_string(poz++).c_str(), 0.03);
        lineM(blk, pk_.at("mgtf"), std::to_string(poz++).c_str(), 2.5);
        blocks.push_back(blk);
    }
    // The product lists: the blocks, its parts and fasteners, in each execution.
    const Item prodSb = dsi(clsAsmDrw, prodPN + "СБ", prod[0].kn + ". Сборочный чертеж", nullptr, author, "A1", Sign{}, t - 220);
    const Item prodE3 = dsi(clsScheme, prodPN + "Э3", prod[0].kn + ". Схема электрическая", nullptr, author, "A2", Sign{}, t - 220);
    for (size_t e = 0; e < prod.size(); ++e) {
        const Item& a = prod[e];
        lineD(a, prodSb, "-", 1);
        lineD(a, prodE3, "-", 1);
        int poz = 1;
        // Execution -01 lacks the last block and -02 has the first one twice. Here the omitted
        // block uses up no position, so the parts start at 8 in -01 and at 9 in the other two,
        // unlike in the hand-written product.
        for (size_t b = 0; b < blocks.size(); ++b)
            if (!(e == 1 && b == 7)) lineD(a, blocks[b], std::to_string(poz++).c_str(), e == 2 && b == 0 ? 2 : 1);
        for (const Item& p : prodParts) lineD(a, p, std::to_string(poz++).c_str(), 1);
        // Every fifth fastener, indexes 0 to 45, which lies within the 60 made above; a smaller
        // catalogue would need another step.
        for (int i = 0; i < 10; ++i) lineK(a, ks[size_t(i * 5)], std::to_string(poz++).c_str(), 4);
        lineM(a, pk_.at("emal"), std::to_string(poz++).c_str(), 0.1);
        lineM(a, pk_.at("grunt"), std::to_string(poz++).c_str(), 0.08);
    }
    // A few signatures of the family in the journal.
    if (sig.razrab)
        for (const Item& a : prod) logSign(a, sig);
}

// Sub-assembly flags: set for every item whose list holds an item of group "Сборка".
void Filler::finish() {
    // -1 is True in the Jet convention. A single UPDATE over all lines at the end saves checking
    // the class at each insert; items without such a line are not touched and keep what the insert
    // gave them.
    exec(db_, "UPDATE DSI SET SubAssm = -1 WHERE ID IN (SELECT Spc.AssmID FROM SpecDSI AS Spc "
              "INNER JOIN DSI AS P ON P.ID = Spc.PartID INNER JOIN ClassDSI AS C ON C.ID = P.ClassID "
              "WHERE C.clGroup = 'Сборка')");
}

// For the closing summary only: an error counts as 0 rows instead of ending a demo that is already
// filled. The table name is joined into the SQL, so it must be a literal. Finalizing a null
// statement does nothing, which covers a failed prepare.
qint64 rowCount(sqlite3* db, const char* table) {
    sqlite3_stmt* st = nullptr;
    qint64 n = 0;
    if (sqlite3_prepare_v2(db, (string("SELECT COUNT(*) FROM ") + table).c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// The demo logins, made like `osldb user add`: the own account in "Users" and the role account "_"
// + name in the role group and "Users".
void addDemoUsers(dao::Workspace& ws, const QString& roleKey) {
    // One password for all demo logins when the variable is set and not empty; otherwise each
    // login's password is its own name.
    const QString shared = qEnvironmentVariable("OSL_DEMO_PASSWORD");
    for (const DemoUser& u : kDemoUsers) {
        const QString name = QString::fromUtf8(u.name);
        const QString role = QLatin1Char('_') + name;
        ws.CreateUser(name, shared.isEmpty() ? name : shared);
        ws.AddUserToGroup(name, QStringLiteral("Users"));
        // The role password is derived from the plain login name, not from the "_" name, so the
        // same key and login name give it again. The key must be the RoleKey of this installation.
        ws.CreateUser(role, dao::DeriveRolePassword(roleKey, name));
        // The working rights hang on the role account alone; the person's own account is just in
        // "Users".
        ws.AddUserToGroup(role, QString::fromUtf8(u.group));
        ws.AddUserToGroup(role, QStringLiteral("Users"));
    }
}

} // namespace

// Fills the open database completely or not at all: an exception during the fill undoes it and is
// passed on. The caller keeps the handle and closes it.
void FillDemo(sqlite3* h, int scale) {
    if (!h) throw osl::Error(dao::errCannotOpenFile, QStringLiteral("the database is not open"));
    if (scale < 1) scale = 1;
    // One transaction; a bigger page cache keeps index inserts of a large fill in memory.
    exec(h, "PRAGMA cache_size = -262144");
    // IMMEDIATE takes the write lock at once, so a database in use is noticed here and not after
    // part of the work. It stands outside the try because a failed BEGIN leaves nothing to roll
    // back.
    exec(h, "BEGIN IMMEDIATE");
    try {
        // the office's today, in the zone the database keeps
        qint64 today = jetDay(QDate::currentDate());
        sqlite3_stmt* st = nullptr;
        // When jet_date() is missing or fails, the local date set above remains. The statement is
        // finalized in either case.
        if (sqlite3_prepare_v2(h, "SELECT jet_date()", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            today = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        // Lives inside the try block, so on an exception its destructor finalizes the prepared
        // statements before the handler rolls back.
        Filler f(h, int(today));
        f.run(scale);
        exec(h, "COMMIT");
    } catch (...) {
        // Called directly and its result ignored: exec() could throw here and replace the error
        // that is being reported.
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // A negative size is in KiB; -2000 is SQLite's default, about 2 MB, against the 256 MB used
    // during the fill.
    exec(h, "PRAGMA cache_size = -2000");
}

namespace {

// A bill of material of the demo board's resistors, in the layout the kit loader reads (column A the
// manufacturer's code, B the quantity, C a remark, D the designators), for a load with the
// manufacturer "АО «Эркон»": every row is found among the demo's kit rows.
bool writeSampleBom(const QString& path) {
    // The quantity equals the number of designators in each row, for instance 3 with R3 R4 R5. The
    // codes in the first column must equal partMnf of the resistors in fillCatalogue, or the
    // loader finds no row.
    static const char* const kRows[][4] = {
        {"Р1-12-0,125-100 Ом±5%-Т", "2", "Резистор 100 Ом", "R1 R2"},
        {"Р1-12-0,125-1 кОм±5%-Т", "3", "Резистор 1 кОм", "R3 R4 R5"},
        {"Р1-12-0,125-4,7 кОм±5%-Т", "1", "Резистор 4,7 кОм", "R6"},
        {"Р1-12-0,125-10 кОм±5%-Т", "4", "Резистор 10 кОм", "R7 R8 R9 R10"}};
    QFile::remove(path);
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "BOM");
    worksheet_set_column(ws, 0, 0, 28, nullptr);
    worksheet_set_column(ws, 2, 3, 20, nullptr);
    // Data starts in the very first row; there is no heading row.
    lxw_row_t r = 0;
    for (const auto& row : kRows) {
        worksheet_write_string(ws, r, 0, row[0], nullptr);
        // Written as a number, so the cell holds 2 and not the text "2"; the table keeps it as
        // text only to have one element type.
        worksheet_write_number(ws, r, 1, std::atof(row[1]), nullptr);
        worksheet_write_string(ws, r, 2, row[2], nullptr);
        worksheet_write_string(ws, r, 3, row[3], nullptr);
        ++r;
    }
    // The file is written by this call, which also frees the workbook, so wb and ws must not be
    // used afterwards. A disk that is full or a folder that cannot be written shows up here as
    // false.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// A new file that only its owner may read or write, from its first byte on.
bool writeOwnerOnly(const QString& path, const QString& text) {
    QFile::remove(path); // a file of an earlier demo at this path
    QFile f(path);
    // NewOnly refuses an existing file, so the permissions given here apply from creation; opening
    // an old file would keep the old ones. If the file could not be removed above, the open fails
    // and the result is false.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray bytes = text.toUtf8();
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    // Checked after close(), because buffered bytes may reach the disk only then and a late
    // failure would be missed by ok alone.
    return ok && f.error() == QFileDevice::NoError;
}

} // namespace

// Returns 0 on success, 2 for wrong usage and the result of osldb::Fail for other refusals.
// Arguments and existing files are checked before anything is created.
int RunDemo(const QStringList& args) {
    QString dbArg;
    int scale = 1;
    for (int i = 0; i < args.size(); ++i) {
        // With --scale as the last argument there is no number to take, so it falls through to the
        // usage text. A second path does so too, since dbArg is then no longer empty.
        if (args[i] == QLatin1String("--scale") && i + 1 < args.size()) {
            bool ok = false;
            scale = args[++i].toInt(&ok);
            if (!ok || scale < 1 || scale > 10000) return osldb::Fail(QStringLiteral("--scale takes a number from 1 to 10000"));
        } else if (dbArg.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            dbArg = args[i];
        } else {
            std::fputs("usage: osldb demo DB.mdb [--scale N]\n", stderr);
            return 2;
        }
    }
    if (dbArg.isEmpty()) {
        std::fputs("usage: osldb demo DB.mdb [--scale N]\n", stderr);
        return 2;
    }
    const QString abs = QFileInfo(dbArg).absoluteFilePath();
    dao::Settings::SetDatabasePath(abs);
    const QString mdw = osldb::WorkgroupPath(abs);
    const QString ini = dao::Settings::FilePath();
    // The database, the workgroup file and the settings file are all checked, so an existing
    // installation is not half overwritten by a demo.
    for (const QString& p : {abs, mdw, ini})
        if (QFileInfo::exists(p))
            return osldb::Fail(QStringLiteral("%1 already exists; nothing was changed").arg(QDir::toNativeSeparators(p)));

    // Without a terminal (a desktop launcher, a script) nobody can be asked: the demo administrator
    // gets a random password, shown here and kept in a file beside the demo database that only its
    // owner can read, for the user who never sees this output.
    const bool generated = !qEnvironmentVariableIsSet("OSL_ADMIN_PASSWORD") && !isatty(STDIN_FILENO);
    const QString adminPw =
        generated ? dao::NewRandomKey().left(16)
                  : osldb::Password("OSL_ADMIN_PASSWORD", QStringLiteral("password for the administrator \"admin\": "), true);
    QElapsedTimer timer;
    timer.start();
    qint64 items = 0, lines = 0;
    // The callback works on the staged paths it is given, not on abs and mdw. Being a lambda by
    // reference, it leaves its counts in items and lines for the message below.
    osldb::CreateInstallation(abs, adminPw, [&](const QString& stagedDb, const QString& stagedMdw) {
        // The workgroup must be named before the workspace is opened, as the login of admin and
        // the new accounts belong to it.
        dao::DBEngine::SetSystemDB(stagedMdw);
        {
            auto ws = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("admin"), adminPw);
            addDemoUsers(*ws, dao::Settings::Value(QStringLiteral("RoleKey")));
            ws->Close();
        }
        // Opened after the workspace block has ended, so the accounts are done and their session
        // is closed before the data goes in.
        auto file = dao::detail::OpenFileDatabase(stagedDb, false, false, dao::Settings::Value(QStringLiteral("DatabasePassword")));
        sqlite3* h = file.handle;
        FillDemo(h, scale);
        // Counted while the database is still open. The totals include the few rows an
        // installation may bring along, as whole tables are counted.
        items = rowCount(h, "DSI") + rowCount(h, "PKIK") + rowCount(h, "PKIR") + rowCount(h, "Material");
        lines = rowCount(h, "SpecDSI") + rowCount(h, "SpcK") + rowCount(h, "SpcR") + rowCount(h, "SpcM") + rowCount(h, "SpcC");
        file.db->Close();
    });
    std::fprintf(stdout, "created %s with demo data (scale %d): %lld items, %lld specification lines, %.1f s\n",
                 QDir::toNativeSeparators(abs).toUtf8().constData(), scale, static_cast<long long>(items),
                 static_cast<long long>(lines), double(timer.elapsed()) / 1000.0);
    // completeBaseName drops just the last suffix: demo.mdb gives demo.sample-bom.xlsx in the same
    // folder.
    const QString bom = QFileInfo(abs).dir().filePath(QFileInfo(abs).completeBaseName() + QStringLiteral(".sample-bom.xlsx"));
    // The sheet is an extra: when it cannot be written, the line is not printed and the demo still
    // counts as created.
    if (writeSampleBom(bom))
        std::fprintf(stdout, "sample bill of material for the kit loader (manufacturer \"АО «Эркон»\"): %s\n",
                     QDir::toNativeSeparators(bom).toUtf8().constData());
    // Typed by hand, so it has to follow kDemoUsers.
    std::fputs("demo logins: ivanov, petrov, sidorova, kuznetsov, smirnov, volkova "
               "(password: OSL_DEMO_PASSWORD, else the login name itself)\n",
               stdout);
    if (generated) {
        const QString kept = dao::DemoAdminPasswordPath(abs);
        // Written only after the installation exists. The password is printed whatever the
        // outcome, because with a failed write the output is the one place it can be read; the
        // failure itself goes to stderr and does not change the exit code.
        const bool written = writeOwnerOnly(kept, adminPw + QLatin1Char('\n'));
        std::fprintf(stdout,
                     "administrator \"admin\", password (shown only now): %s\n"
                     "change it in the login window (\"Сменить пароль\") or recreate the demo with OSL_ADMIN_PASSWORD set\n",
                     adminPw.toUtf8().constData());
        if (written)
            std::fprintf(stdout, "the password is also in %s (readable by you only)\n",
                         QDir::toNativeSeparators(kept).toUtf8().constData());
        else
            std::fprintf(stderr, "could not write %s\n", QDir::toNativeSeparators(kept).toUtf8().constData());
    }
    return 0;
}
