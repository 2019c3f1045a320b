// The routines the list windows share: their place in the collections, the keys that end an
// in-place edit and the typed-key filter.

#include "controls/ListWindow.h"
#include "controls/cListView.h"
#include "startup/ProgramState.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Register returns the keys under which the form and the list were stored, and Unregister needs
// the same keys to take them out again.
TEST(ListWindow, RegisterAndUnregisterKeepTheCollectionsAndTheSlotInStep)
{
    QWidget form;
    cListView lv;
    lv.Create(&form, LVS_REPORT, 0, 0, 100, 100);
    const ListWindow::Keys keys = ListWindow::Register(&form, lv, 16);
    EXPECT_TRUE(Ctl().colForms.Contains(keys.Form));
    EXPECT_TRUE(Ctl().colLV.Contains(keys.List));
    EXPECT_EQ(Ctl().FormHwnd[16].data(), &form);

    Ctl().LVActive = &lv;
    QWidget other;
    Ctl().FormHwnd[17] = &other;
    // Slot 17 holds another form, so it is kept, while the collection entries go and LVActive is
    // reset because it pointed to this list.
    ListWindow::Unregister(&form, lv, keys, 17); // another window's slot is left alone
    EXPECT_FALSE(Ctl().colForms.Contains(keys.Form));
    EXPECT_FALSE(Ctl().colLV.Contains(keys.List));
    EXPECT_EQ(Ctl().LVActive.data(), nullptr);
    EXPECT_EQ(Ctl().FormHwnd[17].data(), &other);
    // The keys are already gone from the collections; this second call clears slot 16, which does
    // hold this form.
    ListWindow::Unregister(&form, lv, keys, 16);
    EXPECT_EQ(Ctl().FormHwnd[16].data(), nullptr);
    // The slot is emptied by hand because it points to a local widget.
    Ctl().FormHwnd[17] = nullptr;
    lv.Destroy();
}

TEST(ListWindow, EnterKeepsEscapeCancelsOtherKeysPass)
{
    struct Case {
        QEvent::Type type;
        int key;
        bool handled;
        // The Cancel values the callback should receive, in order: {false} is one call that keeps
        // the text, {true} one that cancels, {} no call at all.
        std::vector<bool> calls;
    };
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Return, true, {false}},
        {QEvent::KeyPress, Qt::Key_Enter, true, {false}},
        {QEvent::KeyPress, Qt::Key_Escape, true, {true}},
        {QEvent::KeyPress, Qt::Key_A, false, {}},
        {QEvent::KeyRelease, Qt::Key_Return, false, {}},
    };
    // A release of Return passes untouched; handled too, one keystroke would count twice.
    for (const Case& c : cases) {
        QKeyEvent e(c.type, c.key, Qt::NoModifier);
        std::vector<bool> calls;
        EXPECT_EQ(ListWindow::EndEditByKey(&e, [&](bool Cancel) { calls.push_back(Cancel); }), c.handled) << c.key;
        EXPECT_EQ(calls, c.calls) << c.key;
    }
}

// The second character is the typed one and the third is what the filter made of it. 0 swallows
// the key and a different character is inserted instead, both returning true. An equal one returns
// false and is left for the editor to insert, so the text stays ",".
TEST(ListWindow, FilteredKeyIsSwallowedReplacedOrLeftToTheEditor)
{
    QLineEdit edit;
    EXPECT_TRUE(ListWindow::TypeFiltered(&edit, 'x', 0));
    EXPECT_EQ(edit.text(), QString());
    EXPECT_TRUE(ListWindow::TypeFiltered(&edit, '.', ','));
    EXPECT_EQ(edit.text(), QStringLiteral(","));
    EXPECT_FALSE(ListWindow::TypeFiltered(&edit, '5', '5'));
    EXPECT_EQ(edit.text(), QStringLiteral(","));
}

} // namespace
