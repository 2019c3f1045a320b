#pragma once
// The windows the program keeps one of. Each derives from one of these (naming it a friend when its
// constructor is private); the window itself decides whether closing hides it or deletes it.

#include "controls/ControlsState.h"

#include <QPointer>

// Made on first use by Instance() and kept until deleted; Loaded() is null until then.
template <class W>
class OneInstance {
public:
    static W* Instance()
    {
        if (!s_window)
            s_window = new W();
        return s_window.data();
    }
    static W* Loaded() { return s_window.data(); }

private:
    static inline QPointer<W> s_window;
};

// Found in its slot of Ctl().FormHwnd, else made there: the window's constructor or load takes the slot.
template <class W, int Slot>
class SlotInstance {
public:
    static W* Instance()
    {
        if (auto* w = qobject_cast<W*>(Ctl().FormHwnd[Slot].data()))
            return w;
        return new W();
    }
};
