// The execution chooser of a group add.

#include "common/SpcFixture.h"
#include "specedit/frmSpcRecAdd.h"

#include <QPushButton>
#include <QTimer>

namespace {

// Exercises the dialog in which the user checks the executions that are to receive an added line.
// SetUp loads assembly 11 with three variants, marks the third as refused and fills the list, so
// tests start from one free, one checked and one refused row. They click cells or buttons and read
// the result from the icons, the button state and ctx.Spc.SelVariants.
class ExecChooserTest : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        ctx = Ctx(11, "АБВГ.1-01");
        mSpcEdit::GetAssmData(ctx);
        ASSERT_EQ(ctx.Spc.Variants.size(), 3u);
        // Has to follow GetAssmData, which loads the variants, and precede FillLV, which turns the
        // mark into icon 29 and a note.
        ctx.Spc.SelVariants[2].ID = SelPozUsed;
        line.TableType = 3;
        line.PozN = Q("9");
        line.CodePN = Q("DIN912-M3");
        line.KN = Q("ВНТ1");
        dlg = frmSpcRecAdd::Instance();
        dlg->FillLV(ctx, line);
    }
    void TearDown() override
    {
        delete dlg;
        SpcFixture::TearDown();
    }
    // Joins the column 1 icons from top to bottom: 27 checked, 28 unchecked, 29 refused.
    // SubItemIconIndex takes the row first, ItemText the column first.
    QString icons()
    {
        QString s;
        for (int r = 0; r < dlg->LV.count(); ++r)
            s += QString::number(dlg->LV.SubItemIconIndex(r, 1)) + QLatin1Char(' ');
        return s.trimmed();
    }
    SpcCtx ctx;
    SpcLine line;
    frmSpcRecAdd* dlg = nullptr;
};

TEST_F(ExecChooserTest, OpensWithOnlyTheCurrentExecutionCheckedAndRefusalsShown)
{
    EXPECT_EQ(icons(), Q("28 27 29"));
    EXPECT_EQ(dlg->LV.ItemText(2, 0), Q("АБВГ.1"));
    EXPECT_EQ(dlg->LV.ItemText(2, 1), Q("АБВГ.1-01"));
    EXPECT_EQ(dlg->LV.ItemText(4, 2), Q("содержит позицию 9"));
    EXPECT_EQ(dlg->LV.ItemText(4, 0), QString());
    EXPECT_EQ(dlg->LV.SubItemIconIndex(0, 2), 4);
    EXPECT_EQ(dlg->LV.SubItemIconIndex(1, 2), 2);
    EXPECT_EQ(dlg->windowTitle(), Q("Добавление DIN912-M3 ВНТ1 в групповую спецификацию"));
    EXPECT_TRUE(dlg->cmdOK->isEnabled());

    line.TableType = 7;
    dlg->FillLV(ctx, line);
    EXPECT_EQ(dlg->LV.SubItemIconIndex(0, 2), 9);
}

TEST_F(ExecChooserTest, ClicksToggleFreeRowsOnlyAndOkNeedsACheckedRow)
{
    dlg->LV_Click(2, 1); // refused
    EXPECT_EQ(icons(), Q("28 27 29"));
    dlg->LV_Click(1, 1);
    EXPECT_EQ(icons(), Q("28 28 29"));
    EXPECT_FALSE(dlg->cmdOK->isEnabled());
    dlg->LV_Click(0, 3); // another column: no toggle
    EXPECT_EQ(icons(), Q("28 28 29"));
    dlg->LV_Click(0, 1);
    EXPECT_EQ(icons(), Q("27 28 29"));
    EXPECT_TRUE(dlg->cmdOK->isEnabled());

    // Only the unchecked free row is overwritten; the checked row keeps ID 10 and the refused one
    // its mark.
    dlg->MarkUnchecked(ctx);
    EXPECT_EQ(ctx.Spc.SelVariants[0].ID, 10);
    EXPECT_EQ(ctx.Spc.SelVariants[1].ID, SelUnchecked);
    EXPECT_EQ(ctx.Spc.SelVariants[2].ID, SelPozUsed);
}

TEST_F(ExecChooserTest, OkAndCancelAndCloseButton)
{
    // Queued beforehand because Choose blocks in its own event loop, where the timer fires. Row 1
    // is already checked, so clicking row 0 keeps both IDs.
    QTimer::singleShot(0, dlg, [this] { dlg->LV_Click(0, 1); dlg->cmdOK->click(); });
    EXPECT_TRUE(frmSpcRecAdd::Choose(ctx, line));
    EXPECT_EQ(ctx.Spc.SelVariants[0].ID, 10);
    EXPECT_EQ(ctx.Spc.SelVariants[1].ID, 11);

    QTimer::singleShot(0, dlg, [this] { dlg->close(); });
    EXPECT_FALSE(frmSpcRecAdd::Choose(ctx, line));
    EXPECT_EQ(dlg->Tag, Q("2"));
    EXPECT_EQ(frmSpcRecAdd::Instance(), dlg); // still loaded
    EXPECT_TRUE(dlg->isHidden());
}

TEST_F(ExecChooserTest, ResizeWidensOnlyTheNoteColumn)
{
    // Qt holds back the resize events of a hidden widget, so the dialog is shown first. At width
    // 600 the note column gets 290.
    dlg->show();
    dlg->resize(600, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->LV.columnWidth(4), 600 - 100 - 210);
    EXPECT_EQ(dlg->LV.columnWidth(2), 100);
    EXPECT_EQ(dlg->cmdOK->pos(), QPoint(520, 40));
    EXPECT_EQ(dlg->cmdCancel->pos(), QPoint(520, 85));
}

} // namespace
