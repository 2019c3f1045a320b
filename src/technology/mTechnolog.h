#pragma once
// Technology module: technological data, blanks, consumption norms and the technologist's reports.

#include <QString>

namespace mTechnolog {

// "Name [note]" → "note (Name)"; a name without a bracketed note comes back unchanged.
QString FormatKodName(const QString& KodName);

} // namespace mTechnolog
