// The PostgreSQL engine: results and the decoding of their values, in text or binary format.
#include "platform/dao/Pg.h"
#include "platform/dao/PgTypes.h"
#include "platform/dao/dao_private.h"

#include <QDate>
#include <QtEndian>
#include <libpq-fe.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace dao::pg {

// ---- results -------------------------------------------------------------------------------------

Result::~Result() { PQclear(r_); }
Result& Result::operator=(Result&& o) noexcept
{
    if (this != &o) {
        PQclear(r_);
        r_ = o.r_;
        o.r_ = nullptr;
    }
    return *this;
}
int Result::rows() const { return r_ ? PQntuples(r_) : 0; }
int Result::cols() const { return r_ ? PQnfields(r_) : 0; }
int Result::affected() const
{
    const char* s = r_ ? PQcmdTuples(r_) : nullptr;
    return s && *s ? atoi(s) : 0;
}
QString Result::name(int col) const { return QString::fromUtf8(PQfname(r_, col)); }
unsigned Result::tableOid(int col) const { return PQftable(r_, col); }
int Result::tableColumn(int col) const { return PQftablecol(r_, col); }
bool Result::isNull(int row, int col) const { return PQgetisnull(r_, row, col); }
bool Result::binary(int col) const { return PQfformat(r_, col) == 1; }
QString Result::text(int row, int col) const
{
    return QString::fromUtf8(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
}

bool Result::isText(int col) const
{
    if (isWhole(col))
        return false;
    switch (PQftype(r_, col)) {
    case kFloat4:
    case kFloat8:
    case kNumeric:
    case kBytea:
        return false;
    default:
        return true;
    }
}
QByteArrayView Result::utf8(int row, int col) const { return {PQgetvalue(r_, row, col), PQgetlength(r_, row, col)}; }

bool Result::isWhole(int col) const
{
    switch (PQftype(r_, col)) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return true;
    default:
        return false;
    }
}

unsigned Result::type(int col) const { return PQftype(r_, col); }

qint64 Result::wholeOf(QByteArrayView bytes, unsigned type, bool binary)
{
    const char* s = bytes.data();
    if (!binary) {
        if (type == kBool)
            return *s == 't' ? -1 : 0;
        return bytes.toLongLong();
    }
    switch (type) {
    case kBool:
        return *s ? -1 : 0;
    case kInt2:
        return qFromBigEndian<qint16>(s);
    case kInt4:
        return qFromBigEndian<qint32>(s);
    case kOid:
        return qFromBigEndian<quint32>(s);
    default:
        return qFromBigEndian<qint64>(s);
    }
}

bool Result::isInteger(int col) const { return isWhole(col) && PQftype(r_, col) != kBool; }

namespace {
double printedFloat(QByteArrayView b);
}

bool Result::isFloat(int col) const
{
    const unsigned type = PQftype(r_, col);
    return type == kFloat8 || (type == kFloat4 && !binary(col));
}

double Result::floatOf(QByteArrayView bytes, bool binary)
{
    if (binary)
        return std::bit_cast<double>(qFromBigEndian<quint64>(bytes.data()));
    return printedFloat(bytes);
}

namespace {

// A NaN reads as Null, as the file keeps it (it stores none); infinities stay infinities.
QVariant number(double d, int conv)
{
    if (std::isnan(d))
        return QVariant();
    if (conv == detail::ConvDate)
        return QVariant(FromJetDate(d));
    if (conv == detail::ConvBool)
        return QVariant(d != 0);
    return QVariant(d);
}

QVariant whole(qint64 n, int conv)
{
    if (conv == detail::ConvDate)
        return QVariant(FromJetDate(double(n)));
    if (conv == detail::ConvBool)
        return QVariant(n != 0);
    return QVariant(n);
}

// A floating-point number as the server prints it, its "NaN", "Infinity" and "-Infinity" included.
double printedFloat(QByteArrayView b)
{
    if (!b.isEmpty() && (b.back() == 'y' || b.back() == 'N')) {
        if (b == "NaN")
            return std::nan("");
        if (b == "Infinity")
            return HUGE_VAL;
        if (b == "-Infinity")
            return -HUGE_VAL;
    }
    return b.toDouble();
}

// A numeric as the server prints it: a whole number when it has no decimals.
QVariant numeric(const QByteArray& b, int conv)
{
    bool ok = false;
    if (!b.contains('.') && !b.contains('e') && !b.contains('E')) {
        qint64 n = b.toLongLong(&ok);
        if (ok)
            return whole(n, conv);
    }
    return number(printedFloat(b), conv);
}

// The text the server prints for a numeric sent in the binary format (base-10000 digits, the weight
// of the first, sign, decimals shown), so that both formats give one value.
QByteArray numericText(const char* s, int len)
{
    if (len < 8)
        return {};
    const int nd = qFromBigEndian<quint16>(s);
    const int weight = qFromBigEndian<qint16>(s + 2);
    const unsigned sign = qFromBigEndian<quint16>(s + 4);
    const int dscale = qFromBigEndian<quint16>(s + 6);
    if (sign == 0xC000)
        return QByteArrayLiteral("NaN");
    if (sign == 0xD000)
        return QByteArrayLiteral("Infinity");
    if (sign == 0xF000)
        return QByteArrayLiteral("-Infinity");
    if (len < 8 + 2 * nd)
        return {};
    auto digit = [&](int i) { return i >= 0 && i < nd ? int(qFromBigEndian<quint16>(s + 8 + 2 * i)) : 0; };
    auto four = [](QByteArray& out, int d) {
        out += char('0' + d / 1000);
        out += char('0' + d / 100 % 10);
        out += char('0' + d / 10 % 10);
        out += char('0' + d % 10);
    };
    QByteArray out;
    if (sign == 0x4000)
        out += '-';
    if (weight < 0)
        out += '0';
    for (int i = 0; i <= weight; ++i) {
        if (i == 0)
            out += QByteArray::number(digit(0));
        else
            four(out, digit(i));
    }
    if (dscale > 0) {
        const qsizetype point = out.size() + 1;
        out += '.';
        for (int i = weight + 1; out.size() - point < dscale; ++i)
            four(out, digit(i));
        out.truncate(point + dscale);
    }
    return out;
}

// One value of a result: type and format of its column, the column's conversion.
QVariant decode(const char* s, int len, unsigned type, bool binary, int conv)
{
    if (binary) {
        // only the types Link::readsBinary lets through come in this format
        switch (type) {
        case kBool:
            return QVariant(*s != 0);
        case kInt2:
            return whole(qFromBigEndian<qint16>(s), conv);
        case kInt4:
            return whole(qFromBigEndian<qint32>(s), conv);
        case kInt8:
            return whole(qFromBigEndian<qint64>(s), conv);
        case kOid:
            return whole(qFromBigEndian<quint32>(s), conv);
        case kFloat8:
            return number(std::bit_cast<double>(qFromBigEndian<quint64>(s)), conv);
        case kNumeric:
            return numeric(numericText(s, len), conv);
        case kBytea:
            return QVariant(QByteArray(s, len));
        default: // texts: UTF-8 in both formats
            return QVariant(QString::fromUtf8(s, len));
        }
    }
    switch (type) {
    case kBool:
        return QVariant(*s == 't');
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return whole(QByteArray::fromRawData(s, len).toLongLong(), conv);
    case kFloat4:
    case kFloat8:
        return number(printedFloat(QByteArrayView(s, len)), conv);
    case kNumeric:
        return numeric(QByteArray::fromRawData(s, len), conv);
    case kBytea: {
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &n);
        QByteArray out(reinterpret_cast<const char*>(raw), qsizetype(n));
        PQfreemem(raw);
        return QVariant(out);
    }
    default:
        return QVariant(QString::fromUtf8(s, len));
    }
}

} // namespace

QVariant Result::value(int row, int col, int conv) const
{
    if (PQgetisnull(r_, row, col))
        return QVariant();
    return decode(PQgetvalue(r_, row, col), PQgetlength(r_, row, col), PQftype(r_, col), binary(col), conv);
}

void Result::appendRows(QList<QVariant>& cells, const int* conv, int n, const std::vector<int>& rows) const
{
    struct Column {
        unsigned type;
        bool binary;
        bool text;        // read as a text whatever the conversion
        const char* last; // the row before's bytes, null for none or NULL
        int lastLen;
    };
    std::vector<Column> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        c[size_t(i)] = {PQftype(r_, i), binary(i), isText(i), nullptr, 0};
    cells.reserve(cells.size() + qsizetype(n) * qsizetype(rows.size()));
    for (int row : rows)
        for (int i = 0; i < n; ++i) {
            Column& col = c[size_t(i)];
            // a Null has no bytes: only an empty value needs the second look
            const int len = PQgetlength(r_, row, i);
            if (len == 0 && PQgetisnull(r_, row, i)) {
                cells.emplace_back();
                col.last = nullptr;
                continue;
            }
            const char* s = PQgetvalue(r_, row, i);
            // the same bytes as the row before in this column (a class, a maker, the assembly's own
            // fields): the same value, its text shared instead of converted and stored again
            if (col.last && col.lastLen == len && memcmp(col.last, s, size_t(len)) == 0) {
                QVariant same = cells.at(cells.size() - n);
                cells.emplace_back(std::move(same));
                continue;
            }
            col.last = s;
            col.lastLen = len;
            if (col.text)
                cells.emplace_back(QString::fromUtf8(s, len));
            else
                cells.emplace_back(decode(s, len, col.type, col.binary, conv[i]));
        }
}

} // namespace dao::pg
