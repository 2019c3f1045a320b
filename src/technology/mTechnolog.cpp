#include "technology/mTechnolog.h"

#include "startup/mMainUtil.h"

namespace mTechnolog {

QString FormatKodName(const QString& KodName)
{
    QString note;
    const QString name = mMain::SplitBracketNote(KodName, &note);
    if (note == KodName)
        return note;
    return note + QStringLiteral(" (") + name + QStringLiteral(")");
}

} // namespace mTechnolog
