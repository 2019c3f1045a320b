// The tree reports end to end: the scope question, the workbook read back from its file, the layout
// of the written sheet, and the failures.

#include "TreeFixture.h"

#include "platform/ui/Ui.h"
#include "startup/mDocFiles.h"

#include <QLocale>

namespace {

// Runs NormTree and AssmTree from the scope answer to the finished sheet, against the test
// database and a scripted user. A test first sets the answers the run will ask for, then starts
// the report and counts the workbooks in the shared Excel object. Cell contents are checked on the
// saved file through a second application, while formats, merges and widths are checked on the
// workbook still held in memory. Failing runs are judged by the title and icon of the message box
// and by which workbooks remain.
class TreeExcel : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // The default locale holds for the whole process, so numbers turned into text do not
        // depend on the machine's regional settings.
        QLocale::setDefault(QLocale::c());
    }
    // No Excel object yet counts as zero workbooks, so this can be asked before the first export
    // or after a run that stopped early.
    int Books() const { return Ctl().xlApp ? Ctl().xlApp->workbookCount() : 0; }
    // The workbook the last export wrote, read back from its file.
    xl::Worksheet& ReadBack()
    {
        // Needs a finished export, because back() has no meaning on an empty list; callers assert
        // Books() first.
        EXPECT_FALSE(user.openedDocuments.empty());
        return reader.openWorkbook(user.openedDocuments.back()).worksheet(1);
    }
    // The last workbook as the export built it (formats, merges, widths).
    xl::Worksheet& Built() { return Ctl().xlApp->workbook(Ctl().xlApp->workbookCount()).worksheet(1); }
    // Compares the exact corners: a larger area that merely covers these cells does not count as a
    // match.
    static bool Merged(const xl::Worksheet& ws, int r1, int c1, int r2, int c2)
    {
        for (const auto& a : ws.mergedAreas())
            if (a.r1 == r1 && a.c1 == c1 && a.r2 == r2 && a.c2 == c2)
                return true;
        return false;
    }
    // The last data row is Last: the rows below it hold nothing (they may carry formats).
    static void EndsAt(const xl::Worksheet& ws, int Last, int Cols)
    {
        // Column 9 is looked at too because a norm tree row can carry a further material of the
        // part above, with columns 1 and 3 empty.
        EXPECT_FALSE(ws.text(Last, 1).isEmpty() && ws.text(Last, 3).isEmpty() && ws.text(Last, 9).isEmpty());
        for (int r = Last + 1; r <= ws.lastRow(); ++r)
            for (int c = 1; c <= Cols; ++c)
                EXPECT_TRUE(ws.text(r, c).isEmpty()) << r << "," << c;
    }
    static const xl::Style& StyleAt(xl::Worksheet& ws, int r, int c) { return ws.range(r, c, r, c).style(); }

    // Kept apart from Ctl().xlApp so that workbooks opened for reading do not add to Books().
    xl::Application reader;
};

} // namespace

TEST_F(TreeExcel, NormTreeWorkbookReadsBack)
{
    QStringList progress;
    // The answer must be in place before the call, since NormTree asks for the scope while it
    // runs.
    ChooseScope(2);
    mTechnolog::NormTree(1, [&](const QString& t) { progress << t; });
    ASSERT_EQ(Books(), 1);
    // After the opening message the progress names the assemblies in tree order, the root
    // included; parts are not reported.
    EXPECT_EQ(progress, QStringList({Q("Создание дерева сборок..."), Q("T1"), Q("S"), Q("U")}));

    xl::Worksheet& ws = ReadBack();
    // Table row r and column c, counted from 0, land in sheet row r + 2 and column c + 1, so the
    // title at (0, 0) is read at (2, 1).
    EXPECT_EQ(ws.text(2, 1), Q("T1 ИЗД (Изделие)"));
    EXPECT_EQ(ws.text(2, 8), Q("Материал"));
    EXPECT_EQ(ws.text(3, 1), Q("№ п/п"));
    EXPECT_EQ(ws.text(3, 12), Q("Норма расхода на деталь"));
    EXPECT_EQ(ws.text(3, 15), Q("Кол."));
    EXPECT_EQ(ws.value(4, 1).toDouble(), 0.0);
    EXPECT_EQ(ws.text(4, 3), Q("А-1"));
    EXPECT_EQ(ws.text(4, 4), Q("Корпус [К1]"));
    EXPECT_EQ(ws.text(6, 2), Q("1s"));
    EXPECT_EQ(ws.text(6, 4), Q("Узел"));
    EXPECT_EQ(ws.value(6, 5).toDouble(), 2.0);
    // K of Б-1 is 2 because its assembly S goes into T1 twice; the part's own quantity of 3 is not
    // multiplied in.
    EXPECT_EQ(ws.value(7, 7).toDouble(), 2.0);
    EXPECT_EQ(ws.text(8, 2), Q("1s.1s"));
    EndsAt(ws, 8, 15);

    xl::Worksheet& out = Built();
    EXPECT_TRUE(Merged(out, 2, 1, 2, 7));
    EXPECT_TRUE(Merged(out, 2, 8, 2, 15));
    EXPECT_TRUE(StyleAt(out, 2, 1).bold);
    EXPECT_DOUBLE_EQ(out.rowHeight(3), 35);
    EXPECT_DOUBLE_EQ(out.rowHeight(4), 13);
    EXPECT_TRUE(StyleAt(out, 3, 15).wrap);
    // Part rows (А-1, А-2, Б-1) in italics with an indent in C and D; the assembly row S is not.
    for (int r : {4, 5, 7}) {
        EXPECT_TRUE(StyleAt(out, r, 3).italic && StyleAt(out, r, 4).italic) << r;
        EXPECT_EQ(StyleAt(out, r, 4).indent, 1) << r;
    }
    EXPECT_FALSE(StyleAt(out, 6, 3).italic);
    // The text format keeps a designation made of digits from being taken for a number, while
    // quantities stay numeric under General.
    EXPECT_EQ(StyleAt(out, 6, 3).numberFormat, Q("@"));
    EXPECT_EQ(StyleAt(out, 6, 5).numberFormat, Q("General"));
    EXPECT_EQ(StyleAt(out, 6, 4).hAlign, xl::xlLeft);
    EXPECT_EQ(StyleAt(out, 6, 5).hAlign, xl::xlCenter);
    EXPECT_EQ(StyleAt(out, 8, 15).right.style, 1);
    EXPECT_EQ(StyleAt(out, 8, 15).bottom.style, 1);
    EXPECT_DOUBLE_EQ(StyleAt(out, 8, 15).fontSize, 8);
    EXPECT_GE(out.columnWidth(1), 5);
    EXPECT_GE(out.columnWidth(13), 10);
    EXPECT_TRUE(out.pageBreakPreview());
    EXPECT_EQ(out.zoom(), 100);
    EXPECT_EQ(out.selection().r1, 1);
    EXPECT_EQ(out.selection().c1, 1);
}

TEST_F(TreeExcel, ScheduleTreeWorkbookReadsBack)
{
    mTechnolog::AssmTree(1);
    ASSERT_EQ(Books(), 1);
    xl::Worksheet& ws = ReadBack();
    EXPECT_EQ(ws.text(2, 1), Q("T1 ИЗД (Изделие)"));
    EXPECT_EQ(ws.text(2, 8), Q("Сроки проектирования, снабжения и изготовления"));
    // The table holds this head in its row 2, which would be sheet row 4. It is read from row 3
    // because a merged area keeps its value in the top left cell.
    EXPECT_EQ(ws.text(3, 1), Q("№ п/п"));
    EXPECT_EQ(ws.text(3, 7), Q("Номенкл. номер"));
    EXPECT_EQ(ws.text(3, 8), Q("КТД"));
    EXPECT_EQ(ws.text(3, 16), Q("Сборка и наладка"));
    EXPECT_EQ(ws.text(3, 18), Q("Исполнитель"));
    EXPECT_EQ(ws.text(3, 19), Q("Примечание"));
    EXPECT_EQ(ws.text(4, 8), Q("план"));
    EXPECT_EQ(ws.text(4, 17), Q("факт"));
    EXPECT_EQ(ws.value(5, 1).toDouble(), 1.0);
    // Parts (d) and sub-assemblies (s) are counted separately within their assembly, with the
    // parent's code in front: 1s.1d is the first part of the first sub-assembly.
    EXPECT_EQ(ws.text(5, 2), Q("1d"));
    EXPECT_EQ(ws.text(5, 4), Q("К1 (Корпус)"));
    EXPECT_EQ(ws.text(8, 2), Q("1s.1d"));
    EXPECT_EQ(ws.value(8, 6).toDouble(), 2.0);
    EXPECT_EQ(ws.text(9, 2), Q("1s.1s"));
    EndsAt(ws, 9, 19);
    for (int r = 5; r <= 9; ++r)
        for (int c = 7; c <= 19; ++c)
            EXPECT_TRUE(ws.text(r, c).isEmpty()) << r << "," << c;

    xl::Worksheet& out = Built();
    // Five stages take two columns apiece, plan and fact, from column 8 to 17.
    for (int c = 8; c <= 16; c += 2)
        EXPECT_TRUE(Merged(out, 3, c, 3, c + 1)) << c;
    for (int c = 1; c <= 7; ++c) {
        EXPECT_TRUE(Merged(out, 3, c, 4, c)) << c;
        EXPECT_TRUE(StyleAt(out, 3, c).wrap) << c;
    }
    EXPECT_TRUE(Merged(out, 3, 18, 4, 18));
    EXPECT_TRUE(Merged(out, 3, 19, 4, 19));
    EXPECT_TRUE(Merged(out, 2, 1, 2, 4));
    EXPECT_TRUE(Merged(out, 2, 8, 2, 17));
    EXPECT_FALSE(Merged(out, 2, 5, 2, 7));
    EXPECT_TRUE(StyleAt(out, 2, 1).bold);
    EXPECT_DOUBLE_EQ(out.columnWidth(5), 4);
    EXPECT_DOUBLE_EQ(out.columnWidth(6), 4);
    EXPECT_DOUBLE_EQ(out.columnWidth(8), 8);
    EXPECT_DOUBLE_EQ(out.columnWidth(17), 8);
    EXPECT_DOUBLE_EQ(out.columnWidth(19), 12);
    for (int c : {2, 3, 4, 16, 17})
        EXPECT_EQ(StyleAt(out, 5, c).hAlign, xl::xlLeft) << c;
    for (int c : {1, 5, 6, 8, 18})
        EXPECT_EQ(StyleAt(out, 5, c).hAlign, xl::xlCenter) << c;
    // Row 5 is the part А-1 and row 7 the assembly S, so italics mark parts here as well.
    EXPECT_TRUE(StyleAt(out, 5, 3).italic);
    EXPECT_FALSE(StyleAt(out, 7, 3).italic);
}

TEST_F(TreeExcel, CancelledScopeMakesNothing)
{
    QStringList progress;
    ChooseScope(-1);
    mTechnolog::NormTree(1, [&](const QString& t) { progress << t; });
    EXPECT_EQ(Books(), 0);
    // Cancelling ends the run before the first progress message, not just before the workbook.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_TRUE(user.boxes().empty());
    EXPECT_FALSE(Ses().ModalOpen);
}

TEST_F(TreeExcel, SelfContainingAssemblyEndsWithTheErrorBox)
{
    struct Case {
        qint64 assm;
        bool norm;
        const char* title;
        const char* text;
    };
    // Item 30 meets itself again through Z, 32 contains itself directly and 40 overflows. Both
    // reports must stop on the same data, and the texts are the tail of the full message.
    const Case cases[] = {
        {30, true, "mTechnolog:NormTree", "собственный состав: Y > Z > Y"},
        {32, true, "mTechnolog:NormTree", "собственный состав: W > W"},
        {30, false, "mTechnolog:AssmTree", "собственный состав: Y > Z > Y"},
        {32, false, "mTechnolog:AssmTree", "собственный состав: W > W"},
        {40, true, "mTechnolog:NormTree", "Переполнение"},
        {40, false, "mTechnolog:AssmTree", "Переполнение"},
    };
    for (const Case& c : cases) {
        // Clears the previous case's messages, so that the count of one below belongs to this case
        // alone.
        user.clearRecord();
        user.answerMsg(ui::vbOK, Q(c.text));
        if (c.norm) {
            ChooseScope(2);
            mTechnolog::NormTree(c.assm);
        } else {
            mTechnolog::AssmTree(c.assm);
        }
        ASSERT_EQ(user.messages().size(), 1u) << c.assm;
        EXPECT_EQ(user.last().title, Q(c.title));
        EXPECT_EQ(user.last().icon, ui::vbCritical);
        // The error comes while the table is being built, before a workbook exists.
        EXPECT_EQ(Books(), 0);
    }
}

TEST_F(TreeExcel, SheetFailureDropsOnlyTheNewWorkbook)
{
    mTechnolog::AssmTree(4);
    ASSERT_EQ(Books(), 1);
    const QString first = user.openedDocuments.back();

    struct Case {
        bool norm;
        const char* title;
    };
    for (const Case c : {Case{false, "mTechnolog:AssmTree2Excel"}, Case{true, "mTechnolog:AssmNormTree2Excel"}}) {
        // A workbook that cannot be written fails (one written but not opened does not).
        xl::Application::setExportDir(Q("/proc/osl-cannot-be-here"));
        user.answerMsg(ui::vbOK);
        if (c.norm) {
            ChooseScope(2);
            mTechnolog::NormTree(4);
        } else {
            mTechnolog::AssmTree(4);
        }
        // The title names the sheet step rather than the report's entry method, which tells a
        // failed write from a failed build.
        EXPECT_EQ(user.last().title, Q(c.title));
        EXPECT_EQ(user.last().icon, ui::vbCritical);
        // The earlier export stays; the broken one is gone.
        EXPECT_EQ(Books(), 1);
    }

    xl::Application::setExportDir(user.exportDir());
    ChooseScope(2);
    mTechnolog::NormTree(4);
    // The two failures leave the Excel object usable: the first export plus this one make 2.
    ASSERT_EQ(Books(), 2);
    EXPECT_NE(user.openedDocuments.back(), first);
    xl::Worksheet& ws = ReadBack();
    EXPECT_EQ(ws.text(2, 1), Q("T2 Стенд"));
    EXPECT_EQ(ws.text(6, 3), Q("P"));
    // The table's last row is 7, so the sheet ends at 9; rows 7 and 8 hold just the further
    // materials of P.
    EndsAt(ws, 9, 15);
}

TEST_F(TreeExcel, PartNumbersStayTextsAndAMissingQuantityStaysEmpty)
{
    const qint64 assm = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Сборка'"));
    const qint64 part = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Деталь'"));
    item(51, assm, "N", "Без количества");
    item(52, part, "0042", "Штифт");
    // An invalid QVariant stores the quantity as NULL, which is not the same as zero.
    line(51, 52, QVariant());
    mTechnolog::AssmTree(51);
    ASSERT_EQ(Books(), 1);
    xl::Worksheet& ws = ReadBack();
    EXPECT_EQ(ws.text(5, 2), Q("1d"));
    EXPECT_EQ(ws.text(5, 3), Q("0042"));
    // The value must be a string as well: a numeric cell would give 42 and lose the leading zeros.
    EXPECT_EQ(ws.value(5, 3).toString(), Q("0042"));
    EXPECT_TRUE(ws.text(5, 5).isEmpty());
    // K counts the assemblies above the part, here the root alone, so the missing quantity does
    // not affect it.
    EXPECT_EQ(ws.value(5, 6).toDouble(), 1.0);
    EndsAt(ws, 5, 19);
}
