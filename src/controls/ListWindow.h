#pragma once
// What the windows built round one report list do alike: the list's grid look, the window's and
// the list's places in the program-wide collections, clicks and the current cell, the keys of their
// in-place editors, and bringing the window's one instance to the front.

#include <QString>
#include "controls/ListWindow.h"

#include <functional>
#include <initializer_list>

class QEvent;
class QLineEdit;
class QObject;
class QWidget;
class cListView;

namespace ListWindow {

// Grid lines, pictures in the cells and whole-row selection, with the program's small pictures
// once they are loaded.
void SetGridStyle(cListView& LV);

// The keys of a window in Ctl().colForms and of its list in Ctl().colLV.
struct Keys {
    QString Form;
    QString List;
};

// Adds the window and its list to the collections and, when Slot >= 0, puts the window in
// Ctl().FormHwnd[Slot].
Keys Register(QWidget* Form, cListView& LV, int Slot = -1);

// Takes them out again: the list stops being the active one and the slot is freed if it still holds
// this window. The list itself is left to its owner.
void Unregister(QWidget* Form, cListView& LV, const Keys& Keys, int Slot = -1);

// A new current cell: the row left (OldItem, when still a row) is drawn again, an editable cell
// gets the focus frame and the pointer tells whether the cell can be edited.
void ShowNewCell(cListView& LV, int Item, int SubItem, bool Editable, int OldItem);

// The keys that end an in-place edit of a list cell: on a key press of Return or Enter calls
// EndEdit(false) to keep the text, on Escape EndEdit(true) to throw it away, and returns true; any
// other event is left alone (false).
bool EndEditByKey(const QEvent* e, const std::function<void(bool Cancel)>& EndEdit);

// Scrolling the list throws an open in-place edit away: while Editing(), EndEdit(true). A window
// with filters laid over the column heads passes PlaceFilters: it is called after a horizontal
// scroll and after a column divider is dragged (which throws the edit away too), and a double click
// on a divider no longer sizes the column to its contents. The connections live as long as Context.
void EndEditOnScroll(QObject* Context, cListView& LV, const std::function<bool()>& Editing,
                     const std::function<void(bool Cancel)>& EndEdit, const std::function<void()>& PlaceFilters = {});

// A click in a window's list. An empty list is left alone (false). Otherwise the list becomes the
// active one and, on the right button, the clicked cell's text (empty off the cells) is kept for
// the list menu and Menu shows that menu; returns true.
bool ClickList(cListView& LV, int Item, int SubItem, int Button, const std::function<void(cListView&)>& Menu);

// Esc closes a window that only shows or picks, as it closes the viewers: in one of its Lists and in
// any control of the window that leaves Esc unused (a filter box, a button, a text), but never while
// Editing() says that a cell editor is open. The window closes as by its close button (Close, when
// the window's close() is not that), so that a window holding unsaved work asks first.
void CloseOnEscape(QWidget* Form, std::initializer_list<cListView*> Lists, std::function<bool()> Editing = {},
                   std::function<void()> Close = {});

// A typed character Ascii that a key filter turned into Kept: 0 swallows the key, another character
// is typed into Edit in its place (both true); the same character is left to the editor (false).
bool TypeFiltered(QLineEdit* Edit, int Ascii, int Kept);

// Shows a window the user opened in front and gives it the keyboard: a tool window is not made the
// active one by the desktop when it shows (window managers leave utility windows unfocused).
void ShowActive(QWidget* Window);

// Shows the window's one instance (made on first use) in front and active; returns it.
template <class W>
QWidget* ShowInFront()
{
    W* w = W::Instance();
    ShowActive(w);
    return w;
}

} // namespace ListWindow
