#include "startup/mNumber.h"

#include "platform/Error.h"
#include "startup/mMainUtil.h"

#include <QLineEdit>

#include <cmath>

namespace mMain {

namespace {
bool IsSeparator(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); }
} // namespace

bool ReadTypedNumber(const QString& Text, double& Value, bool AllowDecimal)
{
    const QString t = Text.trimmed();
    int digits = 0, separators = 0;
    for (const QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (AllowDecimal && IsSeparator(c))
            ++separators;
        else
            return false;
    }
    if (digits == 0 || separators > 1)
        return false;
    QString c = t;
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = c.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

QString TypedNumberRefusal(const QString& Field, bool AllowDecimal)
{
    return QStringLiteral("«%1»: введите число, %2")
        .arg(Field, AllowDecimal ? QStringLiteral("например 12 или 2,5 (дробная часть после одной запятой или точки)")
                                 : QStringLiteral("целое, например 12"));
}

double TypedNumber(const QString& Text, const QString& Field, bool AllowDecimal)
{
    double v = 0;
    if (!ReadTypedNumber(Text, v, AllowDecimal))
        throw osl::Error(13, TypedNumberRefusal(Field, AllowDecimal));
    return v;
}

int FilterNumKeyIn(const QLineEdit& Box, int KeyAscii, bool AllowDecimal)
{
    if (KeyAscii > 0 && KeyAscii < 32)
        return KeyAscii; // Ctrl commands of the box (select all, copy, paste, undo) type nothing
    // A separator typed where a whole number is wanted stays as typed, so the box shows "1,5" and its
    // commit refuses it as it refuses the same text pasted: dropping it would store 15.
    const bool separator = IsSeparator(QChar(KeyAscii));
    const int kept = separator && !AllowDecimal ? KeyAscii : FilterNumKey(KeyAscii, AllowDecimal);
    if (kept == 0 || !separator)
        return kept;
    QString stays = Box.text();
    if (Box.hasSelectedText())
        stays.remove(Box.selectionStart(), Box.selectedText().size());
    for (const QChar c : stays)
        if (IsSeparator(c))
            return 0;
    return kept;
}

} // namespace mMain
