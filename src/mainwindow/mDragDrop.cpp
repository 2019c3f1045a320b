// Drag and drop between windows.

#include "mainwindow/mDragDrop.h"
#include "platform/dao/Rights.h"
#include "startup/Services.h"

#include "controls/cListView.h"
#include "controls/cSystemHook.h"
#include "controls/cToolTip.h"
#include "mainwindow/frmMain.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mAssmInfo.h"
#include "startup/mMain.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

// Follows a drag across the program's windows and, on release with Ctrl held, sends the paste to
// the window that accepted it. The tracker's events drive this: UnderWindow decides on each report
// whether the window may take the component and stores the target in State(), the key handlers
// switch the cursor, and MouseUp takes the target and clears the state. The drag flags, the Ctrl
// state and the cursors live in Ses(). Attach wires the main window and keeps later trackers
// connected.
constexpr int kVkControl = 17;
constexpr int kVkF5 = 116;

void SetCursor(const QCursor& c)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // The plain arrow stands for no override, so the whole stack of cursors is popped. Other
    // cursors replace the top entry, so repeated mouse events do not pile them up.
    if (c.shape() == Qt::ArrowCursor && c.pixmap().isNull()) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(c);
    else
        QGuiApplication::setOverrideCursor(c);
}

void DropToolTip()
{
    Ctl().ToolTip.reset();
}

} // namespace

mDragDrop::DropState& mDragDrop::State()
{
    static DropState s;
    return s;
}

bool mDragDrop::ListAccepts(int DataType, int ComponentType, int Rights)
{
    if (DataType == 7)
        return ComponentType == 5;       // a material onto a part's composition
    if (DataType == 1)
        return rights::EditsSpecs(Rights); // anything onto an assembly's specification
    if (DataType == 65)
        return ComponentType == 2 || ComponentType == 1; // own items onto the analog table
    return false;
}

cListView* mDragDrop::LiveList(QWidget* hWnd)
{
    cListView* lv = ListViewOfWidget(hWnd);
    if (!lv || !lv->hWnd())
        return nullptr;
    return Ctl().colLV.Contains(ObjectKey(lv->hWnd())) || Ctl().colLV.Contains(lv) ? lv : nullptr;
}

void mDragDrop::UnderWindow(QWidget* h)
{
    DropState& s = State();
    if (!Ctl().hwndLVActive || h != Ctl().hwndLVActive.data())
        DropToolTip();
    // Liveness and kind are looked up once on entering a window and reused for moves inside it.
    // Targets from the former window are dropped.
    if (h != s.LastWindow.data()) {
        s.LastIsLive = false;
        s.LastDataType = 0;
        s.RefBookTarget = nullptr;
        s.ListTarget = nullptr;
        if (cListView* lv = LiveList(h)) {
            s.LastIsLive = true;
            s.LastDataType = lv->CurrDataType();
        }
        s.LastWindow = h;
    }
    s.Allowed = false;

    if (Ses().RefBookDrag) {
        cListView* src = ListViewOfWidget(Ses().hwndDragSource.data());
        if (h && (h == Ses().hwndDragSource.data() || (src && ListViewOfWidget(h) == src))) {
            s.Allowed = true;
            s.RefBookTarget = h;
            Ses().hCurCurrent = Ses().CtrlDown ? Ses().hCurDragCopy : Ses().hCurNoDrop;
            SetCursor(Ses().hCurCurrent);
            return;
        }
        s.RefBookTarget = nullptr;
        if (!Ses().DragFromList)
            SetCursor(Ses().hCurNoDrop);
    }
    if (!Ses().DragFromList) {
        s.ListTarget = nullptr;
        if (s.LastIsLive)
            SetCursor(Ses().hCurCurrent);
        return;
    }
    if (s.LastIsLive && ListAccepts(s.LastDataType, Ses().CopyComp.ComponentType, Ses().UserRights)) {
        s.Allowed = true;
        s.ListTarget = h;
    } else {
        s.ListTarget = nullptr;
    }
    // Allowed without Ctrl still shows no-drop, since MouseUp would send nothing then. For
    // example, ComponentType 5 over a list of kind 7 sets Allowed, and KeyDown turns the cursor to
    // copy as soon as Ctrl goes down, with no mouse move needed.
    Ses().hCurCurrent = s.Allowed && Ses().CtrlDown ? Ses().hCurDragCopy : Ses().hCurNoDrop;
    SetCursor(Ses().hCurCurrent);
}

void mDragDrop::KeyDown(int KeyCode)
{
    if (KeyCode == kVkControl)
        Ses().CtrlDown = true;
    if (KeyCode == kVkF5) {
        if (!Ses().ToolTipText.isEmpty())
            mMain::ShowViewData(Ses().ToolTipText);
        Ses().ToolTipText.clear();
        DropToolTip();
    }
    if (State().Allowed) {
        Ses().hCurCurrent = Ses().CtrlDown ? Ses().hCurDragCopy : Ses().hCurNoDrop;
        SetCursor(Ses().hCurCurrent);
    }
}

void mDragDrop::KeyUp(int KeyCode)
{
    if (KeyCode == kVkControl) {
        Ses().CtrlDown = false;
        if (State().Allowed) {
            Ses().hCurCurrent = Ses().hCurNoDrop;
            SetCursor(Ses().hCurCurrent);
        }
    }
}

// A release without a drag finds both targets null and sends nothing. The target is copied into a
// local first, because CancelDrag wipes both pointers.
QWidget* mDragDrop::MouseUp()
{
    DropState& s = State();
    Ses().DragFromList = false;
    Ses().RefBookDrag = false;
    Ses().hCurCurrent = Ses().hCurDefault;
    SetCursor(Ses().hCurDefault);
    QWidget* target = nullptr;
    if (Ses().CtrlDown) {
        if (s.RefBookTarget)
            target = s.RefBookTarget.data();
        else if (s.ListTarget)
            target = s.ListTarget.data();
    }
    s.RefBookTarget = nullptr;
    s.ListTarget = nullptr;
    // The drag is over before the target's paste shows any box of its own.
    CancelDrag();
    if (target)
        SendPasteComp(target);
    return target;
}

// Can be called with no drag running. The Ctrl state and the last window are left alone, since
// they describe the keyboard and the mouse, not the drag.
void mDragDrop::CancelDrag()
{
    DropState& s = State();
    Ses().DragFromList = false;
    Ses().RefBookDrag = false;
    s.RefBookTarget = nullptr;
    s.ListTarget = nullptr;
    s.Allowed = false;
    Ses().hCurCurrent = Ses().hCurDefault;
    SetCursor(Ses().hCurDefault);
}

void mDragDrop::DragBegin(frmMain& f, int Item, int Button)
{
    if (f.LV)
        mSpcEdit::BeginListDrag(*f.LV, Item, Button, f.Editing(), f.Ctx.Spc.IsKit);
}

// Only specification lists (1) and parts' compositions (7) accept a drop here.
void mDragDrop::PasteComp(frmMain& f)
{
    if (f.LV)
        mSpcEdit::PasteIntoList(f.Ctx, *f.LV);
}

void mDragDrop::AttachHook(cSystemHook* SH)
{
    // The mark on the tracker makes repeated calls harmless; without it each call would connect
    // the lambdas again and events would be handled more than once.
    if (!SH || SH->property("osl_dragdrop").toBool())
        return;
    SH->setProperty("osl_dragdrop", true);
    QObject::connect(SH, &cSystemHook::KeyDown, SH, [](int& k, int&) { KeyDown(k); });
    QObject::connect(SH, &cSystemHook::KeyUp, SH, [](int& k, int&) { KeyUp(k); });
    QObject::connect(SH, &cSystemHook::MouseUp, SH, [](int&, int&, float&, float&) { MouseUp(); });
    QObject::connect(SH, &cSystemHook::UnderWindow, SH, [](QWidget*& h) { UnderWindow(h); });
}

namespace {
// F12 makes a new tracker as a child of the main window: its events are connected once it is set.
class NewHookWatcher : public QObject {
public:
    explicit NewHookWatcher(frmMain& f) : QObject(&f), m_f(f) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == &m_f && e->type() == QEvent::ChildAdded) {
            frmMain* f = &m_f;
            // Qt sends ChildAdded while the child is still being constructed, before f->SH can
            // point to it, so the call is queued and reads SH later. Other new children land here
            // as well, and AttachHook skips a tracker already marked.
            QMetaObject::invokeMethod(this, [f] { mDragDrop::AttachHook(f->SH); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    frmMain& m_f;
};
} // namespace

// Call once per window: a second call would connect the list's signals twice. The watcher is a
// child of the window and is destroyed with it.
void mDragDrop::Attach(frmMain& f)
{
    f.installEventFilter(new NewHookWatcher(f));
    if (f.LV) {
        QObject::connect(f.LV, &cListView::DragBegin, &f, [&f](int i, int, int b) { DragBegin(f, i, b); });
        QObject::connect(f.LV, &cListView::PasteComp, &f, [&f] { PasteComp(f); });
    }
    AttachHook(f.SH);
}
