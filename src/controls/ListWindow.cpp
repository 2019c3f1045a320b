/*
 * Helpers that a list window calls from its own handlers. What they share lives in Ctl(): the two
 * collections, the window slots, the active list and the clicked cell's text. Register hands out
 * the keys that Unregister needs later, and Unregister also clears the active list that ClickList
 * set. Editors are reached only through the callbacks a window passes in. Esc can arrive by the
 * form's event filter or by a list's KeyDown, and both ways end in EscapeCloser::Close.
 */
#include "controls/ListWindow.h"

#include "controls/cListView.h"
#include "controls/ControlsState.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

namespace ListWindow {

namespace {

// Closes its window on an Esc that reached the window unused.
class EscapeCloser : public QObject {
public:
    // The form is the parent as well as the watched object, so the closer is deleted with it and
    // m_form stays valid for the closer's life.
    EscapeCloser(QWidget* form, std::function<bool()> editing, std::function<void()> close)
        : QObject(form), m_form(form), m_editing(std::move(editing)), m_close(std::move(close))
    {
        form->installEventFilter(this);
    }
    // The window's close button: the window decides (hides, asks, goes).
    bool Close()
    {
        // False makes eventFilter pass the key on. An empty m_editing counts as no open editor.
        if (m_editing && m_editing())
            return false;
        if (m_close)
            m_close();
        else
            m_form->close();
        return true;
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_form && e->type() == QEvent::KeyPress) {
            const auto* ke = static_cast<const QKeyEvent*>(e);
            if (ke->key() == Qt::Key_Escape && ke->modifiers() == Qt::NoModifier)
                return Close();
        }
        return false;
    }

private:
    QWidget* m_form;
    std::function<bool()> m_editing;
    std::function<void()> m_close;
};

} // namespace

void ShowActive(QWidget* Window)
{
    Window->show();
    Window->raise();
    Window->activateWindow();
}

void SetGridStyle(cListView& LV)
{
    LV.SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    if (Ctl().hImageList)
        LV.ImageList(LVSIL_SMALL, Ctl().hImageList);
}

Keys Register(QWidget* Form, cListView& LV, int Slot)
{
    // The keys go back to the caller, so that Unregister removes exactly the entries added here.
    Keys keys{ObjectKey(Form), ObjectKey(LV.hWnd())};
    Ctl().colForms.Add(keys.Form, Form);
    Ctl().colLV.Add(keys.List, &LV);
    if (Slot >= 0)
        Ctl().FormHwnd[size_t(Slot)] = Form;
    return keys;
}

void Unregister(QWidget* Form, cListView& LV, const Keys& Keys, int Slot)
{
    Ctl().colForms.Remove(Keys.Form);
    Ctl().colLV.Remove(Keys.List);
    if (Ctl().LVActive == &LV)
        Ctl().LVActive = nullptr;
    // Another window may have taken the slot since Register; its entry must stay.
    if (Slot >= 0 && Ctl().FormHwnd[size_t(Slot)] == Form)
        Ctl().FormHwnd[size_t(Slot)] = nullptr;
}

void EndEditOnScroll(QObject* Context, cListView& LV, const std::function<bool()>& Editing,
                     const std::function<void(bool Cancel)>& EndEdit, const std::function<void()>& PlaceFilters)
{
    // The callbacks are captured by value: the connections outlive this call, and with it the
    // references passed in.
    const auto cancelEdit = [Editing, EndEdit] {
        if (Editing())
            EndEdit(true);
    };
    QObject::connect(&LV, &cListView::VScroll, Context, [cancelEdit](int, int&) { cancelEdit(); });
    QObject::connect(&LV, &cListView::HScroll, Context, [cancelEdit, PlaceFilters](int, int&) {
        cancelEdit();
        if (PlaceFilters)
            PlaceFilters();
    });
    QHeaderView* h = LV.HeaderhWnd();
    if (!PlaceFilters || !h)
        return;
    // A null slot drops whatever connections this signal has to the list's widget; other receivers
    // keep theirs. One made after this call would not be affected.
    QObject::disconnect(h, &QHeaderView::sectionHandleDoubleClicked, LV.hWnd(), nullptr);
    QObject::connect(h, &QHeaderView::sectionResized, Context, [cancelEdit, PlaceFilters](int, int, int) {
        cancelEdit();
        PlaceFilters();
    });
}

bool ClickList(cListView& LV, int Item, int SubItem, int Button, const std::function<void(cListView&)>& Menu)
{
    if (LV.count() == 0)
        return false;
    Ctl().LVActive = &LV;
    Ctl().hwndLVActive = LV.hWnd();
    if (Button == 2) {
        // Stored before Menu runs, because the menu reads it. Off the cells (Item -1, say) an
        // empty text replaces that of an earlier click.
        Ctl().CellText = Item >= 0 && SubItem >= 0 ? LV.ItemText(SubItem, Item) : QString();
        Menu(LV);
    }
    return true;
}

void ShowNewCell(cListView& LV, int Item, int SubItem, bool Editable, int OldItem)
{
    // Rows may have gone since: with 5 rows left, an OldItem of 5 is skipped.
    if (OldItem >= 0 && OldItem < LV.count())
        LV.RedrawItem(OldItem);
    if (Editable)
        LV.DrawFocusRect(Item, SubItem);
    LV.Viewport()->setCursor(Editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CloseOnEscape(QWidget* Form, std::initializer_list<cListView*> Lists, std::function<bool()> Editing,
                   std::function<void()> Close)
{
    auto* closer = new EscapeCloser(Form, std::move(Editing), std::move(Close));
    // The list takes every key for itself and tells its window of it.
    for (cListView* lv : Lists)
        QObject::connect(lv, &cListView::KeyDown, closer, [closer](int KeyCode, int Shift) {
            // 0x1B is Escape; Shift must be 0, just as the event filter accepts no modifiers.
            if (KeyCode == 0x1B && Shift == 0)
                closer->Close();
        });
}

bool TypeFiltered(QLineEdit* Edit, int Ascii, int Kept)
{
    if (Kept == 0)
        return true;
    if (Kept != Ascii) {
        // insert() replaces a selection as typing would: Ascii 44 (comma) with Kept 46 puts in a
        // full stop.
        Edit->insert(QString(QChar(Kept)));
        return true;
    }
    return false;
}

bool EndEditByKey(const QEvent* e, const std::function<void(bool Cancel)>& EndEdit)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    // Qt reports the main Return key and the keypad's Enter separately. Modifiers are not looked
    // at, so Shift+Return keeps the text too.
    const int key = static_cast<const QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EndEdit(false);
        return true;
    }
    if (key == Qt::Key_Escape) {
        EndEdit(true);
        return true;
    }
    return false;
}

} // namespace ListWindow
