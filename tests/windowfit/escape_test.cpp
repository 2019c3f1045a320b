// Esc closes the windows that only show or pick, as it closes the where-used window: from their
// lists and from controls that leave Esc unused, never while a cell editor is open; a window that
// holds unsaved work asks first, as its close button does.
#include "DemoProgram.h"

#include "controls/ControlsState.h"
#include "documents/frmSpc.h"
#include "import/frmLoadKit.h"
#include "mainwindow/frmAssmList.h"
#include "replacement/frmRefBookD28.h"
#include "startup/frmViewData.h"
#include "technology/frmRefBookDensity.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

namespace {

// Esc typed into the window with the focus on the widget.
void Escape(QWidget* window, QWidget* focus)
{
    input::showActive(window);
    focus->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    input::keyClick(focus, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <class W>
bool Shown(const QPointer<W>& w)
{
    return w && w->isVisible();
}

} // namespace

using EscapeTest = DemoProgram;

TEST_F(EscapeTest, EscClosesTheWindowsThatShowOrPick)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(SelectProduct(w), 0);
    const auto slot = [](size_t n) { return Ctl().FormHwnd[n].data(); };
    struct Case {
        const char* what;
        std::function<QWidget*()> open;
        // Where the focus is when Esc is typed: the window's list unless said.
        std::function<QWidget*(QWidget*)> focus = {};
        // Hidden and kept loaded, as by its close button (the kit window goes).
        bool kept = true;
    };
    const Case cases[] = {
        {"Спецификация", [&] { return frmSpc::ShowSpcWindow(60, nullptr, &w->Ctx); }},
        {"Закачать спецификацию", [&] { w->MenuTools_Click(1); return slot(10); }},
        {"ДСИ по кооперации", [&] { w->MenuTools_Click(10); return slot(21); }},
        {"Классы", [&] { w->MenuRefBook_Click(2); return slot(2); }},
        {"Компоненты", [&] { w->MenuRefBook_Click(1); return slot(1); }},
        {"Таблица замен", [&] { w->MenuChange_Click(1); return slot(3); }},
        {"Таблица замен, from a filter box", [&] { w->MenuChange_Click(1); return slot(3); },
         [](QWidget* d) -> QWidget* { return static_cast<frmRefBookD28*>(d)->cbFilter[1]; }},
        {"Производители", [&] { w->MenuChange_Click(2); return slot(4); }},
        {"Поставщики", [&] { w->MenuChange_Click(3); return slot(5); }},
        {"Таблица плотностей", [&] { w->MenuTech_Click(1); return slot(16); }},
        {"kit window", [&] { w->MenuTools_Click(2); return ShownWindow<frmLoadKit>(); }, {}, false},
        {"Окно для заметок", [&] { w->MenuTools_Click(6); return frmViewData::Load(); },
         [](QWidget* n) -> QWidget* { return static_cast<frmViewData*>(n)->Text1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> win = c.open();
        ASSERT_TRUE(win);
        ASSERT_TRUE(win->isVisible());
        QWidget* focus = c.focus ? c.focus(win) : FirstList(win)->hWnd();
        ASSERT_NE(focus, nullptr);
        Escape(win, focus);
        EXPECT_FALSE(Shown(win));
        EXPECT_EQ(bool(win), c.kept);
    }
}

// «Список сборок» opens with the focus in its class box: Esc closes it from there, as from its list.
TEST_F(EscapeTest, EscClosesTheAssemblyListOnItsFirstOpening)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    for (const bool fromList : {false, true}) {
        SCOPED_TRACE(fromList ? "from the list" : "on the first opening");
        w->MenuTools_Click(8);
        QPointer<frmAssmList> l = frmAssmList::Loaded();
        ASSERT_TRUE(l);
        input::showActive(l);
        QApplication::processEvents();
        if (fromList) {
            l->LV().SetFocus();
            QApplication::processEvents();
        } else {
            ASSERT_EQ(QApplication::focusWidget(), l->cbClass()) << "the class box takes the keys first";
        }
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        input::keyClick(focus, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(Shown(l));
    }
}

// An open cell editor takes the Esc for itself: the edit is dropped and the window stays; the next
// Esc, from the list, closes it.
TEST_F(EscapeTest, EscInACellEditorOnlyEndsTheEdit)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->MenuTech_Click(1);
    QPointer<frmRefBookDensity> d = qobject_cast<frmRefBookDensity*>(Ctl().FormHwnd[16].data());
    ASSERT_TRUE(d);
    ASSERT_GT(d->LV.count(), 0);
    input::showActive(d);
    d->StartLVCedit(0, 1);
    ASSERT_TRUE(d->Editing());
    Escape(d, d->tbEdit);
    EXPECT_FALSE(d->Editing());
    EXPECT_TRUE(Shown(d));
    Escape(d, d->LV.hWnd());
    EXPECT_FALSE(Shown(d));
}

// A kit list loaded and not saved: Esc asks, as the close button does; Cancel keeps the window.
TEST_F(EscapeTest, TheKitWindowAsksBeforeItsLoadedListIsLost)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const QString question = Q("Все данные в окне будут удалены\n\nВ окне есть несохраненные данные\n\nПродолжить?");
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Esc" : "close button");
        w->MenuTools_Click(2);
        QPointer<frmLoadKit> k = ShownWindow<frmLoadKit>();
        ASSERT_TRUE(k);
        k->LV.AddItem(Q("0"));
        const auto close = [&] {
            if (byEscape)
                Escape(k, k->LV.hWnd());
            else
                CloseAsDesktop(k);
        };
        user.clearRecord();
        user.answerMsg(ui::vbCancel);
        close();
        ASSERT_EQ(user.messages().size(), 1u);
        EXPECT_EQ(user.last().text, question);
        EXPECT_TRUE(Shown(k));
        user.answerMsg(ui::vbOK);
        close();
        EXPECT_FALSE(Shown(k));
    }
}
