#include "documents/mBOM.h"

#include "controls/cListView.h"
#include "specedit/mSpcEdit2.h"
#include "platform/dao/JetText.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/StopWatch.h"
#include "startup/frmSplash.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>


namespace mBOM {

double ToNum(const QString& s)
{
    bool ok = false;
    double d = QLocale().toDouble(s, &ok);
    if (!ok)
        d = s.toDouble(&ok);
    return ok ? d : 0.0;
}


namespace {

QString Nz(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// One line of an assembly as the roll-up needs it, read once per build.
struct Line {
    qint64 partId = 0;
    qint64 classId = 0;  // the line's own class (part materials: the part's class)
    double amount = 0;   // with the unit factor applied for materials
    QString amountText;  // as stored, for the notes
    QString type, clName, c3, c4, c5, group, descr, note;
    bool skip = false;   // a sub-assembly line of type 2: walked, not listed
};

struct Link {
    qint64 part = 0;
    double amount = 0;
};

constexpr qint64 kColKey = 4096; // key of a total: row * kColKey + column

struct Build {
    const QVector<bool>* TypeFlags = nullptr;
    const QVector<qint64>* ClassFilter = nullptr;
    BomMatrix* M = nullptr;
    bool* KitFlag = nullptr;
    int NoteCols = 0;
    QVector<qint64> Path; // assemblies on the way down: a link back to one of them is not followed
    // The links below the models only, read level by level: the roll-up of one product never
    // reads the links of the whole database.
    QHash<qint64, QVector<Link>> Links;
    QHash<qint64, qint64> ClassOf;            // assembly -> its class
    QHash<qint64, QVector<Line>> Lines;       // assembly -> its lines of the type under way
    QHash<qint64, double> Qty;                // totals of the type under way, kept as numbers
    QHash<qint64, int> RowOf;                 // PartID -> row, within the type under way
    QHash<QString, double> Factors;           // unit factors met in this build
    QHash<qint64, QString> AssmPN;            // the trees' assemblies with a class -> part number
    QVector<QPair<QString, double>> Units;    // the unit table: name, factor
};

QString FmtMat(double q)
{
    double r = mMain::Round2(q);
    if (r == 0)
        r = 0; // no "-0.00"
    return QLocale().toString(r, 'f', 2);
}

QString FmtQty(double q)
{
    if (std::abs(q - std::round(q)) < 1e-9 && std::abs(q) < 9e15)
        return QString::number(static_cast<qint64>(std::llround(q)));
    return QLocale().toString(q, 'g', 15);
}

bool IsMaterialRow(const QString& type) { return type == QStringLiteral("5") || type == QStringLiteral("7"); }

bool FilterOn(const QVector<qint64>& f) { return f.size() > 1; }

QString IdList(const QVector<qint64>& ids, qsizetype from, qsizetype n)
{
    QString s;
    for (qsizetype i = from; i < from + n && i < ids.size(); ++i) {
        if (!s.isEmpty())
            s += QLatin1Char(',');
        s += QString::number(ids[i]);
    }
    return s;
}

// The fields a reader names, in the order named, of a row read straight from its statement: no
// value is made of the fields it does not read.
class Cells {
public:
    Cells(const dao::Row& row, const int* at) : row_(row), at_(at) {}
    qint64 id(int k) const { return row_.Integer(at(k)); }
    double num(int k) const { return row_.Number(at(k)); }
    QString text(int k) const { return row_.Text(at(k)); } // a Null empty

private:
    int at(int k) const { return at_ ? at_[k] : k; }
    const dao::Row& row_;
    const int* at_;
};

using Reader = std::function<void(const Cells&)>;

// Reads the rows of the queue's next statement, the fields named found once; with no names, the
// reader's field k is the statement's field k.
void ReadNext(dao::RecordsetQueue& q, const QStringList& fields, const Reader& read)
{
    std::vector<int> at;
    q.Read([&](const dao::Row& row) {
        if (at.empty())
            for (const QString& f : fields)
                at.push_back(row.FieldIndex(f));
        read(Cells(row, at.empty() ? nullptr : at.data()));
    });
}

// The statements of one exchange with the database, each with the reader of its rows: a server is
// given them all at once and runs one after the other without waiting for the program, so a build
// costs a few round trips, not one per section and level. Results are read in the order added.
class Batch {
public:
    void add(const QString& sql, const QStringList& fields, Reader row)
    {
        sqls_ << sql;
        fields_.push_back(fields);
        readers_.push_back(std::move(row));
    }
    // SqlHead + " IN (…)" + Tail over the IDs, a few hundred at a time (the IDs come from the
    // database, never from the user); nothing for no IDs.
    void addChunks(const QVector<qint64>& ids, const QString& SqlHead, const QString& Tail, const QStringList& fields,
                   const Reader& row)
    {
        constexpr qsizetype kChunk = 500;
        for (qsizetype i = 0; i < ids.size(); i += kChunk)
            add(SqlHead + QStringLiteral(" IN (") + IdList(ids, i, kChunk) + QStringLiteral(")") + Tail, fields, row);
    }
    void run()
    {
        if (sqls_.isEmpty())
            return;
        dao::RecordsetQueue q = Db().OpenRecordsets(sqls_, {}, dao::dbOpenSnapshot);
        for (size_t i = 0; i < readers_.size(); ++i)
            ReadNext(q, fields_[i], readers_[i]);
        sqls_.clear();
        fields_.clear();
        readers_.clear();
    }

private:
    QStringList sqls_;
    std::vector<QStringList> fields_;
    std::vector<Reader> readers_;
};

void ForIdChunks(const QVector<qint64>& ids, const QString& SqlHead, const QString& Tail, const QStringList& fields,
                 const Reader& row)
{
    Batch b;
    b.addChunks(ids, SqlHead, Tail, fields, row);
    b.run();
}

QStringList Names(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromUtf8(n);
    return out;
}

qint64 DSIClassID(qint64 id)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ClassID FROM DSI WHERE ID=?"), {id});
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

QString DSIClassName(qint64 id)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT clName FROM ClassDSI WHERE ID=?"), {id});
    return rs.Eof() ? QString() : Nz(rs.Fields(0));
}

qint64 ClassOf(Build& b, qint64 assm)
{
    auto it = b.ClassOf.constFind(assm);
    if (it != b.ClassOf.constEnd())
        return it.value();
    const qint64 c = DSIClassID(assm);
    b.ClassOf.insert(assm, c);
    return c;
}

// Reads the links of the models' trees (to sub-assemblies) in one statement that walks down from
// the models; each link once, however many paths reach it, so a stored cycle ends the walk.
void LoadLinks(Build& b, const QVector<qint64>& models)
{
    QVector<qint64> top;
    for (qint64 m : models)
        if (m != 0 && !b.Links.contains(m) && !top.contains(m))
            top.push_back(m);
    if (top.isEmpty())
        return;
    for (qint64 a : top)
        b.Links.insert(a, {});
    // The part's class is asked per link (a subquery by the part's key), not joined: a server
    // guesses the walk many times its size and, joined, reads the whole item table at each level of
    // a small catalogue. The class's group is tested where a server can take the assemblies' classes
    // once (a semi-join), not compare the group's text again for each link; a file finds the class
    // by its key.
    const QString link = QStringLiteral(
        "SELECT S.ID, S.AssmID, S.PartID, S.Amount, (SELECT D.ClassID FROM DSI AS D WHERE D.ID = S.PartID) FROM ");
    const QString isAssembly = QStringLiteral(
        "EXISTS (SELECT 1 FROM ClassDSI AS C WHERE C.ID = (SELECT D.ClassID FROM DSI AS D WHERE D.ID = S.PartID) "
        "AND C.clGroup = 'Сборка' COLLATE JETNOCASE)");
    const QString sql = QStringLiteral("WITH RECURSIVE Tree(ID, AssmID, PartID, Amount, ClassID) AS (") + link +
                        QStringLiteral("SpecDSI AS S WHERE S.AssmID IN (") + IdList(top, 0, top.size()) +
                        QStringLiteral(") AND ") + isAssembly + QStringLiteral(" UNION ") + link +
                        QStringLiteral("Tree AS T INNER JOIN SpecDSI AS S ON S.AssmID = T.PartID WHERE ") + isAssembly +
                        QStringLiteral(") SELECT ID, AssmID, PartID, Amount, ClassID FROM Tree ORDER BY ID");
    Db().ReadRows(sql, {}, [&](const dao::Row& rs) {
        const qint64 part = rs.Integer(2);
        b.Links[rs.Integer(1)].push_back({part, rs.Number(3)});
        b.ClassOf.insert(part, rs.Integer(4));
        if (!b.Links.contains(part))
            b.Links.insert(part, {});
    });
}

QVector<qint64> TreeAssemblies(const Build& b)
{
    QVector<qint64> all = b.Links.keys();
    std::sort(all.begin(), all.end());
    return all;
}

// Downward walk: Visit(A, mult) then every link of A, with the product of the amounts on the path.
// A link back to an assembly already on the path is not followed, so a stored cycle cannot hang.
template <class F>
void Walk(Build& b, qint64 assm, double mult, F&& visit)
{
    visit(assm, mult);
    b.Path.push_back(assm);
    const QVector<Link> links = b.Links.value(assm);
    for (const Link& l : links)
        if (!b.Path.contains(l.part))
            Walk(b, l.part, l.amount * mult, visit);
    b.Path.pop_back();
}

// Factor of a line's unit to the material's own, from the unit table read with the lines: the
// second unit's factor over the first's, each the first of the table with that name (case and
// spaces aside); 0 when either is missing or has none.
double UnitFactor(Build& b, const QString& lineMU, const QString& matMU)
{
    if (lineMU.isEmpty() || lineMU == matMU)
        return 1.0;
    const QString key = lineMU + QChar(0x1F) + matMU;
    auto it = b.Factors.constFind(key);
    if (it != b.Factors.constEnd())
        return it.value();
    auto factorOf = [&](const QString& name) -> const double* {
        for (const auto& u : b.Units)
            if (u.first.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return &u.second;
        return nullptr;
    };
    const double* k1 = factorOf(lineMU);
    const double* k2 = factorOf(matMU);
    const double f = k1 && k2 && *k1 != 0 && *k2 != 0 ? *k2 / *k1 : 0.0;
    b.Factors.insert(key, f);
    return f;
}

// The lines of the trees as they are stored, for every section asked.
struct Stored {
    qint64 assm = 0, part = 0;
    double amount = 0;
    QString text; // for the notes: Amount as stored (SpcR: RefDes)
    QString unit; // SpcM: the line's unit
};
struct Sections {
    QHash<qint64, QVector<Line>> own;    // type 2, under their assembly
    QVector<Stored> bought[3];           // types 3 to 5
    QVector<qint64> boughtIds[3];        // their components
    QHash<qint64, Line> comps[3];        // the components by their key
    QHash<qint64, QVector<Line>> parts;  // type 7: the parts of each assembly
    QVector<qint64> partIds;
    QHash<qint64, QVector<Line>> partMats; // type 7: the material lines of each part
};

void SortUnique(QVector<qint64>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The lines of every assembly of the trees for the sections asked, in two exchanges: the lines of
// the trees' assemblies (with the assemblies' part numbers and the units; the parts among the own
// items' lines when those are read), then by their own keys the purchased components and materials
// of those lines and the material lines of the parts. The texts only the notes show are read only
// when the build has notes.
// Purchased components are not joined to their lines: joined, a server plans the join by the
// table's average lines per assembly, and where large boards make that average high, it reads
// every component of the catalogue for a product of a few lines.
void LoadSections(Build& b, const QVector<bool>& TypeFlags, Sections& s)
{
    auto want = [&](int T) { return T < TypeFlags.size() && TypeFlags[T]; };
    const bool notes = b.NoteCols >= 1;
    const QVector<qint64> assms = TreeAssemblies(b);
    // The own items' lines: the lines of Ses().sqlSpc(2), only the fields read (a server formats and
    // sends every field asked, most of them texts). Its join to the assembly and the assembly's class
    // is the assemblies' statement (AssmPN), read before in the same exchange: a line of an
    // assembly that statement does not give is left out.
    static const QString kOwn = QStringLiteral(
        "SELECT Spc.PartID, ClsP.clGroup, ClsP.clName, Spc.Amount, SpcP.PartNumb, SpcP.KodName, SpcP.Signature, "
        "SpcP.Descript, Spc.ID, Spc.AssmID, ClsP.ID FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON "
        "ClsP.ID = SpcP.ClassID) INNER JOIN SpecDSI AS Spc ON SpcP.ID = Spc.PartID WHERE Spc.AssmID");
    // a part of an assembly (its line), for the part materials
    static const QString kPartGroup = QStringLiteral("Деталь");
    auto addPart = [&](qint64 assm, const Cells& c) {
        Line p;
        p.partId = c.id(0);
        p.classId = c.id(10);
        p.amount = c.num(3);
        if (notes)
            p.c4 = c.text(4);
        s.partIds.push_back(p.partId);
        s.parts[assm].push_back(std::move(p));
    };
    Batch q;
    if (FilterOn(*b.ClassFilter)) { // the models' own classes (those below come with the links)
        QVector<qint64> unknown;
        for (qint64 a : assms)
            if (!b.ClassOf.contains(a))
                unknown.push_back(a);
        q.addChunks(unknown, QStringLiteral("SELECT ID, ClassID FROM DSI WHERE ID"), QString(), {},
                    [&](const Cells& c) { b.ClassOf.insert(c.id(0), c.id(1)); });
    }
    if (want(2) || want(3) || want(4) || want(5) || want(7))
        q.addChunks(assms,
                    QStringLiteral("SELECT SpcA.ID, SpcA.PartNumb FROM ClassDSI AS ClsA INNER JOIN DSI AS SpcA ON "
                                   "ClsA.ID = SpcA.ClassID WHERE SpcA.ID"),
                    QString(), {}, [&](const Cells& c) { b.AssmPN.insert(c.id(0), notes ? c.text(1) : QString()); });
    if (want(5) || want(7))
        q.add(QStringLiteral("SELECT * FROM MU"), Names({"muName", "muK"}),
              [&](const Cells& c) { b.Units.push_back({c.text(0), c.num(1)}); });
    if (want(2))
        q.addChunks(assms, kOwn, QStringLiteral(" AND ClsP.clGroup <> 'Документация' ORDER BY Spc.ID"), {},
                    [&](const Cells& c) {
                        const qint64 assm = c.id(9);
                        if (!b.AssmPN.contains(assm))
                            return;
                        static const QString kAssembly = QStringLiteral("Сборка");
                        static const QString kOne = QStringLiteral("1"), kTwo = QStringLiteral("2");
                        Line l;
                        l.partId = c.id(0);
                        l.group = c.text(1);
                        l.clName = c.text(2);
                        l.type = kTwo;
                        l.amount = c.num(3);
                        if (l.group == kAssembly && l.clName != QStringLiteral("_Kit"))
                            l.skip = true;
                        l.c4 = c.text(4);
                        l.c3 = c.text(5);
                        if (l.group == kAssembly) {
                            l.type = kOne;
                            l.c5 = kOne;
                        } else {
                            l.c5 = QString::number(int(c.id(6)) + 5);
                        }
                        l.descr = mMain::HideAutoDescript(c.text(7));
                        if (notes)
                            l.note = QStringLiteral("\r") + b.AssmPN.value(assm) + QStringLiteral(" : ") + c.text(3);
                        const bool part = want(7) && dao::jet::CompareUtf16(l.group, kPartGroup) == 0;
                        s.own[assm].push_back(std::move(l));
                        if (part)
                            addPart(assm, c);
                    });
    static const char* const lines[] = {
        "SELECT Spc.ID, Spc.AssmID, Spc.PartID, Spc.Amount FROM SpcK AS Spc WHERE Spc.AssmID",
        "SELECT Spc.ID, Spc.AssmID, Spc.PartID, Spc.RefDes FROM SpcR AS Spc WHERE Spc.AssmID",
        "SELECT Spc.ID, Spc.AssmID, Spc.PartID, Spc.Amount, Spc.MU FROM SpcM AS Spc WHERE Spc.AssmID"};
    for (int T = 3; T <= 5; ++T)
        if (want(T))
            q.addChunks(assms, QString::fromUtf8(lines[T - 3]), QStringLiteral(" ORDER BY Spc.ID"), {},
                        [&b, &s, T, notes](const Cells& c) {
                            Stored r;
                            r.assm = c.id(1);
                            if (!b.AssmPN.contains(r.assm)) // read before, in this exchange
                                return;
                            r.part = c.id(2);
                            if (T != 4)
                                r.amount = c.num(3);
                            if (notes)
                                r.text = c.text(3);
                            if (T == 5)
                                r.unit = c.text(4);
                            s.bought[T - 3].push_back(r);
                            s.boughtIds[T - 3].push_back(r.part);
                        });
    if (want(7) && !want(2)) // else among the own items' lines
        q.addChunks(assms, kOwn, QStringLiteral(" AND ClsP.clGroup = 'Деталь' ORDER BY Spc.ID"), {},
                    [&](const Cells& c) {
                        if (b.AssmPN.contains(c.id(9)))
                            addPart(c.id(9), c);
                    });
    q.run();

    static const char* const parts[] = {
        "SELECT SpcPD.ID, SpcPD.PartMnf, SpcPD.Descript, SpcP.PartNumb, SpcP.K1, ClsP.clGroup, ClsP.clName, "
        "Mnf.MnfName FROM (ClassPKIK AS ClsP INNER JOIN PKIK AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (Mnf "
        "INNER JOIN D28K AS SpcPD ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID WHERE SpcPD.ID",
        "SELECT SpcPD.ID, SpcPD.PartMnf, SpcPD.Descript, SpcP.PartNumb, SpcP.K1, ClsP.clGroup, ClsP.clName, "
        "Mnf.MnfName FROM (ClassPKIR AS ClsP INNER JOIN PKIR AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (Mnf "
        "INNER JOIN D28R AS SpcPD ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID WHERE SpcPD.ID",
        "SELECT SpcPD.ID, SpcPD.PartMnf, SpcPD.Descript, SpcP.PartNumb, SpcP.MU, ClsP.clGroup, ClsP.clName, "
        "Mnf.MnfName FROM (ClassMaterial AS ClsP INNER JOIN Material AS SpcP ON ClsP.ID = SpcP.ClassID) INNER "
        "JOIN (Mnf INNER JOIN D28M AS SpcPD ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID WHERE SpcPD.ID"};
    for (int T = 3; T <= 5; ++T) {
        SortUnique(s.boughtIds[T - 3]);
        q.addChunks(s.boughtIds[T - 3], QString::fromUtf8(parts[T - 3]), QString(), {}, [&s, T](const Cells& c) {
            Line l;
            l.partId = c.id(0);
            l.type = QString::number(T);
            l.c4 = c.text(1);
            if (l.c4 == QStringLiteral("<>"))
                l.c4 = c.text(3);
            l.descr = mMain::HideAutoDescript(c.text(2));
            l.c5 = c.text(4); // K1, for materials their unit
            l.group = c.text(5);
            l.clName = c.text(6);
            l.c3 = c.text(7);
            s.comps[T - 3].insert(l.partId, std::move(l));
        });
    }
    SortUnique(s.partIds);
    // The material lines of the parts: the lines of Ses().sqlSpc(7), only the fields read. Its outer
    // join to TechDataC (one row at most per line: keyed by it) adds no line, and its join to the part
    // and the part's class none the own items' lines of these parts did not make already.
    static const QString kPartMat = QStringLiteral(
        "SELECT Spc.PartID, SpcP.MU, Spc.Amount, Spc.MU, ClsP.clName, SpcP.KodName, SpcP.PartNumb, ClsP.clGroup, "
        "SpcPD.Descript, Spc.AssmID, Spc.ID FROM Mnf INNER JOIN ((ClassMaterial AS ClsP INNER JOIN Material AS SpcP ON "
        "ClsP.ID = SpcP.ClassID) INNER JOIN (D28M AS SpcPD INNER JOIN SpcC AS Spc ON SpcPD.ID = Spc.PartID) ON "
        "SpcP.ID = SpcPD.PKIID) ON Mnf.ID = SpcPD.MnfID WHERE Spc.AssmID");
    q.addChunks(s.partIds, kPartMat, QStringLiteral(" ORDER BY Spc.ID"), {}, [&](const Cells& c) {
                    static const QString kSeven = QStringLiteral("7");
                    Line l;
                    l.partId = c.id(0);
                    l.type = kSeven;
                    // Part materials are summed in the material's own unit, like those of assemblies.
                    l.c5 = c.text(1);
                    if (notes)
                        l.amountText = c.text(2);
                    l.amount = UnitFactor(b, c.text(3), l.c5) * c.num(2);
                    l.clName = c.text(4);
                    l.c3 = c.text(5);
                    l.c4 = c.text(6);
                    l.group = c.text(7);
                    l.descr = mMain::HideAutoDescript(c.text(8));
                    s.partMats[c.id(9)].push_back(std::move(l));
                });
    q.run();
}

// The lines of purchased components or materials (type 3 to 5) under their assemblies, each with
// its component.
QHash<qint64, QVector<Line>> BoughtLines(Build& b, const Sections& s, int T)
{
    QHash<qint64, QVector<Line>> out;
    const QHash<qint64, Line>& comps = s.comps[T - 3];
    for (const Stored& r : s.bought[T - 3]) {
        const auto c = comps.constFind(r.part);
        if (c == comps.constEnd())
            continue;
        Line l = c.value();
        if (T == 4) {
            l.amount = 1.0; // SpcR: one row, one piece
            if (b.NoteCols >= 1)
                l.note = QStringLiteral(",") + r.text;
        } else {
            l.amount = r.amount;
            if (T == 5)
                l.amount *= UnitFactor(b, r.unit, l.c5);
            if (b.NoteCols >= 1)
                l.note = QStringLiteral("\r") + b.AssmPN.value(r.assm) + QStringLiteral(" : ") + r.text;
        }
        out[r.assm].push_back(std::move(l));
    }
    return out;
}

int NewRow(BomMatrix& m)
{
    if (Ses().BomLastRow + 1 > m.UBound(1))
        mMain::GrowRowsStr(m, 1000);
    return ++Ses().BomLastRow;
}

// Adds q of the line's component to model column c: a new row for a component not yet met in this
// type, else the sum, kept as a number until the type is done.
void AddLine(Build& b, const Line& l, int c, double q, const QString& note)
{
    BomMatrix& m = *b.M;
    int r = b.RowOf.value(l.partId, 0);
    if (r == 0) {
        r = NewRow(m);
        b.RowOf.insert(l.partId, r);
        m(r, 0) = QString::number(l.partId);
        m(r, 1) = l.type;
        m(r, 2) = l.clName;
        m(r, 3) = l.c3;
        m(r, 4) = l.c4;
        m(r, 5) = l.c5;
        m(r, 6) = l.group;
        m(r, 7) = l.descr;
    }
    b.Qty[qint64(r) * kColKey + c] += q;
    if (b.NoteCols >= 1)
        m(r, c + b.NoteCols) += note;
}

// Writes the totals of the type just rolled up into their cells, each formatted once.
void PutTotals(Build& b, bool material)
{
    BomMatrix& m = *b.M;
    for (auto it = b.Qty.cbegin(); it != b.Qty.cend(); ++it)
        m(int(it.key() / kColKey), int(it.key() % kColKey)) = material ? FmtMat(it.value()) : FmtQty(it.value());
    b.Qty.clear();
    b.RowOf.clear();
}

void AddSpcToBom(Build& b, int T, qint64 assm, int c, double mult)
{
    if (FilterOn(*b.ClassFilter) && !b.ClassFilter->contains(ClassOf(b, assm)))
        return;
    const auto it = b.Lines.constFind(assm);
    if (it == b.Lines.constEnd())
        return;
    for (const Line& l : it.value()) {
        if (l.skip)
            continue;
        if (l.type == QStringLiteral("1"))
            *b.KitFlag = true;
        AddLine(b, l, c, T == 4 ? mult : l.amount * mult, l.note);
    }
}

void AddPartMatToBom(Build& b, const QHash<qint64, QVector<Line>>& parts, qint64 assm, int c, double mult)
{
    const auto it = parts.constFind(assm);
    if (it == parts.constEnd())
        return;
    for (const Line& p : it.value()) {
        if (FilterOn(*b.ClassFilter) && !b.ClassFilter->contains(p.classId))
            continue;
        const double pm = mult * p.amount;
        const auto mats = b.Lines.constFind(p.partId);
        if (mats == b.Lines.constEnd())
            continue;
        for (const Line& l : mats.value())
            AddLine(b, l, c, l.amount * pm,
                    b.NoteCols >= 1 ? QStringLiteral("\r") + p.c4 + QStringLiteral(" : ") + l.amountText : QString());
    }
}

int g_busyDelayMs = 250;

// The busy indication of a build: the wait cursor at once; the busy window when one is up already,
// else from the first step after a moment, so that a build done within it draws nothing and a long
// one shows its steps as before. The window goes with the build, also on an error. Steps are not
// taken inside a read scope: showing the window lets pending window messages run.
class Busy {
public:
    explicit Busy(int width) : width_(width)
    {
        timer_.start();
        if (frmSplash::Loaded())
            show();
    }
    ~Busy() { frmSplash::Unload(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    // The step's text, made only when the window shows it.
    template <class F>
    void step(F&& text)
    {
        if (!shown_ && timer_.elapsed() < g_busyDelayMs)
            return;
        text_ = text();
        if (!shown_)
            show();
        else if (frmSplash* s = frmSplash::Loaded())
            s->SetCaption(text_);
    }

private:
    void show()
    {
        frmSplash* s = frmSplash::Load();
        s->SetWidth(width_);
        s->SetHeight(400);
        s->SetTop(10);
        s->SetCaption(text_);
        s->ShowModeless();
        shown_ = true;
    }
    ui::WaitCursor cursor_;
    QElapsedTimer timer_;
    QString text_;
    int width_ = 0;
    bool shown_ = false;
};

} // namespace

void SetBusyDelay(int ms) { g_busyDelayMs = ms; }

void OpenAssmLinks()
{
    Ses().rsAssmLinks = Db().OpenRecordset(
        QStringLiteral("SELECT SpecDSI.AssmID, SpecDSI.PartID, SpecDSI.Amount, ClassDSI.clGroup,ClassDSI.clName") +
        QStringLiteral(" FROM ClassDSI INNER JOIN (DSI INNER JOIN SpecDSI ON DSI.ID = SpecDSI.PartID)") +
        QStringLiteral(" ON ClassDSI.ID = DSI.ClassID WHERE clGroup='Сборка'"));
}

void FillBomMatrix(const QVector<qint64>& Models, const QVector<bool>& TypeFlags, BomMatrix& Matrix, int& RowCount,
                   const QVector<qint64>& ClassFilter, bool& KitFlag, int NoteCols)
{
    Busy busy(2500); // an error must not leave the busy window behind: not every caller unloads it
    Ses().BomLastRow = 0;
    Ses().BomTypeFirstRow = 1;
    const int ub = static_cast<int>(Models.size()) - 1;
    Matrix.ReDim(0, 1000, 0, ub + NoteCols);
    for (int c = 0; c <= ub; ++c)
        if (Models[c] != 0)
            Matrix(0, c) = QStringLiteral("*");
    Build b;
    b.TypeFlags = &TypeFlags;
    b.ClassFilter = &ClassFilter;
    b.M = &Matrix;
    b.KitFlag = &KitFlag;
    b.NoteCols = NoteCols;
    Sections s;
    {
        dao::ReadScope reads(Db());
        LoadLinks(b, Models);
        LoadSections(b, TypeFlags, s);
    }
    const QHash<qint64, QVector<Line>>& parts = s.parts;
    for (int T = 2; T < TypeFlags.size(); ++T) {
        if (!TypeFlags[T] || T == 6)
            continue;
        const int F = Ses().BomLastRow;
        static const char* labels[] = {"", "", "ДСИ ", "ПKИК ", "ПKИР ", "Материал-С ", "", "Материал-Д "};
        if (T == 2)
            b.Lines = std::move(s.own);
        else if (T == 7)
            b.Lines = std::move(s.partMats);
        else
            b.Lines = BoughtLines(b, s, T);
        for (int c = 8; c <= ub; ++c) {
            busy.step([&] {
                return QString::fromUtf8(labels[T]) + QString::number(c) + QStringLiteral(" : ") + QString::number(ub);
            });
            if (Models[c] == 0)
                continue;
            if (T == 7)
                Walk(b, Models[c], 1.0, [&](qint64 a, double m) { AddPartMatToBom(b, parts, a, c, m); });
            else
                Walk(b, Models[c], 1.0, [&](qint64 a, double m) { AddSpcToBom(b, T, a, c, m); });
        }
        PutTotals(b, T == 5 || T == 7);
        Ses().BomTypeFirstRow = Ses().BomLastRow + 1;
        busy.step([] { return QStringLiteral("Сортировка ..."); });
        if (Ses().BomLastRow > F + 1) {
            if (T == 2) {
                mSort::SortGroups2D(Matrix, 1, 6, F + 1, Ses().BomLastRow, false);
                mSort::SortGroups2D(Matrix, 6, 4, F + 1, Ses().BomLastRow, false);
            } else {
                mSort::SortGroups2D(Matrix, 1, 6, F + 1, Ses().BomLastRow, false);
                mSort::SortGroups2D(Matrix, 6, 2, F + 1, Ses().BomLastRow, false);
                mSort::SortGroups2D(Matrix, 2, 4, F + 1, Ses().BomLastRow, false);
            }
        }
    }
    RowCount = Ses().BomLastRow;
}

void FillDocMatrix(const QVector<qint64>& Models, BomMatrix& Matrix, int& RowCount, int NoteCols)
{
    Busy busy(3000);
    Ses().BomLastRow = 0;
    Ses().BomTypeFirstRow = 1;
    const int ub = static_cast<int>(Models.size()) - 1;
    Matrix.ReDim(0, 1000, 0, ub + NoteCols);
    Build b;
    // the lines of every assembly of the trees at once, not a statement per assembly met
    struct DocLine {
        qint64 partId = 0;
        QString group, clName, kodName, partNumb;
    };
    QHash<qint64, QVector<DocLine>> lines;
    {
        dao::ReadScope reads(Db());
        LoadLinks(b, Models);
        // the joins of Ses().sqlSpc(2), only the fields read
        ForIdChunks(TreeAssemblies(b),
                    QStringLiteral("SELECT Spc.AssmID, Spc.PartID, ClsP.clGroup, ClsP.clName, SpcP.KodName, SpcP.PartNumb, "
                                   "Spc.ID FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER "
                                   "JOIN (ClassDSI AS ClsA INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = "
                                   "Spc.AssmID) ON ClsA.ID = SpcA.ClassID) ON SpcP.ID = Spc.PartID WHERE Spc.AssmID"),
                    QStringLiteral(" ORDER BY Spc.ID"), {}, [&](const Cells& c) {
                        lines[c.id(0)].push_back({c.id(1), c.text(2), c.text(3), c.text(4), c.text(5)});
                    });
    }
    QHash<qint64, int> rowOf;
    for (int c = 8; c <= ub; ++c) {
        busy.step([&] { return QString::number(c) + QStringLiteral(" : ") + QString::number(ub); });
        if (Models[c] == 0)
            continue;
        Walk(b, Models[c], 1.0, [&](qint64 a, double) {
            const auto it = lines.constFind(a);
            if (it == lines.constEnd())
                return;
            for (const DocLine& l : it.value()) {
                int r = rowOf.value(l.partId, 0);
                if (r == 0) {
                    r = NewRow(Matrix);
                    rowOf.insert(l.partId, r);
                    Matrix(r, 0) = QString::number(l.partId);
                    Matrix(r, 1) = l.group == QStringLiteral("Документация") ? QStringLiteral("0")
                                   : l.group == QStringLiteral("Сборка")      ? QStringLiteral("1")
                                                                               : QStringLiteral("2");
                    Matrix(r, 2) = l.clName;
                    Matrix(r, 3) = l.kodName;
                    Matrix(r, 4) = l.partNumb;
                    Matrix(r, 6) = l.group;
                }
                Matrix(r, c) = QStringLiteral("x");
            }
        });
    }
    busy.step([] { return QStringLiteral("Сортировка ..."); });
    if (Ses().BomLastRow > 1) {
        mSort::QuickSort2D(Matrix, 1, 1, Ses().BomLastRow, false);
        mSort::SortGroups2D(Matrix, 1, 4, 1, Ses().BomLastRow, false);
    }
    RowCount = Ses().BomLastRow;
}

bool CompareLotsWithBom(int K, int F, const BomMatrix& Lots, BomMatrix& Bom, int LotsRowCount, int& BomRowCount)
{
    if (Bom.UBound(2) < Lots.UBound(2)) {
        ui::MsgBox(QStringLiteral("Ширина матрицы Лотов больше ширины матрицы Бома"), ui::vbOKOnly);
        return false;
    }
    QVector<int> unmatched;
    for (int i = 1; i <= LotsRowCount; ++i) {
        int j = 0;
        for (int r = 1; r <= BomRowCount; ++r)
            if (Bom(r, K) == Lots(i, K)) {
                j = r;
                break;
            }
        if (j == 0) {
            unmatched.push_back(i);
            continue;
        }
        bool changed = false;
        const bool material = IsMaterialRow(Bom(j, 1));
        for (int c = F; c <= Lots.UBound(2); ++c) {
            if (Lots(i, c).isEmpty())
                continue;
            const double a = ToNum(Bom(j, c)), bq = ToNum(Lots(i, c)), d = a - bq;
            if (std::abs(d) < 1e-9) {
                Bom(j, c).clear();
            } else {
                changed = true;
                const QString t = material ? FmtMat(d) : FmtQty(d);
                Bom(j, c) = d > 0 && bq != 0 ? QStringLiteral("+") + t : t;
            }
        }
        if (!changed)
            Bom(j, K).clear();
    }
    if (!unmatched.isEmpty()) {
        if (BomRowCount + unmatched.size() > Bom.UBound(1))
            mMain::GrowRowsStr(Bom, static_cast<int>(unmatched.size()) + 1);
        for (int i : unmatched) {
            ++BomRowCount;
            for (int c = Lots.LBound(2); c < F; ++c)
                Bom(BomRowCount, c) = Lots(i, c);
            for (int c = F; c <= Lots.UBound(2); ++c)
                if (!Lots(i, c).isEmpty())
                    Bom(BomRowCount, c) = QStringLiteral("-") + Lots(i, c);
        }
    }
    return true;
}

void CollectAssmClasses(qint64 AssmID, QVector<qint64>& ClassIDs)
{
    dao::ReadScope reads(Db());
    Build b;
    LoadLinks(b, {AssmID});
    Walk(b, AssmID, 1.0, [&](qint64 a, double) {
        const qint64 id = ClassOf(b, a);
        if (!ClassIDs.contains(id))
            ClassIDs.push_back(id);
    });
}

void FillArraySubAssmCls(const QVector<qint64>& Assms, Array2D<QString>& ClassList)
{
    QVector<qint64> ids{0};
    try {
        dao::ReadScope reads(Db());
        for (qint64 a : Assms)
            CollectAssmClasses(a, ids);
        ClassList.ReDim(0, static_cast<int>(ids.size()) - 2, 0, 1);
        for (int i = 1; i < ids.size(); ++i) {
            ClassList(i - 1, 0) = DSIClassName(ids[i]);
            ClassList(i - 1, 1) = QString::number(ids[i]);
        }
        if (ids.size() > 2)
            mSort::QuickSort2D(ClassList, 0, 0, static_cast<int>(ids.size()) - 2, false);
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbCritical, QStringLiteral("FillArraySubAssmCls"));
    }
}

QString FillLVBom(qint64 SpcID, cListView& LV, bool Own, bool Purchased, bool Materials)
{
    LV.ColumnIcon(0, 0);
    LV.Clear();
    QVector<bool> flags(6, false);
    flags[2] = Own;
    flags[3] = flags[4] = Purchased;
    flags[5] = Materials;
    QVector<qint64> models(9, 0);
    models[8] = SpcID;
    Ses().StopWatch = std::make_unique<StopWatch>();
    Ses().StopWatch->StartTimer();
    QVector<qint64> filter{0};
    CollectAssmClasses(SpcID, filter);
    // Kits inside the tree are listed as kit rows, their contents compared with their batch; a kit
    // shown itself lists its own contents.
    const bool shownIsKit = filter.size() > 1 && filter[1] == Ses().ClsKitID && Ses().ClsKitID != 0;
    for (qint64& e : filter)
        if (e == Ses().ClsKitID && !shownIsKit)
            e = 0;
    BomMatrix bom;
    int rows = 0;
    bool kit = false;
    FillBomMatrix(models, flags, bom, rows, filter, kit, 0);
    if (kit) {
        QVector<bool> lf(6, true);
        lf[0] = lf[1] = lf[2] = false;
        QVector<qint64> lm(9, 0);
        lm[8] = mMain::GetKitPartID(SpcID);
        QVector<qint64> lfilter{0, Ses().ClsKitID}; // in force: only kits contribute their lines
        BomMatrix lots;
        int lrows = 0;
        bool k2 = false;
        if (lm[8] != 0) {
            FillBomMatrix(lm, lf, lots, lrows, lfilter, k2, 0);
            if (lrows > 0)
                CompareLotsWithBom(4, 8, lots, bom, lrows, rows);
        }
    }
    int prevT = 0;
    bool parts = false, others = false;
    for (int r = 0; r <= rows; ++r) {
        if (bom(r, 4).isEmpty())
            continue;
        const int T = bom(r, 1).toInt();
        if (T != prevT) {
            const int s = LV.AddItem(QStringLiteral("0"), -1, 100);
            LV.SubItemCaption(s, 1, QStringLiteral("0"));
            prevT = T;
        }
        const int i = LV.AddItem(bom(r, 0), -1, 100);
        LV.SubItemCaption(i, 1, QString::number(T));
        LV.SubItemCaption(i, 3, bom(r, 2));
        LV.SubItemCaption(i, 2, bom(r, 6));
        if (T > 2) {
            LV.SubItemCaption(i, 7, bom(r, 4));
            LV.SubItemCaption(i, 6, bom(r, 3));
        } else {
            LV.SubItemIconIndex(i, 6, bom(r, 5).toInt());
            LV.SubItemCaption(i, 7, bom(r, 3));
            LV.SubItemCaption(i, 6, bom(r, 4));
        }
        if (T == 3)
            LV.SubItemCaption(i, 10, bom(r, 7));
        else if (T == 5)
            LV.SubItemCaption(i, 10, bom(r, 5));
        LV.SubItemCaption(i, 8, bom(r, 8));
        (T == 2 ? parts : others) = true;
    }
    LV.ColumnText(6, parts ? (others ? QStringLiteral("Обозначение Производитель") : QStringLiteral("Обозначение"))
                           : QStringLiteral("Производитель"));
    const int ms = Ses().StopWatch->EndTimer();
    Ses().StopWatch.reset();
    return mMain::FormatElapsed(ms, true, 0);
}

} // namespace mBOM
