#pragma once
// The main window and every list window remember, per user of the program, their size, position,
// maximised state and the widths the user gave their lists' columns, and take them again the next
// time they show. A window that has never been closed opens at the size its code gives it; one kept
// off the current screens is brought back onto one.

#include <QRect>
#include <functional>
#include <QString>

class QWidget;

namespace WindowMemory {

// Starts watching the program's windows: each remembered window takes its kept state when it first
// shows and keeps it whenever it hides or closes. User gives the program's logged-in user (the state
// is kept per user; nothing is kept while it is empty, before the login). File is the settings file
// (empty: "OSL/windows.ini" in the user's configuration folder).
void Start(std::function<QString()> User, const QString& File = QString());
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
