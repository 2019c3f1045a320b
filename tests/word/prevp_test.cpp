// The options dialog of the purchased-items and materials statements.

#include "documents/frmPreVP.h"
#include "startup/Services.h"
#include "startup/ProgramState.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(PreVP, DesignedStateAndOpenWindows)
{
    frmPreVP* f = frmPreVP::Load();
    EXPECT_EQ(f, frmPreVP::Load());  // loaded once
    EXPECT_EQ(f->windowTitle(), QStringLiteral(" Экспорт ВП"));
    EXPECT_TRUE(Ctl().colForms.Contains(f));
    EXPECT_GE(f->width(), 2970 / 15);
    EXPECT_EQ(f->height(), 2475 / 15);
    const char* caps[] = {"Детали по кооперации", "ПКИ конструктора", "ПКИ радиста", "Материалы-С"};
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(f->chkPKI[size_t(i)]->text(), QString::fromUtf8(caps[i - 2]));
    EXPECT_EQ(f->chkPKI[5]->pos(), QPoint(480 / 15, 1320 / 15));
    EXPECT_EQ(f->cmdCancel->geometry(), QRect(1680 / 15, 1800 / 15, 975 / 15, 375 / 15));
}

TEST(PreVP, NextFollowsTheVisibleBoxesAndCloseAnswersCancel)
{
    frmPreVP* f = frmPreVP::Load();
    // The materials statement: box 3 hidden, still ticked from an earlier use.
    f->chkPKI[3]->setChecked(true);
    f->chkPKI[3]->setVisible(false);
    for (int i : {2, 4, 5}) f->chkPKI[size_t(i)]->setChecked(false);
    f->chkPKI[2]->click();  // ticks box 2
    EXPECT_TRUE(f->cmdNext->isEnabled());
    f->chkPKI[2]->click();  // unticks it: only the hidden box 3 is left
    EXPECT_FALSE(f->cmdNext->isEnabled());

    // Shown again for the purchased-items statement with box 3 back: "Далее >>" is offered.
    f->chkPKI[3]->setVisible(true);
    QString tag;
    bool enabled = false;
    Svc().PreVPDriver = [&](frmPreVP& d) {
        enabled = d.cmdNext->isEnabled();
        QCloseEvent e;
        QCoreApplication::sendEvent(&d, &e);
        EXPECT_FALSE(e.isAccepted());
        tag = d.Tag;
    };
    f->ShowModal();
    Svc().PreVPDriver = ProgramServices().PreVPDriver;
    EXPECT_TRUE(enabled);
    EXPECT_EQ(tag, QStringLiteral("2"));
    EXPECT_EQ(f->Tag, QStringLiteral("2"));
    EXPECT_TRUE(f->chkPKI[3]->isChecked());  // boxes keep their states
}
