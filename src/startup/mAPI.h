#pragma once
// Start-up loaders (system records and change types, per-type SQL texts, configuration file) and
// the wrappers of desktop services that every window calls.

#include <QString>

class QWidget;

namespace mAPI {

// Ids of the change types and system records; false (after its own message) when one is missing.
bool LoadSystemIDs();
// Per-type SQL texts, the configuration file (ReadConfig) and the document sub-folders.
void InitSQL();
// Document roots from the configuration file beside the database (or the database folder).
bool ReadConfig();

// Full path of the chosen file, empty when cancelled. Filter: "desc|pattern|desc|pattern".
QString ShowFileDialog(const QString& Filter, const QString& Title, bool Open);
QString TrimAtNul(const QString& Text);
// The system's text for an error code; empty when it has none.
QString GetSystemErrorText(int Code);
int GetTextWidth(const QWidget* Window, const QString& Text);
// A new, empty, uniquely named temporary file (created, so no other process can take the name).
QString GetTempFilePath();

} // namespace mAPI
