#pragma once
// Document files: drawings of own items and data sheets of purchased components and materials,
// kept under the document roots as <root><sub-folder><group>/<file name>. The database holds only
// the file names (DSI.Drawing, D28*.FileSpec).
//
// Every name that comes from the database or a list cell is checked before a path is built from
// it: it must stay inside its document root (no "..", no absolute path, no drive). Opening a
// document goes through ui::OpenDocument only and refuses programs and scripts.

#include <QString>
#include <QStringList>
#include <functional>

class cListView;

namespace mMain {

// ---- context helpers
// Root and sub-folder of a component type (0..2 design documents, 3, 4, 5, 7 data sheets); false
// for a type without documents.
bool DocRootOfType(int ComponentType, QString& Root, QString& Folder);
// The group folder of an item: its class group; documents of the class "Сборочный чертеж" lie in
// the folder of the group "Сборка".
QString DocGroupOf(int ComponentType, const QString& ClassGroup, const QString& ClassName);
// Sets Ses().DocRoot, Ses().DocFolder, Ses().DocGroup and Ses().OpenPath for a row; false for a type without documents.
bool SetDocContext(int ComponentType, const QString& ClassGroup, const QString& ClassName,
                   const QString& FileName);

// ---- path checks
// A stored name: relative, "\" read as "/", no empty, "." or ".." part, no drive, no control
// characters. With AllowFolders false it must be a bare file name.
bool IsSafeDocName(const QString& Name, bool AllowFolders = true);
// Root + SubFolder + Group + "/" + Name, cleaned, when it stays inside Root (symbolic links
// resolved for the parts that exist); else false with Error set to a text for the user.
bool BuildDocPath(const QString& Root, const QString& SubFolder, const QString& Group,
                  const QString& Name, QString& Path, QString* Error = nullptr);
// Whether a file may be handed to the desktop: an existing regular file that is no program or
// script (by its extension and by its first bytes). Error gets the reason.
bool IsOpenableDocument(const QString& Path, QString* Error = nullptr);

// ---- file operation (stands in for the shell's copy and move of one file)
// Copies (Move false) or moves From to To: missing target folders are made; an existing target is
// replaced only after the user agreed (No keeps it, Cancel aborts). The target appears whole or
// not at all. Returns 0 on success, else a system error code (mAPI::GetSystemErrorText gives its
// text); Aborted tells whether the user cancelled.
int ShellFileOp(bool Move, const QString& From, const QString& To, bool& Aborted);

// ---- routines of the document commands
// Ends a drag of the main list in progress (Svc().CancelDrag).
void CancelDrag();

// The user picks a file that is copied into the document folder of the context; the bare name of
// the file (also when it already is the target file), empty when nothing was copied.
QString AddDocumentFile();
// Opens Ses().DocRoot + Ses().DocFolder + Ses().DocGroup + "/" + FileName with the desktop.
void OpenDocumentFile(const QString& FileName);
// Mode 1 sets, 2 clears the drawing link of the one selected saved row of the catalogue list.
void EditDrawingLink(int Mode, cListView& lv);
// The distinct data-sheet names of a component (types 3, 4, 5, 7) appended to Files (element 0 is
// a placeholder); the new upper bound, -1 when the component has no replacement-table row.
int GetPKILinkFileName(int ComponentType, qint64 PKIID, QStringList& Files);
// The distinct data-sheet names of all items of a class; the number of names (0 for another type,
// after a box).
int GetGroupLinkFileName(int ComponentType, qint64 ClassID, QStringList& Files);
// Moves Files(1..) from the folder of OldGroup to the folder of NewGroup; a file still named by an
// item of the old group is copied instead, so that its link keeps working. Returns the number of
// files moved or copied.
int MoveDocumentFiles(const QString& SubDir, const QString& OldGroup, const QString& NewGroup,
                      const QStringList& Files);
// Moves one file; false after a box when it failed or the user aborted.
bool ShellMoveFile(const QString& From, const QString& To);

} // namespace mMain
