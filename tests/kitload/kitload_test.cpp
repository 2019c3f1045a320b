// The kit loading window: reading a bill of material, editing its rows, adding components with
// "Kit" rows to the replacement table and saving the kit.
#include "KitLoadFixture.h"
#include "common/EmptyColumns.h"

namespace {

// ---------------------------------------------------------------- reading the bill of material

TEST_F(KitLoadTest, LoadResolvesRowsAgainstTheChosenManufacturerAndReadsEveryColumn)
{
    // Ten characters more than the note column keeps: column 10 cuts the remark to 60, while
    // column 13 must still hold all 70.
    const QString longRemark = QString(70, QLatin1Char('x'));
    // Five sheet rows give four list rows. The second has no part number in column A and is
    // dropped, so from there on the list index is two less than the sheet row: the resistor in
    // sheet row 3 is list row 1.
    load({{Q("DIN912-M3"), Q("4"), Q("  крепеж   корпуса "), Q("")},
          {Q(""), Q("5"), Q("без кода"), Q("R9")},
          {Q("RC0603FR-0710KL"), Q("3"), Q("резисторы"), Q("R1  R2 R3")},
          {Q("NEW-1"), Q("2,5"), longRemark, Q("")},
          {Q("GRM188R71H104"), Q("1"), Q(""), Q("")}});

    // An ASSERT, because the checks below address rows by index and mean nothing if a row was
    // dropped or added.
    ASSERT_EQ(w->LV.count(), 4);
    // Boxes are recorded in the order they were shown, so the file dialog is number 0 and the
    // load's report comes after it.
    EXPECT_EQ(user->boxes().at(0).kind, ScriptedUi::Kind::OpenFile);
    EXPECT_TRUE(user->boxes().at(0).filter.startsWith(Q("MS Excel file (*.xls)|")));
    EXPECT_EQ(user->boxes().at(0).title, Q("Открыть файл"));

    // Known row: the component and its row of the manufacturer, grey everywhere but the note.
    EXPECT_EQ(cell(0, 0), Q("100"));
    // Column 1 holds the type as a number and column 3 the same type by name: 3 goes with PKIK, 4
    // with PKIR, 5 with MTRL and -1 with none decided yet.
    EXPECT_EQ(cell(0, 1), Q("3"));
    EXPECT_EQ(cell(0, 3), Q("PKIK"));
    EXPECT_EQ(cell(0, 5), Q("Винты"));
    EXPECT_EQ(cell(0, 6), Q("Винт М3х8"));
    EXPECT_EQ(cell(0, 7), Q("ВНТ1"));
    EXPECT_EQ(cell(0, 8), Q("1"));
    // Outer spaces are trimmed and inner runs shrink to one space before the remark is stored.
    EXPECT_EQ(cell(0, 10), Q("крепеж корпуса"));
    EXPECT_EQ(cell(0, 11), Q("DIN912-M3"));
    EXPECT_EQ(cell(0, 12), Q("4"));
    // Column 14 is the ID of the manufacturer's row in the replacement table (200), not the
    // component's own ID, which is in column 0 (100). A row counts as resolved for the save
    // through this cell, where 0 stands for no row.
    EXPECT_EQ(cell(0, 14), Q("200"));
    EXPECT_EQ(fore(0, 0), kGrey);
    EXPECT_EQ(fore(0, 6), kGrey);
    EXPECT_EQ(fore(0, 10), frmLoadKit::kEditable);
    EXPECT_EQ(back(0, 12), kWhite);

    // Designators: type 4, joined by commas, three of them for a quantity of 3.
    EXPECT_EQ(cell(1, 1), Q("4"));
    EXPECT_EQ(cell(1, 3), Q("PKIR"));
    // The double space in "R1  R2 R3" adds no empty designator. An empty entry would make the
    // count 4 and mark the quantity.
    EXPECT_EQ(cell(1, 15), Q("R1,R2,R3"));
    EXPECT_EQ(back(1, 12), kWhite);
    // The designator column opens to 80 as soon as a row has designators. A list without them
    // leaves it at width 0.
    EXPECT_EQ(w->LV.columnWidth(15), 80);

    // Not found with a fraction: a material with the locale's separator; the note is cut to 60.
    EXPECT_EQ(cell(2, 0), Q("0"));
    EXPECT_EQ(cell(2, 1), Q("5"));
    EXPECT_EQ(cell(2, 3), Q("MTRL"));
    EXPECT_EQ(cell(2, 6), Q("NEW-1"));
    EXPECT_EQ(cell(2, 8), Q("1"));
    EXPECT_EQ(cell(2, 12), Q("2,5"));
    EXPECT_EQ(cell(2, 10), longRemark.left(60));
    // Column 13 keeps the remark uncut, whatever the note in column 10 loses.
    EXPECT_EQ(cell(2, 13), longRemark);
    EXPECT_EQ(cell(2, 14), Q("0"));
    EXPECT_EQ(fore(2), 0);
    // The background of an unresolved row reaches from column 0 to column 10. The cells from
    // column 11 on come from the sheet and can carry a mark of their own, so they stay white here.
    EXPECT_EQ(back(2, 0), frmLoadKit::kUnresolvedBack);
    EXPECT_EQ(back(2, 10), frmLoadKit::kUnresolvedBack);
    EXPECT_EQ(back(2, 11), kWhite);

    // Only under another manufacturer: unresolved, type undetermined.
    EXPECT_EQ(cell(3, 1), Q("-1"));
    // A whole quantity and no designators give nothing to decide a type by: a fraction would have
    // made the row MTRL, designators PKIR.
    EXPECT_EQ(cell(3, 3), Q(""));

    // The third and fourth list rows have no replacement-table row, which is enough to hold the
    // save back.
    EXPECT_TRUE(w->MissingRow());
    // One button serves three states: it loads while the list is empty, cancels while a load runs,
    // and clears once rows are there.
    EXPECT_EQ(w->cmd[0]->text(), Q("Очистить"));
    // The rows were looked up under this manufacturer, so the choice stays locked until the list
    // is empty again.
    EXPECT_FALSE(w->cbMnf->isEnabled());
    EXPECT_EQ(w->windowTitle(), Q("Paking list ") + tmp.filePath(Q("bom.xlsx")) + Q(" -> Кит"));
    EXPECT_EQ(w->MnfID(), 900);
}

// A quantity cell is marked when its text is no plain number, when a piece part has a fraction, or
// when it differs from the count of designators. The text itself is kept so that the user can see
// what the sheet said.
TEST_F(KitLoadTest, QuantitiesThatAreNoNumberOrDisagreeWithTheDesignatorsAreMarked)
{
    // Fields a, b and d go to sheet columns A, B and D, and stored is the text expected in list
    // column 12. No case lacks a part number, so no row is dropped and the case index is also the
    // list row.
    struct Case {
        const char* a;
        const char* b;
        const char* d;
        bool marked;
        const char* stored;
    } cases[] = {
        {"RC0603FR-0710KL", "2", "R1 R2 R3", true, "2"},    // three designators, quantity 2
        {"RC0603FR-0710KL", "1", "", false, "1"},           // found as type 4 without designators
        {"RC0603FR-0710KL", "2", "", true, "2"},
        {"DIN912-M3", "1.5", "", true, "1,5"},              // a fraction on a known PKIK row
        {"NEW-2", "1.2.3", "", true, "1,2.3"},              // a second separator makes no number
        {"NEW-3", "-1", "", true, "-1"},
        {"NEW-4", "2e3", "", true, "2e3"},
        {"NEW-5", "3 шт", "", true, "3 шт"},
        {"NEW-6", "", "", true, ""},
        {"NEW-7", "12", "", false, "12"},
    };
    // Column C stays empty for every case, so no remark has a part in the result.
    Rows rows;
    for (const Case& c : cases)
        rows.push_back({Q(c.a), Q(c.b), Q(""), Q(c.d)});
    load(rows);
    ASSERT_EQ(w->LV.count(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].a + std::string(" / ") + cases[i].b);
        // Comparing the two booleans checks both directions: a marked case must have the mark, an
        // unmarked one must not.
        EXPECT_EQ(back(i, 12) == frmLoadKit::kQtyMark, cases[i].marked);
        if (cases[i].marked) {
            EXPECT_EQ(fore(i, 12), 0);
        }
        // Refused text is stored as well, with just its first separator changed: "1.2.3" becomes
        // "1,2.3", and "2e3" stays as it is.
        EXPECT_EQ(cell(i, 12), Q(cases[i].stored));
    }
    // The known PKIK row with a fraction stays known and keeps its type.
    EXPECT_EQ(cell(3, 1), Q("3"));
    EXPECT_EQ(fore(3), kGrey);
    // The designators of the first case alone are enough to open the column for the whole list.
    EXPECT_EQ(w->LV.columnWidth(15), 80);
}

// CheckQty works on the text in place and reports two things apart: whether it is a number, and
// whether it has a separator. "1.2.3" sets the fraction flag and is still refused, so a caller
// must look at the return value before trusting the flag.
TEST_F(KitLoadTest, CheckQtyReplacesOneSeparatorAndRefusesEverythingElse)
{
    // The last input is a digit of another script. It is refused, so accepted digits are 0 to 9
    // and not whatever Unicode calls a digit.
    struct Case {
        const char* in;
        bool ok;
        bool fraction;
        const char* out;
    } cases[] = {{"12", true, false, "12"}, {"2.5", true, true, "2,5"}, {"2,5", true, true, "2,5"},
                 {"", false, false, ""},    {"1.2.3", false, true, "1,2.3"}, {"-1", false, false, "-1"},
                 {"1e3", false, false, "1e3"}, {"٣", false, false, "٣"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        QString q = Q(c.in);
        // Reset for each case, so that a flag left by the case before cannot make this one pass.
        bool fraction = false;
        EXPECT_EQ(frmLoadKit::CheckQty(q, fraction), c.ok);
        EXPECT_EQ(fraction, c.fraction);
        // The text is compared for accepted input, where it must have the locale's separator: both
        // "2.5" and "2,5" end as "2,5".
        if (c.ok) {
            EXPECT_EQ(q, Q(c.out));
        }
    }
}

// The quantity must equal the number of designators after ranges are expanded: "VD1 - VD3, VD7" is
// four parts, and 4 is right for it. The comparison is with the number as it is normally written,
// so "010" beside ten designators is marked.
TEST_F(KitLoadTest, DesignatorListsAreReadAsExportsWriteThemAndRangesAreExpanded)
{
    // No designator occurs in two cases. One that did would count as repeated in the sheet and
    // mark column 15, which the loop below expects to be free of marks.
    struct Case {
        const char* d;
        const char* qty;
        const char* refs;
        bool marked;
    } cases[] = {
        {"C1,C2", "2", "C1,C2", false},
        {"R1, R2, R3", "3", "R1,R2,R3", false},
        {"L1;L2", "2", "L1,L2", false},
        {"R5 R8,R9; R10", "4", "R5,R8,R9,R10", false},
        {"R11-R14", "4", "R11,R12,R13,R14", false},
        {"VD1 - VD3, VD7", "4", "VD1,VD2,VD3,VD7", false},
        {"R21-R24", "3", "R21,R22,R23,R24", true},
        {"C9-C5", "1", "C9-C5", false},   // descending: no range, one designator as written
        {"XS1-1", "1", "XS1-1", false},   // a pin, not a range
        {"C31,C32", "3", "C31,C32", true},
        {"C101-C112", "12", "C101,C102,C103,C104,C105,C106,C107,C108,C109,C110,C111,C112", false},
        {"C41-C50", "010", "C41,C42,C43,C44,C45,C46,C47,C48,C49,C50", true}, // ten, but not as a number is written
        {"C51-C60", "01", "C51,C52,C53,C54,C55,C56,C57,C58,C59,C60", true},
    };
    Rows rows;
    // All these rows share one part number that the replacement table does not know. Type 4 in
    // each of them therefore comes from the designators alone.
    for (const Case& c : cases)
        rows.push_back({Q("NEW-R"), Q(c.qty), Q(""), Q(c.d)});
    rows.push_back({Q("RC0603FR-0710KL"), Q("4"), Q(""), Q("R41,R44, R45 ,R46")}); // known, a correct list
    load(rows);
    ASSERT_EQ(w->LV.count(), int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].d);
        EXPECT_EQ(cell(i, 15), Q(cases[i].refs));
        EXPECT_EQ(cell(i, 1), Q("4"));
        EXPECT_EQ(back(i, 12) == frmLoadKit::kQtyMark, cases[i].marked);
        // The two marks are separate: a wrong count shows in the quantity cell, and the designator
        // cell is marked for repeats.
        EXPECT_NE(back(i, 15), frmLoadKit::kQtyMark);
    }
    // The known part was added after the cases, so its list row equals their number.
    const int known = int(std::size(cases));
    EXPECT_EQ(fore(known), kGrey);
    EXPECT_EQ(cell(known, 15), Q("R41,R44,R45,R46"));
    EXPECT_EQ(back(known, 12), kWhite);
}

// Lists of plain ASCII take a shorter way than lists in any script: a no-break space (a separator)
// sends the same list the general way, and both must read it alike.
TEST(KitBom, DesignatorListsReadAlikeWhicheverWayTheyTake)
{
    // Here refs is the comma-joined list expected. An entry with no refs is a list of placeholders
    // and separators that holds no designator, apart from the longest range, which is checked by
    // its count.
    struct Case {
        const char* d;
        const char* refs;
    } cases[] = {
        {"R01-R03", "R1,R2,R3"},           // numbers without their leading zeros
        {"R1-r3", "R1,R2,R3"},             // the prefix in either case, the first one's kept
        {"AB7 -AB9", "AB7,AB8,AB9"},
        {"R1- R2;R5 - R6", "R1,R2,R5,R6"},
        {"R1-R10001", "R1-R10001"},        // too long for a range
        {"R1-R9999", ""},                  // the longest range (checked by count below)
        {"R1234567890-R1234567891", "R1234567890-R1234567891"},
        {"R1--R3", "R1--R3"},
        {"R1-R3-R5", "R1-R3-R5"},
        {"1-4", "1-4"},
        {"R1-C4", "R1-C4"},
        {"R5-R5", "R5-R5"},
        {"R0-R2", "R0,R1,R2"},
        {"R1 -", "R1"},
        {"- R1", "R1"},
        {"R1 - - R3", "R1,R3"},
        {"R2-\tR3", "R2,R3"},
        {"C1\tC2\nC3\r\nC4", "C1,C2,C3,C4"},
        {"N/A; n/a ;~;-", ""},
        {",,;; ,", ""},
        {"X1,X1", "X1,X1"},
        {"DD1.1-DD1.3", "DD1.1-DD1.3"},
    };
    // Lists are appended one after another to one store: what it held before stays as it was.
    const auto split = [](const QString& text, qsizetype& count) {
        // The store already holds an entry with its comma, so an append that cleared it or wrote
        // over it would show up at once.
        const QString before = Q("Z9,");
        QString out = before;
        // The return value is the number of designators appended, not the number in the whole
        // store. The third argument passes the largest number one store may take.
        count = mImport::kitbom::AppendRefDes(text, out, mImport::kMaxRefDes);
        EXPECT_TRUE(out.startsWith(before)) << out.toStdString();
        // Cuts off the earlier contents, leaving what this call added.
        return out.mid(before.size());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const QString text = Q(c.d);
        qsizetype count = -1, otherCount = -1;
        const QString refs = split(text, count);
        const QString other = split(text + QChar(0xA0), otherCount);
        EXPECT_EQ(refs, other);
        EXPECT_EQ(count, otherCount);
        // The two longest ranges lie on either side of the limit: R1-R9999 expands to 9999
        // designators, while R1-R10001 is kept as one designator, as written.
        if (text == Q("R1-R9999"))
            EXPECT_EQ(count, 9999);
        else
            EXPECT_EQ(refs, Q(c.refs));
        // Count and text must agree, with one comma fewer than designators: "X1,X1" has one comma
        // and counts 2, so repeats are not dropped here.
        EXPECT_EQ(count, refs.isEmpty() ? 0 : refs.count(QLatin1Char(',')) + 1);
    }
    // What only the general way reads: other dashes and scripts.
    qsizetype count = 0;
    // An en dash makes a range just as a hyphen does, and the lone em dash after the comma is a
    // placeholder that adds nothing.
    EXPECT_EQ(split(Q("VD1–VD3, —"), count), Q("VD1,VD2,VD3"));
    // These letters are Cyrillic, though they look like the Latin P. The prefix of a range may be
    // in any script, and it comes back in the script it was written in.
    EXPECT_EQ(split(Q("Р1-Р3"), count), Q("Р1,Р2,Р3"));
    // The count belongs to the last call, the Cyrillic range.
    EXPECT_EQ(count, 3);
}

// FoldCase has to give what Qt's toCaseFolded gives, since part numbers and designators are
// matched without regard to case and a difference would split one part into two.
TEST(KitBom, CaseFoldingAgreesWithTheFullTables)
{
    // The texts aim at the borders of the folding: the last one has the characters next to A-Z and
    // a-z in ASCII (@, [, ` and {), × and ÷ sit among the accented Latin letters but have no case,
    // and one text starts with a letter outside the 16-bit range.
    const char* texts[] = {"RC0603FR-0710KL", "Р1-12-0,125-100 Ом±5%-Т", "ЁЖИК ёжик ЀЍЏ", "µF ΩΩ Straße",
                           "ÀÉÎ × ÷ «№ 5» — ‘x’ … €", "", "KK", "𝐀A", "[@Z`z{]"};
    // One buffer serves all the texts and starts longer than the first. FoldCase must replace what
    // it holds, so a shorter text may leave no tail of the one before.
    QString out = Q("something longer kept from before");
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const QString text = Q(t);
        mImport::kitbom::FoldCase(text, out);
        EXPECT_EQ(out, text.toCaseFolded());
    }
}

// Repeats are looked for over the whole sheet and without regard to letter case, and each is
// reported under its first spelling: "D2" and "d2" are one designator, named D2.
TEST_F(KitLoadTest, ADesignatorMetTwiceInTheSheetIsMarkedAndNamedWithItsSheetRows)
{
    // The empty first row is skipped but still counted, so list row 0 is sheet row 2. The report
    // must give sheet rows, because those are what the user finds in the file.
    load({{Q(""), Q(""), Q(""), Q("")},
          {Q("NEW-1"), Q("2"), Q(""), Q("D1,D2")},
          {Q("NEW-2"), Q("1"), Q(""), Q("d2")},          // in another row, another letter case
          {Q("NEW-3"), Q("2"), Q(""), Q("D7, D7")},      // twice in one row
          {Q("NEW-4"), Q("1"), Q(""), Q("D9")}});
    ASSERT_EQ(w->LV.count(), 4);
    // D2 marks both rows it occurs in, and D7, written twice in one cell, marks that one row.
    for (int r : {0, 1, 2}) {
        EXPECT_EQ(back(r, 15), frmLoadKit::kQtyMark) << r;
    }
    EXPECT_NE(back(3, 15), frmLoadKit::kQtyMark);
    // Two designators for a quantity of 2, but only one distinct: marked.
    EXPECT_EQ(back(2, 12), frmLoadKit::kQtyMark);
    const QString report = user->message(0).text;
    EXPECT_TRUE(report.contains(Q("Позиционные обозначения встречаются более одного раза:\nD2 (строки 2-3); D7 (строка 4)")))
        << report;
    EXPECT_EQ(w->LoadReport(), user->message(0).rawText);
}

// The order of the report is set by where a designator first appears, not by where its repeat is
// found. R3 is known to be repeated by row 3 and C5 not before row 5, yet C5 is named first.
TEST_F(KitLoadTest, RepeatedDesignatorsAreNamedInTheOrderOfTheirFirstAppearance)
{
    // C5 appears first but is repeated last; R3 is repeated three times.
    load({{Q("NEW-1"), Q("1"), Q(""), Q("C5")},
          {Q("NEW-2"), Q("1"), Q(""), Q("R3")},
          {Q("NEW-3"), Q("1"), Q(""), Q("R3")},
          {Q("NEW-4"), Q("2"), Q(""), Q("r3, C6")},
          {Q("NEW-5"), Q("1"), Q(""), Q("c5")}});
    ASSERT_EQ(w->LV.count(), 5);
    // The fourth row is marked too, although C6 beside r3 is met once: one repeated designator is
    // enough to mark the cell.
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(back(r, 15), frmLoadKit::kQtyMark) << r;
    // Neighbouring sheet rows are joined into a span and others are separated by commas: rows 2, 3
    // and 4 read "2-4", rows 1 and 5 read "1, 5".
    const QString report = user->message(0).text;
    EXPECT_TRUE(report.contains(Q("Позиционные обозначения встречаются более одного раза:\nC5 (строки 1, 5); R3 (строки 2-4)")))
        << report;
}

// Many repeated designators, each repeated in the reverse order of its first appearance: the
// report still follows the first appearances, each with its first spelling.
TEST_F(KitLoadTest, ManyRepeatedDesignatorsKeepTheOrderOfTheirFirstAppearance)
{
    const char* refs[] = {"XS9", "VD2", "R17", "C3", "DA1", "L4", "HL8", "SB5"};
    const int n = int(std::size(refs));
    Rows rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({Q("NEW-%1").arg(i), Q("1"), Q(""), Q(refs[i])});
    // This row sits between the two halves, at list index n, and proves further down that a
    // designator without a repeat is left alone.
    rows.push_back({Q("NEW-X"), Q("1"), Q(""), Q("Q1")}); // met once
    // The second half runs backwards and in lower case, so neither the order of the repeats nor
    // their spelling can give the expected report.
    for (int i = n - 1; i >= 0; --i)
        rows.push_back({Q("NEW-R%1").arg(i), Q("1"), Q(""), Q(refs[i]).toLower()});
    load(rows);
    ASSERT_EQ(w->LV.count(), 2 * n + 1);
    QStringList want;
    // With n = 8, designator i is first in sheet row i + 1 and again in row 17 - i: XS9 in rows 1
    // and 17, SB5 in rows 8 and 10.
    for (int i = 0; i < n; ++i)
        want << Q("%1 (строки %2, %3)").arg(Q(refs[i])).arg(i + 1).arg(2 * n + 1 - i);
    const QString report = user->message(0).text;
    EXPECT_TRUE(report.contains(Q("более одного раза:\n") + want.join(Q("; ")))) << report;
    EXPECT_NE(back(n, 15), frmLoadKit::kQtyMark);
}

// A part is looked up by its manufacturer's code whatever column D says. Designators decide the
// type of a row that was not found, and placeholders count as no designators at all.
TEST_F(KitLoadTest, PlaceholdersAreNoDesignatorsAndAKnownPartIsFoundWhateverColumnDHolds)
{
    // The last entry is a list made of placeholders, which must come out as empty as a single one.
    const char* placeholders[] = {"-", "—", "~", "N/A", "n/a", "  ", "- ; ~"};
    Rows rows;
    for (const char* d : placeholders)
        rows.push_back({Q("DIN912-M3"), Q("2"), Q(""), Q(d)});
    rows.push_back({Q("DIN912-M3"), Q("2"), Q(""), Q("X1 X2")}); // designators on a known PKIK row
    rows.push_back({Q("NEW-1"), Q("1"), Q(""), Q("-")});
    load(rows);
    ASSERT_EQ(w->LV.count(), int(std::size(placeholders)) + 2);
    // The bound is inclusive on purpose: it takes in the row after the placeholders, the known
    // PKIK part with real designators X1 and X2.
    for (int i = 0; i <= int(std::size(placeholders)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fore(i), kGrey);
        // The type comes from the component found, so X1 and X2 do not turn this PKIK part into
        // type 4.
        EXPECT_EQ(cell(i, 1), Q("3"));
        EXPECT_EQ(cell(i, 14), Q("200"));
        // With placeholders there is no count to compare the quantity with, and with X1 X2 the
        // count is 2, as the quantity says.
        EXPECT_EQ(back(i, 12), kWhite);
    }
    EXPECT_EQ(cell(0, 15), Q(""));
    EXPECT_EQ(cell(int(std::size(placeholders)), 15), Q("X1,X2"));
    // An unknown part with a placeholder stays of unknown kind; no second component is asked for.
    const int unknown = int(std::size(placeholders)) + 1;
    // Had "-" been taken as a designator, this row would have become type 4 with one part.
    EXPECT_EQ(cell(unknown, 1), Q("-1"));
    EXPECT_EQ(cell(unknown, 3), Q(""));
    EXPECT_EQ(cell(unknown, 15), Q(""));
}

TEST_F(KitLoadTest, TheReportTellsRowsReadSkippedWithTheirReasonAndUnresolved)
{
    // Every kind of row the report tells apart: sheet rows 1 and 9 are empty (a lone space counts
    // as nothing), row 2 is a heading though its column A is blank, rows 5 to 7 have contents but
    // no code, and rows 3, 4 and 8 are loaded.
    load({{Q(""), Q(""), Q(""), Q("")},
          {Q(""), Q("Кол."), Q("Примечание"), Q("Поз.")},
          {Q("DIN912-M3"), Q("1"), Q(""), Q("")},
          {Q("NEW-1"), Q("1"), Q(""), Q("")},
          {Q(""), Q("1"), Q("без кода"), Q("")},
          {Q(""), Q(""), Q("раздел"), Q("")},
          {Q(""), Q("2"), Q(""), Q("")},
          {Q("NEW-2"), Q("1"), Q(""), Q("")},
          {Q(" "), Q(""), Q(""), Q("")}});
    ASSERT_EQ(w->LV.count(), 3);
    const auto& box = user->message(0);
    // The numbers add up: 9 rows read are 3 loaded, 1 heading, 3 without a code and 2 empty. Of
    // the 3 loaded, NEW-1 and NEW-2 were not found.
    EXPECT_EQ(box.text, Q("Прочитано строк листа: 9\nЗагружено в список: 3\n\n"
                          "Строка 2 листа — заголовок таблицы («Кол.», «Примечание», «Поз.»), в список не загружена.\n\n"
                          "Пропущены строки без кода производителя (столбец A): 5-7\n"
                          "Пропущены пустые строки: 1, 9\n\n"
                          "Не найдено в таблице замен: 2"));
    EXPECT_EQ(box.icon, ui::vbInformation);
    EXPECT_EQ(box.title, Q("OSL"));
    // The status bar sets the loaded rows against all rows read, including those skipped.
    EXPECT_EQ(w->StBar->PanelText(1), Q("Загружено: 3 из 9"));
}

// Exports write "nan" or "???" where a part number is missing: different parts under one number
// are named in the report (the save still makes one component of them); a true repeat, with the
// same remark or none, and a number the replacement table knows, are not.
TEST_F(KitLoadTest, APartNumberOverRowsOfDifferentRemarksIsNamedInTheReport)
{
    // "NaN" falls under "nan", as codes are grouped without regard to case. The two NEW-1 rows
    // differ just by one having no remark, which does not count as a different part.
    load({{Q("nan"), Q("1"), Q("10k 0603"), Q("")},
          {Q("DIN912-M3"), Q("2"), Q("винт"), Q("")},
          {Q("NaN"), Q("1"), Q("100n 0402"), Q("")},
          {Q("nan"), Q("2"), Q("10K 0603"), Q("")},
          {Q("???"), Q("1"), Q("LED red"), Q("")},
          {Q("DIN912-M3"), Q("3"), Q("винт корпуса"), Q("")},
          {Q("nan"), Q("1"), Q("BAT54"), Q("")},
          {Q("???"), Q("1"), Q("LED green"), Q("")},
          {Q("NEW-1"), Q("1"), Q(""), Q("")},
          {Q("NEW-1"), Q("1"), Q("Диод"), Q("")}});
    // Every row is loaded; the notice in the report takes nothing out of the list.
    ASSERT_EQ(w->LV.count(), 10);
    const QString report = user->message(0).text;
    // This paragraph closes the report, and the first spelling met (nan) stands for its group.
    EXPECT_TRUE(report.endsWith(Q("\n\nОдин код производителя в строках с разными примечаниями (при сохранении — "
                                  "один компонент, количества сложатся):\nnan (строки 1, 3-4, 7); ??? (строки 5, 8)")))
        << report.toStdString();
    // DIN912-M3 has two different remarks here, but the replacement table already says which
    // component it is.
    EXPECT_FALSE(report.contains(Q("DIN912"))) << report.toStdString();
    EXPECT_FALSE(report.contains(Q("NEW-1"))) << report.toStdString();
}

// A part number made of digits is often stored in the sheet as a number. It must be read as its
// plain digits: in exponent form it would never match the code in the replacement table.
TEST_F(KitLoadTest, AWholeNumberInThePartNumberCellIsReadAsItsDigitsFromXlsxAndXls)
{
    // A second replacement row for component 100 whose code is all digits. Finding row 205 proves
    // that the cell was read digit for digit.
    db->exec(Q("INSERT INTO D28K (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
               "VALUES (205, 100, 900, '10129400000000', ?, '205', ?, '<>')"),
             {Ses().SysSuppID, Ses().SysStatID});
    xl::Application probe;
    // Numbers are passed as doubles, so the cells are numeric and not text. The third row has no
    // part number and is skipped, which makes the last row list row 3.
    const std::vector<std::vector<QVariant>> rows = {
        {10129400000000.0, 2.0, Q("винты"), Q("-")},
        {Q("NEW-1"), 1.0, QVariant(), QVariant()},
        {QVariant(), 3.0, QVariant(), Q("R1")},
        {12.5, 1.0, QVariant(), QVariant()},
        {Q("NEW-2"), 2.0, QVariant(), Q("R7, R8")}};
    const QString xlsx = bomValues(rows, Q("numbers.xlsx"));
    QStringList files{xlsx};
    QString soffice;
    for (const char* n : {"soffice", "libreoffice"})
        if (soffice.isEmpty())
            soffice = QStandardPaths::findExecutable(Q(n));
    // The .xls file is made by converting the .xlsx one, so both readers are given the same sheet.
    // The separate profile directory keeps the conversion apart from an office suite the user may
    // have open.
    if (!soffice.isEmpty()) {
        QTemporaryDir profile;
        QProcess p;
        p.start(soffice, {Q("-env:UserInstallation=file://") + profile.path(), Q("--headless"), Q("--convert-to"), Q("xls"),
                          Q("--outdir"), tmp.path(), xlsx});
        // Up to three minutes are allowed, and on failure the converter's own error text becomes
        // the test's message.
        ASSERT_TRUE(p.waitForFinished(180000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        files << tmp.filePath(Q("numbers.xls"));
    } // without an office suite only the .xlsx case runs
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // On the second pass the list is still full and the same button clears it. No row was
        // edited, so no question comes and no answer has to be prepared.
        if (w->LV.count() > 0)
            w->cmd0_Click();
        loadFile(file);
        ASSERT_EQ(w->LV.count(), 4);
        EXPECT_EQ(cell(0, 11), Q("10129400000000"));
        EXPECT_EQ(cell(0, 14), Q("205"));
        EXPECT_EQ(fore(0), kGrey);
        EXPECT_EQ(cell(0, 12), Q("2"));
        EXPECT_EQ(cell(0, 15), Q(""));
        // A part number with a fraction follows the separator that the sheet itself would show,
        // hence the expected text is built from it.
        EXPECT_EQ(cell(2, 11), Q("12") + xl::Application::decimalSeparator() + Q("5")); // as the sheet shows it
        EXPECT_EQ(cell(3, 15), Q("R7,R8"));
        EXPECT_EQ(back(3, 12), kWhite);
        // The last box is taken because the record grows with each file loaded.
        EXPECT_TRUE(user->last().text.contains(Q("Пропущены строки без кода производителя (столбец A): 3")));
    }
}

// A load lets events through between rows, which is how the click on the button can reach it while
// it is still running.
TEST_F(KitLoadTest, ALoadShowsItsProgressAndCancellingLeavesTheWindowAsBefore)
{
    chooseMnf("Yageo");
    // No answer for a report is prepared: a cancelled load must end without a message, as checked
    // below.
    user->answerOpenFile(bom({{Q("DIN912-M3"), Q("1"), Q(""), Q("")}, {Q("NEW-1"), Q("1"), Q(""), Q("")}}));
    QString progress, button;
    bool cbMnfDuring = true;
    // With a delay of 0 the lambda runs at the first chance the load gives to events, inside the
    // cmd0_Click call below. It may hold local variables by reference because that call has not
    // returned yet.
    QTimer::singleShot(0, w, [&] {
        progress = w->StBar->PanelText(1);
        button = w->cmd[0]->text();
        cbMnfDuring = w->cbMnf->isEnabled();
        w->cmd0_Click(); // the button cancels while loading
    });
    w->cmd0_Click();
    // The progress counts finished rows, and the timer came before the first one was done.
    EXPECT_EQ(progress, Q("Строка 0 из 2"));
    EXPECT_EQ(button, Q("Прервать"));
    // The manufacturer is locked from the start of the load, not just after it, because the rows
    // are being looked up under it.
    EXPECT_FALSE(cbMnfDuring);
    EXPECT_FALSE(w->Loading());
    EXPECT_EQ(w->LV.count(), 0);
    // Rows read before the cancel must not leave their unresolved state behind, or the next list
    // could not be saved.
    EXPECT_FALSE(w->MissingRow());
    EXPECT_EQ(w->cmd[0]->text(), Q("Загрузить BOM"));
    EXPECT_TRUE(w->cmd[0]->isEnabled());
    EXPECT_TRUE(w->cbMnf->isEnabled());
    EXPECT_EQ(w->windowTitle(), Q("Paking list -> Kit"));
    EXPECT_EQ(w->StBar->PanelText(1), Q("Загрузка прервана"));
    EXPECT_TRUE(user->messages().empty());
    // The workbook was let go, and the next load reads the sheet normally.
    EXPECT_EQ(Ctl().xlApp->workbookCount(), 0);
    load({{Q("DIN912-M3"), Q("1"), Q(""), Q("")}});
    EXPECT_EQ(w->LV.count(), 1);
}

// An error in the middle of a sheet takes back the whole load. Two rows were read before the third
// stopped it, and none of them may stay, as half a bill would look like a complete one.
TEST_F(KitLoadTest, ARowThatStopsTheLoadLeavesTheWindowAsBefore)
{
    chooseMnf("Yageo");
    user->answerOpenFile(bom({{Q("DIN912-M3"), Q("1"), Q(""), Q("")},
                              {Q("NEW-1"), Q("1"), Q(""), Q("R1")},
                              {Q("NEW-3"), Q("1"), Q(""), Q("R1-R9999 ").repeated(3640)},
                              {Q("NEW-2"), Q("1"), Q(""), Q("")}}));
    user->answerMsg(ui::vbOK, Q("больше, чем может содержать Кит"));
    w->cmd0_Click();
    // The message has to name the sheet row. The size comes from 3640 ranges of 9999 designators,
    // about 36.4 million, while the text itself is 3640 x 9 = 32760 characters and so stays just
    // under the 32767 an Excel cell can hold.
    EXPECT_TRUE(user->last().text.startsWith(Q("Строка 3 листа"))) << user->last().text.toStdString();
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_FALSE(w->MissingRow());
    EXPECT_EQ(w->cmd[0]->text(), Q("Загрузить BOM"));
    EXPECT_TRUE(w->cbMnf->isEnabled());
    EXPECT_FALSE(w->cmd[4]->isEnabled());
    // The workbook is closed on the error path too; a later load opens its own.
    EXPECT_EQ(Ctl().xlApp->workbookCount(), 0);
    // The same part number without the huge list loads normally, so nothing of the stopped load is
    // left.
    load({{Q("NEW-3"), Q("1"), Q(""), Q("")}});
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(cell(0, 11), Q("NEW-3"));
}

// The three ways a load ends before the sheet is opened. The manufacturer is checked first, then
// the file is asked for, and a refusal at any point leaves the window as it was.
TEST_F(KitLoadTest, ALoadWithoutManufacturerOrWithAnUnknownOneOrACancelledFileReadsNothing)
{
    load({{Q("DIN912-M3"), Q("4"), Q(""), Q("")}});
    ASSERT_EQ(w->LV.count(), 1);
    w->cmd0_Click(); // "Очистить": no pending rows, no question
    ASSERT_EQ(w->LV.count(), 0);
    // Forgets the boxes of the load above.
    user->clearRecord();

    w->cbMnf->setCurrentIndex(-1);
    // No answer for the file dialog is prepared, as the load must stop before it asks for a file.
    user->answerMsg(ui::vbOK, Q("Для загрузки необходимо определить производителя"));
    EXPECT_FALSE(w->LoadBOM());
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    EXPECT_EQ(user->last().title, Q("OSL"));

    // A manufacturer deleted since the window filled its list.
    w->cbMnf->addItem(Q("Ghost"));
    // The name is in the window's list but has no record in the database, so the choice succeeds
    // and the lookup at the load does not.
    chooseMnf("Ghost");
    user->answerMsg(ui::vbOK, Q("Новый производитель"));
    EXPECT_FALSE(w->LoadBOM());

    chooseMnf("Yageo");
    // An empty path is what a cancelled file dialog returns.
    user->answerOpenFile(QString());
    w->cmd0_Click();
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_EQ(w->cmd[0]->text(), Q("Загрузить BOM"));
    EXPECT_TRUE(w->cbMnf->isEnabled());
}

// Quantity, remark and designators do not save a row that has no part number, and spaces in column
// A count as none. With nothing loaded the window goes back to its first state instead of locking
// the manufacturer over an empty list.
TEST_F(KitLoadTest, ASheetWithoutPartNumbersLoadsNothingAndTheManufacturerCanBeChangedAgain)
{
    load({{Q(""), Q("3"), Q("примечание"), Q("R1")}, {Q("  "), Q("1"), Q(""), Q("")}});
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_EQ(w->cmd[0]->text(), Q("Загрузить BOM"));
    EXPECT_TRUE(w->cbMnf->isEnabled());
    EXPECT_FALSE(w->cmd[4]->isEnabled());
}

TEST_F(KitLoadTest, AFileThatCannotBeReadIsReportedAndTheWindowStaysUsable)
{
    // The name ends in .xlsx but the contents are plain text, so the file passes the dialog and
    // fails when it is opened.
    const QString path = tmp.filePath(Q("broken.xlsx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    f.close();
    chooseMnf("Yageo");
    user->answerOpenFile(path);
    // No text is given for this box: its wording comes from the reader, and the test relies on its
    // icon and title alone.
    user->answerMsg(ui::vbOK);
    w->cmd0_Click();
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    EXPECT_EQ(user->last().title, Q("OSL"));
    EXPECT_EQ(w->cmd[0]->text(), Q("Загрузить BOM"));
    // The button must come back after an error, since it is what starts another attempt.
    EXPECT_TRUE(w->cmd[0]->isEnabled());
    EXPECT_FALSE(w->Loading());
}

TEST_F(KitLoadTest, ClearingAsksOnlyWhenRowsHoldUnsavedWorkWhateverIsSelected)
{
    load({{Q("NEW-1"), Q("1"), Q(""), Q("")}, {Q("DIN912-M3"), Q("1"), Q(""), Q("")}});
    // The type has to be set first: without it the part number cell does not open.
    edit(0, 3, Q("PKIK"));
    edit(0, 6, Q("Винт М3х8")); // binds the row to an existing component
    ASSERT_EQ(fore(0), kBlue);
    // With nothing selected the row still counts as unsaved work, so the check looks at the whole
    // list and not at the selection.
    w->LV.SelectAll(false);
    EXPECT_TRUE(w->HasPendingRows());

    const QString question = Q("Все данные в окне будут удалены\n\nВ окне есть несохраненные данные\n\nПродолжить?");
    user->answerMsg(ui::vbCancel);
    w->cmd0_Click();
    EXPECT_EQ(user->last().text, question);
    EXPECT_EQ(user->last().buttons, ui::vbOKCancel);
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    // Cancel keeps both rows, the edited one included.
    EXPECT_EQ(w->LV.count(), 2);

    w->tbKitPN->setText(Q("KIT.9"));
    user->answerMsg(ui::vbOK);
    w->cmd0_Click();
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_FALSE(w->MissingRow());
    EXPECT_EQ(w->windowTitle(), Q("Paking list -> Kit"));
    EXPECT_EQ(w->cmd[0]->text(), Q("Загрузить BOM"));
    EXPECT_TRUE(w->cbMnf->isEnabled());
    // Clearing empties the list and leaves the kit fields alone; a successful save through the
    // button empties both.
    EXPECT_EQ(w->tbKitPN->text(), Q("KIT.9"));
    // An empty list never becomes an empty kit.
    w->tbKitKN->setText(Q("Кит"));
    EXPECT_FALSE(w->cmd[4]->isEnabled());
}

// The save button depends on both kit fields and on the rows together. Each change has to test all
// of them again, because the fields may be filled before or after the load.
TEST_F(KitLoadTest, KitFieldsTypedBeforeTheLoadEnableTheSaveOfAFullyKnownList)
{
    w->tbKitPN->setText(Q("KIT.5"));
    w->tbKitKN->setText(Q("Кит"));
    EXPECT_FALSE(w->cmd[4]->isEnabled());
    load({{Q("DIN912-M3"), Q("1"), Q(""), Q("")}});
    EXPECT_TRUE(w->cmd[4]->isEnabled());
    EXPECT_FALSE(w->MissingRow());
    // No row has designators, so their column stays hidden.
    EXPECT_EQ(w->LV.columnWidth(15), 0);
    w->tbKitKN->clear();
    EXPECT_FALSE(w->cmd[4]->isEnabled());
}

// ---------------------------------------------------------------- editing rows

TEST_F(KitLoadTest, TheMouseShowsEditableCellsOpensTheEditorAndAPressInTheListCommitsIt)
{
    load({{Q("NEW-1"), Q("1"), Q(""), Q("")}});
    // The layout has to be settled before cell rectangles are asked for, otherwise the centres
    // taken below could belong to the old size.
    w->resize(950, 400);
    QCoreApplication::processEvents();
    const QPoint k = w->LV.SubItemRect(0, 8).center();
    // The list's own signal is sent instead of moving a real pointer, so the test does not depend
    // on where the mouse is.
    emit w->LV.MouseMove(k.x(), k.y(), 0);
    EXPECT_EQ(w->HintText(), Q("DblClick - редактирование "));
    EXPECT_EQ(w->LV.Viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Column 11, the manufacturer's code from the sheet, is closed in every row state and so gives
    // the plain arrow.
    const QPoint grey = w->LV.SubItemRect(0, 11).center();
    emit w->LV.MouseMove(grey.x(), grey.y(), 0);
    EXPECT_EQ(w->LV.Viewport()->cursor().shape(), Qt::ArrowCursor);

    emit w->LV.DblClick(0, 8, 1);
    ASSERT_TRUE(w->Editing());
    w->SetEditorText(Q("2"));
    // A press elsewhere in the list ends the edit as Enter does: the typed 2 is kept, not thrown
    // away.
    emit w->LV.MouseDown(1, grey.x(), grey.y(), 0);
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(cell(0, 8), Q("2"));
    // A grey cell opens nothing.
    emit w->LV.DblClick(0, 12, 1);
    EXPECT_FALSE(w->Editing());
}

// Before the shared menu opens, the window has to register its list as the active one and store
// the text of the clicked cell, since the menu's commands read both from there.
TEST_F(KitLoadTest, ARightClickPreparesTheSharedListMenu)
{
    load({{Q("DIN912-M3"), Q("1"), Q(""), Q("")}});
    // The services are shared by the program. The copy is put back right after the click, before
    // the local variable the replacement writes to goes out of scope.
    const Services saved = Svc();
    cListView* shown = nullptr;
    Svc().ShowListContextMenu = [&](cListView& L, const QPoint&) { shown = &L; };
    // The last argument is the mouse button, 2 being the right one; the double clicks above pass
    // 1.
    emit w->LV.Click(0, 6, 2);
    Svc() = saved;
    EXPECT_EQ(shown, &w->LV);
    EXPECT_EQ(Ctl().LVActive.data(), &w->LV);
    EXPECT_EQ(Ctl().CellText, Q("Винт М3х8"));
    EXPECT_EQ(w->LV.CurrDataType(), 0);
}

// What may be edited depends on the row: a known row opens its note, an unresolved one opens the
// type first and keeps group, class and part number closed until then, and a bound one opens just
// the two cells that can change the binding.
TEST_F(KitLoadTest, EditableCellsFollowTheRowState)
{
    load({{Q("DIN912-M3"), Q("1"), Q(""), Q("")}, {Q("NEW-1"), Q("1"), Q(""), Q("")},
          {Q("NEW-2"), Q("1"), Q(""), Q("")}});
    edit(2, 3, Q("PKIK"));
    edit(2, 6, Q("Винт М3х8")); // bound: existing component
    ASSERT_EQ(fore(2), kBlue);
    // Row -1 stands for a point outside the rows and must be answered with false, not used as an
    // index.
    struct Case {
        int row, col;
        bool editable;
    } cases[] = {
        {0, 10, true},  {0, 3, false}, {0, 6, false}, {0, 9, false}, // known row: only the note
        {1, 3, true},   {1, 4, false}, {1, 5, false}, {1, 6, false}, {1, 8, true}, {1, 9, true},
        {1, 11, false}, {1, 12, false}, {1, 2, false}, {1, 14, false},
        {2, 3, false},  {2, 4, false}, {2, 8, false}, {2, 9, false}, {2, 6, true}, {2, 7, true},
        {-1, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        EXPECT_EQ(w->IsCellEditable(c.row, c.col), c.editable);
    }
    // The hint: set by an editable cell, kept over a grey cell, emptied elsewhere.
    w->IsCellEditable(1, 8);
    EXPECT_EQ(w->HintText(), Q("DblClick - редактирование "));
    w->IsCellEditable(0, 6);
    EXPECT_EQ(w->HintText(), Q("DblClick - редактирование "));
    w->IsCellEditable(1, 14);
    EXPECT_EQ(w->HintText(), Q(""));
}

// One row is taken from unresolved to complete, back and to complete again. After each edit the
// window decides anew whether columns 1 to 8 are filled, and colours the row green when they are.
TEST_F(KitLoadTest, EditsDescribeANewComponentUntilTheRowIsComplete)
{
    load({{Q("NEW-1"), Q("2"), Q("заметка"), Q("")}});
    edit(0, 3, Q("PKIK"));
    EXPECT_EQ(cell(0, 1), Q("3"));
    EXPECT_EQ(fore(0), 0);
    // The group editor proposes the first group whatever the cell holds.
    ASSERT_TRUE(w->EditCell(0, 4));
    w->EndLVCedit(false);
    EXPECT_EQ(cell(0, 4), Q("Крепеж"));
    edit(0, 5, Q("Винты"));
    // Picking a class by name also writes its ID to column 2, which is what the new component is
    // created with.
    EXPECT_EQ(cell(0, 2), QString::number(id(Q("SELECT ID FROM ClassPKIK WHERE clName = 'Винты'"))));
    edit(0, 6, Q("Винт М4х10"));
    // The part number matches no stored component, so the ID stays 0 and the row still describes a
    // new one.
    EXPECT_EQ(cell(0, 0), Q("0"));
    EXPECT_EQ(fore(0), 0); // code still empty
    // An empty value is refused silently.
    ASSERT_TRUE(w->EditCell(0, 7));
    // Spaces alone count as empty. The code is required, so the edit ends without a change and
    // without a message.
    w->SetEditorText(Q("   "));
    w->EndLVCedit(false);
    EXPECT_EQ(cell(0, 7), Q(""));
    edit(0, 7, Q("ВНТ4"));
    EXPECT_EQ(fore(0), kGreen);
    EXPECT_EQ(fore(0, 9), kGreen);
    EXPECT_EQ(fore(0, 10), frmLoadKit::kEditable);
    // A type edit empties group and class: incomplete again.
    edit(0, 3, Q("PKIR"));
    // Each type has its own class table, so the group, class and class ID chosen under PKIK have
    // no meaning under PKIR and must go.
    EXPECT_EQ(cell(0, 1), Q("4"));
    EXPECT_EQ(cell(0, 4), Q(""));
    EXPECT_EQ(cell(0, 5), Q(""));
    EXPECT_EQ(cell(0, 2), Q(""));
    EXPECT_EQ(fore(0), 0);
    // A class fills an empty group.
    const qint64 chip = cls("ClassPKIR", "Резисторы", "Чип-резисторы");
    edit(0, 5, Q("Чип-резисторы"));
    // The class knows its group, so the user may skip the group cell.
    EXPECT_EQ(cell(0, 4), Q("Резисторы"));
    EXPECT_EQ(cell(0, 2), QString::number(chip));
    EXPECT_EQ(fore(0), kGreen);
    // The description may be emptied; the note edit leaves the colours alone.
    edit(0, 9, Q("описание"));
    ASSERT_TRUE(w->EditCell(0, 9));
    // Column 9 is not needed for a complete row, so it takes an empty text where the code above
    // refused one.
    w->SetEditorText(Q(""));
    w->EndLVCedit(false);
    EXPECT_EQ(cell(0, 9), Q(""));
    edit(0, 10, Q("новая заметка"));
    EXPECT_EQ(cell(0, 10), Q("новая заметка"));
    EXPECT_EQ(fore(0), kGreen);
    // Cancel changes nothing.
    ASSERT_TRUE(w->EditCell(0, 8));
    w->SetEditorText(Q("5"));
    w->EndLVCedit(true);
    EXPECT_EQ(cell(0, 8), Q("1"));
}

// Typing a part number or code looks it up among the components of the row's type. A hit fills the
// row from the database and turns it blue; a miss cuts the link and makes the row a new component
// again.
TEST_F(KitLoadTest, APartNumberOrCodeOfAnExistingComponentBindsTheRowAndAnUnknownOneUnbindsIt)
{
    load({{Q("NEW-1"), Q("1"), Q(""), Q("")}, {Q("NEW-2"), Q("1"), Q(""), Q("")}});
    edit(0, 3, Q("PKIR"));
    edit(0, 7, Q("R10K")); // a code finds a PKIR component
    EXPECT_EQ(cell(0, 0), Q("101"));
    // The part number, class and other cells come from the component found and replace what the
    // sheet gave.
    EXPECT_EQ(cell(0, 6), Q("RC0603 10k"));
    EXPECT_EQ(cell(0, 5), Q("Резисторы"));
    EXPECT_EQ(fore(0), kBlue);
    EXPECT_EQ(fore(0, 9), kBlue);

    edit(0, 6, Q("RC0603 22k")); // matches nothing: the binding goes, the code is flagged
    EXPECT_EQ(cell(0, 0), Q("0"));
    // R10K still belongs to component 101, which the row has just left. It cannot serve for a new
    // component, so it is flagged until another code is typed.
    EXPECT_EQ(w->LV.SubItemIconIndex(0, 7), frmLoadKit::kFlagIcon);
    EXPECT_EQ(fore(0), 0); // all cells filled, but the flagged code counts as empty
    edit(0, 7, Q("R22K"));
    EXPECT_NE(w->LV.SubItemIconIndex(0, 7), frmLoadKit::kFlagIcon);
    EXPECT_EQ(fore(0), kGreen);

    // Materials are found by part number only.
    edit(1, 3, Q("MTRL"));
    edit(1, 7, Q("АМГ6"));
    // The code was typed and the ID is still 0: for this type column 7 is not searched.
    EXPECT_EQ(cell(1, 0), Q("0"));
    edit(1, 6, Q("Лист АМг6 2,0"));
    EXPECT_EQ(cell(1, 0), Q("103"));
    // For a material column 8 holds its unit, where piece parts hold a number.
    EXPECT_EQ(cell(1, 8), Q("кг"));
    EXPECT_EQ(fore(1), kBlue);
}

TEST_F(KitLoadTest, F1MakesAUniqueCodeAndTheNumberEditorKeepsDigitsOnly)
{
    load({{Q("NEW-1"), Q("1"), Q(""), Q("")}});
    edit(0, 3, Q("PKIK"));
    ASSERT_TRUE(w->EditCell(0, 7));
    // The same line editor is used for each text cell, so this pointer stays good through the
    // later edits of the test.
    auto* tb = qobject_cast<QLineEdit*>(w->CurrEditor());
    ASSERT_TRUE(tb);
    tb->setText(Q("ВНТ"));
    // F1 takes the typed text as a prefix and adds the first free number.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(tb, &f1);
    EXPECT_EQ(tb->text(), Q("ВНТ2")); // ВНТ1 is taken
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(tb, &enter);
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(cell(0, 7), Q("ВНТ2"));

    ASSERT_TRUE(w->EditCell(0, 8));
    tb->clear();
    for (const char* key : {"2", "a", ".", "5"}) {
        // The key code is 0, so the filter can judge the typed character alone.
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, Q(key));
        QApplication::sendEvent(tb, &k);
    }
    // Of the four keys the letter is dropped and the point becomes the locale's comma, which
    // leaves "2,5".
    EXPECT_EQ(tb->text(), Q("2,5"));
    // Escape gives the edit up, and the cell keeps its old value.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(tb, &esc);
    EXPECT_EQ(cell(0, 8), Q("1"));

    // The unit of a material is typed as letters.
    edit(0, 3, Q("MTRL"));
    ASSERT_TRUE(w->EditCell(0, 8));
    tb->clear();
    for (const char* key : {"к", "г"}) {
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, Q(key));
        QApplication::sendEvent(tb, &k);
    }
    EXPECT_EQ(tb->text(), Q("кг"));
    w->EndLVCedit(false);
    EXPECT_EQ(cell(0, 8), Q("кг"));
}

// The choosers fill type, group and class for many rows at once. Known and bound rows take these
// from the database, so they are passed over even when they are selected.
TEST_F(KitLoadTest, TheChoosersApplyToSelectedRowsThatAreNeitherKnownNorBound)
{
    load({{Q("NEW-1"), Q("1"), Q(""), Q("")}, {Q("DIN912-M3"), Q("1"), Q(""), Q("")}, {Q("NEW-2"), Q("1"), Q(""), Q("")}});
    // The second row is a known part and is selected on purpose, to show that it is left alone.
    select({0, 1});
    EXPECT_FALSE(w->cmd[3]->isEnabled()); // nothing chosen yet
    w->cbType->setCurrentIndex(0);
    w->cbType_Click();
    EXPECT_TRUE(w->cmd[3]->isEnabled());
    ASSERT_EQ(w->cbGroup->findText(Q("Крепеж")), 0);
    w->cbGroup->setCurrentIndex(0);
    // The order matters: the type fills the group list and the group fills the class list, so each
    // must be handled before the next can be chosen.
    w->cbGroup_Click();
    w->cbClass->setCurrentIndex(w->cbClass->findText(Q("Винты")));
    w->cbClass_Click();
    w->ApplyToSelected();
    const QString clsId = QString::number(id(Q("SELECT ID FROM ClassPKIK WHERE clName = 'Винты'")));
    EXPECT_EQ(cell(0, 1), Q("3"));
    EXPECT_EQ(cell(0, 2), clsId);
    EXPECT_EQ(cell(0, 3), Q("PKIK"));
    EXPECT_EQ(cell(0, 4), Q("Крепеж"));
    EXPECT_EQ(cell(0, 5), Q("Винты"));
    EXPECT_EQ(fore(0), 0); // no completeness test here
    EXPECT_EQ(fore(1), kGrey); // known row untouched
    EXPECT_EQ(cell(2, 3), Q("")); // not selected
    // The next edit decides: all cells 1 to 8 filled.
    edit(0, 7, Q("НОВ1"));
    // The part number was already in column 6 from the sheet, so the code was the last cell to be
    // filled.
    EXPECT_EQ(fore(0), kGreen);

    // Another type: its groups replace the list and the class of the old type is forgotten.
    w->cbType->setCurrentIndex(1);
    w->cbType_Click();
    // The class list stays empty until a group of the new type is chosen.
    EXPECT_EQ(w->cbClass->count(), 0);
    select({2});
    w->ApplyToSelected();
    EXPECT_EQ(cell(2, 1), Q("4"));
    // No class was chosen for the new type, so 0 is written. Keeping the old ID would point into
    // the class table of another type.
    EXPECT_EQ(cell(2, 2), Q("0"));
    EXPECT_EQ(cell(2, 5), Q(""));
}

TEST_F(KitLoadTest, CtrlZPutsBackTheSpreadsheetValuesOfSelectedRowsWithoutARow)
{
    load({{Q("NEW-1"), Q("1"), Q("длинная заметка"), Q("")}, {Q("DIN912-M3"), Q("1"), Q("з"), Q("")}});
    completeNewPkik(0, "Винт М5", "ВНТ5");
    edit(0, 10, Q("другая"));
    ASSERT_EQ(fore(0), kGreen);
    // Both rows are selected, but the known one has a replacement row and must be passed over.
    select({0, 1});
    // The control key is held through the session's flag, and 0x5A is the key code of Z. The flag
    // is dropped again right after, so that no later step sees Ctrl pressed.
    Ses().CtrlDown = true;
    w->LV.KeyDown(0x5A, 2);
    Ses().CtrlDown = false;
    // The part number goes back to the sheet's code, and the typed code and note give way to what
    // the load had put there.
    EXPECT_EQ(cell(0, 6), Q("NEW-1"));
    EXPECT_EQ(cell(0, 7), Q(""));
    EXPECT_EQ(cell(0, 8), Q("1"));
    EXPECT_EQ(cell(0, 10), Q("длинная заметка"));
    // The reset leaves -1 as the text colour, not the 0 an unresolved row has after a load.
    EXPECT_EQ(fore(0), -1);
    EXPECT_EQ(fore(1), kGrey);
    EXPECT_EQ(cell(1, 6), Q("Винт М3х8"));
}

// ---------------------------------------------------------------- replacement-table rows and the kit

TEST_F(KitLoadTest, AddingCreatesNewComponentsAndKitRowsOfTheManufacturer)
{
    // Three unknown parts for three outcomes: the first becomes a new component, the second is
    // bound to an existing one, and the third is left out to keep the save blocked.
    load({{Q("NEW-1"), Q("2"), Q(""), Q("")}, {Q("NEW-2"), Q("1"), Q(""), Q("")}, {Q("NEW-3"), Q("1"), Q(""), Q("")}});
    completeNewPkik(0, "Винт М5", "ВНТ5");
    edit(0, 9, Q("нерж."));
    edit(1, 3, Q("PKIR"));
    edit(1, 6, Q("RC0603 10k")); // existing component without a Yageo row of this code
    ASSERT_EQ(fore(1), kBlue);
    select({0, 1});
    EXPECT_TRUE(w->cmd[2]->isEnabled());
    w->cmd2_Click();

    const qint64 pkik = id(Q("SELECT ID FROM PKIK WHERE PartNumb = 'Винт М5'"));
    ASSERT_NE(pkik, 0);
    EXPECT_EQ(value(Q("SELECT KodName FROM PKIK WHERE ID = ?"), {pkik}).toString(), Q("ВНТ5"));
    EXPECT_EQ(value(Q("SELECT Descript FROM PKIK WHERE ID = ?"), {pkik}).toString(), Q("нерж."));
    EXPECT_EQ(value(Q("SELECT ClassID FROM PKIK WHERE ID = ?"), {pkik}).toLongLong(),
              id(Q("SELECT ID FROM ClassPKIK WHERE clName = 'Винты'")));
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT * FROM D28K WHERE PKIID = ?"), {pkik});
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(Q("MnfID")).toLongLong(), 900);
    // The replacement row carries the sheet's code and the chosen manufacturer. These two are what
    // a later load looks the part up by.
    EXPECT_EQ(rs.Fields(Q("PartMnf")).toString(), Q("NEW-1"));
    EXPECT_EQ(rs.Fields(Q("SuppID")).toLongLong(), Ses().SysSuppID);
    EXPECT_EQ(rs.Fields(Q("PartSupp")).toString(), Q("<>"));
    EXPECT_EQ(rs.Fields(Q("StatID")).toLongLong(), Ses().KitStatID);
    EXPECT_EQ(rs.Fields(Q("Descript")).toString(), Q("KIT item"));
    EXPECT_EQ(rs.Fields(Q("ExtIDlink")).toString(), Q("<>"));
    EXPECT_EQ(cell(0, 0), QString::number(pkik));
    // The new IDs are written back into the list, which turns the row into a known one without
    // another load.
    EXPECT_EQ(cell(0, 14), rs.Fields(Q("ID")).toString());
    EXPECT_EQ(fore(0), kGrey);
    EXPECT_EQ(fore(0, 10), frmLoadKit::kEditable);
    EXPECT_EQ(back(0, 0), kWhite);
    // An added row loses its selection, so a second click on the button does not take it again.
    EXPECT_FALSE(w->LV.ItemSelected(0));

    // The bound row gets its row only; no second component.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM PKIR WHERE PartNumb = 'RC0603 10k'")), 1);
    // PKIR parts have their replacement rows in D28R, PKIK parts in D28K. The row is tied to
    // component 101, the one already stored.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM D28R WHERE PKIID = 101 AND PartMnf = 'NEW-2' AND StatID = ?"), {Ses().KitStatID}), 1);
    EXPECT_EQ(fore(1), kGrey);
    // A known row can no longer be edited but for its note.
    EXPECT_FALSE(w->IsCellEditable(0, 6));
    EXPECT_TRUE(w->IsCellEditable(0, 10));

    // Row 2 still has no row: no save.
    w->tbKitPN->setText(Q("KIT.2"));
    w->tbKitKN->setText(Q("Кит 2"));
    EXPECT_TRUE(w->MissingRow());
    // Both kit fields are filled, so it is the third row alone that keeps the button off.
    EXPECT_FALSE(w->cmd[4]->isEnabled());
}

// Rows are added in order, and the first failure ends the run: the second row is complete and
// could be created, but it must not be reached.
TEST_F(KitLoadTest, AComponentThatCannotBeCreatedStopsTheAdding)
{
    load({{Q("NEW-1"), Q("1"), Q(""), Q("")}, {Q("NEW-2"), Q("1"), Q(""), Q("")}});
    completeNewPkik(0, "Винт М5", "ВНТ5");
    completeNewPkik(1, "Винт М6", "ВНТ6");
    // Makes message 0 the first box of the adding, not the report of the load.
    user->clearRecord();
    // A code longer than its column refuses the component.
    w->LV.ItemText(7, 0, QString(300, QLatin1Char('Z')));
    select({0, 1});
    user->answerMsg(ui::vbOK); // CreatrItem's own box
    user->answerMsg(ui::vbOK, Q("Ошибка при создании нового компонента"));
    w->AddToD28();
    EXPECT_EQ(user->message(0).title, Q("CreatrItem"));
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    // Both part numbers are looked for, so neither a half-made first component nor a second one
    // may exist.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM PKIK WHERE PartNumb IN ('Винт М5', 'Винт М6')")), 0);
    // The second row stays complete and can be added once the first is put right.
    EXPECT_EQ(fore(1), kGreen);
}

// Amounts are stored in two ways: a PKIK part gets one line with the sum of its rows, a PKIR part
// one line for each piece.
TEST_F(KitLoadTest, SavingAKnownListWritesOneLinePerComponentAndSignsTheNewKit)
{
    load({{Q("DIN912-M3"), Q("2"), Q(""), Q("")},
          {Q("DIN912-M3"), Q("3"), Q(""), Q("")},
          {Q("RC0603FR-0710KL"), Q("2"), Q(""), Q("R1 R2")},
          {Q("RC0603FR-0710KL"), Q("1"), Q(""), Q("R7")}});
    // Every row is known, but both kit fields are still empty; the button comes on when the second
    // of them is filled.
    EXPECT_FALSE(w->cmd[4]->isEnabled());
    w->tbKitPN->setText(Q("KIT.7"));
    EXPECT_FALSE(w->cmd[4]->isEnabled());
    w->tbKitKN->setText(Q("Кит модуля"));
    ASSERT_TRUE(w->cmd[4]->isEnabled());

    user->answerMsg(ui::vbOK, Q("Кит KIT.7   Кит модуля  успешно сохранен в Базе"));
    w->cmd4_Click();
    EXPECT_EQ(user->last().icon, ui::vbInformation);
    EXPECT_EQ(user->last().title, Q("Создание спецификации"));

    const qint64 kit = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.7'"));
    ASSERT_NE(kit, 0);
    EXPECT_EQ(value(Q("SELECT ClassID FROM DSI WHERE ID = ?"), {kit}).toLongLong(), Ses().ClsKitID);
    EXPECT_EQ(value(Q("SELECT KodName FROM DSI WHERE ID = ?"), {kit}).toString(), Q("Кит модуля"));
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = ?"), {kit}).toInt(), 1);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcK WHERE AssmID = ?"), {kit}), 1);
    // Two rows of 2 and 3 pieces end in one line of 5.
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = ? AND PartID = 200"), {kit}).toInt(), 5);
    EXPECT_EQ(value(Q("SELECT PozN FROM SpcK WHERE AssmID = ?"), {kit}).toString(), Q("0"));
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT RefDes FROM SpcR WHERE AssmID = ? AND PartID = 201 ORDER BY ID"), {kit});
    QStringList refs;
    for (; !rs.Eof(); rs.MoveNext())
        refs << rs.Fields(0).toString();
    // Rows of 2 and 1 pieces give three lines, numbered 1 to 3 through both rows. The sheet's own
    // R1, R2 and R7 are not written here.
    EXPECT_EQ(refs, (QStringList{Q("1"), Q("2"), Q("3")}));

    // Back to the empty state, the manufacturer still chosen.
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_EQ(w->cmd[0]->text(), Q("Загрузить BOM"));
    EXPECT_FALSE(w->cmd[4]->isEnabled());
    EXPECT_EQ(w->tbKitPN->text(), Q(""));
    EXPECT_EQ(w->tbKitKN->text(), Q(""));
    EXPECT_TRUE(w->cbMnf->isEnabled());
    // The choice is kept so that the next bill of the same manufacturer can be loaded at once.
    EXPECT_EQ(w->cbMnf->currentText(), Q("Yageo"));
}

TEST_F(KitLoadTest, FractionalAmountsOfPieceRowsAreNamedAndAskedBeforeAnythingIsWritten)
{
    load({{Q("DIN912-M3"), Q("2,5"), Q(""), Q("")},
          {Q("RC0603FR-0710KL"), Q("1.5"), Q(""), Q("")},
          {Q("DIN912-M3"), Q("1"), Q(""), Q("")}});
    ASSERT_EQ(w->LV.count(), 3);
    ASSERT_FALSE(w->MissingRow());
    w->tbKitPN->setText(Q("KIT.9"));
    w->tbKitKN->setText(Q("Кит дробный"));

    user->answerMsg(ui::vbCancel, Q("Дробное количество"));
    EXPECT_FALSE(w->SaveKit());
    const auto box = user->last();
    // The third row has a whole amount and is not listed. The point of "1.5" is shown as the
    // locale's comma, since the list already holds it that way.
    EXPECT_EQ(box.text, Q("Количество покупных изделий записывается в Кит целым числом.\nДробное количество в строках:\n\n"
                          "Винт М3х8   ВНТ1  2,5 \u2192 3\nRC0603 10k   R10K  1,5 \u2192 2\n\n"
                          "Округлить количество и сохранить Кит?"));
    EXPECT_EQ(box.buttons, ui::vbOKCancel);
    EXPECT_EQ(box.icon, ui::vbQuestion);
    EXPECT_EQ(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.9'")), 0); // not even the kit item
    EXPECT_EQ(w->LV.count(), 3);

    user->answerMsg(ui::vbOK, Q("Дробное количество")).answerMsg(ui::vbOK, Q("успешно сохранен"));
    EXPECT_TRUE(w->SaveKit());
    const qint64 kit = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.9'"));
    // A half goes up: 2,5 gives 3, not the 2 of rounding to even, and with the third row's 1 the
    // line holds 4.
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = ? AND PartID = 200"), {kit}).toInt(), 4);
    // 1,5 becomes 2, hence two lines of one piece each.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = ? AND PartID = 201"), {kit}), 2);
}

TEST_F(KitLoadTest, AnExistingKitIsReplacedOnlyAfterBothQuestions)
{
    // Packs three counts into one number, hundreds for SpcR, tens for SpcM and units for SpcK, so
    // that one comparison covers them all. It works as long as no count passes 9.
    const auto kitLines = [&] {
        return count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 60")) * 100
               + count(Q("SELECT COUNT(*) FROM SpcM WHERE AssmID = 60")) * 10
               + count(Q("SELECT COUNT(*) FROM SpcK WHERE AssmID = 60"));
    };
    // The stored kit starts with two SpcR lines, one SpcM line and no SpcK line.
    ASSERT_EQ(kitLines(), 210);
    load({{Q("DIN912-M3"), Q("4"), Q(""), Q("")}});
    w->tbKitPN->setText(Q("KIT.1"));
    w->tbKitKN->setText(Q("Кит платы"));

    user->answerMsg(ui::vbCancel);
    EXPECT_FALSE(w->SaveKit());
    EXPECT_EQ(user->last().text, Q("Кит KIT.1   Кит платы  уже имеется в Базе\n\nЗаменить содержимое Кита в Базе?"));
    EXPECT_EQ(user->last().icon, ui::vbQuestion);
    EXPECT_EQ(user->last().buttons, ui::vbOKCancel);
    // The first question is accepted and the second refused; the old lines must survive this as
    // well.
    user->answerMsg(ui::vbOK).answerMsg(ui::vbCancel);
    EXPECT_FALSE(w->SaveKit());
    EXPECT_EQ(user->last().title, Q("Удаление содержимого Кита"));
    EXPECT_EQ(user->last().text, Q("              Внимание!\n\nВсе записи в спецификации KIT.1  Кит платы будут удалены!"
                                   "\n\nВы уверены, что хотите это сделать?"));
    EXPECT_EQ(kitLines(), 210);
    EXPECT_EQ(w->LV.count(), 1);

    user->answerMsg(ui::vbOK).answerMsg(ui::vbOK).answerMsg(ui::vbOK, Q("успешно сохранен"));
    EXPECT_TRUE(w->SaveKit());
    // One SpcK line is left, so the old lines were removed and not added to.
    EXPECT_EQ(kitLines(), 1);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = 60")).toInt(), 4);
}

// A quantity the kit writer cannot read, or a row without its replacement-table row, holds the
// save back: the button stays off while one remains, and the save itself names the rows by their
// sheet row and value before it asks or writes anything.
TEST_F(KitLoadTest, RowsTheKitWriterCannotTakeHoldTheSaveBackAndAreNamedWithTheirSheetRows)
{
    load({{Q("DIN912-M3"), Q("4"), Q(""), Q("")},
          {Q("RC0603FR-0710KL"), Q("312 g"), Q(""), Q("")},
          {Q("DIN912-M3"), Q("много"), Q(""), Q("")}});
    ASSERT_EQ(back(1, 12), frmLoadKit::kQtyMark);
    // Every part is known, so it is the quantities alone that hold the save back here.
    ASSERT_FALSE(w->MissingRow());
    w->tbKitPN->setText(Q("KIT.1"));
    w->tbKitKN->setText(Q("Кит платы"));
    EXPECT_FALSE(w->cmd[4]->isEnabled());
    EXPECT_EQ(w->UnsavableRows(), (QStringList{Q("строка 2: количество «312 g»"), Q("строка 3: количество «много»")}));

    const qint64 items = count(Q("SELECT COUNT(*) FROM DSI"));
    user->clearRecord();
    user->answerMsg(ui::vbOK);
    EXPECT_FALSE(w->SaveKit());
    // A single box: the refusal comes before the question about replacing KIT.1, so the user does
    // not agree to a deletion that cannot be followed by a save.
    ASSERT_EQ(user->messages().size(), 1u);
    EXPECT_EQ(user->last().text, Q("Кит не сохранен. Эти строки нельзя записать в Кит:\n\n"
                                   "строка 2: количество «312 g»\nстрока 3: количество «много»"));
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    EXPECT_EQ(user->last().title, Q("Создание спецификации"));
    // Nothing written, the old lines kept, the window as it was.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM DSI")), items);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 60")), 2);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcM WHERE AssmID = 60")), 1);
    EXPECT_EQ(w->LV.count(), 3);

    // Corrected in place, the rows let the save go.
    edit(1, 12, Q("3"));
    // One of the two rows is still wrong, and one is enough to keep the button off.
    EXPECT_FALSE(w->cmd[4]->isEnabled());
    edit(2, 12, Q("1"));
    EXPECT_TRUE(w->cmd[4]->isEnabled());

    // A row without its replacement-table row is refused by the save itself, whatever the button.
    w->LV.ItemText(14, 0, Q("0"));
    EXPECT_EQ(w->UnsavableRows(), QStringList{Q("строка 1: код производителя «DIN912-M3» без строки таблицы замен")});
    user->answerMsg(ui::vbOK, Q("без строки таблицы замен"));
    EXPECT_FALSE(w->SaveKit());
    // No line may point to part 0, in either table.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcK WHERE PartID = 0")) + count(Q("SELECT COUNT(*) FROM SpcR WHERE PartID = 0")), 0);
}

// A line the kit writer refuses on the way rolls the whole save back: the kit item it created
// with the lines before, or the old contents of the kit it replaced, stay as they were.
TEST_F(KitLoadTest, ARowTheKitWriterRefusesRollsTheWholeSaveBackWithTheKitItem)
{
    // The first text is for SQLite, the second for PostgreSQL, where a trigger needs a function of
    // its own. Either way each insert into SpcR fails, while SpcK still takes lines.
    db->execNative(Q("CREATE TRIGGER refuse_spcr BEFORE INSERT ON SpcR BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                   Q("CREATE FUNCTION refuse_spcr() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql;"
                     "CREATE TRIGGER refuse_spcr BEFORE INSERT ON SpcR FOR EACH ROW EXECUTE FUNCTION refuse_spcr();"));
    // The order counts: the SpcK line is written before the SpcR one is refused, so there is
    // something to roll back.
    load({{Q("DIN912-M3"), Q("4"), Q(""), Q("")}, {Q("RC0603FR-0710KL"), Q("2"), Q(""), Q("R1 R2")}});
    ASSERT_TRUE(w->UnsavableRows().isEmpty());
    struct Case {
        const char* pn;
        int questions; // replacing asks twice
    };
    // KIT.77 does not exist and KIT.1 does, which covers both a kit item just created and old
    // contents just deleted.
    for (const Case c : {Case{"KIT.77", 0}, Case{"KIT.1", 2}}) {
        SCOPED_TRACE(c.pn);
        w->tbKitPN->setText(Q(c.pn));
        w->tbKitKN->setText(Q("Кит платы"));
        ASSERT_TRUE(w->cmd[4]->isEnabled());
        const qint64 items = count(Q("SELECT COUNT(*) FROM DSI"));
        // The three line counts are packed into one number again, this time with two digits each
        // for SpcR and SpcM.
        const qint64 lines = count(Q("SELECT COUNT(*) FROM SpcK")) * 10000 + count(Q("SELECT COUNT(*) FROM SpcR")) * 100
                             + count(Q("SELECT COUNT(*) FROM SpcM"));
        user->clearRecord();
        for (int q = 0; q < c.questions; ++q)
            user->answerMsg(ui::vbOK);
        user->answerMsg(ui::vbOK); // the writer's error
        user->answerMsg(ui::vbOK, Q("Ошибка при добавлении RC0603 10k   R10K  в Кит\n(строка 2 листа)"));
        w->cmd4_Click();
        const auto boxes = user->messages();
        ASSERT_EQ(boxes.size(), size_t(c.questions + 2));
        // The writer's own box follows the questions directly, so their number is also its index.
        EXPECT_EQ(boxes[size_t(c.questions)].title, Q("KitAddItem"));
        EXPECT_EQ(boxes.back().title, Q("Создание спецификации"));
        EXPECT_EQ(boxes.back().icon, ui::vbExclamation);
        EXPECT_EQ(count(Q("SELECT COUNT(*) FROM DSI")), items);
        EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcK")) * 10000 + count(Q("SELECT COUNT(*) FROM SpcR")) * 100
                      + count(Q("SELECT COUNT(*) FROM SpcM")),
                  lines);
        // The transaction must be closed on the error path too. One left open would take in
        // whatever the program writes next.
        EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
        EXPECT_EQ(w->LV.count(), 2);
        EXPECT_EQ(w->tbKitPN->text(), Q(c.pn));
        // Rows and kit fields are untouched, so the user can try again without another load.
        EXPECT_TRUE(w->cmd[4]->isEnabled());
    }
    EXPECT_EQ(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.77'")), 0);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 60")), 2);
}

TEST_F(KitLoadTest, TheKitIsNeverWrittenIntoAnItemOfAnotherClassNorByAUserWithoutTheRight)
{
    load({{Q("DIN912-M3"), Q("1"), Q(""), Q("")}});
    // This part number belongs to an assembly that is not a kit, and its own lines must not be
    // replaced.
    w->tbKitPN->setText(Q("АБВГ.1"));
    w->tbKitKN->setText(Q("Блок"));
    user->answerMsg(ui::vbOK, Q("не является Китом"));
    EXPECT_FALSE(w->SaveKit());
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcK WHERE AssmID = 10 AND PartID = 200")), 1);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = 10")).toInt(), 4);

    // The set-up gives the right 0x200; 0x4500 is 0x4000 + 0x400 + 0x100 and lacks that bit.
    Ses().UserRights = 0x4500;
    w->tbKitPN->setText(Q("KIT.8"));
    user->answerMsg(ui::vbOK, Q("Отсутствует право"));
    EXPECT_FALSE(w->SaveKit());
    EXPECT_EQ(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.8'")), 0);
}

TEST_F(KitLoadTest, AnEmptyKitOfThatPartNumberIsFilledWithoutAQuestion)
{
    // A kit item without lines has nothing to lose, so neither of the two questions is asked.
    dsi(61, clsKit, "KIT.3", "Пустой кит", 0);
    // The same code that stays unresolved under Yageo is found under Murata.
    load({{Q("GRM188R71H104"), Q("1"), Q(""), Q("C5")}}, "Murata");
    w->tbKitPN->setText(Q("KIT.3"));
    w->tbKitKN->setText(Q("Пустой кит"));
    user->answerMsg(ui::vbOK, Q("успешно сохранен"));
    EXPECT_TRUE(w->SaveKit());
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 61 AND PartID = 203")), 1);
    // An item that existed before is signed as well, not just one the save creates.
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = 61")).toInt(), 1);
}

TEST_F(KitLoadTest, EveryCallOpensAnotherWindowThatRegistersItselfAndItsList)
{
    // The function makes a new window on each call and does not bring an open one to the front.
    QPointer<frmLoadKit> second = mImport::ShowLoadKit();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), w.data());
    EXPECT_TRUE(Ctl().colForms.Contains(second.data()));
    EXPECT_TRUE(Ctl().colLV.Contains(second->LV.hWnd()));
    EXPECT_EQ(second->windowTitle(), Q("Paking list -> Kit"));
    EXPECT_EQ(second->cmd[0]->text(), Q("Загрузить BOM"));
    EXPECT_EQ(second->cbMnf->currentIndex(), -1);
    EXPECT_GE(second->cbMnf->findText(Q("Yageo")), 0);
    // "<>" is what the replacement table holds in place of a value, so it is not offered as a
    // manufacturer.
    EXPECT_EQ(second->cbMnf->findText(Q("<>")), -1);
    EXPECT_EQ(second->cbType->count(), 3);
    EXPECT_EQ(second->width(), 950);
    // Taken before the window is deleted and used afterwards just as a key to look up, never
    // followed.
    QWidget* lv = second->LV.hWnd();
    delete second.data();
    EXPECT_FALSE(Ctl().colLV.Contains(lv));
}

// A window that cannot fill its manufacturer list is of no use, and a failure this early is taken
// as fatal: the error is shown, the database is closed and all windows are unloaded.
TEST_F(KitLoadTest, AWindowThatFailsToLoadEndsTheProgram)
{
    // With the table gone, the query for the manufacturers fails while the window is being built.
    db->exec(Q("DROP TABLE Mnf"));
    user->answerMsg(ui::vbOK);
    frmLoadKit* broken = mImport::ShowLoadKit();
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(user->last().title, Q("frmLoadKit:Load"));
    EXPECT_EQ(user->last().icon, ui::vbCritical);
    EXPECT_FALSE(Ses().DB);
    // Windows closed with deleteLater go when the event loop gets to them. No loop runs here, so
    // the waiting deletions are carried out by hand before the pointer is tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w); // the closing steps unloaded every window
}

// ---------------------------------------------------------------- texts as real sheets hold them

TEST_F(KitLoadTest, InvisibleCharactersNeitherHideAKnownPartNorMakeADuplicate)
{
    // Cells copied from web pages or catalogues bring tabs, line ends, no-break and thin spaces,
    // zero-width spaces and byte order marks. All of them must be gone before the lookup, or a
    // known part would not be found.
    load({{Q("\t\nDIN912-M3"), Q("2"), Q(""), Q("")},
          {Q("RC0603FR-0710KL\u00a0"), Q("\u00a02 "), Q(""), Q("R1\nR2")},
          {Q("\u200b\ufeffDIN912-M3\r\n"), Q("1"), Q("крепеж\t\u2009корпуса\u000b"), Q("")},
          {Q("NEW\u00a0\u00a0PART\u2009X\t"), Q("1"), Q(""), Q("")}});
    ASSERT_EQ(w->LV.count(), 4);
    struct Row {
        const char* mpn;
        const char* d28;
        const char* qty;
        const char* remark;
        const char* refs;
    } rows[] = {
        {"DIN912-M3", "200", "2", "", ""},
        {"RC0603FR-0710KL", "201", "2", "", "R1,R2"},
        {"DIN912-M3", "200", "1", "крепеж корпуса", ""},
        {"NEW PART X", "0", "1", "", ""},
    };
    // In the last row the two no-break spaces inside the code become one plain space and the thin
    // space becomes another, so the code reads "NEW PART X".
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell(i, 11), Q(rows[i].mpn));
        EXPECT_EQ(cell(i, 14), Q(rows[i].d28));
        EXPECT_EQ(cell(i, 12), Q(rows[i].qty));
        // The quantity with a no-break space in front is a plain 2, and the line break between R1
        // and R2 separates two designators, so the two agree.
        EXPECT_EQ(back(i, 12), kWhite);
        EXPECT_EQ(cell(i, 13), Q(rows[i].remark));
        EXPECT_EQ(cell(i, 15), Q(rows[i].refs));
    }
    EXPECT_EQ(fore(0), kGrey);
    EXPECT_EQ(cell(3, 6), Q("NEW PART X"));
    EXPECT_TRUE(w->LoadReport().endsWith(Q("Не найдено в таблице замен: 1")));
}

TEST_F(KitLoadTest, RowsWhosePartNumberIsADashOrDNPAreSkippedAndNamedInTheReport)
{
    // A dash, DNP in either case and N/A mean that nothing is placed there. Such rows are left out
    // even when they have a quantity or designators.
    load({{Q("DIN912-M3"), Q("2"), Q(""), Q("")},
          {Q("-"), Q(""), Q(""), Q("R5")},
          {Q("DNP"), Q(""), Q(""), Q("C1 C2 C3 C4 C5")},
          {Q(" dnp "), Q("1"), Q(""), Q("")},
          {Q("\u2014"), Q("1"), Q(""), Q("")},
          {Q("RC0603FR-0710KL"), Q("1"), Q(""), Q("R1")},
          {Q("N/A"), Q("1"), Q(""), Q("R1")}});
    ASSERT_EQ(w->LV.count(), 2);
    EXPECT_EQ(cell(0, 11), Q("DIN912-M3"));
    EXPECT_EQ(cell(1, 11), Q("RC0603FR-0710KL"));
    // The skipped rows do not count as unresolved, otherwise a bill with one DNP line could never
    // be saved.
    EXPECT_FALSE(w->MissingRow());
    // R1 of the skipped row is no repeat.
    EXPECT_EQ(back(1, 15), kWhite);
    // Skipped rows are grouped by reason and given as sheet rows: 2 to 5 and 7. Row 6 between them
    // is the loaded resistor.
    EXPECT_EQ(user->message(0).text,
              Q("Прочитано строк листа: 7\nЗагружено в список: 2\n\n"
                "Пропущены строки с «-» или «DNP» вместо кода производителя (не устанавливаются): 2-5, 7\n\n"
                "Не найдено в таблице замен: 0"));
    // A list of the placed rows only can be saved.
    w->tbKitPN->setText(Q("KIT.5"));
    w->tbKitKN->setText(Q("Кит без DNP"));
    EXPECT_TRUE(w->cmd[4]->isEnabled());
}

TEST_F(KitLoadTest, ARowWithoutQuantityIsRefusedAtTheSaveWithItsSheetRowNamed)
{
    load({{Q("Part"), Q("Qty"), Q(""), Q("Ref")},
          {Q("DIN912-M3"), Q(""), Q(""), Q("")},
          {Q("RC0603FR-0710KL"), Q(""), Q(""), Q("R1 R2 R3 R4")},
          {Q("RC0603FR-0710KL"), Q("1"), Q(""), Q("R9")}});
    ASSERT_EQ(w->LV.count(), 3); // the heading row is left out
    EXPECT_EQ(back(0, 12), frmLoadKit::kQtyMark);
    w->tbKitPN->setText(Q("KIT.7"));
    w->tbKitKN->setText(Q("Кит модуля"));
    // An empty quantity is marked but leaves the button on, unlike a text such as "312 g": the
    // save itself can ask about it or name the row.
    ASSERT_TRUE(w->cmd[4]->isEnabled());
    user->clearRecord();
    user->answerMsg(ui::vbOK);
    EXPECT_FALSE(w->SaveKit());
    // One refusal and no question. Row 2 has no designators to count, so the save cannot go on
    // whatever the user would answer for row 3.
    ASSERT_EQ(user->messages().size(), 1u);
    EXPECT_EQ(user->last().text, Q("Не указано количество:\n\nстрока 2 листа: DIN912-M3\n\n"
                                   "Кит не сохранен. Укажите количество в этих строках (ячейка Qty)."));
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    EXPECT_EQ(user->last().title, Q("Создание спецификации"));
    EXPECT_EQ(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.7'")), 0);
    EXPECT_EQ(cell(0, 12), Q(""));

    // The user types the quantity in: a text that is no number stays marked, a number is taken.
    EXPECT_FALSE(w->IsCellEditable(2, 12));
    // The quantity cell is open just because it is marked. A refused text keeps the mark, and with
    // it the cell stays open for another try.
    edit(0, 12, Q("2 шт"));
    EXPECT_EQ(back(0, 12), frmLoadKit::kQtyMark);
    edit(0, 12, Q("2"));
    EXPECT_EQ(cell(0, 12), Q("2"));
    EXPECT_EQ(back(0, 12), kWhite);
    // Once the quantity is a proper number the cell closes again, as in any other known row.
    EXPECT_FALSE(w->IsCellEditable(0, 12));
    // The row with designators is asked about now that nothing else stands in the way: R1 to R4
    // offer a quantity of 4.
    user->answerMsg(ui::vbYes, Q("R1,R2,R3,R4 \u2192 4")).answerMsg(ui::vbOK, Q("успешно сохранен"));
    EXPECT_TRUE(w->SaveKit());
    const qint64 kit = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.7'"));
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = ? AND PartID = 200"), {kit}).toInt(), 2);
    // Four pieces from the designators and one from the last row.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = ? AND PartID = 201"), {kit}), 5);
}

// Designators without a quantity may mean that the parts are not to be placed, so the save offers
// their count but never takes it by itself.
TEST_F(KitLoadTest, DesignatorsGiveAnEmptyQuantityOnlyOnTheUsersChoice)
{
    // A real sheet's DNP-like rows: known parts, no quantity, designators.
    load({{Q("RC0603FR-0710KL"), Q(""), Q(""), Q("R1 R2 R3 R4")},
          {Q("DIN912-M3"), Q("3"), Q(""), Q("")}});
    ASSERT_EQ(w->LV.count(), 2);
    w->tbKitPN->setText(Q("KIT.7"));
    w->tbKitKN->setText(Q("Кит модуля"));
    user->clearRecord();
    user->answerMsg(ui::vbNo);
    EXPECT_FALSE(w->SaveKit());
    const auto box = user->last();
    EXPECT_EQ(box.text, Q("Не указано количество:\n\nстрока 1 листа: RC0603FR-0710KL  R1,R2,R3,R4 \u2192 4\n\n"
                          "Записать количество по числу позиционных обозначений и сохранить Кит?"));
    EXPECT_EQ(box.buttons, ui::vbYesNo);
    EXPECT_EQ(box.icon, ui::vbQuestion);
    EXPECT_EQ(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.7'")), 0);
    // After a No the cell is still empty: the count is written to the list when the user agrees,
    // not when it is proposed.
    EXPECT_EQ(cell(0, 12), Q(""));

    user->answerMsg(ui::vbYes).answerMsg(ui::vbOK, Q("успешно сохранен"));
    EXPECT_TRUE(w->SaveKit());
    const qint64 kit = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.7'"));
    ASSERT_NE(kit, 0);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = ? AND PartID = 201"), {kit}), 4);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = ? AND PartID = 200"), {kit}).toInt(), 3);
    // The rows are still there after SaveKit; emptying the window after a save belongs to the
    // button's handler.
    EXPECT_EQ(cell(0, 12), Q("4"));
    EXPECT_EQ(back(0, 12), kWhite);
}

} // namespace

// A part number met in several rows: the rows of the part found or added show what the database
// holds, the stored code, never a code typed into another row that no component has.
TEST_F(KitLoadTest, RowsOfAPartFoundOrAddedShowTheStoredCode)
{
    // The first two rows share one manufacturer's code and the third has another. All three are
    // then given the same new part number but different codes.
    load({{Q("NEW-9"), Q("1"), Q("C1"), Q("")},
          {Q("NEW-9"), Q("1"), Q("C5"), Q("")},
          {Q("NEW-10"), Q("1"), Q("C7"), Q("")}});
    ASSERT_EQ(w->LV.count(), 3);
    completeNewPkik(0, "Винт М6", "K0000100");
    completeNewPkik(1, "Винт М6", "K0000101");
    completeNewPkik(2, "Винт М6", "K0000102");
    ASSERT_EQ(fore(1), kGreen);
    // One row is added, yet the second must change with it.
    select({0});
    w->cmd2_Click();
    const qint64 part = id(Q("SELECT ID FROM PKIK WHERE PartNumb = 'Винт М6'"));
    ASSERT_NE(part, 0);
    EXPECT_EQ(value(Q("SELECT KodName FROM PKIK WHERE ID = ?"), {part}).toString(), Q("K0000100"));
    // The row of the same manufacturer's code is known at once, as a new load would show it.
    EXPECT_EQ(cell(1, 0), QString::number(part));
    EXPECT_EQ(cell(1, 7), Q("K0000100"));
    // Both rows now point to the same replacement row, since one code of one manufacturer needs no
    // second.
    EXPECT_EQ(cell(1, 14), cell(0, 14));
    EXPECT_EQ(fore(1), kGrey);
    // Another code of the same part number: added to the part as stored, with its code.
    select({2});
    // The row was completed as a new component, but its part number is stored by now. The existing
    // part is used and the typed code is dropped.
    w->cmd2_Click();
    EXPECT_EQ(cell(2, 0), QString::number(part));
    EXPECT_EQ(cell(2, 7), Q("K0000100"));
    EXPECT_EQ(fore(2), kGrey);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM PKIK WHERE KodName IN ('K0000101', 'K0000102')")), 0);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM PKIK WHERE PartNumb = 'Винт М6'")), 1);
    // One component with two replacement rows, for NEW-9 and NEW-10.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM D28K WHERE PKIID = ?"), {part}), 2);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(r, 6), Q("Винт М6")) << r;
        // The check goes through the ID shown in each row, so the list and the database cannot
        // drift apart unnoticed.
        EXPECT_EQ(cell(r, 7), value(Q("SELECT KodName FROM PKIK WHERE ID = ?"), {cell(r, 0).toLongLong()}).toString()) << r;
    }
}

// With a real bill of material the part numbers are read whole: a window made wide gives its room
// to the texts cut, the part numbers and manufacturer's codes fit their cells whatever the width,
// and a text still cut shows whole under the mouse.
TEST_F(KitLoadTest, PartNumbersAreReadWholeAndTheRoomGoesToTheTextsCut)
{
    const qint64 caps = cls("ClassPKIR", "Конденсаторы", "Конденсаторы");
    db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES "
               "(110, ?, 'Конденсатор чип 0,1 мкФ X7R 50 В 10 % 0603', 'C100N6', '1'), "
               "(111, ?, 'Конденсатор чип 220 пФ C0G 50 В 5 % 0603', 'C220P6', '1')"),
             {caps, caps});
    d28("D28R", 210, 110, 900, "CC0603KRX7R9BB104");
    d28("D28R", 211, 111, 900, "CC0603JRNPO9BN221");
    // The note has 75 characters, so the list's note column holds its first 60, and even these are
    // too wide for the first width.
    const QString note = Q("Допускается замена на любой конденсатор той же ёмкости и того же напряжения");
    load({{Q("CC0603KRX7R9BB104"), Q("2"), note, Q("C1 C2")},
          {Q("CC0603JRNPO9BN221"), Q("1"), note, Q("C3")}});
    ASSERT_EQ(w->LV.count(), 2);
    // The widths are worked out while events are handled. The second round takes up what the first
    // one posted, so the columns are measured in their final state.
    QApplication::processEvents();
    QApplication::processEvents();
    const QFontMetrics fm(w->LV.hWnd()->font());
    // A column counts as whole when the widest text in it, measured in the list's own font, fits
    // its width in pixels.
    const auto whole = [&](int col) {
        for (int r = 0; r < w->LV.count(); ++r)
            if (fm.horizontalAdvance(cell(r, col)) > w->LV.ColumnPixels(col))
                return false;
        return true;
    };
    EXPECT_EQ(cell(0, 6), Q("Конденсатор чип 0,1 мкФ X7R 50 В 10 % 0603"));
    EXPECT_TRUE(whole(6)) << w->LV.ColumnPixels(6);
    EXPECT_TRUE(whole(11)) << w->LV.ColumnPixels(11);
    EXPECT_FALSE(whole(10)) << "the note is cut in the first width";

    // Maximised at 1920 px: the room goes to the note.
    w->resize(1920, 900);
    QApplication::processEvents();
    QApplication::processEvents();
    // The part numbers must stay whole at the new width as well; the note grows from the added
    // room, not from them.
    EXPECT_TRUE(whole(6));
    EXPECT_TRUE(whole(10)) << w->LV.ColumnPixels(10);

    // Narrow again: the note is cut, and its text shows under the mouse; a whole one shows none.
    w->resize(700, 500);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_FALSE(whole(10));
    // The tip request names a row and no column, so the move has to come first to tell the window
    // which cell the mouse is over.
    emit w->LV.MouseMove(w->LV.SubItemRect(0, 10).center().x(), w->LV.SubItemRect(0, 10).center().y(), 0);
    QString tip;
    emit w->LV.GetInfoTip(0, tip);
    // The tip shows the cell's own text, already cut to 60 characters, and not the full remark
    // kept in column 13.
    EXPECT_EQ(tip, note.left(60));
    emit w->LV.MouseMove(w->LV.SubItemRect(0, 12).center().x(), w->LV.SubItemRect(0, 12).center().y(), 0);
    // Filled beforehand, so that a handler that leaves the tip untouched does not pass for one
    // that empties it.
    tip = Q("x");
    emit w->LV.GetInfoTip(0, tip);
    EXPECT_TRUE(tip.isEmpty()) << tip.toStdString();
}

// A bill of parts none of which the database knows, in a narrow window: the columns no row fills
// (the codes) give their width to the texts cut, as in the other lists.
TEST_F(KitLoadTest, ANarrowKitsEmptyColumnsGiveTheirWidthToTheTextsCut)
{
    const QString note = Q("Допускается замена на любой конденсатор той же ёмкости и того же напряжения");
    // Neither part is in the replacement table, so the code column has nothing in any row and is
    // free to shrink.
    load({{Q("CC0603KRX7R9BB104"), Q("2"), note, Q("C1 C2")}, {Q("CC0603JRNPO9BN221"), Q("1"), note, Q("C3")}});
    ASSERT_EQ(w->LV.count(), 2);
    // The check itself is shared with the other lists, which keeps one rule for all of them; this
    // test supplies the rows and the narrow size.
    ExpectEmptyColumnsGiveTheirWidthToTheTextsCut(*w, w->LV, 700, 500);
}
