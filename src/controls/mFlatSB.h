#pragma once
// mFlatSB: thin scroll bars that scroll by themselves on a window (the specification window puts a
// horizontal one under its list to page through the execution columns).
//
// A registered window gets a horizontal and a vertical scroll bar along its bottom and right edges.
// Every scroll request moves the bar by the module's own steps (line 1, page 10; the thumb's track
// position when dragged) and is reported to the one event target, with the position as computed,
// which may lie outside the range while the bar itself stays inside it. Mouse moves over the window
// are reported too. With auto thumb on, the thumb length follows the range:
//   (extent - 2 x bar thickness) / ln(max - min + 1) pixels, rounded half to even.

#include <QList>

class QObject;
class QScrollBar;
class QWidget;

namespace mFlatSB {

enum : int {
    SB_HORZ = 0,
    SB_VERT = 1,
    SB_BOTH = 3,

    FSB_REGULAR_MODE = 0,
    FSB_ENCARTA_MODE = 1,
    FSB_FLAT_MODE = 2,

    // scroll requests (low word of the request)
    SB_LINELEFT = 0,
    SB_LINERIGHT = 1,
    SB_PAGELEFT = 2,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LEFT = 6,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
};

// Implemented by the window that receives the reports.
class FlatSBEventTarget {
public:
    virtual ~FlatSBEventTarget() = default;
    // uMsg -1 for a mouse move, 0 for a scroll; iType 1 horizontal, 2 vertical, 0 mouse move;
    // currPos the computed position (0 for a mouse move). Values written back are not used.
    virtual void FlatSB_Event(short uMsg, QWidget*& hWnd, int iType, int& currPos) = 0;
};

void InitFlatSB(QWidget* hWnd);
void UninitFlatSB(QWidget* hWnd);
// form: a QObject that implements FlatSBEventTarget; held by a guarded pointer.
void SetEventTarget(QObject* form);
void SetScrollStyle(QWidget* hWnd, int Bar, int Style);
void SetScrollMin(QWidget* hWnd, int Bar, int Value);
void SetScrollMax(QWidget* hWnd, int Bar, int Value);
void SetScrollPos(QWidget* hWnd, int Bar, int Pos);
void SetAutoThumb(QWidget* hWnd, bool On);
void ShowScrollBar(QWidget* hWnd, int Bar, bool Show);
void ResetMetrics(QWidget* hWnd);

// A scroll request as the bar sends it (code SB_*; trackPos for SB_THUMBTRACK): moves the bar and
// reports. The bars call this themselves; owners and tests may too.
void ScrollRequest(QWidget* hWnd, int Bar, int code, int trackPos = 0);

// Reading back.
int GetScrollPos(QWidget* hWnd, int Bar);
int GetScrollMax(QWidget* hWnd, int Bar);
// The thumb length the bar shows now, in pixels (0 when the window is not registered).
int ThumbLength(QWidget* hWnd, int Bar);
// The thumb length the module asked for (0: none yet, the style sizes it from the page).
int ThumbSizeSet(QWidget* hWnd, int Bar);
QScrollBar* ScrollBar(QWidget* hWnd, int Bar);
// The registered windows in the order of registration.
QList<QWidget*> Registered();
// The thumb formula; 0 when it gives no positive size.
int ThumbFormula(int extent, int arrow, int min, int max);

} // namespace mFlatSB
