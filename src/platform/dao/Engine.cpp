// What the backends share: the values they bind, and the choice of a database's backend.
#include "platform/dao/Engine.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace dao::engine {

namespace {

// Turns the program's values into the form the backends bind, supplies the conditions and messages
// by which unfit values are refused, and chooses a database's backend. ValueOf and CheckValues go
// through one conversion, so a check made ahead refuses exactly what binding would. DateCheck and
// NumberCheck build SQL conditions whose limits must agree with the message texts beside them. The
// default readers of Rows all go through value(), which a backend may bypass by overriding them.
// Nothing here keeps state between calls.
constexpr int errConversion = 3421;

// The engine's dates run from 1 January 100 to 31 December 9999.
void checkDateRange(const QDate& d)
{
    // Years before the common era are negative in QDate, so the lower bound refuses them as well.
    if (d.year() < 100 || d.year() > 9999)
        detail::ThrowError(errConversion,
                           QStringLiteral("Ошибка преобразования типа данных: дата %1 вне допустимого диапазона "
                                          "(с 01.01.0100 по 31.12.9999).")
                               .arg(QStringLiteral("%1.%2.%3")
                                        .arg(d.day(), 2, 10, QLatin1Char('0'))
                                        .arg(d.month(), 2, 10, QLatin1Char('0'))
                                        .arg(d.year(), 4, 10, QLatin1Char('0'))));
}

} // namespace

// Stops at the first bad character. The position in the message counts from 1 in UTF-16 units, so
// a character stored as a surrogate pair counts as two.
void CheckStorableText(QStringView s)
{
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // The mask keeps the top five bits, which are the same for all surrogates, D800 to DFFF:
        // 0xDE00 gives 0xD800, while 0x0416 gives 0 and passes at once.
        if (c != 0 && (c & 0xF800) != 0xD800)
            continue;
        if (c == 0)
            detail::ThrowError(errConversion,
                               QStringLiteral("Ошибка преобразования типа данных: текст содержит нулевой символ "
                                              "(знак %1), а база данных не может его хранить.")
                                   .arg(i + 1));
        // The bound is tested before the next unit is read, so a high surrogate at the very end is
        // refused, not read past. Skipping the low half here means that any low surrogate the loop
        // itself meets is unpaired.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            ++i;
            continue;
        }
        detail::ThrowError(errConversion,
                           QStringLiteral("Ошибка преобразования типа данных: текст содержит непарный суррогат "
                                          "U+%1 (знак %2), который нельзя сохранить.")
                               .arg(QString::number(unsigned(c), 16).toUpper())
                               .arg(i + 1));
    }
}

QString NotADateText(const QString& column)
{
    return QStringLiteral("Ошибка преобразования типа данных: поле '%1' хранит дату (с 01.01.0100 по 31.12.9999), "
                          "а значение не является такой датой.")
        .arg(column);
}

// The comparison heeds case, so the type must come in upper case. NUMERIC and DECIMAL match by
// their beginning, which lets NUMERIC(10,2) through; INT matches anywhere, as in SMALLINT. When
// the result is false, *kind is left untouched.
bool NumberKindOf(const QString& type, NumberKind* kind)
{
    if (type == u"REAL" || type == u"DOUBLE" || type == u"FLOAT" || type == u"SINGLE" || type == u"CURRENCY"
        || type.startsWith(QLatin1String("NUMERIC")) || type.startsWith(QLatin1String("DECIMAL")))
        *kind = NumberKind::Real;
    else if (type == u"BOOLEAN" || type == u"BIT" || type == u"YESNO" || type == u"LOGICAL")
        *kind = NumberKind::YesNo;
    else if (type.contains(QLatin1String("INT")) || type == u"LONG" || type == u"SHORT" || type == u"BYTE")
        *kind = NumberKind::Whole;
    else
        return false;
    return true;
}

// The column comes already quoted and replaces every %1. Null is allowed by name because typeof
// gives 'null' for it, which would fail the type test. A stored 2.5 is of type 'real', so Whole
// refuses it and Real takes it.
QString NumberCheck(const QString& c, NumberKind kind)
{
    // the file's column affinity has made a number of a text that reads as one, and a whole number
    // of a real one, before the check: what is left real is a fraction, or past a whole number's range
    switch (kind) {
    case NumberKind::Whole:
        return QStringLiteral("%1 IS NULL OR typeof(%1) = 'integer'").arg(c);
    case NumberKind::YesNo:
        return QStringLiteral("%1 IS NULL OR (typeof(%1) = 'integer' AND %1 >= -32768 AND %1 <= 32767)").arg(c);
    // Real leaves the switch for the return below, so the function has a result on every path
    // while the switch needs no default.
    case NumberKind::Real:
        break;
    }
    return QStringLiteral("%1 IS NULL OR typeof(%1) IN ('integer', 'real')").arg(c);
}

QString NotANumberText(const QString& column, NumberKind kind)
{
    switch (kind) {
    case NumberKind::Whole:
        // These limits are those of a 64-bit integer, the widest that typeof calls 'integer' in
        // the file's check.
        return QStringLiteral("Ошибка преобразования типа данных: поле '%1' хранит целое число (от -9223372036854775808 "
                              "до 9223372036854775807), а значение не является таким числом.")
            .arg(column);
    case NumberKind::YesNo:
        // The limits repeat those in NumberCheck; change both together.
        return QStringLiteral("Ошибка преобразования типа данных: поле '%1' хранит целое число (от -32768 до 32767; "
                              "Да — -1, Нет — 0), а значение не является таким числом.")
            .arg(column);
    case NumberKind::Real:
        break;
    }
    return QStringLiteral("Ошибка преобразования типа данных: поле '%1' хранит число, а значение не является числом.")
        .arg(column);
}

QString NotAWholeNumberText(const QString& value)
{
    return QStringLiteral("Ошибка преобразования типа данных: значение «%1» не является целым числом.").arg(value);
}

QString NumberPastItsTypeText(bool real)
{
    return real ? QStringLiteral("Ошибка преобразования типа данных: число вне пределов, которые хранит поле.")
                : QStringLiteral("Ошибка преобразования типа данных: число вне пределов целого числа, которое хранит поле.");
}

QString DivisionByZeroText() { return QStringLiteral("Деление на ноль."); }

QString NotADateOrNumberText(const QString& value)
{
    return QStringLiteral("Ошибка преобразования типа данных: значение «%1» не является ни датой, ни числом.").arg(value);
}

QString DateRefusedText(const QString& table, const QString& now, const QString& zone)
{
    // One arg call with three values fills the marks in a single pass, so a "%2" inside a table's
    // name is not taken for a mark.
    return QStringLiteral("Запись в '%1' не принята: её дата не сегодняшняя по часам базы данных (сейчас %2, часовой "
                          "пояс офиса %3). Проверьте дату и повторите действие.")
        .arg(table, now, zone);
}

QString DiskFullText()
{
    return QStringLiteral("Недостаточно места на диске: изменение не записано. Освободите место на диске базы данных "
                          "и повторите его.");
}

// Both bounds are exclusive so that the time of day fits. 1 January 100 is day -657434, and 18:00
// on it is -657434.75, still above -657435; 31 December 9999 is 2958465, and its last moment stays
// below 2958466.
QString DateCheck(const QString& c, bool typed)
{
    // the day numbers of 1 January 100 and 31 December 9999 with any time of the day (a day before
    // 1900 counts its time from the day's number away from zero, as Jet does)
    const QString range = QStringLiteral("%1 > -657435 AND %1 < 2958466").arg(c);
    // Without a type test no word on Null is needed: the comparison with Null is unknown, and a
    // CHECK lets unknown pass.
    if (!typed)
        return range;
    return QStringLiteral("%1 IS NULL OR (typeof(%1) IN ('integer', 'real') AND %2)").arg(c, range);
}

namespace {

// The value as the engines bind it, refusing what none of them keeps; without `make` only the refusals
// (no bytes copied).
Value valueOf(const QVariant& v, bool make)
{
    // Starts as Null, which is what the early breaks below return.
    Value x;
    if (IsNull(v))
        return x;
    switch (v.typeId()) {
    case QMetaType::Bool:
        x.kind = Value::Integer;
        x.integer = v.toBool() ? -1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        x.kind = Value::Integer;
        x.integer = v.toLongLong();
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        x.kind = Value::Integer;
        x.integer = qint64(v.toULongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // a NaN is stored as Null
        x.real = v.toDouble();
        // The kind alone tells what to bind: x.real still holds the NaN when the kind is Null.
        x.kind = std::isnan(x.real) ? Value::Null : Value::Real;
        break;
    // An invalid date or time is no value: Null, as a date left empty.
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Validity comes before the range: an invalid date has the year 0 and would otherwise be
        // refused when it should become Null.
        if (!dt.isValid())
            break;
        checkDateRange(dt.date());
        x.kind = Value::Real;
        x.real = ToJetDate(dt);
        break;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            break;
        checkDateRange(d);
        x.kind = Value::Integer;
        // Day 0 is 30 December 1899, so 1 January 1900 is 2. A date without a time is a whole
        // number, hence Integer where a QDateTime gives Real.
        x.integer = QDate(1899, 12, 30).daysTo(d);
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            break;
        x.kind = Value::Real;
        // A time is the fraction of a day: 18:00 is 64800000 ms, which gives 0.75.
        x.real = t.msecsSinceStartOfDay() / 86400000.0;
        break;
    }
    case QMetaType::QByteArray:
        x.kind = Value::Bytes;
        // The kind is set either way; only the copy of the bytes depends on make.
        if (make)
            x.bytes = v.toByteArray();
        break;
    case QMetaType::QString: {
        // Reads the string in place inside the variant, which the type id just matched permits.
        const QString& t = *static_cast<const QString*>(v.constData());
        CheckStorableText(t);
        x.kind = Value::Text;
        if (make)
            x.bytes = t.toUtf8();
        break;
    }
    default: {
        // Other types are bound by their text. One that QVariant cannot turn into text gives an
        // empty Text, not Null.
        const QString t = v.toString();
        CheckStorableText(t);
        x.kind = Value::Text;
        if (make)
            x.bytes = t.toUtf8();
    }
    }
    return x;
}

} // namespace

// Throws at the first value refused; the converted values are thrown away.
void CheckValues(const Params& params)
{
    for (const QVariant& v : params)
        valueOf(v, false);
}

Value ValueOf(const QVariant& v) { return valueOf(v, true); }

QByteArrayView Rows::text(int i, int conv, QByteArray& buf)
{
    if (isNull(i))
        return {};
    // The text is stored in buf because the returned view owns nothing: a view of the temporary
    // would dangle. For a Null, buf keeps its old contents.
    buf = value(i, conv).toString().toUtf8();
    return buf;
}

// A text that does not read as a whole number also gives 0, so the result alone does not tell it
// from a Null.
qint64 Rows::whole(int i, int conv) { return isNull(i) ? 0 : value(i, conv).toLongLong(); }

double Rows::real(int i, int conv) { return isNull(i) ? 0 : value(i, conv).toDouble(); }

QString Rows::string(int i, int conv) { return isNull(i) ? QString() : value(i, conv).toString(); }

// The variant's type decides, not its content: a text "12" is Other, as are a date and a Boolean.
RowNumber Rows::number(int i, int conv)
{
    if (isNull(i))
        return {};
    const QVariant v = value(i, conv);
    if (IsNull(v)) // a server's NaN
        return {};
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return {RowNumber::Whole, v.toLongLong(), 0};
    case QMetaType::Double:
    case QMetaType::Float:
        return {RowNumber::Real, 0, v.toDouble()};
    default:
        return {RowNumber::Other, 0, 0};
    }
}

// The path may itself be connection info; otherwise the "Server" setting for it is looked up, and
// an empty one means the file. A server receives neither exclusive nor dbPassword, and a file does
// not receive login.
std::unique_ptr<Engine> Open(const QString& path, bool exclusive, bool readOnly, const QString& dbPassword,
                             const pg::Login* login)
{
    const QString server = pg::IsConnInfo(path) ? path : detail::SettingFor(path, QStringLiteral("Server"));
    if (!server.isEmpty())
        return OpenServer(server, readOnly, login);
    return OpenFile(path, exclusive, readOnly, dbPassword);
}

} // namespace dao::engine
