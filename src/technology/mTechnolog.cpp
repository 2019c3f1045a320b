#include "technology/mTechnolog.h"

#include "startup/mMainUtil.h"

namespace mTechnolog {

QString FormatKodName(const QString& KodName)
{
    // Without "[" there is no note; a stray "]" must not turn the name into a note of itself.
    if (!KodName.contains(QLatin1Char('[')))
        return KodName;
    QString note;
    const QString name = mMain::SplitBracketNote(KodName, &note);
    if (note == KodName)
        return note;
    return note + QStringLiteral(" (") + name + QStringLiteral(")");
}

} // namespace mTechnolog
