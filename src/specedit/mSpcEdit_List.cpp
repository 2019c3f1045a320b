// Specification lists: the assembly list in six sections, the part's materials, the place of a new
// row, and the designators of PKIR lines (compressed text, one row per designator and back).
#include "specedit/mSpcEdit.h"

#include "specedit/SpcInternal.h"

#include "controls/cListView.h"
#include "controls/mSort.h"
#include "platform/dao/JetText.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMainUtil.h"


#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace spc_internal {

int CellNumber(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw osl::RuntimeError(13);
    return n;
}

QString ShownPoz(const QString& poz)
{
    if (poz.startsWith(QLatin1Char('0')) || poz == QLatin1String("-"))
        return QString();
    return poz;
}

} // namespace spc_internal

namespace mSpcEdit {

using namespace spc_internal;

namespace {

QString ErrorText(const std::exception& e)
{
    if (auto* oe = dynamic_cast<const osl::Error*>(&e))
        return oe->description();
    return QString::fromUtf8(e.what());
}

// Field indexes of a result resolved once, read by index for every row.
class Fields {
public:
    explicit Fields(const dao::Recordset& rs) : m_rs(rs) {}
    int Index(const QString& name) const
    {
        const int n = m_rs.FieldCount();
        for (int i = 0; i < n; ++i)
            if (m_rs.FieldName(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        // A plain name also finds a repeated column ("Alias.Name"), the first one.
        const QString tail = QLatin1Char('.') + name;
        for (int i = 0; i < n; ++i)
            if (m_rs.FieldName(i).endsWith(tail, Qt::CaseInsensitive))
                return i;
        throw osl::RuntimeError(dao::errItemNotFound);
    }

private:
    const dao::Recordset& m_rs;
};

// A field's text as the list shows it: the recordset's own string when the field holds a text (no
// copy), else NzStr's text, kept in scratch.
const QString& FieldText(const dao::Recordset& rs, int field, QString& scratch)
{
    const QVariant& v = rs.Fields(field);
    if (const QString* text = mMain::TextIn(v))
        return *text;
    scratch = mMain::NzStr(v);
    return scratch;
}

void Editable(cListView& LV, int row, std::initializer_list<int> cols)
{
    for (int c : cols)
        LV.SubItemForeColor(row, c, kEditableColor);
}

// The sections' statements: the own items' lines in one (documents, assemblies and parts, told apart
// by their class group as the rows are listed), so that each table of lines is read once; only the
// columns the list shows, the assembly's own row left out.
const char* const kStatements[5] = {
    "SELECT Spc.PartID, Spc.PozN, Spc.Amount, Spc.DescriptSpc, ClsP.clGroup, ClsP.clName, SpcP.PartNumb, "
    "SpcP.KodName, SpcP.Form, SpcP.Drawing, SpcP.Signature "
    "FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) "
    "INNER JOIN SpecDSI AS Spc ON SpcP.ID = Spc.PartID "
    "WHERE Spc.AssmID = ? ORDER BY SpcP.PartNumb",
    "SELECT Spc.PartID, Spc.PozN, Spc.Amount, Spc.DescriptSpc, ClsP.clGroup, ClsP.clName, SpcP.PartNumb, "
    "Mnf.MnfName, SpcPD.PartMnf "
    "FROM (ClassPKIK AS ClsP INNER JOIN PKIK AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (Mnf INNER JOIN "
    "(D28K AS SpcPD INNER JOIN SpcK AS Spc ON SpcPD.ID = Spc.PartID) ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID "
    "WHERE Spc.AssmID = ? ORDER BY ClsP.clName, SpcP.PartNumb,MnfName",
    // The designators' lines, a line a designator, and the components they name, each once: the
    // lines of a component follow it in the order of their designators. Two replacement-table rows of
    // one component with the same manufacturer keep their designators apart (the row's ID before
    // them), so that each folds into one list row.
    "SELECT Spc.PartID, Spc.PozN, Spc.RefDes, Spc.DescriptSpc FROM SpcR AS Spc "
    "WHERE Spc.AssmID = ? ORDER BY Spc.PartID, Spc.RefDes",
    "SELECT SpcPD.ID, ClsP.clGroup, ClsP.clName, SpcP.PartNumb, Mnf.MnfName, SpcPD.PartMnf "
    "FROM (ClassPKIR AS ClsP INNER JOIN PKIR AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN "
    "(Mnf INNER JOIN D28R AS SpcPD ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID "
    "WHERE SpcPD.ID IN (SELECT PartID FROM SpcR WHERE AssmID = ?) ORDER BY ClsP.clGroup, SpcP.PartNumb,MnfName, SpcPD.ID",
    "SELECT Spc.PartID, Spc.PozN, Spc.Amount, Spc.MU, Spc.DescriptSpc, ClsP.clGroup, ClsP.clName, SpcP.PartNumb, "
    "Mnf.MnfName, SpcPD.PartMnf, TechDataM.SpcID "
    "FROM (Mnf INNER JOIN ((ClassMaterial AS ClsP INNER JOIN Material AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN "
    "(D28M AS SpcPD INNER JOIN SpcM AS Spc ON SpcPD.ID = Spc.PartID) ON SpcP.ID = SpcPD.PKIID) ON Mnf.ID = SpcPD.MnfID) "
    "LEFT JOIN TechDataM ON Spc.ID = TechDataM.SpcID "
    "WHERE Spc.AssmID = ? ORDER BY ClsP.clGroup, SpcP.PartNumb,MnfName",
};
// The class groups of the own sections 0..2.
const QString kOwnGroup[3] = {QStringLiteral("Документация"), QStringLiteral("Сборка"), QStringLiteral("Деталь")};
const QString kSectionNumber[6] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                   QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};

// The designators' lines (sorted by component, then designator) in the order of their components'
// rows: for each line its bookmark and its component's row.
void DesignatorOrder(dao::Recordset& lines, dao::Recordset& components, std::vector<QVariant>& lineRows,
                     std::vector<QVariant>& componentRows)
{
    struct Run {
        size_t first = 0, count = 0;
    };
    std::vector<QVariant> byComponent; // the lines' bookmarks, each component's together
    QHash<qint64, Run> runs;
    const int fPart = Fields(lines).Index(QStringLiteral("PartID"));
    for (; !lines.Eof(); lines.MoveNext()) {
        Run& run = runs[LongOf(lines.Fields(fPart))];
        if (run.count == 0)
            run.first = byComponent.size();
        ++run.count;
        byComponent.push_back(lines.Bookmark());
    }
    const int fID = Fields(components).Index(QStringLiteral("ID"));
    for (; !components.Eof(); components.MoveNext()) {
        const auto it = runs.constFind(LongOf(components.Fields(fID)));
        if (it == runs.constEnd())
            continue;
        const QVariant row = components.Bookmark();
        for (size_t k = 0; k < it->count; ++k) {
            lineRows.push_back(byComponent[it->first + k]);
            componentRows.push_back(row);
        }
    }
}

} // namespace

// ---- the assembly list

int OwnSectionOfGroup(QStringView Group)
{
    for (int k = 0; k < 3; ++k)
        if (dao::jet::CompareUtf16(Group, kOwnGroup[k]) == 0)
            return k;
    return -1;
}

QStringList FillLVSpcStatements(bool ShowOwn, bool ShowPurchased, bool ShowMaterials)
{
    const bool on[5] = {ShowOwn, ShowPurchased, ShowPurchased, ShowPurchased, ShowMaterials};
    QStringList statements;
    for (int q = 0; q < 5; ++q)
        if (on[q])
            statements << QString::fromUtf8(kStatements[q]);
    return statements;
}

int FillLVSpc(const SpcCtx& Ctx, cListView& LV, int UpColumn, bool ShowOwn, bool ShowPurchased, bool ShowMaterials)
{
    const bool editable = LV.PossibleEdit();
    const bool kit = Ctx.Spc.IsKit;
    if (Ctx.BaseID == 0 && !kit)
        ui::MsgBox(QStringLiteral("В Базе отсутствует основное испонение сборки"), ui::vbInformation);
    ListAppend batch(LV);
    if (UpColumn != 0) {
        const int r = LV.AddItem(QString::number(Ctx.Spc.ID), -1, kIconBack);
        LV.ItemText(1, r, QStringLiteral("1"));
        LV.ItemText(UpColumn, r, QStringLiteral(".."));
        LV.SubItemIconIndex(r, UpColumn, kIconBack);
    }

    const bool on[6] = {ShowOwn, ShowOwn, ShowOwn, ShowPurchased, ShowPurchased, ShowMaterials};
    bool light = false; // the next section with rows is white
    bool designators = false, units = false;
    // the sections' statements in one go: a server runs the next while the rows of one are listed
    dao::RecordsetQueue results = Db().OpenRecordsets(FillLVSpcStatements(ShowOwn, ShowPurchased, ShowMaterials),
                                                      {Ctx.Spc.ID}, dao::dbOpenSnapshot);
    // The own items' lines: each own section's rows (bookmarks) in the statement's order.
    dao::Recordset ownLines;
    std::vector<QVariant> ownRows[3];
    if (ShowOwn) {
        ownLines = results.Next();
        const int fGroup = Fields(ownLines).Index(QStringLiteral("clGroup"));
        QString scratch;
        for (; !ownLines.Eof(); ownLines.MoveNext())
            if (const int k = OwnSectionOfGroup(FieldText(ownLines, fGroup, scratch)); k >= 0)
                ownRows[k].push_back(ownLines.Bookmark());
    }
    for (int s = 0; s < 6; ++s) {
        if (!on[s])
            continue;
        // rs: the section's lines; item: the rows its items' columns are read from (the lines
        // themselves but for the designators, whose components come apart)
        dao::Recordset next, item;
        if (s > 2)
            next = results.Next();
        dao::Recordset& rs = s <= 2 ? ownLines : next;
        item = rs;
        // the rows of the section: an own section's bookmarks, the designators' lines with their
        // components' rows, else the whole result
        std::vector<QVariant> designatorRows, componentRows;
        if (s == 4) {
            item = results.Next();
            DesignatorOrder(rs, item, designatorRows, componentRows);
        }
        const std::vector<QVariant>* marks = s <= 2 ? &ownRows[s] : s == 4 ? &designatorRows : nullptr;
        if (marks ? marks->empty() : rs.Eof())
            continue;
        size_t mark = 0;
        auto atRow = [&] {
            if (!marks)
                return !rs.Eof();
            if (mark >= marks->size())
                return false;
            rs.SetBookmark((*marks)[mark]);
            if (s == 4)
                item.SetBookmark(componentRows[mark]);
            return true;
        };
        auto advance = [&] { marks ? void(++mark) : rs.MoveNext(); };
        if (s == 4)
            designators = true;
        if (s == 5)
            units = true;
        const int back = light ? kSectionLight : kWhite;
        light = !light;

        const Fields f(rs), fi(item);
        const int fPart = f.Index(QStringLiteral("PartID"));
        const int fNote = f.Index(QStringLiteral("DescriptSpc"));
        const int fPoz = f.Index(QStringLiteral("PozN"));
        const int fGroup = fi.Index(QStringLiteral("clGroup"));
        const int fClass = fi.Index(QStringLiteral("clName"));
        const int fPN = fi.Index(QStringLiteral("PartNumb"));
        const bool own = s <= 2;
        const int fKN = own ? fi.Index(QStringLiteral("KodName")) : -1;
        const int fForm = own ? fi.Index(QStringLiteral("Form")) : -1;
        const int fDrawing = own ? fi.Index(QStringLiteral("Drawing")) : -1;
        const int fSign = own ? fi.Index(QStringLiteral("Signature")) : -1;
        const int fAmount = s != 4 ? f.Index(QStringLiteral("Amount")) : -1;
        const int fRefDes = s == 4 ? f.Index(QStringLiteral("RefDes")) : -1;
        const int fMU = s == 5 ? f.Index(QStringLiteral("MU")) : -1;
        const int fTech = s == 5 ? f.Index(QStringLiteral("SpcID")) : -1;
        const int fMnf = own ? -1 : fi.Index(QStringLiteral("MnfName"));
        const int fMnfPN = own ? -1 : fi.Index(QStringLiteral("PartMnf"));

        // A text read for one cell, used at once; note and drawing are kept for later cells of the row.
        QString scratch, noteScratch, drawingScratch;
        auto text = [&](int field) -> const QString& { return FieldText(rs, field, scratch); };
        auto itemText = [&](int field) -> const QString& { return FieldText(item, field, scratch); };
        int row = -1;
        qint64 prevPart = 0;
        int count = 0;       // lines folded into the current PKIR row
        QString refDesList;
        auto finishRefDes = [&]() {
            if (s != 4 || row < 0 || count < 2)
                return;
            LV.ItemText(9, row, CompressRefDes(refDesList));
            LV.ItemText(8, row, QString::number(count));
            if (!kit)
                LV.SubItemForeColor(row, 9, kReadOnlyColor);
            if (editable)
                Editable(LV, row, {8});
            // The designators of one line may carry different notes: a folded row shows none.
            LV.ItemText(10, row, QString());
            LV.SubItemForeColor(row, 10, kReadOnlyColor);
        };

        for (; atRow(); advance()) {
            const qint64 partID = LongOf(rs.Fields(fPart));
            const QString& note = FieldText(rs, fNote, noteScratch);
            const bool same = row >= 0 && partID == prevPart;
            prevPart = partID;
            if (same && s == 4) {
                ++count;
                refDesList += QLatin1Char(',');
                refDesList += text(fRefDes);
                continue;
            }
            if (!same) {
                finishRefDes();
                row = LV.AddItem(QString::number(partID), -1, kIconNone, 0, 0, back, kReadOnlyColor);
                LV.ItemText(1, row, kSectionNumber[s]);
                LV.ItemText(2, row, itemText(fGroup));
                LV.ItemText(3, row, itemText(fClass));
                LV.ItemText(4, row, ShownPoz(text(fPoz)));
            }
            switch (s) {
            case 0: {
                const QString& drawing = FieldText(item, fDrawing, drawingScratch);
                LV.ItemText(5, row, itemText(fForm));
                LV.ItemText(6, row, itemText(fPN));
                LV.ItemText(7, row, itemText(fKN));
                LV.ItemText(10, row, note);
                LV.ItemText(11, row, drawing);
                if (editable)
                    Editable(LV, row, {5, 6, 10, 11});
                else if (!drawing.isEmpty())
                    Editable(LV, row, {11});
                break;
            }
            case 1:
            case 2: {
                const QString& drawing = FieldText(item, fDrawing, drawingScratch);
                LV.ItemText(5, row, ShownForm(s, itemText(fForm)));
                LV.ItemText(6, row, itemText(fPN));
                LV.ItemText(7, row, itemText(fKN));
                LV.ItemText(8, row, AmountText(rs.Fields(fAmount)));
                LV.ItemText(10, row, note);
                LV.ItemText(11, row, drawing);
                if (editable) {
                    if (itemText(fClass) != QStringLiteral("Комплект")) // the row's class (one part, one class)
                        Editable(LV, row, {4});
                    Editable(LV, row, {5, 6, 8, 10, 11});
                } else if (!drawing.isEmpty()) {
                    Editable(LV, row, {11});
                }
                const int level = IntOf(item.Fields(fSign));
                LV.SubItemIconIndex(row, 6, s == 1 ? level : level + 5);
                break;
            }
            case 3:
                LV.ItemText(6, row, itemText(fClass));
                LV.ItemText(7, row, itemText(fPN));
                LV.ItemText(8, row, AmountText(rs.Fields(fAmount)));
                LV.ItemText(10, row, note);
                if (editable)
                    kit ? Editable(LV, row, {8}) : Editable(LV, row, {4, 7, 8, 10});
                break;
            case 4: {
                const QString refDes = text(fRefDes);
                LV.ItemText(7, row, itemText(fPN));
                LV.ItemText(8, row, QStringLiteral("1"));
                LV.ItemText(9, row, refDes);
                // A line of one designator shows and edits its note like the other sections.
                LV.ItemText(10, row, note);
                if (editable)
                    Editable(LV, row, {4, 7, 9, 10});
                count = 1;
                refDesList = refDes;
                break;
            }
            case 5:
                if (!dao::IsNull(rs.Fields(fTech)))
                    LV.SubItemBackColor(row, 8, kTechColor);
                LV.ItemText(6, row, itemText(fClass));
                LV.ItemText(7, row, itemText(fPN));
                LV.ItemText(8, row, AmountText(rs.Fields(fAmount)));
                LV.ItemText(9, row, text(fMU));
                LV.ItemText(10, row, note);
                if (editable)
                    kit ? Editable(LV, row, {8}) : Editable(LV, row, {4, 7, 8, 9, 10});
                break;
            }
            if (!own) {
                LV.ItemText(12, row, itemText(fMnf));
                LV.ItemText(13, row, itemText(fMnfPN));
            }
        }
        finishRefDes();
    }

    int width = 0;
    if (designators) {
        if (!kit) {
            width = 60;
            LV.ColumnText(9, QStringLiteral("RefDes"));
        }
    }
    if (units) {
        if (width == 60) {
            LV.ColumnText(9, QStringLiteral("RefDes/Ед.изм."));
        } else {
            width = 50;
            LV.ColumnText(9, QStringLiteral("Ед.изм."));
        }
    }
    LV.Refresh();
    return width;
}

// ---- a part's materials

void FillLVSpcP(const SpcRec& Spc, cListView& LV, int BackType)
{
    try {
        if (BackType != 0) {
            const int r = LV.AddItem(QString::number(Spc.ID), -1, kIconBack);
            LV.ItemText(1, r, QString::number(BackType));
            LV.ItemText(2, r, QStringLiteral(".."));
            LV.SubItemIconIndex(r, 2, kIconBack);
        }
        dao::Recordset rs = Db().OpenRecordset(
            g_sqlSpc[7] + QStringLiteral(" WHERE Spc.AssmID = ? ORDER BY ClsP.clGroup, ClsP.clName, SpcP.PartNumb"),
            {Spc.ID}, dao::dbOpenSnapshot);
        const bool editable = LV.PossibleEdit();
        bool any = false;
        for (; !rs.Eof(); rs.MoveNext()) {
            any = true;
            const int r = LV.AddItem(mMain::NzStr(rs.Fields(QStringLiteral("PartID"))), -1, kIconNone, 0, 0, -1,
                                     kReadOnlyColor);
            LV.ItemText(1, r, QStringLiteral("5"));
            LV.ItemText(2, r, mMain::NzStr(rs.Fields(QStringLiteral("clGroup"))));
            LV.ItemText(3, r, mMain::NzStr(rs.Fields(QStringLiteral("ClsP.clName"))));
            LV.ItemText(7, r, mMain::NzStr(rs.Fields(QStringLiteral("SpcP.PartNumb"))));
            LV.ItemText(8, r, AmountText(rs.Fields(QStringLiteral("Amount"))));
            LV.ItemText(9, r, mMain::NzStr(rs.Fields(QStringLiteral("Spc.MU"))));
            LV.ItemText(10, r, mMain::NzStr(rs.Fields(QStringLiteral("DescriptSpc"))));
            LV.ItemText(12, r, mMain::NzStr(rs.Fields(QStringLiteral("MnfName"))));
            LV.ItemText(13, r, mMain::NzStr(rs.Fields(QStringLiteral("PartMnf"))));
            if (!dao::IsNull(rs.Fields(QStringLiteral("SpcID"))))
                LV.SubItemBackColor(r, 8, kTechColor);
            if (editable)
                Editable(LV, r, {7, 8, 9, 10});
        }
        if (any) {
            LV.columnWidth(9, 50);
            LV.ColumnText(9, QStringLiteral("Ед.изм."));
        }
    } catch (const std::exception& e) {
        ui::MsgBox(ErrorText(e), ui::vbOKOnly);
    }
}

// ---- the place of a new row: by type, then class group, then part number

int GetInsertIndex(const ComponentInfo& Comp, cListView& LV)
{
    const int n = LV.count();
    const int type = Comp.ComponentType;
    int a = -1, b = -1;
    for (int i = 0; i < n; ++i) {
        // The ".." row stays first whatever type its column 1 names.
        if (LV.ItemIconIndex(i) == kIconBack) {
            a = i;
            continue;
        }
        const int t = CellNumber(LV.ItemText(1, i));
        if (t < type)
            a = i;
        else if (t == type)
            b = i;
        else
            break;
    }
    if (b == -1)
        return a + 1;
    int c = a, d = -1;
    for (int i = a + 1; i <= b; ++i) {
        const int cmp = LV.ItemText(2, i).compare(Comp.Group);
        if (cmp < 0)
            c = i;
        else if (cmp == 0)
            d = i;
        else
            break;
    }
    if (d != -1) {
        const int pnCol = type > 2 ? 7 : 6;
        for (int i = c + 1; i <= d; ++i) {
            if (LV.ItemText(pnCol, i).compare(Comp.PartNumb) <= 0)
                c = i;
            else
                break;
        }
    }
    return c + 1;
}

void SelectLVRow(int Type, qint64 ID, cListView& LV)
{
    const int n = LV.count();
    for (int i = 0; i < n; ++i) {
        bool okT = false, okID = false;
        const int t = LV.ItemText(1, i).trimmed().toInt(&okT);
        const qint64 id = LV.ItemCaption(i).trimmed().toLongLong(&okID);
        if (okT && okID && t == Type && id == ID) {
            LV.SetFocus();
            LV.SetSelectedItem(i, true);
            LV.EnsureVisible(i);
            return;
        }
    }
}

// ---- designators

void SortCommaList(QString& Text)
{
    QStringList items = Text.split(QLatin1Char(','));
    mSort::QuickSortNatural(items, 0, int(items.size()) - 1);
    Text = items.join(QLatin1Char(','));
}

QString CompressRefDes(const QString& Text)
{
    // In natural order (as QuickSortNatural: equal keys are equal texts, so any sort gives it),
    // as views: a list folds 400 times per fill of a large specification.
    QList<QStringView> pieces = QStringView(Text).trimmed().split(QLatin1Char(','));
    {
        std::vector<std::pair<mSort::detail::NaturalView, QStringView>> keyed;
        keyed.reserve(size_t(pieces.size()));
        for (QStringView p : pieces)
            keyed.emplace_back(mSort::detail::MakeNaturalView(p), p);
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto& a, const auto& b) { return mSort::detail::Less(a.first, b.first); });
        for (size_t i = 0; i < keyed.size(); ++i)
            pieces[qsizetype(i)] = keyed[i].second;
    }
    // One designator (or an empty one and another) is shown as sorted.
    if (pieces.size() == 1 || (pieces.size() == 2 && pieces[0].isEmpty())) {
        QString one = pieces[0].toString();
        if (pieces.size() == 2) {
            one += QLatin1Char(',');
            one += pieces[1];
        }
        return one;
    }

    struct Item {
        QStringView prefix;
        QStringView number;
        qint64 next = -1; // the number when its text is the one QString::number gives, else -1
        bool consumed = false;
    };
    std::vector<Item> items;
    items.reserve(size_t(pieces.size()));
    for (QStringView piece : pieces) {
        while (!piece.isEmpty() && piece.front() == QLatin1Char(' '))
            piece = piece.mid(1);
        while (!piece.isEmpty() && piece.back() == QLatin1Char(' '))
            piece.chop(1);
        qsizetype p = 0;
        while (p < piece.size() && !piece.at(p).isDigit())
            ++p;
        Item it;
        it.prefix = piece.left(p);
        it.number = piece.mid(p);
        const QStringView n = it.number;
        if (!n.isEmpty() && n.size() <= 19 && n.front() > QLatin1Char('0') && n.front() <= QLatin1Char('9')) {
            quint64 v = 0;
            bool ok = true;
            for (QChar ch : n) {
                if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
                    ok = false;
                    break;
                }
                v = v * 10 + quint64(ch.unicode() - u'0');
            }
            if (ok && v <= quint64(std::numeric_limits<qint64>::max()) && (n.size() < 19 || v >= 1000000000000000000ULL))
                it.next = qint64(v);
        }
        items.push_back(it);
    }

    auto numeric = [](QStringView s, qint64& value) {
        if (s.isEmpty() || s.size() > 18)
            return false;
        value = 0;
        for (QChar ch : s) {
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return false;
            value = value * 10 + (ch.unicode() - u'0');
        }
        return true;
    };
    // Items that can continue a run, by prefix, number and place in the list.
    std::vector<int> byKey;
    byKey.reserve(items.size());
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)].next > 0)
            byKey.push_back(i);
    auto keyLess = [&](int a, int b) {
        const Item& x = items[size_t(a)];
        const Item& y = items[size_t(b)];
        if (const int c = x.prefix.compare(y.prefix); c != 0)
            return c < 0;
        if (x.next != y.next)
            return x.next < y.next;
        return a < b;
    };
    std::sort(byKey.begin(), byKey.end(), keyLess);
    // The first unconsumed item after j with this prefix and number; -1 when none.
    auto findAfter = [&](int j, QStringView prefix, qint64 number) {
        auto it = std::lower_bound(byKey.begin(), byKey.end(), 0, [&](int a, int) {
            const Item& x = items[size_t(a)];
            if (const int c = x.prefix.compare(prefix); c != 0)
                return c < 0;
            return x.next < number;
        });
        for (; it != byKey.end(); ++it) {
            const Item& x = items[size_t(*it)];
            if (x.next != number || x.prefix != prefix)
                return -1;
            if (*it > j && !x.consumed)
                return *it;
        }
        return -1;
    };

    QString out;
    out.reserve(Text.size());
    bool first = true;
    for (int j = 0; j < int(items.size()); ++j) {
        Item& item = items[size_t(j)];
        if (item.consumed)
            continue;
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += item.prefix;
        out += item.number;
        item.consumed = true;
        qint64 number = 0;
        if (!numeric(item.number, number))
            continue;
        qint64 k = 0;
        for (;;) {
            const int next = findAfter(j, item.prefix, number + k + 1);
            if (next < 0)
                break;
            items[size_t(next)].consumed = true;
            ++k;
        }
        if (k == 1) {
            out += QLatin1Char(',');
            out += item.prefix;
            out += QString::number(number + 1);
        } else if (k >= 2) {
            out += QChar(0x2026);
            out += item.prefix;
            out += QString::number(number + k);
        }
    }
    return out;
}

QString GetRefDesList(qint64 AssmID, qint64 PartID, int* Count)
{
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT RefDes FROM SpcR WHERE AssmID = ? AND PartID = ? ORDER BY RefDes"), {AssmID, PartID},
        dao::dbOpenSnapshot);
    QStringList list;
    for (; !rs.Eof(); rs.MoveNext())
        list << mMain::NzStr(rs.Fields(0));
    if (Count)
        *Count = int(list.size());
    return list.join(QLatin1Char(','));
}

void ToggleRefDesRows(int Row, int Col, cListView& LV, const SpcRec& Spc)
{
    try {
        const QString caption = LV.ItemCaption(Row);
        const qint64 partID = caption.trimmed().toLongLong();
        const int n = CellNumber(LV.ItemText(Col, Row));
        const int back = LV.ItemBackColor(Row);
        const qint64 mark = LV.itemData(Row);
        if (n == 1 && mark == 0)
            return;
        // Read before anything is removed, so that a line gone meanwhile leaves its row in place.
        dao::Recordset rs = Db().OpenRecordset(
            g_sqlSpc[4] + QStringLiteral(" WHERE Spc.AssmID = ? AND Spc.PartID = ? ORDER BY RefDes"),
            {Spc.ID, partID}, dao::dbOpenSnapshot);
        if (rs.Eof() || n <= 0)
            return;
        const QString group = mMain::NzStr(rs.Fields(QStringLiteral("clGroup")));
        const QString cls = mMain::NzStr(rs.Fields(QStringLiteral("ClsP.clName")));
        const QString rawPoz = mMain::NzStr(rs.Fields(QStringLiteral("PozN")));
        // Column 7 carries the component's part number, as the list filler writes it.
        const QString pn = mMain::NzStr(rs.Fields(QStringLiteral("SpcP.PartNumb")));
        const QString mnfPN = mMain::NzStr(rs.Fields(QStringLiteral("PartMnf")));
        const QString mnf = mMain::NzStr(rs.Fields(QStringLiteral("MnfName")));
        const bool editable = LV.PossibleEdit();

        if (n >= 2) {
            LV.RemoveItem(Row);
            int idx = Row;
            const QString poz = mSort::LeadNumber(rawPoz) != 0 ? rawPoz : QString();
            for (; !rs.Eof(); rs.MoveNext(), ++idx) {
                LV.AddItem(caption, idx, kIconNone, 0, g_Colors.RefDesRowMark, back, kReadOnlyColor);
                LV.ItemText(1, idx, QStringLiteral("4"));
                LV.ItemText(2, idx, group);
                LV.ItemText(3, idx, cls);
                LV.ItemText(4, idx, poz);
                LV.ItemText(7, idx, pn);
                LV.ItemText(8, idx, QStringLiteral("1"));
                LV.ItemText(9, idx, mMain::NzStr(rs.Fields(QStringLiteral("RefDes"))));
                LV.ItemText(10, idx, mMain::NzStr(rs.Fields(QStringLiteral("DescriptSpc"))));
                LV.ItemText(12, idx, mnf);
                LV.ItemText(13, idx, mnfPN);
                Editable(LV, idx, {8});
                if (editable)
                    Editable(LV, idx, {7, 9, 10});
                LV.SubItemBackColor(idx, 7, kRefDesColor);
            }
            return;
        }

        // Collapse: every row of the line goes, one summary row takes the place of the first.
        QStringList refDes;
        QString note;
        for (; !rs.Eof(); rs.MoveNext()) {
            refDes << mMain::NzStr(rs.Fields(QStringLiteral("RefDes")));
            note = mMain::NzStr(rs.Fields(QStringLiteral("DescriptSpc")));
        }
        int minIndex = -1;
        for (int i = LV.count() - 1; i >= 0; --i) {
            bool ok = false;
            if (LV.ItemCaption(i) == caption && LV.ItemText(1, i).trimmed().toInt(&ok) == 4 && ok) {
                LV.RemoveItem(i);
                minIndex = i;
            }
        }
        if (minIndex < 0)
            minIndex = qMin(Row, LV.count());
        const int count = int(refDes.size());
        const int r = LV.AddItem(caption, minIndex, kIconNone, 0, 0, back, kReadOnlyColor);
        LV.ItemText(4, r, ShownPoz(rawPoz));
        LV.ItemText(1, r, QStringLiteral("4"));
        LV.ItemText(2, r, group);
        LV.ItemText(3, r, cls);
        LV.ItemText(7, r, pn);
        LV.ItemText(8, r, QString::number(count));
        LV.ItemText(9, r, refDes.join(QLatin1Char(',')));
        // The note of a single designator shows, as in the filled list; several notes show none.
        LV.ItemText(10, r, count == 1 ? note : QString());
        LV.ItemText(12, r, mnf);
        LV.ItemText(13, r, mnfPN);
        LV.SetSelectedItem(r, true);
        if (editable) {
            Editable(LV, r, {4, 7});
            if (count == 1)
                Editable(LV, r, {9, 10});
        }
        if (count > 1)
            Editable(LV, r, {8});
    } catch (const std::exception& e) {
        ui::MsgBox(ErrorText(e), ui::vbCritical);
    }
}

} // namespace mSpcEdit
