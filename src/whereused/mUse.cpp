#include "whereused/mUse.h"

#include "whereused/frmPKIfromDSI.h"
#include "whereused/frmUseComp.h"
#include "whereused/UseLines.h"

#include "controls/cListView.h"
#include "startup/AssmCalls.h"
#include "startup/ProgramState.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "replacement/frmEditSpcPartMnf.h"
#include "specedit/mSpcEdit.h"
#include "startup/frmSplash.h"
#include "startup/mDocFiles.h"
#include "startup/mMain_Lookups.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLocale>
#include <QPushButton>
#include <QSet>

#include <functional>
#include <optional>

namespace {

QString Nz(const QVariant& v) { return dao::IsNull(v) ? QString() : v.toString(); }
qint64 LongOf(const QVariant& v) { return dao::IsNull(v) ? 0 : v.toLongLong(); }

QString ErrorText(const std::exception& e)
{
    if (auto* oe = dynamic_cast<const osl::Error*>(&e))
        return oe->description();
    if (auto* xe = dynamic_cast<const xl::Error*>(&e))
        return xe->text();
    return QString::fromUtf8(e.what());
}

bool Accepts(const mUse::ClassList& Classes, qint64 ClassID)
{
    if (!Classes.empty() && Classes.front() == -1)
        return true;
    for (qint64 c : Classes)
        if (c == ClassID)
            return true;
    return false;
}

// The total as the sheet shows it: a whole number without decimals, else the system's separator.
QString AmountText(double v)
{
    if (v == double(qint64(v)))
        return QString::number(qint64(v));
    QString s = QString::number(v, 'g', 15);
    return s.replace(QLatin1Char('.'), QChar(Ses().DecSep ? Ses().DecSep : '.'));
}

} // namespace

namespace mUse {

// ================================================================ dispatch

qint64 GetFCD(FCDRec& Rec)
{
    // Exactly one of the two IDs names the component.
    if ((Rec.ItemID != 0) == (Rec.D28ID != 0))
        return 0;
    qint64 result = 0;
    try {
        const int type = Rec.ComponentType;
        if (type < 0 || type > 7 || type == 6)
            return 0;
        if (Rec.ItemID != 0) {
            const QString& sql = Ses().sqlItem[size_t(type)];
            if (sql.isEmpty())
                return 0;
            dao::Recordset rs = Db().OpenRecordset(sql + QStringLiteral(" WHERE Item.ID=?"), {Rec.ItemID},
                                                   dao::dbOpenSnapshot);
            if (!rs.Eof()) {
                result = Rec.ItemID;
                Rec.PartNumb = Nz(rs.Fields(QStringLiteral("PartNumb")));
                Rec.KodName = Nz(rs.Fields(QStringLiteral("KodName")));
                Rec.clGroup = Nz(rs.Fields(QStringLiteral("clGroup")));
                Rec.CompID = Rec.ItemID;
            }
        } else {
            if (type < 3)
                return 0;
            const QString& sql = Ses().sqlD28[size_t(type)];
            dao::Recordset rs = Db().OpenRecordset(sql + QStringLiteral(" WHERE D28.ID=?"), {Rec.D28ID},
                                                   dao::dbOpenSnapshot);
            if (!rs.Eof()) {
                result = Rec.D28ID;
                Rec.ItemID = LongOf(rs.Fields(QStringLiteral("PKIID")));
                Rec.PartNumb = Nz(rs.Fields(QStringLiteral("PartNumb")));
                Rec.KodName = Nz(rs.Fields(QStringLiteral("KodName")));
                Rec.clGroup = Nz(rs.Fields(QStringLiteral("clGroup")));
                Rec.PartMnf = Nz(rs.Fields(QStringLiteral("PartMnf")));
                Rec.MnfName = Nz(rs.Fields(QStringLiteral("MnfName")));
                Rec.CompID = Rec.D28ID;
                if (type == 5)
                    Rec.MU = Nz(rs.Fields(QStringLiteral("MU")));
            }
        }
    } catch (const std::exception& e) {
        ui::MsgBox(ErrorText(e), ui::vbCritical, QStringLiteral("mUse:GetFCD"));
    }
    return result;
}

void FindUse(int Kind, qint64 ID, bool PKIFlag)
{
    FCDRec comp = Ses().FCD;
    comp.ItemID = 0;
    comp.D28ID = 0;
    comp.MultiRows = false;
    comp.PKIFlag = false;
    comp.ComponentType = Kind == 6 ? 1 : Kind;
    if (Kind <= 2 || Kind == 6) {
        comp.ItemID = ID;
    } else if (PKIFlag) {
        comp.ItemID = ID;
        comp.PKIFlag = true;
    } else {
        comp.D28ID = ID;
    }
    comp.CompID = 0;
    DispatchFCD(comp);
}

void DispatchFCD(const FCDRec& Comp)
{
    // From here the search's component, which its window reads when it opens.
    Ses().FCD = Comp;
    try {
        if (GetFCD(Ses().FCD) == 0) {
            ui::MsgBox(QStringLiteral("Компонент не найден в Базе"));
            return;
        }
        if (Ses().FCD.PKIFlag) {
            FindUsePKI();
            return;
        }
        if (Ses().FCD.ComponentType == 1 && mMain::IsProduct(Ses().FCD.ItemID)) {
            ui::MsgBox(Ses().FCD.PartNumb + QStringLiteral(" является изделием"));
            return;
        }
        FindUseDSI();
    } catch (const std::exception& e) {
        ui::MsgBox(ErrorText(e), ui::vbCritical, QStringLiteral("mUse:FindUse"));
    }
}

void FindUseDSI()
{
    const qint64 analog = Ses().FCD.ComponentType <= 2 ? mMain::GetPKIIDByDSIID(Ses().FCD.CompID) : 0;
    if (analog == 0) {
        ShowUseComp();
        return;
    }
    FCDRec pki;
    pki.ComponentType = 3;
    pki.ItemID = analog;
    GetFCD(pki);

    frmUseDSIPKI* dlg = frmUseDSIPKI::Instance();
    dlg->cmd2->setText(Ses().FCD.clGroup + QStringLiteral("\n\n") + Ses().FCD.PartNumb + QStringLiteral("  ") + Ses().FCD.KodName);
    dlg->cmd3->setText(pki.clGroup + QStringLiteral("\n\n") + pki.PartNumb);
    Ses().ModalOpen = true;
    const int tag = dlg->ShowModal().toInt();
    Ses().ModalOpen = false;
    if (tag == 0)
        return;
    if (tag == 3) {
        Ses().FCD.ComponentType = 3;
        Ses().FCD.ItemID = analog;
        Ses().FCD.D28ID = 0;
        GetFCD(Ses().FCD);
        Ses().FCD.PKIFlag = true;
        FindUsePKI();
        return;
    }
    ShowUseComp();
}

void FindUsePKI()
{
    Array2D<QString> variants;
    int used = 1;
    try {
        const int n = mD28::FillPartMnfArr(variants, Ses().FCD.ComponentType, Ses().FCD.ItemID, Ses().FCD.PartNumb, used);
        Ses().FCD.D28Variants.clear();
        for (int r = 1; r <= n; ++r)
            Ses().FCD.D28Variants << variants(r, 0);
        if (n == 0 || used == 0) {
            ui::MsgBox(QStringLiteral("Компонент ") + Ses().FCD.PartNumb + QStringLiteral(" нигде не используется"),
                       ui::vbInformation);
            return;
        }
        if (used == 1) {
            for (int r = 1; r <= n; ++r) {
                if (!variants(r, 4).isEmpty()) {
                    Ses().FCD.D28ID = variants(r, 0).toLongLong();
                    break;
                }
            }
            Ses().FCD.CompID = Ses().FCD.D28ID;
            ShowUseComp();
            return;
        }
        frmEditSpcPartMnf* dlg = frmEditSpcPartMnf::Use();
        dlg->CurrFormMode = 1;
        dlg->SetMode0Controls(false);
        dlg->setWindowTitle(QStringLiteral("Поиск входимости"));
        dlg->SetTopLV(0);
        dlg->FillLVFromArray(variants);
        if (dlg->ShowModal() == QLatin1String("2"))
            return;
        Ses().FCD.D28ID = dlg->CurrD28ID;
        Ses().FCD.CompID = Ses().FCD.D28ID;
    } catch (const std::exception& e) {
        ui::MsgBox(ErrorText(e), ui::vbCritical, QStringLiteral("mUse:FindUsePKI"));
        return;
    }
    ShowUseComp();
}

QWidget* ShowUseComp()
{
    for (QWidget* w : Ses().colUseComp.Items()) {
        auto* win = qobject_cast<frmUseComp*>(w);
        if (win && win->CurrCompID() == Ses().FCD.CompID) {
            AssmCalls::SetWindowToFront(win);
            win->show();
            win->raise();
            return win;
        }
    }
    auto* win = new frmUseComp();
    win->show();
    AssmCalls::SetWindowToFront(win);
    return win;
}

// ================================================================ top-level applicability

namespace {

// Runs Head + " IN (…)" + Tail over the IDs, a few hundred at a time (IDs from the database, never
// from the user), each row read straight from the statement.
void ForIdChunks(const QVector<qint64>& IDs, const QString& Head, const QString& Tail, const dao::RowReader& Row)
{
    constexpr qsizetype kChunk = 500;
    for (qsizetype i = 0; i < IDs.size(); i += kChunk) {
        QStringList ids;
        for (qsizetype k = i; k < i + kChunk && k < IDs.size(); ++k)
            ids << QString::number(IDs[k]);
        Db().ReadRows(Head + QStringLiteral(" IN (") + ids.join(u',') + QStringLiteral(")") + Tail, {}, Row);
    }
}

// The field Links::Met reads of the assembly of a row, joined by MetJoin as Own with its class as
// ClsOwn (left joins: a line may name an assembly that is gone): the number of links above it as
// the climb reads them (none unless it is of the group "Сборка"). The group is the joined class's: a
// join on the group would let SQLite drive the statement from the group's index through every
// assembly of the database. (Its texts are read only where the products are met, ProductFields.)
QString MetFields()
{
    return QStringLiteral(", (SELECT COUNT(*) FROM SpecDSI AS U WHERE U.PartID = Own.ID AND ClsOwn.clGroup = 'Сборка') AS Ups");
}
// After MetFields, the fields of the assembly as a product (Links::Met), for the statements that
// meet the products of a search.
QString ProductFields()
{
    return QStringLiteral(", ClsOwn.ID AS ClsOwnID, ClsOwn.clName AS OwnClass, Own.PartNumb AS OwnPartNumb, "
                          "Own.KodName AS OwnKodName, Own.Signature AS OwnSignature");
}
QString MetJoin(const QString& From, const QString& OwnID)
{
    const bool join = From.contains(QLatin1String(" JOIN "));
    return (join ? QStringLiteral("((") + From + QStringLiteral(")") : QStringLiteral("(") + From)
        + QStringLiteral(" LEFT JOIN DSI AS Own ON Own.ID = ") + OwnID
        + QStringLiteral(") LEFT JOIN ClassDSI AS ClsOwn ON ClsOwn.ID = Own.ClassID");
}
// The lines holding the items ("L.PartID IN (…)" follows), each with its assembly met: for items met
// as assemblies with links above them, whose group is known.
QString LinesAboveSql()
{
    return QStringLiteral("SELECT L.AssmID, L.PartID, L.Amount") + MetFields() + QStringLiteral(" FROM ")
        + MetJoin(QStringLiteral("SpecDSI AS L"), QStringLiteral("L.AssmID")) + QStringLiteral(" WHERE L.PartID");
}

// The links of assemblies in assemblies (a part of the group "Сборка"), for "SpecDSI.PartID IN (…)".
QString LinksSql()
{
    return QStringLiteral("SELECT SpecDSI.AssmID, SpecDSI.PartID, SpecDSI.Amount") + MetFields()
        + QStringLiteral(" FROM ")
        + MetJoin(QStringLiteral("(ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN SpecDSI ON SpcP.ID = SpecDSI.PartID"),
                  QStringLiteral("SpecDSI.AssmID"))
        + QStringLiteral(" Where ClsP.clGroup = 'Сборка' AND SpecDSI.PartID");
}

// Every link above the items (Seed: "IN (…)" of their IDs or of a subquery) and above their
// assemblies, up to the products, each once, with its assembly met as a product, in the order of the
// links: the links above an item only when it is of the group "Сборка" (a subquery by the item's
// key: a server would otherwise guess the climb many times its size and read every item at each
// level).
QString ClimbSql(const QString& Seed)
{
    const QString link = QStringLiteral("SELECT S.ID, S.AssmID, S.PartID, S.Amount FROM ");
    const QString isAssembly = QStringLiteral(
        "EXISTS (SELECT 1 FROM ClassDSI AS C WHERE C.ID = (SELECT D.ClassID FROM DSI AS D WHERE D.ID = S.PartID) "
        "AND C.clGroup = 'Сборка')");
    return QStringLiteral("WITH RECURSIVE Tree(ID, AssmID, PartID, Amount) AS (") + link
        + QStringLiteral("SpecDSI AS S WHERE S.PartID ") + Seed + QStringLiteral(" AND ") + isAssembly
        + QStringLiteral(" UNION ") + link + QStringLiteral("Tree AS T INNER JOIN SpecDSI AS S ON S.PartID = T.AssmID WHERE ")
        + isAssembly + QStringLiteral(") SELECT L.AssmID, L.PartID, L.Amount") + MetFields() + ProductFields()
        + QStringLiteral(" FROM ") + MetJoin(QStringLiteral("Tree AS L"), QStringLiteral("L.AssmID"))
        + QStringLiteral(" ORDER BY L.ID");
}

} // namespace

QString Links::LinesSql(const QString& Table, bool Climb)
{
    if (!Climb)
        return QStringLiteral("SELECT 0 AS Climb, L.AssmID, L.PartID, L.Amount, Own.ClassID") + MetFields()
            + QStringLiteral(" FROM ") + MetJoin(Table + QStringLiteral(" AS L"), QStringLiteral("L.AssmID"))
            + QStringLiteral(" WHERE L.PartID=? ORDER BY L.ID");
    // The climb starts from the lines themselves. Each link meets its assembly as it is read (its
    // class's group tells whether the climb goes on above it), and the assemblies with links above
    // are those the climb went on from: the owner, its class and the test of the group are read
    // once a link, where the climb's test of each item and the fields of each assembly met were
    // asked apart (a server compares the group's text slowly). The texts are carried as plain
    // texts: the climb compares its rows whole to keep each link once. Whether links lie above an
    // assembly climbed from is told by the climb's own rows as they are read (ReadLines), not by
    // the statement searching its result again for each row.
    // The group is compared in its usual spelling first, as plain text: as any text, without
    // regard to case, only when it differs (a server lowers both sides of each such comparison).
    const QString own = QStringLiteral("Own.ClassID, ClsOwn.ID, CAST(ClsOwn.clName AS TEXT), CAST(Own.PartNumb AS TEXT), "
                                       "CAST(Own.KodName AS TEXT), Own.Signature, "
                                       "(CAST(ClsOwn.clGroup AS TEXT) = 'Сборка' OR ClsOwn.clGroup = 'Сборка')");
    return QStringLiteral("WITH RECURSIVE Tree(Climb, ID, AssmID, PartID, Amount, ClassID, ClsOwnID, OwnClass, "
                          "OwnPartNumb, OwnKodName, OwnSignature, Up) AS (SELECT 0, L.ID, L.AssmID, L.PartID, "
                          "CAST(L.Amount AS DOUBLE PRECISION), ")
        + own + QStringLiteral(" FROM ") + MetJoin(Table + QStringLiteral(" AS L"), QStringLiteral("L.AssmID"))
        + QStringLiteral(" WHERE L.PartID=? UNION SELECT 1, S.ID, S.AssmID, S.PartID, CAST(S.Amount AS DOUBLE PRECISION), ")
        + own + QStringLiteral(" FROM ")
        + MetJoin(QStringLiteral("Tree AS T INNER JOIN SpecDSI AS S ON S.PartID = T.AssmID"), QStringLiteral("S.AssmID"))
        + QStringLiteral(" WHERE T.Up) SELECT Climb, AssmID, PartID, Amount, ClassID, Up, ClsOwnID, OwnClass, "
                         "OwnPartNumb, OwnKodName, OwnSignature FROM Tree ORDER BY Climb, ID");
}

Links OpenLinks() { return {}; }

// One load's climb statements read in turn: each gives every link above the items it climbs
// through, so the links of an item are taken from the first statement that gives them, and not at
// all when they were read before the load.
struct Links::Loading {
    Links& L;
    QSet<qint64> before;
    QSet<qint64> filled; // by the statements read so far
    Loading(Links& l, const QVector<qint64>& from) : L(l), before(l.m_above.keyBegin(), l.m_above.keyEnd())
    {
        for (qint64 id : from)
            if (!L.m_above.contains(id)) {
                before.remove(id);
                L.m_above.insert(id, {});
            }
    }
    QSet<qint64> mine; // by the statement being read
    // A link of the climb: its assembly, item and amount from the field At on, the fields
    // Links::Met reads from Met on.
    void row(const dao::Row& rs, int At, int Met)
    {
        const qint64 part = rs.Integer(At + 1);
        if (!mine.contains(part)) {
            if (filled.contains(part) || before.contains(part))
                return;
            mine.insert(part);
            L.m_above[part].clear();
        }
        const qint64 assm = rs.Integer(At);
        L.m_above[part].push_back(Up{assm, rs.Number(At + 2)});
        L.Met(assm, rs, Met);
    }
    // After the statement's last row.
    void done()
    {
        filled.unite(mine);
        mine.clear();
    }
    void read(dao::RecordsetQueue& q)
    {
        q.Read([&](const dao::Row& rs) { row(rs, 0, 3); });
        done();
    }
};

void Links::Load(const QVector<qint64>& IDs)
{
    QVector<qint64> level;
    QSet<qint64> seen; // a search may start from thousands of boards
    for (qint64 id : IDs)
        if (!m_above.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            level.push_back(id);
        }
    if (level.isEmpty())
        return;
    if (!Db().OnServer()) {
        LoadLevels(level);
        return;
    }
    // On a server the whole climb in one statement a few hundred items, all sent at once: a level a
    // statement cost a round trip a level. (A file steps through the levels faster than through
    // the recursive statement.)
    QStringList sqls;
    constexpr qsizetype kChunk = 500;
    for (qsizetype i = 0; i < level.size(); i += kChunk) {
        QStringList ids;
        for (qsizetype k = i; k < i + kChunk && k < level.size(); ++k)
            ids << QString::number(level[k]);
        sqls << ClimbSql(QStringLiteral("IN (") + ids.join(u',') + QStringLiteral(")"));
    }
    Loading load(*this, level);
    dao::RecordsetQueue q = Db().OpenRecordsets(sqls, {}, dao::dbOpenSnapshot);
    for (qsizetype i = 0; i < sqls.size(); ++i)
        load.read(q);
}

void Links::LoadLevels(QVector<qint64> level)
{
    QSet<qint64> seen;
    while (!level.isEmpty()) {
        QVector<qint64> known, unknown; // assemblies met with links above them, other items
        for (qint64 id : level) {
            m_above.insert(id, {});
            (m_assm.contains(id) ? known : unknown).push_back(id);
        }
        QVector<qint64> next;
        seen.clear();
        auto row = [&](const dao::Row& rs) {
            const qint64 assm = rs.Integer(0);
            m_above[rs.Integer(1)].push_back(Up{assm, rs.Number(2)});
            Met(assm, rs, 3);
            if (!m_above.contains(assm) && !seen.contains(assm)) {
                seen.insert(assm);
                next.push_back(assm);
            }
        };
        ForIdChunks(known, LinesAboveSql(), QStringLiteral(" ORDER BY L.ID"), row);
        ForIdChunks(unknown, LinksSql(), QStringLiteral(" ORDER BY SpecDSI.ID"), row);
        level = next;
    }
}

QString Links::ClimbFromLinesSql(const QString& Table)
{
    return ClimbSql(QStringLiteral("IN (SELECT L.AssmID FROM ") + Table + QStringLiteral(" AS L WHERE L.PartID=?)"));
}

void Links::ReadClimb(dao::RecordsetQueue& Queue, const QVector<qint64>& From)
{
    Loading load(*this, From);
    load.read(Queue);
}

void Links::ReadLines(dao::RecordsetQueue& Queue, bool Climb, const std::function<void(const dao::Row&)>& Line,
                      QVector<qint64>& Owners)
{
    // With the climb, the assemblies climbed from are met when the statement has been read: then
    // its links tell which of them have links above.
    struct Climbing {
        Links& L;
        explicit Climbing(Links& l, bool on) : L(l) { L.m_climbing = on; }
        ~Climbing()
        {
            L.m_climbing = false;
            L.m_pending.clear();
        }
    } climbing(*this, Climb);
    QSet<qint64> climbed; // the items of the climb's links
    std::optional<Loading> load; // from the first link: every line is read by then
    Queue.Read([&](const dao::Row& rs) {
        if (rs.Integer(0) == 0) {
            Owners.push_back(rs.Integer(1));
            Line(rs);
            return;
        }
        if (!load)
            load.emplace(*this, Owners);
        climbed.insert(rs.Integer(2));
        load->row(rs, 1, 5);
    });
    if (!Climb)
        return;
    if (!load) // no links above the owners: each is a product
        load.emplace(*this, Owners);
    load->done();
    for (Pending& p : m_pending) {
        if (climbed.contains(p.ID)) {
            m_assm.insert(p.ID);
            continue;
        }
        m_above.insert(p.ID, {}); // none above: a product, as any item not climbed from
        m_products.insert(p.ID, std::move(p.Fields));
    }
}

int Links::Product(qint64 ID, mUse::Product& out) const
{
    const auto it = m_products.constFind(ID);
    if (it == m_products.constEnd())
        return 0;
    if (!it.value())
        return -1;
    out = *it.value();
    return 1;
}

void Links::Met(qint64 ID, const dao::Row& Row, int First)
{
    if (m_assm.contains(ID) || m_above.contains(ID))
        return;
    // a climb's row tells only that the climb went on above the assembly (true: -1)
    const qint64 ups = Row.Integer(First);
    if (m_climbing && ups != 0) {
        m_pending.push_back(Pending{ID, FieldsOf(Row, First)});
        return;
    }
    if (ups > 0) {
        m_assm.insert(ID);
        return;
    }
    m_above.insert(ID, {});
    if (Row.FieldCount() <= First + 1) // no product fields
        return;
    m_products.insert(ID, FieldsOf(Row, First));
}

std::optional<mUse::Product> Links::FieldsOf(const dao::Row& Row, int First)
{
    if (Row.IsNull(First + 1)) // no such item or class
        return std::nullopt;
    return mUse::Product{Row.Text(First + 2), Row.Text(First + 3), Row.Text(First + 4), int(Row.Integer(First + 5))};
}

const QVector<Links::Up>& Links::Above(qint64 ID)
{
    if (!m_above.contains(ID))
        Load({ID});
    return m_above[ID];
}

void Links::Known(qint64 ID, std::optional<mUse::Product> Fields)
{
    m_above.insert(ID, {});
    m_products.insert(ID, std::move(Fields));
}

namespace {

// "AND" the owner's class is one of Classes (-1 first: any; none: no line).
QString ClassFilter(const ClassList& Classes)
{
    if (!Classes.empty() && Classes.front() == -1)
        return {};
    QStringList ids;
    for (qint64 c : Classes)
        ids << QString::number(c);
    if (ids.isEmpty())
        return QStringLiteral(" AND 1 = 0");
    return QStringLiteral(" AND COALESCE(Own.ClassID, 0) IN (") + ids.join(u',') + QStringLiteral(")");
}

// Deeper than this the server stops and the search climbs as on a file: a cycle in the links, or a
// tree deeper than any product's.
constexpr int kServerDepth = 32;

// The products holding a material, with totals, summed on the server: the climb goes a level at a
// time, each item of a level once with the total of the ways that reach it (ways that meet below
// the top were each followed, row by row, to the top: the solder of every board of every product).
// Stage 0 climbs from the material's lines; stage 1 from the parts holding it (SpcC) to their tops,
// which go one line up whatever their group (PartsToAssm) and climb on as stage 0. Links above an
// item are followed only when it is of the group "Сборка", as the client's climb does; an amount left
// empty counts as 0, as there. Rows: each product, its total and its fields; the product 0 counts the
// ways cut at kServerDepth.
QString MaterialTopsSql(const ClassList& AssmClasses, const ClassList& PartClasses)
{
    // flags as 1 and 0: the statement is written as any other, whose TRUE and FALSE are numbers
    const QString assembly = QStringLiteral(
        " IN (SELECT C.ID FROM ClassDSI AS C WHERE CAST(C.clGroup AS TEXT) = 'Сборка' OR C.clGroup = 'Сборка') THEN 1 ELSE 0 END");
    const bool all = !AssmClasses.empty() && AssmClasses.front() == -1;
    auto start = [&](int stage, const QString& table, const QString& filter) {
        return QStringLiteral("SELECT %1, L.AssmID, COALESCE(CAST(L.Amount AS DOUBLE PRECISION), 0), CASE WHEN Own.ClassID")
                   .arg(stage)
            + assembly + QStringLiteral(", 0, 0 FROM ") + table
            + QStringLiteral(" AS L LEFT JOIN DSI AS Own ON Own.ID = L.AssmID WHERE L.PartID = ?") + filter;
    };
    return QStringLiteral("WITH RECURSIVE Up(Stage, ID, Mult, Asm, Top, Depth) AS (")
        + start(0, QStringLiteral("SpcM"), ClassFilter(AssmClasses)) + QStringLiteral(" UNION ALL ")
        + start(1, QStringLiteral("SpcC"), all ? QString() : ClassFilter(PartClasses))
        + QStringLiteral(
              " UNION ALL SELECT CASE WHEN U.Stage = 1 AND U.Asm = 0 THEN 0 ELSE U.Stage END, COALESCE(S.AssmID, U.ID), "
              "U.Mult * CASE WHEN S.AssmID IS NULL THEN 1 ELSE COALESCE(CAST(S.Amount AS DOUBLE PRECISION), 0) END, "
              "CAST(NULL AS INTEGER), "
              "CASE WHEN S.AssmID IS NULL THEN 1 ELSE 0 END, U.Depth + 1 FROM (SELECT G.Stage, G.ID, G.Mult, G.Depth, "
              "COALESCE(G.Asm, CASE WHEN (SELECT D.ClassID FROM DSI AS D WHERE D.ID = G.ID)")
        + assembly
        + QStringLiteral(
              ") AS Asm FROM (SELECT DISTINCT ON (Stage, ID) Stage, ID, SUM(Mult) OVER W AS Mult, MAX(Asm) OVER W AS Asm, "
              "Depth FROM Up WHERE Top = 0 WINDOW W AS (PARTITION BY Stage, ID)) AS G) AS U LEFT JOIN LATERAL (SELECT "
              "S.AssmID, S.Amount FROM SpecDSI AS S WHERE S.PartID = U.ID AND (U.Asm = 1 OR U.Stage = 1) OFFSET 0) AS S "
              "ON 1 = 1 WHERE U.Depth < %1) "
              "SELECT T.ID, T.Qt, ClsItem.ID, ClsItem.clName, Item.PartNumb, Item.KodName, Item.Signature FROM "
              "((SELECT Top * ID AS ID, SUM(CASE WHEN Top = 1 THEN Mult ELSE 1 END) AS Qt FROM Up WHERE Top = 1 OR "
              "Depth >= %1 GROUP BY Top * ID) AS T LEFT JOIN DSI AS Item ON Item.ID = T.ID) LEFT JOIN ClassDSI AS "
              "ClsItem ON ClsItem.ID = Item.ClassID ORDER BY T.ID")
              .arg(kServerDepth);
}

// A material's products on a server, summed there (MaterialTopsSql); false, with nothing changed,
// when a way was cut (the climb on the client cuts cycles as it meets them).
bool MaterialTopsOnServer(Links& Links, RootTable& Roots, const ClassList& AssmClasses, qint64 ID,
                          const ClassList& PartClasses)
{
    RootTable found;
    std::vector<std::pair<qint64, std::optional<Product>>> fields;
    bool cut = false;
    Db().ReadRows(MaterialTopsSql(AssmClasses, PartClasses), {ID, ID}, [&](const dao::Row& rs) {
        const qint64 id = rs.Integer(0);
        if (id == 0) {
            cut = true;
            return;
        }
        found.push_back(Root{id, rs.Number(1)});
        fields.emplace_back(id, rs.IsNull(2) ? std::nullopt
                                             : std::optional<Product>(Product{rs.Text(3), rs.Text(4), rs.Text(5),
                                                                              int(rs.Integer(6))}));
    });
    if (cut)
        return false;
    for (auto& [id, f] : fields)
        Links.Known(id, std::move(f));
    Roots = found.empty() ? RootTable(1, Root{}) : std::move(found);
    return true;
}

} // namespace

void FindTopAssm(Links& Links, RootTable& Roots, const ClassList& AssmClasses, int Type, qint64 ID,
                 const ClassList& PartClasses)
{
    // The component's lines with their owner's class (and, for designators, the owner's count of
    // them) in one statement: asked per line, a component on every board cost a statement a board.
    // Each owner is met (Links::Met) but a designator's, whose lines are grouped. On a server the
    // same statement climbs above the owners and meets the products (the designators' climb is
    // a statement of its own in the same exchange), and for a material the same for the parts that
    // hold it.
    const bool server = Db().OnServer();
    // A material lies in every board of whole families; the sum costs a component in a few
    // assemblies more than the climb it saves (a part's search took 2.5 times its statement).
    if (server && Type == 5 && MaterialTopsOnServer(Links, Roots, AssmClasses, ID, PartClasses))
        return;
    const bool climb = server && Type != 4;
    // The statements are made once for each kind of search.
    static QHash<int, QStringList> made;
    QStringList& sqls = made[Type * 2 + int(server)];
    if (sqls.isEmpty()) {
        const QString table = UseLines::TableOf(Type);
        sqls << (Type == 4 ? QStringLiteral("SELECT 0 AS Climb, L.AssmID, 0 AS PartID, COUNT(L.ID) AS Amount, "
                                            "MIN(Own.ClassID) AS ClassID FROM SpcR AS L LEFT JOIN DSI AS Own ON "
                                            "Own.ID = L.AssmID WHERE L.PartID=? GROUP BY L.AssmID")
                           : Links::LinesSql(table, climb));
        if (server && !climb)
            sqls << Links::ClimbFromLinesSql(table);
        if (Type == 5)
            sqls << Links::LinesSql(QStringLiteral("SpcC"), climb);
    }
    dao::RecordsetQueue q = Db().OpenRecordsets(sqls, {ID}, dao::dbOpenSnapshot);
    Roots.assign(1, Root{});
    std::set<qint64> path;
    {
        std::vector<Root> starts;
        QVector<qint64> owners; // of every line, the climb's start
        Links.ReadLines(
            q, climb,
            [&](const dao::Row& rs) {
                const qint64 assm = rs.Integer(1);
                if (!Accepts(AssmClasses, rs.Integer(4)))
                    return;
                if (Type != 4)
                    Links.Met(assm, rs, 5);
                const double base = Type == 0 ? 1 : rs.Number(3);
                starts.push_back(Root{assm, base});
            },
            owners);
        if (server && !climb) {
            Links.ReadClimb(q, owners);
        } else if (!server) {
            QVector<qint64> ids;
            for (const Root& s : starts)
                ids.push_back(s.ID);
            Links.Load(ids);
        }
        for (const Root& s : starts) {
            // The component itself is on the path, so that a line of an assembly in itself is cut.
            path.clear();
            if (Type <= 2 || Type == 6)
                path.insert(ID);
            ClimbAssm(s.ID, Links, 1, s.Amount, Roots, path);
        }
    }
    if (Type != 5)
        return;
    RootTable parts(1, Root{});
    const bool all = (!AssmClasses.empty() && AssmClasses.front() == -1);
    std::vector<Root> holders;
    QVector<qint64> owners;
    Links.ReadLines(
        q, climb,
        [&](const dao::Row& rs) {
            if (all || Accepts(PartClasses, rs.Integer(4))) {
                holders.push_back(Root{rs.Integer(1), rs.Number(3)});
                Links.Met(holders.back().ID, rs, 5);
            }
        },
        owners);
    if (!server) {
        QVector<qint64> ids;
        for (const Root& h : holders)
            ids.push_back(h.ID);
        Links.Load(ids);
    }
    for (const Root& h : holders) {
        path.clear();
        ClimbAssm(h.ID, Links, 1, h.Amount, parts, path);
    }
    if (parts.front().ID == 0)
        return;
    RootTable list(1, Root{});
    PartsToAssm(list, parts, &Links);
    QVector<qint64> ids;
    for (size_t i = 1; i < list.size(); ++i)
        ids.push_back(list[i].ID);
    Links.Load(ids);
    for (size_t i = 1; i < list.size(); ++i) {
        path.clear();
        ClimbAssm(list[i].ID, Links, 1, list[i].Amount, Roots, path);
    }
}

void ClimbAssm(qint64 ID, Links& Links, double Mult, double Amount, RootTable& Roots, std::set<qint64>& Path)
{
    const QVector<Links::Up> above = Links.Above(ID);
    if (above.isEmpty()) {
        AddTopAssm(ID, Amount, Roots, Mult);
        return;
    }
    Path.insert(ID);
    for (const Links::Up& up : above) {
        // An assembly already on the way up contains itself: that branch is not followed again.
        if (!Path.count(up.Assm))
            ClimbAssm(up.Assm, Links, up.Amount * Mult, Amount, Roots, Path);
    }
    Path.erase(ID);
}

void AddTopAssm(qint64 ID, double Amount, RootTable& Roots, double Mult)
{
    if (Roots.empty() || Roots.front().ID == 0) {
        Roots.assign(1, Root{ID, Mult * Amount});
        return;
    }
    for (Root& r : Roots) {
        if (r.ID == ID) {
            r.Amount += Mult * Amount;
            return;
        }
    }
    Roots.push_back(Root{ID, Mult * Amount});
}

void PartsToAssm(RootTable& List, const RootTable& Parts, Links* Met)
{
    QVector<qint64> ids;
    QSet<qint64> seen;
    for (const Root& p : Parts)
        if (!seen.contains(p.ID)) {
            seen.insert(p.ID);
            ids.push_back(p.ID);
        }
    QHash<qint64, QVector<Root>> above;
    auto row = [&](const dao::Row& rs) {
        const qint64 assm = rs.Integer(0);
        above[rs.Integer(1)].push_back(Root{assm, rs.Number(2)});
        if (Met)
            Met->Met(assm, rs, 3);
    };
    if (Met)
        ForIdChunks(ids, LinesAboveSql(), QStringLiteral(" ORDER BY L.ID"), row);
    else
        ForIdChunks(ids, QStringLiteral("SELECT AssmID, PartID, Amount FROM SpecDSI WHERE PartID"), QStringLiteral(" ORDER BY ID"), row);
    for (const Root& p : Parts) {
        const auto it = above.constFind(p.ID);
        if (it == above.constEnd()) {
            List.push_back(Root{p.ID, p.Amount});
            continue;
        }
        for (const Root& a : it.value())
            List.push_back(Root{a.ID, p.Amount * a.Amount});
    }
}

QHash<qint64, Product> Products(const RootTable& Roots, const Links* Known)
{
    QVector<qint64> ids;
    QSet<qint64> seen;
    QHash<qint64, Product> out;
    for (const Root& r : Roots)
        if (r.ID != 0 && !seen.contains(r.ID)) {
            seen.insert(r.ID);
            Product p;
            const int met = Known ? Known->Product(r.ID, p) : 0;
            if (met > 0)
                out.insert(r.ID, p);
            else if (met == 0)
                ids.push_back(r.ID);
        }
    ForIdChunks(ids,
                QStringLiteral("SELECT Item.ID, ClsItem.clName, Item.PartNumb, Item.KodName, Item.Signature FROM "
                               "ClassDSI AS ClsItem INNER JOIN DSI AS Item ON ClsItem.ID = Item.ClassID WHERE Item.ID"),
                QString(), [&](const dao::Row& rs) {
                    out.insert(rs.Integer(0), Product{rs.Text(1), rs.Text(2), rs.Text(3), int(rs.Integer(4))});
                });
    return out;
}

// ================================================================ export

void AddUseRows(std::vector<QStringList>& Table, Links& Links, const ComponentInfo& Info)
{
    const int type = Info.ComponentType;
    const bool own = type <= 2 || type == 6;
    RootTable roots;
    QHash<qint64, Product> products;
    {
        dao::ReadScope reads(Db());
        FindTopAssm(Links, roots, {-1}, type, own ? Info.ID : Info.RecID, {-1});
        products = Products(roots, &Links);
    }
    for (const Root& r : roots) {
        QStringList row;
        row << Info.Group << Info.Class << (own ? Info.PartNumb : Info.PartMnf) << (own ? Info.KodName : Info.MnfName);
        if (r.ID == 0) {
            row << QString() << QString() << QString() << QStringLiteral("0");
        } else {
            const Product top = products.value(r.ID);
            row << top.Class << top.PartNumb << top.KodName << AmountText(r.Amount);
        }
        Table.push_back(row);
    }
}

int BuildUseSheet(std::vector<QStringList>& Table, bool Own)
{
    Table[0] = QStringList{QStringLiteral("Группа"), QStringLiteral("Класс"),
                           Own ? QStringLiteral("Обозначение") : QStringLiteral("Код производителя"),
                           Own ? QStringLiteral("Наименование") : QStringLiteral("Производитеь"),
                           QStringLiteral("Класс"), QStringLiteral("Обозначение"), QStringLiteral("Наименование"),
                           QStringLiteral("Кол.")};
    const int n = int(Table.size()) - 1;
    if (n > 1) {
        Array2D<QString> arr(0, n, 0, 7);
        for (int r = 0; r <= n; ++r)
            for (int c = 0; c < 8; ++c)
                arr(r, c) = Table[size_t(r)].value(c);
        mSort::SortGroups2D(arr, 2, 4, 1, n, false);
        mSort::SortGroups2D(arr, 4, 5, 1, n, false);
        for (int r = 1; r <= n; ++r)
            for (int c = 0; c < 8; ++c)
                Table[size_t(r)][c] = arr(r, c);
    }
    if (!Ctl().xlApp)
        Ctl().xlApp = std::make_shared<xl::Application>();
    xl::Workbook* book = &Ctl().xlApp->addWorkbook();
    try {
        book->setTitle(QStringLiteral("Применяемость"));
        xl::Worksheet& ws = book->worksheet(1);
        auto frame = [](xl::Range r) {
            r.setBorder(xl::xlEdgeRight).setBorder(xl::xlEdgeTop).setBorder(xl::xlEdgeBottom)
                .setVerticalAlignment(xl::xlCenter).setHorizontalAlignment(xl::xlLeft).setFontSize(8);
        };
        xl::Range body = ws.range(2, 1, n + 2, 8);
        frame(body);
        body.setBorder(xl::xlInsideVertical).setNumberFormat(QStringLiteral("@"));
        frame(ws.range(1, 1, 1, 4));
        ws.range(1, 1, 1, 1).setValue(QStringLiteral("Компонент"));
        frame(ws.range(1, 5, 1, 8));
        ws.range(1, 5, 1, 5).setValue(QStringLiteral("Применяемость"));
        ws.range(2, 1, 2, 8).setBorder(xl::xlEdgeTop).setBorder(xl::xlEdgeBottom);
        ws.setTexts(2, 1, Table);
        ws.range(1, 1, n + 2, 8).autoFitColumns();
        body.autoFilter();
        ws.range(3, 1, 3, 1).select();
        ws.freezePanes(3, 1);
    } catch (...) {
        Ctl().xlApp->closeWorkbook(*book);
        throw;
    }
    return n;
}

void ExportUseToExcel(cListView& LV)
{
    frmSplash* banner = nullptr;
    try {
        Links links = OpenLinks();
        std::vector<QStringList> table(1);
        banner = frmSplash::Load();
        banner->SetWidth(2500);
        banner->SetHeight(400);
        banner->SetTop(10);
        banner->show();
        const int selected = LV.SelectedCount();
        // Each row is exported under its own type (a bill of material mixes types).
        const bool oneType = LV.CurrDataType() == 58;
        int firstType = -1;
        int k = 0;
        for (int row = 0; row < LV.count(); ++row) {
            if (!LV.ItemSelected(row))
                continue;
            ++k;
            int type = oneType ? int(LV.CurrSpcID()) : LV.ItemText(LV.ColIndTYP(), row).toInt();
            if (type == 6)
                type = 1;
            if (firstType < 0)
                firstType = type;
            ComponentInfo info;
            info.ComponentType = type;
            info.ID = LV.ItemCaption(row).toLongLong();
            info.RecID = info.ID;
            banner->SetCaption(QString::number(k) + QStringLiteral(" : ") + QString::number(selected));
            mSpcEdit::GetComponentInfo(info);
            AddUseRows(table, links, info);
        }
        if (table.size() > 1) {
            banner->SetCaption(QStringLiteral("Сортировка..."));
            BuildUseSheet(table, firstType <= 2 || firstType == 6);
            frmSplash::Unload();
            banner = nullptr;
            Ctl().xlApp->setVisible(true);
        }
    } catch (const std::exception& e) {
        if (banner)
            frmSplash::Unload();
        ui::MsgBox(ErrorText(e), ui::vbCritical, QStringLiteral("mUse:ExportUseToExcel"));
        return;
    }
    if (banner)
        frmSplash::Unload();
}

} // namespace mUse

// ================================================================ chooser

frmUseDSIPKI::frmUseDSIPKI()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Поиск входимости компонента"));
    setFixedSize(312, 201); // 4680 x 3015 twips
    cmd2 = new QPushButton(this);
    cmd2->setGeometry(16, 24, 273, 65);
    cmd3 = new QPushButton(this);
    cmd3->setGeometry(16, 112, 273, 65);
    connect(cmd2, &QPushButton::clicked, this, [this] { cmd_Click(2); });
    connect(cmd3, &QPushButton::clicked, this, [this] { cmd_Click(3); });
    Ctl().colForms.Add(this);
    Ctl().FormHwnd[23] = this;
}

frmUseDSIPKI::~frmUseDSIPKI() { Ctl().colForms.Remove(this); }

void frmUseDSIPKI::cmd_Click(int Index)
{
    Tag = QString::number(Index);
    hide();
    done(0);
}

QString frmUseDSIPKI::ShowModal()
{
    Tag = QStringLiteral("0");
    exec();
    return Tag;
}

void frmUseDSIPKI::closeEvent(QCloseEvent* e)
{
    e->ignore();
    Tag = QStringLiteral("0");
    hide();
    done(0);
}

void frmUseDSIPKI::reject()
{
    Tag = QStringLiteral("0");
    QDialog::reject();
}
