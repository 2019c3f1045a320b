#include "import/KitBom.h"

#include "import/ImportBook.h"
#include "platform/office/Xl.h"

#include <QRegularExpression>

#include <cmath>

namespace mImport::kitbom {

namespace {

// A range longer than this is no range a bill of material means: kept as written.
constexpr qint64 kMaxRange = 10000;

bool IsPlaceholder(const QString& t)
{
    static const QStringList none = {QStringLiteral("-"), QStringLiteral("\u2014"), QStringLiteral("\u2013"),
                                     QStringLiteral("~"), QStringLiteral("N/A")};
    return none.contains(t, Qt::CaseInsensitive);
}

} // namespace

QStringList SplitRefDes(const QString& Text)
{
    // "R1 - R4" is a range as well: the blanks around the dash would split it.
    static const QRegularExpression gap(QStringLiteral("(?<=\\d)\\s*[-\u2013]\\s*(?=\\p{L})"));
    static const QRegularExpression range(
        QStringLiteral("^(\\p{L}+)(\\d{1,9})[-\u2013](\\p{L}+)(\\d{1,9})$"));
    const auto hasDash = [](const QString& t) {
        return t.contains(QLatin1Char('-')) || t.contains(QChar(0x2013));
    };
    QString t = Text;
    if (hasDash(t))
        t.replace(gap, QStringLiteral("-"));
    QStringList out;
    const auto take = [&](const QString& piece) {
        if (piece.isEmpty() || IsPlaceholder(piece))
            return;
        if (hasDash(piece)) {
            const QRegularExpressionMatch m = range.match(piece);
            if (m.hasMatch() && m.captured(1).compare(m.captured(3), Qt::CaseInsensitive) == 0) {
                const qint64 first = m.captured(2).toLongLong();
                const qint64 last = m.captured(4).toLongLong();
                if (first < last && last - first < kMaxRange) {
                    for (qint64 n = first; n <= last; ++n)
                        out << m.captured(1) + QString::number(n);
                    return;
                }
            }
        }
        out << piece;
    };
    // Separators: commas, semicolons and blanks (the no-break space of some exports too).
    qsizetype from = 0;
    for (qsizetype i = 0; i <= t.size(); ++i) {
        if (i < t.size()) {
            const QChar c = t.at(i);
            if (!c.isSpace() && c != QLatin1Char(',') && c != QLatin1Char(';'))
                continue;
        }
        take(t.mid(from, i - from));
        from = i + 1;
    }
    return out;
}

QString PartNumberCell(const xl::Worksheet& ws, int Row, int Col)
{
    const QString shown = xlread::CodeCell(ws, Row, Col);
    const QVariant v = ws.value(Row, Col);
    if (v.typeId() != QMetaType::Double)
        return shown;
    const double d = v.toDouble();
    // Whole numbers up to 2^53 are held exactly.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return shown;
    // A format that shows the digits (leading zeros) is kept as shown.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(shown).hasMatch())
        return shown;
    return QString::number(qint64(d));
}

QString RowList(const std::vector<int>& Rows, int Max)
{
    QStringList pieces;
    int more = 0;
    for (size_t i = 0; i < Rows.size();) {
        size_t j = i;
        while (j + 1 < Rows.size() && Rows[j + 1] == Rows[j] + 1)
            ++j;
        if (int(pieces.size()) < Max)
            pieces << (j == i ? QString::number(Rows[i]) : QStringLiteral("%1-%2").arg(Rows[i]).arg(Rows[j]));
        else
            more += int(j - i + 1);
        i = j + 1;
    }
    QString text = pieces.join(QStringLiteral(", "));
    if (more > 0)
        text += QStringLiteral(" … и ещё %1").arg(more);
    return text;
}

} // namespace mImport::kitbom
