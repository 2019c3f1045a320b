// The where-used window: its classes, the first-use and product searches, the display.
#include "UseFixture.h"

#include "controls/StatusBar.h"
#include "common/input.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

class WindowTest : public UseFixture {
protected:
    // The resistor row 210 with five designators in the assembly.
    void AddResistors(qint64 assm)
    {
        db->exec(Q("INSERT INTO ClassPKIR (clGroup, clName) VALUES ('Резисторы', 'Чип')"));
        db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES (110, "
                   "(SELECT ID FROM ClassPKIR WHERE clName = 'Чип'), 'RC0603', 'r1', '1')"));
        db->exec(Q("INSERT INTO D28R (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                   "VALUES (210, 110, ?, 'RC0603', ?, '<>', ?, '<>')"),
                 {Ses().SysMnfID, Ses().SysSuppID, Ses().SysStatID});
        for (const char* rd : {"R1", "R2", "R3", "R4", "R5"})
            db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (?, 210, '7', ?)"), {assm, Q(rd)});
    }
};

TEST_F(WindowTest, OpensWithTheOwnerClassesTickedAndTheHint)
{
    frmUseComp* w = OpenOwn(p1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->LVcls.count(), 2);
    EXPECT_EQ(w->LVcls.ItemText(0, 0), Q("Блоки"));
    EXPECT_EQ(w->LVcls.ItemText(0, 1), Q("Узлы"));
    EXPECT_TRUE(w->LVcls.ItemChecked(0) && w->LVcls.ItemChecked(1));
    EXPECT_TRUE(w->HintShown());
    EXPECT_TRUE(w->HintText().contains(Q("первично и  нажмите")));
    EXPECT_TRUE(w->cmdSearch->isEnabled());
    w->LVcls.ItemChecked(0, false);
    w->LVcls.ItemChecked(1, false);
    EXPECT_FALSE(w->cmdSearch->isEnabled());

    frmUseComp* unused = OpenOwn(p2);
    EXPECT_EQ(unused->LVcls.count(), 0);
    EXPECT_FALSE(unused->cmdSearch->isEnabled());
    EXPECT_EQ(unused->HintText(), Q("Компонент ДЕТ.2 не применяется ни в одной спецификации"));
}

TEST_F(WindowTest, FirstUseListsOneRowPerOwnerSortedByClassThenNumber)
{
    frmUseComp* w = OpenOwn(p1);
    w->cmdSearch_Click();
    EXPECT_FALSE(w->HintShown());
    ASSERT_EQ(w->LV.count(), 2);
    EXPECT_EQ(w->LV.ItemText(3, 0), Q("Блоки"));
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("АБВГ.1"));
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("1"));
    EXPECT_EQ(w->LV.ItemText(4, 1), Q("АБВГ.2"));
    EXPECT_EQ(w->LV.ItemText(6, 1), Q("2"));
    EXPECT_EQ(w->LV.ItemText(1, 1), Q("1"));
    EXPECT_EQ(w->LV.ItemText(8, 1), Q("2"));
    EXPECT_EQ(w->LV.SubItemIconIndex(1, 4), 3); // АБВГ.2 is checked
    EXPECT_EQ(w->StBarLV->PanelText(3), Q("Найдено вхождений:  2"));
    EXPECT_TRUE(w->ElapsedText().startsWith(Q("Затрачено: ")));
    EXPECT_EQ(w->windowTitle(), Q(" Где используется  ДЕТ.1  Корпус"));

    // Only the ticked classes count.
    w->LVcls.ItemChecked(0, false);
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("АБВГ.2"));
}

TEST_F(WindowTest, ProductViewShowsTotalsAndASwitchShowsTheHintAgain)
{
    frmUseComp* w = OpenOwn(p1);
    w->StBarLV_PanelClick(2);
    EXPECT_EQ(w->View(), 1);
    EXPECT_TRUE(w->StBarLV->Pressed(2));
    EXPECT_FALSE(w->StBarLV->Pressed(1));
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("АБВГ.1"));
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("7"));
    EXPECT_TRUE(w->cmdChange->isHidden());

    w->StBarLV_PanelClick(1);
    EXPECT_EQ(w->View(), 0);
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_TRUE(w->HintShown());
    EXPECT_EQ(w->StBarLV->PanelText(3), QString());
}

// A search changes the status bar once, for its count, in either view: the window is laid out again
// only when the count is another; the owners read on the way are not named in it.
TEST_F(WindowTest, ASearchChangesTheStatusBarOnlyForItsCount)
{
    frmUseComp* w = OpenOwn(p1);
    for (const int view : {1, 2}) {
        w->StBarLV_PanelClick(view);
        std::vector<QString> shown; // panel 3's texts as they change
        const QMetaObject::Connection c = QObject::connect(w->StBarLV, &StatusBar::PanelTextChanged, w, [&](int p) {
            if (p == 3)
                shown.push_back(w->StBarLV->PanelText(3));
        });
        w->cmdSearch_Click();
        const QString count = w->StBarLV->PanelText(3);
        EXPECT_EQ(count, Q(view == 1 ? "Найдено вхождений:  2" : "Найдено вхождений:  1")) << view;
        EXPECT_EQ(shown, std::vector<QString>{count}) << view;
        shown.clear();
        w->cmdSearch_Click();
        EXPECT_EQ(shown, std::vector<QString>{}) << view;
        EXPECT_EQ(w->StBarLV->PanelText(3), count) << view;
        QObject::disconnect(c);
    }
}

TEST_F(WindowTest, ElectronicsDesignatorsCountAndExpand)
{
    AddResistors(a2);
    mUse::FindUse(4, 210, false);
    auto* w = qobject_cast<frmUseComp*>(Ses().colUseComp.Items().back());
    ASSERT_EQ(w->SearchKind(), 4);
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("5"));
    EXPECT_EQ(w->LV.ItemText(7, 0), Q("R1,R2,R3,R4,R5"));
    EXPECT_EQ(w->StBarLV->PanelText(3), Q("Найдено вхождений:  5"));

    w->ToggleDesignatorRows(0);
    ASSERT_EQ(w->LV.count(), 5);
    EXPECT_EQ(w->LV.ItemText(7, 2), Q("R3"));
    EXPECT_EQ(w->LV.ItemColor(2), Ses().Colors.RefDesRowMark);
    EXPECT_EQ(w->StBarLV->PanelText(3), Q("Найдено вхождений:  5"));
    w->ToggleDesignatorRows(3);
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("5"));
    EXPECT_TRUE(w->LV.ItemSelected(0));

    // A designator filter finds exactly that designator and marks the row.
    w->tbRFD->setText(Q("R2"));
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(7, 0), Q("R2"));
    EXPECT_EQ(w->LV.ItemColor(0), Ses().Colors.RefDesRowMark);
    EXPECT_TRUE(w->windowTitle().endsWith(Q("  R2")));
}

TEST_F(WindowTest, MaterialIsSearchedInAssembliesAndInParts)
{
    const qint64 clMat = id(Q("SELECT ID FROM ClassMaterial"));
    ASSERT_NE(clMat, 0);
    db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'Масса', 1)"));
    db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (120, ?, 'Лист АМг6', 'l1', 'кг')"), {clMat});
    db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
               "VALUES (220, 120, ?, 'Лист АМг6', ?, '<>', ?, '<>')"),
             {Ses().SysMnfID, Ses().SysSuppID, Ses().SysStatID});
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (?, 220, '9', 1.5, 'кг')"), {a2});
    db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (?, 220, 0.25, 'кг')"), {p1});

    mUse::FindUse(5, 220, false);
    auto* w = qobject_cast<frmUseComp*>(Ses().colUseComp.Items().back());
    ASSERT_EQ(w->LVcls.count(), 2);
    EXPECT_EQ(w->LVcls.ItemText(0, 0), Q("Узлы"));
    EXPECT_EQ(w->LVcls.ItemForeColor(0), RGB(0, 0, 198));
    EXPECT_EQ(w->LVcls.ItemText(0, 1), Q("Корпуса"));
    EXPECT_EQ(w->LVcls.ItemForeColor(1), RGB(29, 233, 24));
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 2);
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("АБВГ.2"));
    EXPECT_EQ(w->LV.ItemText(4, 1), Q("ДЕТ.1"));
    EXPECT_EQ(w->LV.ItemText(2, 1), Q("Деталь"));
    EXPECT_EQ(w->LV.ItemText(8, 1), Q("7"));
    EXPECT_EQ(w->LV.SubItemIconIndex(1, 4), 5);

    // Products: 1.5 x 3 through АБВГ.2, 0.25 x 2 x 3 and 0.25 x 1 through the part.
    w->StBarLV_PanelClick(2);
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("6,25"));
}

// Esc in the list closes the window, as in any viewer; Esc in an open amount editor only ends the edit.
TEST_F(WindowTest, EscClosesTheWindowFromItsList)
{
    QPointer<frmUseComp> w = OpenOwn(p1);
    ASSERT_TRUE(w);
    w->cmdSearch_Click();
    ASSERT_GT(w->LV.count(), 0);
    input::showActive(w);
    w->LV.SetFocus();
    QApplication::processEvents();
    input::keyClick(w, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!w || !w->isVisible());
}

// The designator filter and its label show exactly while the list shows the designators' column:
// for designators in the first-use view only, through searches, view switches and a resize; the
// status bar is as wide as its texts and the elapsed time shown is the last search's.
TEST_F(WindowTest, TheDesignatorFilterShowsWithItsColumn)
{
    AddResistors(a2);
    const struct {
        int kind;
        qint64 id;
    } components[] = {{2, p1}, {4, 210}};
    for (const auto& c : components) {
        mUse::FindUse(c.kind, c.id, false);
        auto* w = qobject_cast<frmUseComp*>(Ses().colUseComp.Items().back());
        ASSERT_EQ(w->SearchKind(), c.kind);
        auto check = [&](const char* step) {
            const bool column = w->LV.columnWidth(7) > 0;
            EXPECT_EQ(column, c.kind == 4 && w->View() == 0) << c.kind << " " << step;
            EXPECT_EQ(!w->tbRFD->isHidden(), column) << c.kind << " " << step;
            EXPECT_EQ(!w->lblRFD->isHidden(), column) << c.kind << " " << step;
            EXPECT_EQ(w->tbRFD->geometry(), QRect(w->width() - 55, w->height() - 85, 50, 20)) << c.kind << " " << step;
            // the bar as wide as its texts need, the time of the last search shown
            EXPECT_EQ(w->StBarLV->width(), std::max(250, w->StBarLV->NaturalWidth())) << c.kind << " " << step;
            EXPECT_EQ(w->lblElapsed->text(), w->ElapsedText()) << c.kind << " " << step;
        };
        check("opened");
        w->cmdSearch_Click();
        check("first uses");
        w->StBarLV_PanelClick(2);
        check("products view");
        w->cmdSearch_Click();
        check("products");
        w->resize(w->width() + 40, w->height() + 30);
        QApplication::sendPostedEvents();
        check("resized");
        w->StBarLV_PanelClick(1);
        check("first-use view");
        w->cmdSearch_Click();
        check("first uses again");
    }
}

// The elapsed time of each search is written with the decimal separator in force at its end.
TEST_F(WindowTest, TheElapsedTimeFollowsTheDecimalSeparator)
{
    frmUseComp* w = OpenOwn(p1);
    for (const char sep : {',', '.', ','}) {
        Ses().DecSep = sep;
        w->cmdSearch_Click();
        const QString t = w->ElapsedText();
        ASSERT_TRUE(t.startsWith(Q("Затрачено: "))) << t;
        const QString seconds = t.mid(11);
        EXPECT_EQ(seconds.size(), 6) << t; // "0,000с"
        EXPECT_EQ(seconds.at(1), QLatin1Char(sep)) << t;
        EXPECT_TRUE(seconds.endsWith(Q("с"))) << t;
        EXPECT_EQ(w->lblElapsed->text(), t);
    }
}
