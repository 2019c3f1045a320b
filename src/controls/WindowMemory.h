#pragma once
// The main window and every list window remember, per user of the program, their size, position,
// maximised state and the widths the user gave their lists' columns, and take them again the next
// time they show. A window that has never been closed opens at the size its code gives it; one kept
// off the current screens is brought back onto one.

#include <QRect>
#include <QString>

class QWidget;

namespace WindowMemory {

// Starts watching the program's windows: each remembered window takes its kept state when it first
// shows and keeps it whenever it hides or closes. File is the settings file (empty: "OSL/windows.ini"
// in the user's configuration folder). The user is the program's logged-in user; nothing is kept
// before the login.
void Start(const QString& File = QString());
// Stops watching (the kept state stays in the file).
void Stop();
QString File();

// Whether a window is remembered: a top-level window with a list or a tree, or a main window.
bool Remembered(const QWidget* Window);
// Applies the kept state now / keeps the window's state now.
void Restore(QWidget* Window);
void Save(QWidget* Window);

// A window rectangle moved (and, when larger, shrunk) onto the nearest screen when it is not on any.
QRect OnScreen(const QRect& Geometry);

} // namespace WindowMemory
