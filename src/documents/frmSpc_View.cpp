// The specification view of frmSpc: the sections of the selected specifications side by side, one
// quantity column per specification, with position gaps, merged designators and the compare mode.

#include "documents/frmSpc.h"

#include "controls/StatusBar.h"
#include "platform/dao/JetText.h"
#include "platform/dao/dao.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"
#include "startup/mMainUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QHash>

#include <utility>

namespace {

// The index in kSections is the section number, while type picks the statement in Ses().sqlSpc.
// Four sections share type 2, so their lines must be told apart after reading.
struct SectionDef {
    int type;     // per-type specification query
    int capacity; // highest row index of the section matrix (it grows when needed)
    const char* progress;
};

// The own sections (0, 1, 2 and 6) come from one statement, the specification's own lines, told apart
// by their item's class as the engine's conditions of each did: " AND ClsP.clGroup='Документация'",
// " AND ClsP.clGroup='Сборка' AND ClsP.clName<>'Комплект'", " AND ClsP.clGroup='Деталь'",
// " AND ClsP.clName='Комплект'".
const SectionDef kSections[7] = {
    {2, 50, "Документация  "}, {2, 200, "Сборки  "}, {2, 200, "Детали  "}, {3, 500, "ПКИК  "},
    {4, 2000, "ПКИР  "},       {5, 50, "Материалы  "}, {2, 200, "Сборки  "},
};

// Must agree with the rows of type 2 in kSections: ReadSections relies on it both to order the
// statement and to decide whether lines are shared out among sections.
bool IsOwn(int Section) { return Section <= 2 || Section == 6; }

// Null and empty text become the same, so the isEmpty tests below cover both.
QString Nz(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Whether an own line belongs to an own section, as the section's condition selects it: a class
// group or name compared as the engine compares texts, a Null meeting no comparison.
bool InOwnSection(int Section, int GroupSection, const QVariant& ClassName)
{
    static const QString kSetClass = QStringLiteral("Комплект");
    const bool named = !dao::IsNull(ClassName);
    const bool set = named && dao::jet::CompareUtf16(ClassName.toString(), kSetClass) == 0;
    switch (Section) {
    case 1:
        // Without the test for the set class, a set whose group is that of the assemblies would be
        // listed in section 1 as well as in section 6. A Null class name is refused too, as the
        // engine's <> would refuse it.
        return GroupSection == 1 && named && !set;
    case 6:
        return set;
    default:
        return GroupSection == Section;
    }
}

// One section's matrix as its lines are read: a row per distinct PartID and note, found by a hash
// on the two texts (the first row made for them, as a search from the top finds it).
class SectionRows {
public:
    SectionRows(int Section, Array2D<QString>& Matrix, int Capacity, int LastCol)
        : m_section(Section), m_matrix(Matrix), m_capacity(Capacity), m_lastCol(LastCol)
    {
        // Both bounds are inclusive: a capacity of 50 gives rows 0 to 50. The matrix belongs to
        // the caller and must outlive this object, which holds only a reference.
        m_matrix.ReDim(0, Capacity, 0, LastCol);
    }
    int Section() const { return m_section; }
    // Index of the last row, not a count: -1 means that the section is empty, which callers test
    // with >= 0 or < 0.
    int Last() const { return m_count - 1; }
    // The current line of rs, of the selected specification in position k.
    void Add(const dao::Recordset& rs, int k);

private:
    int m_section;
    Array2D<QString>& m_matrix;
    int m_capacity;
    int m_lastCol;
    int m_count = 0;
    QHash<std::pair<QString, QString>, int> m_rows; // PartID and note -> row
};

// Puts one line into the matrix. Lines of several specifications with the same PartID and note
// share a row and differ only in the column: an item in positions 0 and 2 fills columns 8 and 10
// of one row. The descriptive cells come from the line that made the row; later lines only set
// their quantity.
void SectionRows::Add(const dao::Recordset& rs, int k)
{
    const int Section = m_section;
    const int LastCol = m_lastCol;
    Array2D<QString>& Matrix = m_matrix;
    const QString partId = Nz(rs.Fields(QStringLiteral("PartID")));
    const QString descr = Nz(rs.Fields(QStringLiteral("DescriptSpc")));
    const bool own = IsOwn(Section);
    QString form, note;
    if (own) {
        form = Nz(rs.Fields(QStringLiteral("Form"))).trimmed();
        // A form of more than two characters goes to the front of the note, and sections 0 and 2
        // show "*" in column 4 instead. Form "A4,A3" with description "x" gives the note "A4,A3
        // x". As the note is part of the key, another form also means another row.
        if (form.size() > 2)
            note = descr.isEmpty() ? form : form + QLatin1Char(' ') + descr;
        else
            note = descr;
    } else if (Section == 3) {
        note = descr;
    } else if (Section == 4) {
        note = Nz(rs.Fields(QStringLiteral("RefDes")));
    } else {
        // The unit is part of the note and so of the key: the same material in two units gets two
        // rows, and their amounts never share one.
        note = Nz(rs.Fields(QStringLiteral("Spc.MU")));
        if (!descr.isEmpty())
            note += QLatin1Char(' ') + descr;
    }
    QString qty;
    if (Section == 0)
        qty = QStringLiteral("X");
    else if (Section == 4)
        qty = QStringLiteral("1");
    else
        qty = Nz(rs.Fields(QStringLiteral("Amount")));

    std::pair<QString, QString> key(partId, note);
    int row = m_rows.value(key, -1);
    if (row < 0) {
        row = m_count;
        m_rows.insert(std::move(key), row);
        // A section larger than its usual size grows instead of losing rows.
        if (m_count > Matrix.UBound(1))
            Matrix.GrowRows(m_capacity + 1);
        ++m_count;
        Matrix(row, 0) = partId;
        Matrix(row, 1) = QString::number(Section);
        Matrix(row, 2) = Nz(rs.Fields(QStringLiteral("clGroup")));
        Matrix(row, 3) = Nz(rs.Fields(QStringLiteral("ClsP.clName")));
        const QString itemForm = own ? Nz(rs.Fields(QStringLiteral("Form"))) : QString();
        if (Section == 0 || Section == 2)
            Matrix(row, 4) = itemForm.size() < 3 ? itemForm : QStringLiteral("*");
        else if (Section == 1 || Section == 6)
            Matrix(row, 4) = QStringLiteral("A4");
        const QString poz = Nz(rs.Fields(QStringLiteral("PozN")));
        // Both marks mean no position here. The cell stays empty, and section 6 never gets a
        // position at all.
        if (Section != 6 && poz != QLatin1String("-") && poz != QLatin1String("0"))
            Matrix(row, 5) = poz;
        const QString pn = Nz(rs.Fields(QStringLiteral("SpcP.PartNumb")));
        const QString kn = Nz(rs.Fields(QStringLiteral("SpcP.KodName")));
        // Columns 6 and 7 change meaning with the section: part number and name for own items,
        // class name and part number for section 3, nothing and part number for sections 4 and 5.
        // The sort columns chosen in FillSpc depend on this.
        if (own)
            Matrix(row, 6) = pn;
        else if (Section == 3)
            Matrix(row, 6) = Matrix(row, 3);
        if (Section == 0 || Section == 2) {
            Matrix(row, 7) = kn;
        } else if (Section == 1 || Section == 6) {
            QString inner;
            mMain::SplitBracketNote(kn, &inner);
            Matrix(row, 7) = inner.isEmpty() ? kn : inner;
        } else {
            Matrix(row, 7) = pn;
        }
        Matrix(row, LastCol) = note;
    }
    Matrix(row, k + 8) = qty;
}

// Reads the lines of the sections for each selected specification: the own sections together from
// one statement of the specification's own lines (in the order of the lines' index on the file,
// on either engine), any other section alone from its own statement.
void ReadSections(SectionRows* const* Sections, int N, const QVector<qint64>& IDs, int LastHeadIndex, bool ShowProgress)
{
    // The first section decides the statement for all. Several sections may be passed together
    // only if they are own ones, because for any other kind just Sections[0] is filled.
    const int first = Sections[0]->Section();
    const SectionDef& def = kSections[first];
    const bool own = IsOwn(first);
    const QString sql = Ses().sqlSpc[size_t(def.type)] + QStringLiteral(" WHERE AssmID=?")
                        + (own ? QStringLiteral(" ORDER BY Spc.PartID, Spc.ID") : QString());
    const int ub = int(IDs.size()) - 1;
    for (int k = 0; k <= ub; ++k) {
        if (ShowProgress)
            if (frmSplash* s = frmSplash::Loaded())
                s->SetCaption(QString::fromUtf8(def.progress) + QString::number(k) + QStringLiteral(" : ") +
                              QString::number(ub));
        // Position k belongs in column k + 8: with LastHeadIndex 10, positions 0 to 2 are read and
        // position 3 is skipped, which keeps its quantities out of the columns behind.
        if (k + 8 > LastHeadIndex)
            continue; // no quantity column for it
        dao::Recordset rs = Db().OpenRecordset(sql, {IDs[k]});
        for (; !rs.Eof(); rs.MoveNext()) {
            if (!own) {
                Sections[0]->Add(rs, k);
                continue;
            }
            const int group = mSpcEdit::OwnSectionOfGroup(Nz(rs.Fields(QStringLiteral("clGroup"))));
            const QVariant& name = rs.Fields(QStringLiteral("ClsP.clName"));
            // The loop does not stop at the first match, since the conditions can overlap: a line
            // of group section 2 whose class is the set class enters both 2 and 6.
            for (int i = 0; i < N; ++i)
                if (InOwnSection(Sections[i]->Section(), group, name))
                    Sections[i]->Add(rs, k);
        }
    }
}

} // namespace

// ================================================================ reading the sections

int frmSpc::ReadSpcSection(int Section, const QVector<qint64>& IDs, Array2D<QString>& Matrix, int Capacity,
                           bool ShowProgress)
{
    SectionRows rows(Section, Matrix, Capacity, LastCol);
    SectionRows* one = &rows;
    ReadSections(&one, 1, IDs, LastHeadIndex, ShowProgress);
    return rows.Last();
}

void frmSpc::ReadOwnSpcSections(const QVector<qint64>& IDs, Array2D<QString> (&Matrix)[4], int (&Last)[4],
                                bool ShowProgress)
{
    // The array index is not the section number at the end: Matrix[3] and Last[3] belong to
    // section 6, the sets.
    SectionRows rows[4] = {{0, Matrix[0], kSections[0].capacity, LastCol},
                           {1, Matrix[1], kSections[1].capacity, LastCol},
                           {2, Matrix[2], kSections[2].capacity, LastCol},
                           {6, Matrix[3], kSections[6].capacity, LastCol}};
    SectionRows* all[4] = {&rows[0], &rows[1], &rows[2], &rows[3]};
    ReadSections(all, 4, IDs, LastHeadIndex, ShowProgress);
    for (int i = 0; i < 4; ++i)
        Last[i] = rows[i].Last();
}

// ================================================================ designator rows of section 4

int frmSpc::SortByIspPattern(int Count, const Array2D<QString>& Matrix, Array2D<QString>& Merged)
{
    // Joins rows that differ only in designator. Count is the last row index, and two work columns
    // are added behind LastCol: the number of filled quantity cells and their pattern. With
    // columns 8 to 10 holding "1", empty and "1", they get "2" and "101".
    const int cntCol = LastCol + 1, patCol = LastCol + 2;
    Merged.ReDim(0, std::max(Count, 0), 0, patCol);
    if (Count < 0)
        return Count;
    for (int r = 0; r <= Count; ++r) {
        for (int c = 0; c <= 7; ++c)
            Merged(r, c) = Matrix(r, c);
        int n = 0;
        QString pattern;
        for (int c = 8; c <= LastHeadIndex; ++c) {
            Merged(r, c) = Matrix(r, c);
            const bool filled = !Matrix(r, c).isEmpty();
            n += filled ? 1 : 0;
            pattern += filled ? QLatin1Char('1') : QLatin1Char('0');
        }
        Merged(r, LastCol) = Matrix(r, LastCol);
        Merged(r, cntCol) = QString::number(n);
        Merged(r, patCol) = pattern;
    }
    int a = 0;
    while (a <= Count) {
        int b = a;
        // Finds the run of rows with one part number. Only neighbours are compared, so the caller
        // must have sorted the matrix to bring equal part numbers together.
        while (b < Count && Merged(b + 1, 7) == Merged(a, 7))
            ++b;
        if (b > a) {
            // Equal patterns have equal counts, so ordering by count and then by pattern within
            // each count makes them neighbours, which the merge loop below needs.
            mSort::QuickSort2D(Merged, cntCol, a, b, true);
            mSort::SortGroups2D(Merged, cntCol, patCol, a, b, true);
            int g = a;
            auto closeGroup = [&](int first, int m) {
                if (m <= 1)
                    return;
                // Designators are put in natural order and the number of joined rows becomes the
                // quantity: C10, C2 and C1 turn into "C1,C2,C10" with 3 in each filled column. A
                // row left alone keeps its "1".
                QStringList refs = Merged(first, LastCol).split(QLatin1Char(','));
                mSort::QuickSortNatural(refs, 0, int(refs.size()) - 1);
                Merged(first, LastCol) = refs.join(QLatin1Char(','));
                for (int c = 8; c <= LastHeadIndex; ++c)
                    if (!Merged(first, c).isEmpty())
                        Merged(first, c) = QString::number(m);
            };
            int m = 1;
            for (int r = a + 1; r <= b; ++r) {
                if (Merged(r, patCol) == Merged(g, patCol)) {
                    Merged(g, LastCol) += QLatin1Char(',') + Merged(r, LastCol);
                    // An empty column 0 marks a row as absorbed by row g. The row itself stays in
                    // the matrix, so the returned index is still Count and the reader has to skip
                    // such rows.
                    Merged(r, 0).clear();
                    ++m;
                } else {
                    closeGroup(g, m);
                    g = r;
                    m = 1;
                }
            }
            // The last group has no differing row after it to close it inside the loop.
            closeGroup(g, m);
        }
        a = b + 1;
    }
    return Count;
}

// ================================================================ the view

void frmSpc::AddSpcRow(const Array2D<QString>& M, int Row, int FromCol, int ToCol)
{
    // The PartID becomes the item's own text; matrix and list columns share their numbering. Empty
    // cells are left unset.
    const int i = LV.AddItem(M(Row, 0), -1, 100);
    for (int c = FromCol; c <= ToCol; ++c)
        if (!M(Row, c).isEmpty())
            LV.SubItemCaption(i, c, M(Row, c));
}

void frmSpc::ShowSpc(bool ShowProgress)
{
    // The view keeps the selection it shows: other commands fill Ses().SpcSel while it stays open.
    Sel = Ses().SpcSel;
    FillSpc(ShowProgress);
}

// Rebuilds the whole view from Sel. The columns are set up before any section is read, because the
// readers and the compare test take their limits from LastCol and LastHeadIndex. Sections are then
// read, sorted and written in the order in which they appear.
void frmSpc::FillSpc(bool ShowProgress)
{
    LV.Clear();
    StBarForm->PanelVisible(1, !Sel.BasePN.isEmpty());
    StBarForm->PanelVisible(2, Sel.BasePN.isEmpty());
    StBarForm->PanelVisible(3, false);

    SetSpcColumns(!Sel.DiffBases);
    AddIspColumns(Sel.Heads);

    // Index 8 as the last head means a single quantity column with nothing to compare, so the mode
    // is off even if the hidden box is still ticked.
    chkCompare->setVisible(LastHeadIndex != 8);
    CompareMode = LastHeadIndex != 8 ? chkCompare->isChecked() : false;

    const QString base = Sel.BasePN + QStringLiteral("  ") + Sel.BaseName;
    if (CompareMode)
        setWindowTitle(Sel.DiffBases ? QStringLiteral(" Сравнение спецификаций")
                                          : QStringLiteral(" Сравнение исполнений спецификации ") + base);
    else if (Sel.DiffBases)
        setWindowTitle(QStringLiteral(" Спецификации"));
    else
        setWindowTitle((Sel.AllIspSelected ? QStringLiteral(" Спецификация ")
                                                : QStringLiteral(" Исполнения спецификации ")) + base);

    FirstQtyCol = 8;
    PlaceScrollBar(0);
    if (const int tpp = ScreenTwipsPerPixelX(); tpp > 0)
        resize(FormWidthTwips / tpp, height());

    SplashGuard guard;
    if (ShowProgress) {
        frmSplash* s = frmSplash::Load();
        s->SetWidth(3000);
        s->SetHeight(400);
        s->ShowModeless();
        // Lets the splash window paint before the reading starts to occupy the thread.
        QApplication::processEvents();
    }

    const QVector<qint64>& ids = Sel.IDs;
    auto shown = [this](const Array2D<QString>& M, int r) {
        if (!CompareMode)
            return true;
        // Comparing neighbours is enough to find any difference: quantities 2, 2, 3 show the row,
        // 2, 2, 2 hide it. An empty cell counts as different from a filled one.
        for (int c = 9; c <= LastHeadIndex; ++c)
            if (M(r, c) != M(r, c - 1))
                return true;
        return false;
    };
    auto blank = [this](int n) {
        for (int i = 0; i < n; ++i)
            LV.AddItem(QString(), -1, 100);
    };
    auto heading = [this](const char* name) {
        // The item text tells the filler rows apart from real ones, which carry a PartID: "_" for
        // a heading, "0" for a skipped position, empty for a blank line.
        const int i = LV.AddItem(QStringLiteral("_"), -1, 100);
        LV.SubItemCaption(i, 7, QString::fromUtf8(name));
    };
    // Placeholders for positions skipped between two rows (at most two).
    auto gap = [this](const QString& prevPoz, const QString& poz) {
        if (poz == prevPoz || CompareMode)
            return;
        const int g = mMain::GetPozGap(prevPoz, poz, 3);
        // A gap of 1 means consecutive positions and adds nothing; a gap of 3 adds two rows.
        for (int i = 1; i < g; ++i)
            LV.AddItem(QStringLiteral("0"), -1, 100);
    };
    // Rows of a section sorted already: gaps, the repeated-base rule, the compare test.
    auto putRows = [&](Array2D<QString>& M, int last, bool gaps, bool sameBase) {
        for (int r = 0; r <= last; ++r) {
            // The row above in the matrix is used even if the compare test hid it. Only column 4
            // is cleared and column 6 stays whole, so a third row with the same base is still
            // recognised against the second.
            if (r > 0) {
                if (sameBase && mMain::SplitPNAtDash(M(r, 6)) == mMain::SplitPNAtDash(M(r - 1, 6)))
                    M(r, 4).clear();
                if (gaps)
                    gap(M(r - 1, 5), M(r, 5));
            }
            if (shown(M, r))
                AddSpcRow(M, r, 1, LastCol);
        }
    };
    auto byPoz = [](Array2D<QString>& M, int last, int second) {
        // The order of the two calls matters: the second sorts only inside runs of equal
        // positions, which the first has to create.
        mSort::QuickSort2DNum(M, 5, 0, last, false);
        mSort::SortGroups2D(M, 5, second, 0, last, false);
    };

    // documents, assemblies, parts and sets
    Array2D<QString> own[4];
    int ownLast[4];
    ReadOwnSpcSections(ids, own, ownLast, ShowProgress);
    const int nDoc = ownLast[0];
    if (nDoc >= 0) {
        mSort::QuickSort2D(own[0], 6, 0, nDoc, false);
        heading("Документация");
        blank(1);
        putRows(own[0], nDoc, false, false);
    }
    // Stays -1 when there are no documents, assemblies or parts. Sets are not counted; the heading
    // of column 6 is chosen from this at the end.
    int nOwn = nDoc;
    for (int s = 1; s <= 2; ++s) {
        const int n = ownLast[s];
        nOwn = std::max(nOwn, n);
        if (n < 0)
            continue;
        byPoz(own[s], n, 6);
        blank(2);
        heading(s == 1 ? "Сборочные единицы" : "Детали");
        blank(1);
        putRows(own[s], n, true, true);
    }

    Array2D<QString> m3, m4;
    // Sections 3 and 4 are both read before anything is written, because they share one heading
    // that must appear if either has rows.
    const int n3 = ReadSpcSection(3, ids, m3, kSections[3].capacity, ShowProgress);
    const int n4 = ReadSpcSection(4, ids, m4, kSections[4].capacity, ShowProgress);
    if (n3 >= 0 || n4 >= 0) {
        blank(2);
        heading("Прочие изделия");
    }
    if (n3 >= 0) {
        blank(1);
        byPoz(m3, n3, 7);
        putRows(m3, n3, true, false);
    }
    if (n4 >= 0) {
        blank(1);
        if (Sel.DiffBases) {
            // With different base specifications the order is by group, class and part number
            // instead of position. Either branch must leave equal part numbers together for
            // SortByIspPattern.
            mSort::QuickSort2D(m4, 2, 0, n4, false);
            mSort::SortGroups2D(m4, 2, 3, 0, n4, false);
            mSort::SortGroups2D(m4, 3, 7, 0, n4, false);
        } else {
            // Rows of one position by part number, so that a component's rows stay together.
            byPoz(m4, n4, 7);
        }
        Array2D<QString> merged;
        SortByIspPattern(n4, m4, merged);
        QString prevPoz;
        bool first = true;
        for (int r = 0; r <= n4; ++r) {
            if (merged(r, 0).isEmpty())
                continue;
            if (!first)
                gap(prevPoz, merged(r, 5));
            // Updated before the compare test, so that the next gap is measured from the previous
            // merged row whether or not it was shown.
            prevPoz = merged(r, 5);
            first = false;
            if (!shown(merged, r))
                continue;
            // Stops short of LastCol, as the designator list goes there in compressed form; the
            // row just added is the last one in the list. The work columns behind LastCol are not
            // shown.
            AddSpcRow(merged, r, 1, LastCol - 1);
            LV.SubItemCaption(LV.count() - 1, LastCol, mSpcEdit::CompressRefDes(merged(r, LastCol)));
        }
    }

    Array2D<QString> m;
    const int n5 = ReadSpcSection(5, ids, m, kSections[5].capacity, ShowProgress);
    if (n5 >= 0) {
        byPoz(m, n5, 7);
        blank(2);
        heading("Материалы");
        blank(1);
        putRows(m, n5, true, false);
    }
    const int n6 = ownLast[3];
    if (n6 >= 0) {
        // Sets were read with the other own sections but are listed last. Their positions are all
        // empty, so the part number in column 6 decides the order and no gaps are asked for.
        byPoz(own[3], n6, 6);
        blank(2);
        heading("Комплекты");
        blank(1);
        putRows(own[3], n6, false, false);
    }

    // Column 6 holds part numbers of own items and class names of section 3, so its heading names
    // whichever of the two are present.
    if (nOwn >= 0)
        LV.ColumnText(6, n3 >= 0 ? QStringLiteral("Обозначение Класс") : QStringLiteral("Обозначение"));
    else
        LV.ColumnText(6, QStringLiteral("Класс"));

    // Replaces the setting made at the top, now that the rows are known: export is offered only
    // for a filled list outside compare mode with AllIspSelected set.
    StBarForm->PanelVisible(1, !CompareMode && LV.count() > 0 && Sel.AllIspSelected);
    frmSplash::Unload();
    ShowTaskPanel(QStringLiteral("Гр.Спец."));
    chkCompare->setEnabled(LV.count() > 0);
}
