// Writing the group specification view into documents: ten executions a document, the second
// template for further blocks, the bookmarks, the variable and the table rows, read back.
#include "WordFixture.h"

#include "common/ZipEntry.h"
#include "startup/mLog.h"

#include <QFont>
#include <QFontMetricsF>

#include <QDate>

namespace {

class WriterTest : public WordFixture {
protected:
    // The view of n executions ("-", "-01", ...): headings, blank rows and lines.
    void View(int n, const QString& secondPartPoz = "2")
    {
        QStringList heads;
        for (int i = 0; i < n; ++i) heads << (i == 0 ? QString("-") : QString("-%1").arg(i, 2, 10, QChar('0')));
        Columns(heads);
        notesCol = 8 + n;
        lastIsp = 7 + n;
        sel = mSpcDoc::SpcDocSel();
        sel.BaseID = 10;
        sel.BasePN = Q("ЩЖ3.000.001");
        sel.BaseName = Q("Блок [основной]");
        sel.BasePrimen = Q("ЩЖ2.000.100");
        for (int i = 0; i < n; ++i) sel.Names << (i == 0 ? Q("БП") : Q("БП-%1").arg(i));
        auto add = [&](const QString& id, const QString& fmt, const QString& poz, const QString& pn, const QString& name,
                       const std::function<QString(int)>& qty, const QString& notes = {}) {
            const int r = list->AddItem(id);
            list->ItemText(4, r, fmt);
            list->ItemText(5, r, poz);
            list->ItemText(6, r, pn);
            list->ItemText(7, r, name);
            for (int i = 0; i < n; ++i) list->ItemText(8 + i, r, qty(i));
            list->ItemText(notesCol, r, notes);
        };
        auto none = [](int) { return QString(); };
        add("_", "", "", "", Q("Документация"), none);
        add("", "", "", "", "", none);
        add("40", "A1", "", Q("ЩЖ3.000.001СБ"), Q("Сборочный чертеж"), [](int) { return QString("1"); });
        add("", "", "", "", "", none);
        add("_", "", "", "", Q("Детали"), none);
        add("", "", "", "", "", none);
        add("30", "A4", "2", Q("ЩЖ8.000.010"), Q("Корпус"), [](int) { return QString("1"); }, Q("прим"));
        add("31", "A4", secondPartPoz, Q("ЩЖ8.000.011"), Q("Планка"), [](int i) { return i == 0 ? QString("2") : QString(); });
        add("", "", "", "", "", none);
        add("_", "", "", "", Q("Прочие изделия"), none);
        add("", "", "", "", "", none);
        add("100", "", "5", "", Q("Винт М3х8"), [n](int i) { return i == n - 1 ? QString("4") : QString(); });
    }

    std::unique_ptr<docx::Document> Written(int index)
    {
        return docx::Document::open(user.openedDocuments.at(size_t(index)), true);
    }
    static QString Cell(docx::Document& d, int row, int col)
    {
        QString t = d.table(1).cellText(row, col);
        t.chop(2);
        return t;
    }
    static QString Mark(docx::Document& d, const char* name) { return d.bookmark(Q(name)).range().text(); }

    mSpcDoc::SpcDocSel sel;
    int notesCol = 0, lastIsp = 0;
};

TEST_F(WriterTest, TwelveExecutionsGiveTwoDocuments)
{
    View(12);
    const FixedToday fixed; // the documents' day is the program's
    const QStringList paths = mSpcDoc::Spc2DOC(*list, 8, lastIsp, notesCol, sel);
    ASSERT_EQ(paths.size(), 2);
    ASSERT_EQ(user.openedDocuments.size(), 2u);
    EXPECT_TRUE(user.messages().empty());
    EXPECT_TRUE(paths[0].startsWith(QDir(clsWord::DocumentFolder()).path()));

    const QString today = mLog::GuardDateText(FixedToday::date());
    auto first = Written(0);
    EXPECT_EQ(first->attachedTemplate(), Q("Гр_Спец.dotx"));
    for (const char* m : {"DecN_V1", "DecN_N1", "DecN_N2", "DecN_V2"}) EXPECT_EQ(Mark(*first, m), Q("ЩЖ3.000.001")) << m;
    EXPECT_EQ(Mark(*first, "Naim"), Q("основной"));
    EXPECT_EQ(Mark(*first, "Primen"), Q("ЩЖ2.000.100"));
    EXPECT_EQ(Mark(*first, "Razrab"), "ivanov");
    EXPECT_EQ(Mark(*first, "Prov"), "petrov");
    EXPECT_EQ(Mark(*first, "Utv"), "");
    EXPECT_EQ(Mark(*first, "DateGen"), today);
    EXPECT_EQ(first->variable("oslDateGen"), today);
    EXPECT_EQ(Mark(*first, "Isp00_1"), "-");
    EXPECT_EQ(Mark(*first, "Isp00_2"), "-");
    EXPECT_EQ(Mark(*first, "Isp01_1"), "01");
    EXPECT_EQ(Mark(*first, "Isp09_2"), "09");
    EXPECT_EQ(Mark(*first, "Kod0"), Q("БП"));
    EXPECT_EQ(Mark(*first, "Kod9"), Q("БП-9"));

    // The written rows start three lines below the first cell, one per view row, then the spare row
    // and the template's own rows to the end of the first sheet.
    const int top = 4;
    ASSERT_EQ(first->table(1).rowsCount(), 28);
    EXPECT_EQ(Cell(*first, top, 5), Q("Документация"));
    EXPECT_EQ(Cell(*first, top + 1, 5), "");
    EXPECT_EQ(Cell(*first, top + 2, 1), "A1");
    EXPECT_EQ(Cell(*first, top + 2, 4), Q("ЩЖ3.000.001СБ"));
    EXPECT_EQ(Cell(*first, top + 6, 3), "2");
    EXPECT_EQ(Cell(*first, top + 6, 16), Q("прим"));
    EXPECT_EQ(Cell(*first, top + 7, 3), "");  // the same position as the row above
    EXPECT_EQ(Cell(*first, top + 7, 6), "2");
    EXPECT_EQ(Cell(*first, top + 6, 15), "1");  // execution 09 at position 9
    EXPECT_EQ(Cell(*first, top + 9, 5), "");   // a section without data in this block
    EXPECT_EQ(Cell(*first, top + 11, 5), "");
    EXPECT_EQ(Cell(*first, top + 12, 5), "");  // the spare row
    EXPECT_EQ(Cell(*first, 1, 5), "");

    auto second = Written(1);
    EXPECT_EQ(second->attachedTemplate(), Q("Гр_Спец_10.dotx"));
    EXPECT_EQ(Mark(*second, "DecN_N1"), Q("ЩЖ3.000.001"));
    EXPECT_EQ(Mark(*second, "Naim"), "");
    EXPECT_TRUE(second->variableNames().isEmpty());
    EXPECT_EQ(Mark(*second, "Isp00_1"), "10");
    EXPECT_EQ(Mark(*second, "Isp01_2"), "11");
    EXPECT_EQ(Mark(*second, "Isp02_1"), "");  // as in the template
    EXPECT_EQ(Mark(*second, "Kod1"), Q("БП-11"));
    EXPECT_EQ(Cell(*second, top + 7, 5), "");  // no quantity in executions 10 and 11
    EXPECT_EQ(Cell(*second, top + 9, 5), Q("Прочие изделия"));
    EXPECT_EQ(Cell(*second, top + 11, 5), Q("Винт М3х8"));
    EXPECT_EQ(Cell(*second, top + 11, 7), "4");
    EXPECT_EQ(Cell(*second, top + 6, 6), "1");
}

// The form ends on the sheet of its last line (28 rows on the first sheet, 31 on every further
// one): the empty rows after the line fill that sheet, none starts another, the rows of the view
// without a quantity after the last line included.
TEST_F(WriterTest, TheFormEndsOnTheSheetOfItsLastLine)
{
    const struct {
        int lines, empty; // lines with a quantity, then rows of the view without one
        int rows;         // the table's rows
    } cases[] = {
        {10, 0, 28}, {24, 0, 28}, // the last line in the first sheet's last row: no spare row after it
        {25, 0, 59}, {10, 40, 28}, {60, 0, 90}, {55, 3, 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, " << c.empty << " empty rows");
        list->Clear();
        user.openedDocuments.clear();
        Columns({Q("-")});
        list->AddItem(Q("_"));
        list->ItemText(7, 0, Q("Детали"));
        for (int k = 1; k <= c.lines + c.empty; ++k) {
            const int r = list->AddItem(QString::number(k));
            list->ItemText(6, r, Q("ЩЖ8.000.%1").arg(k, 3, 10, QChar('0')));
            list->ItemText(7, r, Q("Деталь %1").arg(k));
            list->ItemText(8, r, k <= c.lines ? Q("1") : QString());
        }
        sel = mSpcDoc::SpcDocSel();
        sel.BasePN = Q("ЩЖ3.000.001");
        ASSERT_EQ(mSpcDoc::Spc2DOC(*list, 8, 8, 9, sel).size(), 1);
        auto doc = Written(0);
        const docx::Table t = doc->table(1);
        ASSERT_EQ(t.rowsCount(), c.rows);
        const int last = 3 + 1 + c.lines; // three rows above the lines, the heading
        EXPECT_EQ(Cell(*doc, last, 4), Q("ЩЖ8.000.%1").arg(c.lines, 3, 10, QChar('0')));
        for (int r = last + 1; r <= c.rows; ++r)
            for (int col = 1; col <= 16; ++col)
                ASSERT_EQ(Cell(*doc, r, col), QString()) << r << ", " << col;
    }
}

// The decimal number keeps to one line of every box of the frame: in the first sheet's 22 mm margin
// box it is typed smaller, where there is room (the further sheets' 70 mm box, the title blocks) at
// the template's size.
TEST_F(WriterTest, TheDecimalNumberKeepsToOneLineOfItsMarginBox)
{
    View(1);
    sel.BasePN = Q("АБВГ.301412.001");
    ASSERT_EQ(mSpcDoc::Spc2DOC(*list, 8, lastIsp, notesCol, sel).size(), 1);
    auto doc = Written(0);
    const docx::Range v1 = doc->bookmark(Q("DecN_V1")).range();
    EXPECT_EQ(v1.text(), sel.BasePN);
    ASSERT_GT(v1.boxLength(), 0);
    EXPECT_LT(v1.fontSize(), 9);
    EXPECT_GE(v1.fontSize(), 6);
    QFont f(Q("Liberation Serif"));
    f.setPointSizeF(100);
    const double twipsAt1pt = QFontMetricsF(f).horizontalAdvance(sel.BasePN) / QFontMetricsF(f).fontDpi() * 72.0 / 100.0 * 20.0;
    EXPECT_LE(twipsAt1pt * v1.fontSize(), v1.boxLength());
    EXPECT_EQ(doc->bookmark(Q("DecN_V2")).range().fontSize(), 9);
    EXPECT_EQ(doc->bookmark(Q("DecN_N1")).range().fontSize(), 14);
}

TEST_F(WriterTest, TenExecutionsMakeOneDocument)
{
    for (int n : {1, 10, 11}) {
        user.openedDocuments.clear();
        list->Clear();
        View(n);
        EXPECT_EQ(mSpcDoc::Spc2DOC(*list, 8, lastIsp, notesCol, sel).size(), n > 10 ? 2 : 1) << n;
    }
}

TEST_F(WriterTest, TemplateWithoutABookmarkStopsTheWriting)
{
    QDir().mkpath(clsWord::TemplateFolder());
    auto bare = docx::Document::fromBodyXml(Q("<w:tbl><w:tblGrid><w:gridCol w:w=\"500\"/></w:tblGrid><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>"));
    bare->saveAs(QDir(clsWord::TemplateFolder()).filePath(Q("Гр_Спец.dotx")));
    View(2);
    user.answerMsg(ui::vbOK);
    const QStringList paths = mSpcDoc::Spc2DOC(*list, 8, lastIsp, notesCol, sel);
    EXPECT_EQ(user.last().title, "FrmSpc:Spc2DOC");
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_TRUE(user.last().text.contains("DecN_V1"));
    EXPECT_EQ(paths.size(), 1);  // the half-written document is kept
}

// Without a desktop program for .docx each document is written once and the user is told, as
// information, where it is and that it could not be opened.
TEST_F(WriterTest, ADocumentTheDesktopCannotOpenIsWrittenOnce)
{
    user.openSucceeds = false;
    user.answerMsg(ui::vbOK, Q("открыть его не удалось"));
    View(12);
    const QStringList paths = mSpcDoc::Spc2DOC(*list, 8, lastIsp, notesCol, sel);
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(QDir(clsWord::DocumentFolder()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(user.openedDocuments.size(), 2u);
    ASSERT_EQ(user.messages().size(), 1u);
    EXPECT_EQ(user.last().icon, ui::vbInformation);
    for (const QString& p : paths) EXPECT_TRUE(user.last().text.contains(QDir::toNativeSeparators(p)));
    EXPECT_TRUE(user.last().text.contains(Q("открыть его не удалось")));
}

TEST_F(WriterTest, AWrittenDocumentIsReadBackByTheReader)
{
    View(3, "3");
    ASSERT_EQ(mSpcDoc::Spc2DOC(*list, 8, lastIsp, notesCol, sel).size(), 1);
    list->Clear();
    ASSERT_TRUE(Read(user.openedDocuments.at(0)));
    EXPECT_EQ(setupHeads, (QStringList{"-", "01", "02"}));
    EXPECT_EQ(state.DocKN, Q("основной"));
    EXPECT_EQ(state.IspKN.value(1), Q("БП-1 [основной]"));
    ASSERT_EQ(list->count(), 4);  // the drawing, two parts and the screw of execution 02
    EXPECT_EQ(list->ItemText(6, 0), Q("ЩЖ3.000.001СБ"));
    EXPECT_EQ(list->ItemText(5, 2), "3");
    EXPECT_EQ(list->ItemText(10, 3), "4");
}

// A text too long for its cell goes on in the same column of the next rows, each of them short
// enough for its cell at the form's size; a number stays on one line, typed smaller when it must;
// the reader joins the rows back into one line of the list.

// A cell's text without the mark that a row going on with the line above begins with: a blank
// where the break took one, nothing where it cut a word. The mark is there exactly when Goes is.
QString Unmarked(const QString& Text, bool Goes)
{
    const bool marked = Text.startsWith(QChar(0x200B)) || Text.startsWith(QChar(0x2060));
    EXPECT_EQ(marked, Goes) << Text.toStdString();
    if (!marked) return Text;
    return (Text.startsWith(QChar(0x200B)) ? Q(" ") : QString()) + Text.mid(1);
}

TEST_F(WriterTest, ALongTextGoesOnInTheNextRowsAndIsReadBackWhole)
{
    Columns({Q("-"), Q("-01")});
    notesCol = 10;
    lastIsp = 9;
    sel = mSpcDoc::SpcDocSel();
    sel.BaseID = 10;
    sel.BasePN = Q("ЩЖ3.000.001");
    sel.BaseName = Q("Блок [основной]");
    sel.Names << Q("БП") << Q("БП-1");
    const QString longName = Q("Конденсатор К10-17в-Н90 0,1 мкФ 50 В ±10 % 0603");
    const QString longNote = Q("Допускается замена на MF80251V1 или аналог"); // as long as a line's note is kept
    const QString designators = Q("C1...C12,C15,C17,C19...C25,C31,C33,C40...C48");
    db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES (120, ?, ?, 'CK10', '1')"),
             {id(Q("SELECT ID FROM ClassPKIR WHERE clName = 'Конденсаторы'")), longName});
    auto add = [&](const QString& id, const QString& poz, const QString& name, const QString& q0, const QString& q1,
                   const QString& notes) {
        const int r = list->AddItem(id);
        list->ItemText(5, r, poz);
        list->ItemText(7, r, name);
        list->ItemText(8, r, q0);
        list->ItemText(9, r, q1);
        list->ItemText(notesCol, r, notes);
    };
    add("_", "", Q("Прочие изделия"), "", "", "");
    add("102", "5", longName, "32", "32", designators);
    add("100", "6", Q("Винт М3х8"), "4", "", "");
    add("_", "", Q("Материалы"), "", "", "");
    add("204", "7", Q("Лист АМг6 2,0"), "0,05", "0,125", longNote);
    ASSERT_EQ(mSpcDoc::Spc2DOC(*list, 8, lastIsp, notesCol, sel).size(), 1);
    auto doc = Written(0);
    docx::Table t = doc->table(1);
    // The rows the lines take, from the row of the first heading.
    int head = 0;
    for (int r = 1; r <= t.rowsCount() && !head; ++r)
        if (Cell(*doc, r, 5) == Q("Прочие изделия")) head = r;
    ASSERT_GT(head, 0);
    QStringList names, notes;
    int nameRows = 0;
    for (int r = head + 1; r <= t.rowsCount() && !(Cell(*doc, r, 5).isEmpty() && Cell(*doc, r, 16).isEmpty()); ++r) {
        if (Cell(*doc, r, 5) == Q("Материалы")) continue;
        // A row that goes on with the line above begins with the mark of how it goes on.
        if (!Cell(*doc, r, 5).isEmpty()) {
            names << Unmarked(Cell(*doc, r, 5), Cell(*doc, r, 3).isEmpty() && Cell(*doc, r, 6).isEmpty());
            ++nameRows;
        }
        if (!Cell(*doc, r, 16).isEmpty()) notes << Unmarked(Cell(*doc, r, 16), Cell(*doc, r, 3).isEmpty() && Cell(*doc, r, 6).isEmpty());
        for (int c = 6; c <= 15; ++c)
            if (r > head + 1 && Cell(*doc, r, 3).isEmpty() && Cell(*doc, r - 1, 5) != Q("Прочие изделия")) {
                EXPECT_TRUE(Cell(*doc, r, c).isEmpty() || !Cell(*doc, r, 3).isEmpty()) << "a continuation row has no quantity";
            }
    }
    EXPECT_GT(nameRows, 2) << names.join('|').toStdString();
    EXPECT_EQ(names.join(QString()), longName + Q("Винт М3х8Лист АМг6 2,0"));
    EXPECT_EQ(notes.join(QString()), designators + longNote);
    // Each row's text fits its cell: 42 mm less the margins for a name at 10 points.
    const QFont font(Q("Liberation Serif"));
    QFont big(font);
    big.setPixelSize(1000);
    const QFontMetricsF fm(big);
    for (const QString& n : names)
        EXPECT_LE(fm.horizontalAdvance(n) / 1000.0 * 10.0 / 72.0 * 25.4, 42.0 - 1.0) << n.toStdString();
    // The document's XML: 0,125 is typed smaller than the form's 10 points.
    const QString xml = QString::fromStdString(zipEntry(user.openedDocuments.at(0), "word/document.xml"));
    const auto sizeBefore = [&](const QString& text) {
        const qsizetype at = xml.indexOf(Q(">") + text + Q("</w:t>"));
        const qsizetype sz = xml.lastIndexOf(Q("<w:sz w:val=\""), at);
        return at < 0 || sz < 0 ? 0 : xml.mid(sz + 13, 4).section('"', 0, 0).toInt();
    };
    EXPECT_GT(sizeBefore(Q("0,125")), 0);
    EXPECT_LT(sizeBefore(Q("0,125")), 20);

    list->Clear();
    ASSERT_TRUE(Read(user.openedDocuments.at(0))) << (user.messages().empty() ? std::string() : user.last().text.toStdString());
    QStringList read;
    for (int r = 0; r < list->count(); ++r) read << list->ItemText(7, r);
    EXPECT_EQ(read, (QStringList{longName, Q("Винт М3х8"), Q("Лист АМг6 2,0")}));
}

}  // namespace
