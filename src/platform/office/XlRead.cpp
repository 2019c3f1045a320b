// Reading workbooks into the model: .xlsx (libzip + pugixml) and legacy .xls (BIFF8 read here record
// by record; older books through FreeXL).
// Cells keep their values and number formats, so that Worksheet::text gives the displayed text.
#include "platform/office/Xl.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <freexl.h>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

namespace xl {

namespace {

[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw Error(QStringLiteral("Не удалось прочитать файл ") + QDir::toNativeSeparators(path) +
                QStringLiteral(": ") + why);
}

ReadLimits g_limits;
constexpr int kMaxCellText = 32767;  // the spreadsheet program's own limit of a cell

[[noreturn]] void failTooBig(const QString& path)
{
    fail(path, QStringLiteral("книга слишком велика: больше %1 МБ данных").arg(g_limits.bookBytes >> 20));
}

QString partName(const std::string& name) { return QString::fromStdString(name); }

// Whether a number of a book counted from 1904 is shown by its format as a date or a time of day,
// which the 1900 count shows 1,462 days later; an elapsed time ("[h]:mm") shows the number itself.
bool shiftedFrom1904(const QString& format)
{
    static const QRegularExpression elapsed(QStringLiteral("\\[(h+|m+|s+)\\]"), QRegularExpression::CaseInsensitiveOption);
    return isDateFormat(format) && !format.section(';', 0, 0).contains(elapsed);
}

// The spreadsheet program's own limit of a number format: a longer one costs every cell shown in it.
constexpr int kMaxNumberFormat = 255;

[[noreturn]] void failLongFormat(const QString& path)
{
    fail(path, QStringLiteral("числовой формат длиннее %1 знаков").arg(kMaxNumberFormat));
}

[[noreturn]] void failManySheets(const QString& path)
{
    fail(path, QStringLiteral("слишком много листов в книге (больше %1)").arg(g_limits.sheets));
}

// A cell about to be stored, counted against the book's limit.
void checkCell(const QString& path, const Cell& cell, const QString& sheet, int row, int col, size_t& cells)
{
    if (cell.text.size() > kMaxCellText)
        fail(path, QStringLiteral("в ячейке %1 листа \"%2\" текст длиннее %3 знаков")
                       .arg(columnName(col) + QString::number(row), sheet).arg(kMaxCellText));
    if (++cells > g_limits.cells) fail(path, QStringLiteral("слишком много ячеек в книге (больше %1)").arg(g_limits.cells));
}

class Zip {
public:
    explicit Zip(const QString& path) : path_(path)
    {
        int err = 0;
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!zip_) fail(path, QStringLiteral("файл поврежден или не является книгой Excel"));
    }
    ~Zip()
    {
        if (zip_) zip_discard(zip_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

    std::string read(const std::string& name) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            fail(path_, QStringLiteral("нет части ") + QString::fromStdString(name));
        if (st.size > g_limits.bookBytes - read_) failTooBig(path_);
        read_ += st.size;
        std::string out(size_t(st.size), '\0');
        zip_file_t* f = zip_fopen(zip_, name.c_str(), 0);
        if (!f) fail(path_, QStringLiteral("не читается часть ") + QString::fromStdString(name));
        const zip_int64_t n = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
        zip_fclose(f);
        if (n < 0 || zip_uint64_t(n) != st.size) fail(path_, QStringLiteral("не читается часть ") + QString::fromStdString(name));
        return out;
    }

private:
    QString path_;
    zip_t* zip_ = nullptr;
    mutable zip_uint64_t read_ = 0;
};

// An element's tag in a part's text, found by walking the markup: comments, character data,
// processing instructions and declarations hold no element and are passed over whole.
struct Tag {
    size_t begin = 0, end = 0;  // from "<" to past ">"
    bool closing = false, empty = false;
    size_t attributes = 0;
    std::string_view name;
};

// What a walk of the markup meets besides tags, told to whoever checks it.
struct MarkupSink {
    virtual ~MarkupSink() = default;
    virtual void declaration(size_t /*at*/) {}
    virtual void text(size_t /*from*/, size_t /*to*/) {}
};

// The next tag from pos (which stands outside markup); false at the end of the text or at markup
// that does not close (left for the parser to refuse).
bool nextTag(const std::string& t, size_t& pos, Tag& tag, MarkupSink* sink = nullptr)
{
    const size_t n = t.size();
    auto skipTo = [&](size_t from, const char* end) -> bool {
        const size_t at = t.find(end, from);
        if (at == std::string::npos) return false;
        pos = at + std::strlen(end);
        return true;
    };
    while (pos < n) {
        const size_t lt = t.find('<', pos);
        if (sink) sink->text(pos, lt == std::string::npos ? n : lt);
        if (lt == std::string::npos) break;
        pos = lt;
        if (t.compare(pos, 4, "<!--") == 0) {
            if (!skipTo(pos + 4, "-->")) return false;
        } else if (t.compare(pos, 9, "<![CDATA[") == 0) {
            if (!skipTo(pos + 9, "]]>")) return false;
        } else if (t.compare(pos, 2, "<?") == 0) {
            if (!skipTo(pos + 2, "?>")) return false;
        } else if (t.compare(pos, 2, "<!") == 0) {
            if (sink) sink->declaration(pos);
            if (!skipTo(pos + 2, ">")) return false;
        } else {
            size_t i = pos + 1;
            tag.closing = i < n && t[i] == '/';
            if (tag.closing) ++i;
            const size_t name = i;
            while (i < n && t[i] != '>' && t[i] != '/' && !std::isspace(uchar(t[i]))) ++i;
            tag.name = std::string_view(t).substr(name, i - name);
            const size_t attrs = i;
            char quote = 0;
            tag.attributes = 0;
            for (; i < n; ++i) {
                if (quote) {
                    if (t[i] == quote) quote = 0;
                } else if (t[i] == '"' || t[i] == '\'') {
                    quote = t[i];
                } else if (t[i] == '=') {
                    ++tag.attributes;
                } else if (t[i] == '>') {
                    break;
                }
            }
            if (i >= n) return false;
            if (sink) sink->text(attrs, i);  // attribute values take references as text does
            tag.begin = pos;
            tag.end = i + 1;
            tag.empty = !tag.closing && t[i - 1] == '/';
            pos = i + 1;
            return true;
        }
    }
    return false;
}

std::string_view localOf(std::string_view qname)
{
    const size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// A part in UTF-16 (the package format allows it beside UTF-8) made UTF-8, as the reader reads it.
std::string asUtf8(std::string text)
{
    const auto at = [&](size_t i) { return i < text.size() ? uchar(text[i]) : 0x100; };
    bool little = false, big = false;
    if (at(0) == 0xFF && at(1) == 0xFE) little = true;
    else if (at(0) == 0xFE && at(1) == 0xFF) big = true;
    else if (at(0) == '<' && at(1) == 0 && at(2) != 0) little = true;
    else if (at(0) == 0 && at(1) == '<') big = true;
    if (!little && !big) return text;
    std::u16string units(text.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t a = uchar(text[2 * i]), b = uchar(text[2 * i + 1]);
        units[i] = little ? char16_t(a | b << 8) : char16_t(a << 8 | b);
    }
    std::string().swap(text);
    size_t from = !units.empty() && units[0] == 0xFEFF ? 1 : 0;
    return QString::fromUtf16(units.data() + from, qsizetype(units.size() - from)).toStdString();
}

// What the parser would take silently: a document type declaration (forbidden in a workbook's
// parts, and the way to entity expansion), references to undeclared entities, and more elements
// than the limit. Comments and character data are no markup and are passed over.
void checkMarkup(const std::string& text, const std::string& name, const QString& path)
{
    struct Check : MarkupSink {
        const std::string& t;
        const std::string& name;
        const QString& path;
        Check(const std::string& t, const std::string& name, const QString& path) : t(t), name(name), path(path) {}
        void declaration(size_t at) override
        {
            if (t.compare(at, 9, "<!DOCTYPE") == 0)
                fail(path, QStringLiteral("часть %1 содержит объявление DTD").arg(partName(name)));
        }
        void text(size_t from, size_t to) override
        {
            static const char* const known[] = {"amp;", "lt;", "gt;", "quot;", "apos;", "#"};
            for (const char* p = static_cast<const char*>(std::memchr(t.data() + from, '&', to - from)); p;
                 p = static_cast<const char*>(std::memchr(p + 1, '&', size_t(t.data() + to - p - 1)))) {
                const size_t i = size_t(p - t.data());
                bool ok = false;
                for (const char* k : known) ok = ok || t.compare(i + 1, std::strlen(k), k) == 0;
                if (ok) continue;
                const size_t end = t.find_first_of(";<\"", i + 1);
                const std::string ref = t.substr(i, std::min<size_t>(end == std::string::npos ? 16 : end - i + 1, 32));
                fail(path, QStringLiteral("неизвестная ссылка %1 в части %2").arg(QString::fromUtf8(ref.c_str()), partName(name)));
            }
        }
    } check(text, name, path);
    size_t elements = 0, pos = 0;
    Tag tag;
    while (nextTag(text, pos, tag, &check))
        if (!tag.closing && ++elements > g_limits.partTags)
            fail(path, QStringLiteral("слишком много элементов в части %1 (больше %2)").arg(partName(name)).arg(g_limits.partTags));
}

// A part (or the part of one) parsed as one tree: its elements and attributes, which the tree costs
// by, within the limit.
void checkTree(const std::string& text, const std::string& name, const QString& path)
{
    size_t nodes = 0, pos = 0;
    Tag tag;
    while (nextTag(text, pos, tag))
        if (!tag.closing && (nodes += 1 + tag.attributes) > g_limits.treeNodes)
            fail(path, QStringLiteral("слишком много элементов в части %1 (больше %2)").arg(partName(name)).arg(g_limits.treeNodes));
}

// A text is kept in its element, not in a node of its own: a table of short strings costs a third less.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

pugi::xml_document parse(const Zip& zip, const std::string& name, const QString& path)
{
    pugi::xml_document doc;
    const std::string text = asUtf8(zip.read(name));
    checkMarkup(text, name, path);
    checkTree(text, name, path);
    const auto res = doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!res) fail(path, QStringLiteral("испорчена часть ") + QString::fromStdString(name));
    return doc;
}

// A part read in pieces: the items of one element (the rows of a sheet's sheetData, the strings of
// the shared-strings table), which hold nearly all of it, are parsed a few hundred kilobytes at a
// time, the rest of the part as one document. The parsed tree of an item costs several times its
// text; a sheet of a million rows is then never a tree at once.
class PartPieces {
public:
    // The items: elements `item` of the element `container`, the root (depth 0) or a child of it.
    PartPieces(const Zip& zip, const std::string& name, const QString& path, std::string_view container, int depthOf,
               std::string_view item)
        : name_(name), path_(path)
    {
        text_ = asUtf8(zip.read(name));
        checkMarkup(text_, name, path);
        // The container, found as markup: one named in a comment is none.
        size_t pos = 0;
        int depth = 0;
        Tag tag;
        while (nextTag(text_, pos, tag)) {
            if (tag.closing) {
                --depth;
                continue;
            }
            if (depth == depthOf && localOf(tag.name) == container) {
                if (tag.empty) break;  // no items
                rowName_ = std::string(tag.name.substr(0, tag.name.size() - container.size())) + std::string(item);
                const std::string qname(tag.name);
                from_ = at_ = tag.end;
                // Its end tag: the container does not nest.
                while (nextTag(text_, pos, tag))
                    if (tag.closing && tag.name == qname) {
                        to_ = tag.begin;
                        break;
                    }
                if (to_ == 0) from_ = at_ = 0;  // no end: the parse of the whole part fails
                break;
            }
            if (!tag.empty) ++depth;
        }
        // The part without its rows.
        const std::string rest = text_.substr(0, from_) + text_.substr(to_);
        checkTree(rest, name_, path_);
        if (!rest_.load_buffer(rest.data(), rest.size(), kParseOptions, pugi::encoding_utf8))
            fail(path_, QStringLiteral("испорчена часть ") + QString::fromStdString(name_));
    }
    pugi::xml_node root() const { return rest_.document_element(); }

    // The next piece of items, whole items only; false after the last.
    bool nextRows(pugi::xml_document& rows)
    {
        constexpr size_t kPiece = 256 << 10;
        if (at_ >= to_) return false;
        size_t end = to_, pos = at_;
        if (to_ - at_ > kPiece) {
            // Walked from the piece's start, so that markup standing in a comment is passed over.
            // The piece is parsed as one tree: one item of millions of attributes is refused here
            // as a part of them would be.
            Tag tag;
            size_t nodes = 0;
            while (nextTag(text_, pos, tag) && tag.end <= to_) {
                if (!tag.closing && (nodes += 1 + tag.attributes) > g_limits.treeNodes)
                    fail(path_, QStringLiteral("слишком много элементов в части %1 (больше %2)").arg(partName(name_)).arg(g_limits.treeNodes));
                if (tag.closing && tag.end >= at_ + kPiece && tag.name == rowName_) {
                    end = tag.end;
                    break;
                }
            }
        }
        rows.reset();
        if (!rows.load_buffer(text_.data() + at_, end - at_, kParseOptions | pugi::parse_fragment, pugi::encoding_utf8))
            fail(path_, QStringLiteral("испорчена часть ") + QString::fromStdString(name_));
        at_ = end;
        return true;
    }

private:
    std::string name_;
    QString path_;
    std::string text_;
    size_t from_ = 0, to_ = 0, at_ = 0;  // the items in text_
    std::string rowName_;               // the items' end tag's name
    pugi::xml_document rest_;
};

// Element names without their namespace prefix.
const char* localName(const pugi::xml_node& n)
{
    const char* name = n.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool is(const pugi::xml_node& n, const char* name) { return std::strcmp(localName(n), name) == 0; }

pugi::xml_node child(const pugi::xml_node& n, const char* name)
{
    for (auto c : n.children())
        if (is(c, name)) return c;
    return {};
}

// "_x000D_" escapes of the file format.
QString unescape(const char* s)
{
    QString t = QString::fromUtf8(s);
    if (!t.contains(QLatin1String("_x"))) return t;
    QString out;
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == '_' && i + 6 < t.size() && t[i + 1] == 'x' && t[i + 6] == '_') {
            bool ok = false;
            const uint code = t.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += t[i];
    }
    return out;
}

// The text of a shared or inline string: plain <t> or rich-text runs, without phonetic hints.
QString stringItem(const pugi::xml_node& si)
{
    QString out;
    for (auto c : si.children()) {
        if (is(c, "t")) out += unescape(c.text().get());
        else if (is(c, "r"))
            if (auto t = child(c, "t")) out += unescape(t.text().get());
    }
    return out;
}

QString builtinFormat(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 14: return QStringLiteral("dd.mm.yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: case 20: return QStringLiteral("h:mm");
    case 19: case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("dd.mm.yyyy h:mm");
    case 37: case 38: return QStringLiteral("#,##0");
    case 39: case 40: return QStringLiteral("#,##0.00");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss");
    case 48: return QStringLiteral("0.0E+00");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("General");
    }
}

// The part a relationship of "xl/workbook.xml" points to; empty when it points outside the package.
std::string resolveTarget(const std::string& target)
{
    if (target.empty() || target.find(':') != std::string::npos || target.find('\\') != std::string::npos) return {};
    std::vector<std::string> parts;
    if (target[0] != '/') parts.push_back("xl");
    size_t pos = 0;
    while (pos <= target.size()) {
        size_t slash = target.find('/', pos);
        if (slash == std::string::npos) slash = target.size();
        const std::string seg = target.substr(pos, slash - pos);
        pos = slash + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (parts.empty()) return {};
            parts.pop_back();
            continue;
        }
        parts.push_back(seg);
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// A number cell's stored text, read as the file format writes numbers: decimal, with an optional
// exponent. Anything else, or a number past what a cell holds (1e999, INF), is an error value rather
// than a number read some other way (0x10 as 16) or shown as nonsense.
void storedNumber(const char* text, Cell& cell)
{
    std::string_view s(text);
    while (!s.empty() && std::isspace(uchar(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(uchar(s.back()))) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
    const bool whole = end == s.data() + s.size() && !s.empty();
    if (err == std::errc() && whole && std::isfinite(v)) {
        cell.type = Cell::Number;
        cell.number = v;
    } else {
        cell.type = Cell::ErrorValue;
        cell.text = err == std::errc::result_out_of_range || (err == std::errc() && whole) ? QStringLiteral("#NUM!")
                                                                                          : QStringLiteral("#VALUE!");
    }
}

bool endsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// ---- legacy workbooks: the compound file and its records

uint16_t u16(const QByteArray& b, qsizetype at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t u32(const QByteArray& b, qsizetype at) { return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16; }

// The "Workbook" stream of a compound file; empty when the file is not one or is damaged. A chain
// of sectors that comes back to a sector it has passed is damage (followed, it never ends), and
// so is one that does not hold what the directory says: whatever reads the file after this one
// meets only chains that end.
QByteArray workbookStream(const QByteArray& f)
{
    if (f.size() < 512 || !f.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return {};
    const int shift = u16(f, 0x1E), miniShift = u16(f, 0x20);
    // Sectors are of 512 bytes (version 3) or 4,096 (version 4), nothing else.
    if ((shift != 9 && shift != 12) || miniShift < 2 || miniShift >= shift) return {};
    const qsizetype ssz = qsizetype(1) << shift, msz = qsizetype(1) << miniShift;
    const qsizetype sectors = f.size() / ssz - 1;  // whole sectors past the header
    auto sectorAt = [&](uint32_t id) -> qsizetype { return id < sectors ? (qsizetype(id) + 1) * ssz : -1; };
    constexpr uint32_t kEnd = 0xFFFFFFFE;
    // The sectors of a chain in order, to the first id past the table (its end mark); false when
    // it loops.
    auto follow = [&](uint32_t start, const std::vector<uint32_t>& table, std::vector<uint32_t>& out) {
        std::vector<bool> seen(table.size());
        out.clear();
        for (uint32_t id = start; id < table.size(); id = table[id]) {
            if (seen[id]) return false;
            seen[id] = true;
            out.push_back(id);
        }
        return true;
    };
    // The allocation table, from the header's list and the chain of list sectors.
    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) fatSectors.push_back(u32(f, 0x4C + i * 4));
    {
        std::vector<bool> seen(size_t(std::max<qsizetype>(sectors, 0)));
        for (uint32_t difat = u32(f, 0x44); difat < sectors; difat = u32(f, sectorAt(difat) + ssz - 4)) {
            if (seen[difat]) return {};
            seen[difat] = true;
            const qsizetype at = sectorAt(difat);
            for (qsizetype i = 0; i + 4 < ssz; i += 4) fatSectors.push_back(u32(f, at + i));
        }
    }
    // A sector listed twice as a sector of the table is damage: taken again and again, a small
    // file would make a table of gigabytes.
    std::vector<uint32_t> fat;
    {
        std::vector<bool> taken(size_t(std::max<qsizetype>(sectors, 0)));
        for (uint32_t id : fatSectors) {
            const qsizetype at = sectorAt(id);
            if (at < 0) continue;
            if (taken[id]) return {};
            taken[id] = true;
            for (qsizetype i = 0; i < ssz; i += 4) fat.push_back(u32(f, at + i));
        }
    }
    std::vector<uint32_t> ids;
    auto sector = [&](uint32_t id) { const qsizetype at = sectorAt(id); return at < 0 ? QByteArray() : f.mid(at, ssz); };
    // A stream of size bytes from its chain; empty when the chain loops or is too short.
    auto chain = [&](uint32_t start, const std::vector<uint32_t>& table, auto&& part, qsizetype unit, qsizetype size) {
        if (!follow(start, table, ids) || qsizetype(ids.size()) * unit < size) return QByteArray();
        QByteArray out;
        out.reserve(size);
        for (uint32_t id : ids) {
            if (out.size() >= size) break;
            const QByteArray piece = part(id);
            if (piece.size() != unit) return QByteArray();
            out += piece;
        }
        return out.left(size);
    };
    // The directory has no recorded size: its chain is read to the end.
    if (!follow(u32(f, 0x30), fat, ids)) return {};
    QByteArray entries;
    for (uint32_t id : ids) entries += sector(id);
    uint32_t rootStart = kEnd, start = kEnd;
    quint64 rootSize = 0, size = 0;
    for (qsizetype at = 0; at + 128 <= entries.size(); at += 128) {
        const int nameLen = u16(entries, at + 0x40);
        const int type = uint8_t(entries[at + 0x42]);
        const QString name = nameLen >= 2 && nameLen <= 64
                                 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(entries.constData() + at), nameLen / 2 - 1)
                                 : QString();
        if (type == 5) {
            rootStart = u32(entries, at + 0x74);
            rootSize = u32(entries, at + 0x78);
        } else if (type == 2 && (name == QLatin1String("Workbook") || name == QLatin1String("Book"))) {
            start = u32(entries, at + 0x74);
            size = u32(entries, at + 0x78);
        }
    }
    if (size == 0 || size > quint64(f.size())) return {};
    if (size >= u32(f, 0x38)) return chain(start, fat, sector, ssz, qsizetype(size));
    // Small streams live in the mini stream, with their own table.
    const QByteArray mini = chain(rootStart, fat, sector, ssz, qsizetype(std::min<quint64>(rootSize, quint64(f.size()))));
    std::vector<uint32_t> miniFat;
    if (!follow(u32(f, 0x3C), fat, ids)) return {};
    for (uint32_t id : ids) {
        const QByteArray part = sector(id);
        for (qsizetype i = 0; i + 4 <= part.size(); i += 4) miniFat.push_back(u32(part, i));
    }
    auto miniSector = [&](uint32_t id) { return mini.mid(qsizetype(id) * msz, msz); };
    return chain(start, miniFat, miniSector, msz, qsizetype(size));
}

// A record's data continued in the CONTINUE records after it: text that runs over a record's end
// goes on in the next, after a byte that tells its characters' width again.
class Continued {
public:
    Continued(const QByteArray& b, std::vector<std::pair<qsizetype, qsizetype>> segments)
        : b_(b), segs_(std::move(segments)), pos_(segs_.empty() ? 0 : segs_[0].first) {}

    bool byte(uint8_t& out)
    {
        if (!settle()) return false;
        out = uint8_t(b_[pos_++]);
        return true;
    }
    bool u16(uint16_t& out)
    {
        uint8_t lo = 0, hi = 0;
        if (!byte(lo) || !byte(hi)) return false;
        out = uint16_t(lo | hi << 8);
        return true;
    }
    bool u32(uint32_t& out)
    {
        uint16_t lo = 0, hi = 0;
        if (!u16(lo) || !u16(hi)) return false;
        out = uint32_t(lo) | uint32_t(hi) << 16;
        return true;
    }
    bool skip(quint64 n)
    {
        while (n > 0) {
            if (!settle()) return false;
            const quint64 step = std::min<quint64>(n, quint64(segs_[seg_].second - pos_));
            pos_ += qsizetype(step);
            n -= step;
        }
        return true;
    }
    bool chars(int count, bool wide, QString& out)
    {
        out.clear();
        while (count > 0) {
            if (seg_ >= segs_.size()) return false;
            if (pos_ >= segs_[seg_].second) {
                uint8_t flags = 0;
                if (!byte(flags)) return false;
                wide = flags & 1;
            }
            const int unit = wide ? 2 : 1;
            const int n = int(std::min<qsizetype>(count, (segs_[seg_].second - pos_) / unit));
            if (n == 0) return false;  // half a character at a record's end
            if (wide) {
                for (int i = 0; i < n; ++i) out += QChar(char16_t(uint8_t(b_[pos_ + 2 * i]) | uint8_t(b_[pos_ + 2 * i + 1]) << 8));
            } else {
                out += QString::fromLatin1(b_.constData() + pos_, n);
            }
            pos_ += qsizetype(n) * unit;
            count -= n;
        }
        return true;
    }

private:
    bool settle()
    {
        while (seg_ < segs_.size() && pos_ >= segs_[seg_].second)
            if (++seg_ < segs_.size()) pos_ = segs_[seg_].first;
        return seg_ < segs_.size();
    }
    const QByteArray& b_;
    std::vector<std::pair<qsizetype, qsizetype>> segs_;  // data of the record and its continuations
    size_t seg_ = 0;
    qsizetype pos_ = 0;
};

// A legacy workbook's stream read record by record. A BIFF8 book (Excel 97 and later) is read here
// whole, cell by cell as its records hold them, so that it costs memory by its records and not by
// the extent its sheets claim; of an older one only the cell formats and the sheets' claimed extent
// are read, and FreeXL reads its cells.
struct XlsFormats {
    bool encrypted = false;
    // A record that runs past the stream or is longer than the format allows, a stream that does
    // not begin with its start record or ends before its end record.
    bool damaged = false;
    bool biff8 = false;
    bool date1904 = false;
    enum { Within, TooManyStrings, TooManyCells, TooManySheets } tooMany = Within;  // a limit broken
    bool tooLongFormat = false;  // a number format longer than the spreadsheet program allows
    struct XlsCell {
        uint16_t row, col, xf;
        Cell cell;
    };
    struct Sheet {
        bool worksheet = true;
        QString name;
        std::unordered_map<uint32_t, uint16_t> xf;  // row << 8 | column -> cell format (older books)
        quint64 extent = 0;                         // rows × columns the sheet claims
        std::vector<XlsCell> cells;                 // BIFF8
        std::vector<Worksheet::Area> merged;        // BIFF8
    };
    std::vector<Sheet> sheets;
    std::vector<uint16_t> xfFormat;  // cell format -> number format id
    QHash<int, QString> formats;
    std::vector<QString> sst;

    QString formatOf(uint16_t xf) const
    {
        if (xf >= xfFormat.size()) return {};
        const int id = xfFormat[xf];
        return formats.contains(id) ? formats.value(id) : builtinFormat(id);
    }
    QString format(size_t sheet, unsigned row, unsigned col) const
    {
        if (sheet >= sheets.size()) return {};
        const auto it = sheets[sheet].xf.find(row << 8 | col);
        return it == sheets[sheet].xf.end() ? QString() : formatOf(it->second);
    }

    static double rk(uint32_t v)
    {
        double d = 0;
        if (v & 2) {
            d = double(int32_t(v) >> 2);
        } else {
            const uint64_t bits = uint64_t(v & 0xFFFFFFFCu) << 32;
            std::memcpy(&d, &bits, 8);
        }
        return v & 1 ? d / 100 : d;
    }
    static QString errorText(uint8_t code)
    {
        switch (code) {
        case 0x00: return QStringLiteral("#NULL!");
        case 0x07: return QStringLiteral("#DIV/0!");
        case 0x0F: return QStringLiteral("#VALUE!");
        case 0x17: return QStringLiteral("#REF!");
        case 0x1D: return QStringLiteral("#NAME?");
        case 0x24: return QStringLiteral("#NUM!");
        default: return QStringLiteral("#N/A");
        }
    }

    explicit XlsFormats(const QByteArray& b, size_t maxStrings = 0, size_t maxCells = 0, size_t maxSheets = 0)
    {
        // No stream found: the file is left to FreeXL to open or refuse.
        if (b.isEmpty()) return;
        // BIFF8 records: type, length, data; a substream from its start record (BOF) to its end
        // record (EOF).
        constexpr int kMaxRecord = 8224;
        // A substream embedded in it (a chart's on a worksheet) is passed over whole, its end record
        // not taken for the sheet's own. Returns where the substream ends; -1 on damage.
        auto records = [&](qsizetype at, auto&& take) -> qsizetype {
            if (at < 0 || at + 4 > b.size() || u16(b, at) != 0x0809) {
                damaged = true;
                return -1;
            }
            int depth = 0;
            for (bool first = true; at + 4 <= b.size(); first = false) {
                const int type = u16(b, at), len = u16(b, at + 2);
                if (len > kMaxRecord || at + 4 + len > b.size()) break;
                const qsizetype next = at + 4 + len;
                if (type == 0x0809 && !first) {
                    ++depth;
                } else if (type == 0x000A && depth > 0) {
                    --depth;
                } else if (depth == 0 && (!take(type, at, at + 4, len) || type == 0x000A)) {
                    return next;
                }
                at = next;
            }
            damaged = true;
            return -1;
        };
        // The record at `at` with the CONTINUE records that follow it.
        auto continued = [&](qsizetype at) {
            std::vector<std::pair<qsizetype, qsizetype>> segs;
            segs.push_back({at + 4, at + 4 + u16(b, at + 2)});
            for (at = segs.back().second; at + 4 <= b.size() && u16(b, at) == 0x003C; at = segs.back().second) {
                const qsizetype len = u16(b, at + 2);
                if (at + 4 + len > b.size()) break;
                segs.push_back({at + 4, at + 4 + len});
            }
            return Continued(b, std::move(segs));
        };
        biff8 = b.size() >= 6 && u16(b, 4) == 0x0600;
        std::vector<std::pair<uint32_t, bool>> plies;  // stream offset, worksheet
        std::vector<QString> names;
        const qsizetype globalsEnd = records(0, [&](int type, qsizetype rec, qsizetype d, int len) {
            if (type == 0x002F) encrypted = true;
            else if (type == 0x0022 && len >= 2) date1904 = u16(b, d) == 1;
            else if (type == 0x00E0 && len >= 4) xfFormat.push_back(u16(b, d + 2));
            else if (type == 0x0085 && len >= 6) {
                plies.push_back({u32(b, d), uint8_t(b[d + 5]) == 0});
                QString name;
                if (biff8 && len >= 8) {
                    Continued c(b, {{d + 6, d + len}});
                    uint8_t cch = 0, flags = 0;
                    if (c.byte(cch) && c.byte(flags)) c.chars(cch, flags & 1, name);
                }
                names.push_back(name);
            } else if (type == 0x041E && len >= 5) {
                const int cch = u16(b, d + 2);
                const bool wide = uint8_t(b[d + 4]) & 1;
                if (biff8 && cch > kMaxNumberFormat) tooLongFormat = true;  // an older book counts it in a byte
                else if (5 + cch * (wide ? 2 : 1) <= len)
                    formats.insert(u16(b, d), wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + d + 5), cch)
                                                   : QString::fromLatin1(b.constData() + d + 5, cch));
            } else if (type == 0x00FC && biff8 && len >= 8) {
                readStrings(continued(rec), maxStrings);
            }
            if (type == 0x0085 && maxSheets && plies.size() > maxSheets) tooMany = TooManySheets;
            return !encrypted && !tooMany && !tooLongFormat;
        });
        if (encrypted || damaged || tooMany || tooLongFormat) return;
        // The sheets' substreams are read in the order they stand in the stream: two sheets over
        // the same records (or one inside another's) are damage, so that no record is read twice.
        std::vector<size_t> order(plies.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return plies[x].first < plies[y].first; });
        sheets.resize(plies.size());
        qsizetype readTo = globalsEnd;
        size_t cellCount = 0;
        for (const size_t i : order) {
            const auto [at, worksheet] = plies[i];
            Sheet& sh = sheets[i];
            sh.worksheet = worksheet;
            sh.name = names[i];
            if (worksheet) {
                if (qsizetype(at) < readTo) {
                    damaged = true;
                    return;
                }
                // A formula's text result comes in a STRING record after it (a shared formula's or an
                // array's record may stand between).
                constexpr size_t kNone = size_t(-1);
                size_t formula = kNone;
                auto add = [&](uint16_t row, uint16_t col, uint16_t xf, Cell cell) -> size_t {
                    if (col > 0xFF) return kNone;
                    if (maxCells && ++cellCount > maxCells) {
                        tooMany = TooManyCells;
                        return kNone;
                    }
                    sh.cells.push_back({row, col, xf, std::move(cell)});
                    return sh.cells.size() - 1;
                };
                auto number = [](double v) {
                    Cell c;
                    c.type = Cell::Number;
                    c.number = v;
                    return c;
                };
                readTo = records(qsizetype(at), [&](int type, qsizetype rec, qsizetype d, int len) {
                    const size_t was = formula;
                    if (type != 0x04BC && type != 0x0221 && type != 0x0236) formula = kNone;
                    if (!biff8) {
                        if ((type == 0x0203 || type == 0x027E || type == 0x0006) && len >= 6)
                            sh.xf[uint32_t(u16(b, d)) << 8 | (u16(b, d + 2) & 0xFF)] = u16(b, d + 4);
                        else if (type == 0x00BD && len >= 6)
                            for (int i = 0; 4 + i * 6 + 6 <= len - 2; ++i)
                                sh.xf[uint32_t(u16(b, d)) << 8 | ((u16(b, d + 2) + i) & 0xFF)] = u16(b, d + 4 + i * 6);
                        else if (type == 0x0200 && len >= 10)
                            sh.extent = quint64(u16(b, d + 2)) * u16(b, d + 6);
                        return true;
                    }
                    if (len < 6 && type != 0x0207) return true;
                    const uint16_t row = len >= 6 ? u16(b, d) : 0, col = len >= 6 ? u16(b, d + 2) : 0, xf = len >= 6 ? u16(b, d + 4) : 0;
                    switch (type) {
                    case 0x0203:  // NUMBER
                        if (len >= 14) {
                            double v = 0;
                            std::memcpy(&v, b.constData() + d + 6, 8);
                            add(row, col, xf, number(v));
                        }
                        break;
                    case 0x027E:  // RK
                        if (len >= 10) add(row, col, xf, number(rk(u32(b, d + 6))));
                        break;
                    case 0x00BD:  // MULRK
                        for (int i = 0; 4 + i * 6 + 6 <= len - 2; ++i)
                            add(row, uint16_t(col + i), u16(b, d + 4 + i * 6), number(rk(u32(b, d + 6 + i * 6))));
                        break;
                    case 0x00FD:  // LABELSST
                        if (len >= 10) {
                            const uint32_t idx = u32(b, d + 6);
                            Cell c;
                            c.type = Cell::Text;
                            if (idx < sst.size()) c.text = sst[idx];
                            else damaged = true;
                            add(row, col, xf, std::move(c));
                        }
                        break;
                    case 0x0204:  // LABEL
                    case 0x00D6:  // RSTRING
                        if (len >= 9) {
                            Continued c(b, {{d + 9, d + len}});
                            Cell cell;
                            cell.type = Cell::Text;
                            c.chars(u16(b, d + 6), uint8_t(b[d + 8]) & 1, cell.text);
                            add(row, col, xf, std::move(cell));
                        }
                        break;
                    case 0x0205:  // BOOLERR
                        if (len >= 8) {
                            Cell c;
                            if (uint8_t(b[d + 7])) {
                                c.type = Cell::ErrorValue;
                                c.text = errorText(uint8_t(b[d + 6]));
                            } else {
                                c.type = Cell::Boolean;
                                c.number = uint8_t(b[d + 6]) != 0;
                            }
                            add(row, col, xf, std::move(c));
                        }
                        break;
                    case 0x0006:  // FORMULA: its last value
                        if (len >= 14) {
                            if (u16(b, d + 12) != 0xFFFF) {
                                double v = 0;
                                std::memcpy(&v, b.constData() + d + 6, 8);
                                add(row, col, xf, number(v));
                                break;
                            }
                            Cell c;
                            switch (uint8_t(b[d + 6])) {
                            case 0: formula = add(row, col, xf, Cell{}); break;  // a text in the STRING record next
                            case 1: c.type = Cell::Boolean; c.number = uint8_t(b[d + 8]) != 0; add(row, col, xf, c); break;
                            case 2: c.type = Cell::ErrorValue; c.text = errorText(uint8_t(b[d + 8])); add(row, col, xf, c); break;
                            default: break;
                            }
                        }
                        break;
                    case 0x0207:  // STRING
                        if (was != kNone && len >= 3) {
                            Continued c = continued(rec);
                            uint16_t cch = 0;
                            uint8_t flags = 0;
                            Cell& cell = sh.cells[was].cell;
                            if (c.u16(cch) && c.byte(flags) && c.chars(cch, flags & 1, cell.text)) cell.type = Cell::Text;
                        }
                        break;
                    case 0x00E5:  // MERGEDCELLS
                        for (int i = 0; 2 + i * 8 + 8 <= len && i < u16(b, d); ++i) {
                            const qsizetype a = d + 2 + i * 8;
                            const int r1 = u16(b, a), r2 = u16(b, a + 2), c1 = u16(b, a + 4), c2 = u16(b, a + 6);
                            if (r1 <= r2 && c1 <= c2 && c2 <= 0xFF && (r1 != r2 || c1 != c2))
                                sh.merged.push_back({r1 + 1, c1 + 1, r2 + 1, c2 + 1});
                        }
                        break;
                    default: break;
                    }
                    return !tooMany;
                });
                if (damaged) return;
            }
            if (tooMany) return;
        }
    }

    // The shared strings of SST and its CONTINUE records.
    void readStrings(Continued c, size_t maxStrings)
    {
        uint32_t total = 0, unique = 0;
        if (!c.u32(total) || !c.u32(unique)) return;
        for (uint32_t i = 0; i < unique; ++i) {
            uint16_t cch = 0;
            uint8_t flags = 0;
            uint16_t runs = 0;
            uint32_t ext = 0;
            if (!c.u16(cch) || !c.byte(flags)) return;
            if ((flags & 0x08) && !c.u16(runs)) return;
            if ((flags & 0x04) && !c.u32(ext)) return;
            QString text;
            if (!c.chars(cch, flags & 1, text) || !c.skip(quint64(runs) * 4 + ext)) return;
            if (maxStrings && sst.size() == maxStrings) {
                tooMany = TooManyStrings;
                return;
            }
            sst.push_back(std::move(text));
        }
    }
};

}  // namespace

void setReadLimits(const ReadLimits& limits) { g_limits = limits; }

void readXlsx(const QString& path, Workbook& book)
{
    const Zip zip(path);
    if (!zip.has("xl/workbook.xml")) fail(path, QStringLiteral("нет описания книги"));
    const auto wbDoc = parse(zip, "xl/workbook.xml", path);

    struct Rel {
        std::string target;  // empty: outside the package
        std::string type;
    };
    std::map<std::string, Rel> rels;
    std::string sharedPath = "xl/sharedStrings.xml", stylesPath = "xl/styles.xml";
    if (zip.has("xl/_rels/workbook.xml.rels")) {
        const auto relDoc = parse(zip, "xl/_rels/workbook.xml.rels", path);
        for (auto r : relDoc.document_element().children()) {
            if (!is(r, "Relationship")) continue;
            const bool external = std::strcmp(r.attribute("TargetMode").value(), "External") == 0;
            const std::string target = external ? std::string() : resolveTarget(r.attribute("Target").value());
            const std::string type = r.attribute("Type").value();
            rels[r.attribute("Id").value()] = {target, type};
            if (target.empty()) continue;
            if (endsWith(type, "/sharedStrings")) sharedPath = target;
            if (endsWith(type, "/styles")) stylesPath = target;
        }
    }

    std::vector<QString> shared;
    if (zip.has(sharedPath)) {
        PartPieces part(zip, sharedPath, path, "sst", 0, "si");
        pugi::xml_document items;
        while (part.nextRows(items))
            for (auto si : items.children()) {
                if (!is(si, "si")) continue;
                if (shared.size() == g_limits.sharedStrings)
                    fail(path, QStringLiteral("слишком много строк в книге (больше %1)").arg(g_limits.sharedStrings));
                shared.push_back(stringItem(si));
                if (shared.back().size() > kMaxCellText)
                    fail(path, QStringLiteral("строка %1 книги длиннее %2 знаков").arg(shared.size()).arg(kMaxCellText));
            }
    }

    // Cell format index -> style of the model holding its number format.
    std::vector<uint32_t> xfStyle;
    std::vector<bool> xfDate;
    if (zip.has(stylesPath)) {
        const auto doc = parse(zip, stylesPath, path);
        QHash<int, QString> custom;
        if (auto fmts = child(doc.document_element(), "numFmts"))
            for (auto f : fmts.children())
                if (is(f, "numFmt")) {
                    QString code = QString::fromUtf8(f.attribute("formatCode").value());
                    if (code.size() > kMaxNumberFormat) failLongFormat(path);
                    custom.insert(f.attribute("numFmtId").as_int(), std::move(code));
                }
        if (auto xfs = child(doc.document_element(), "cellXfs"))
            for (auto xf : xfs.children()) {
                if (!is(xf, "xf")) continue;
                const int id = xf.attribute("numFmtId").as_int();
                Style s;
                s.numberFormat = custom.contains(id) ? custom.value(id) : builtinFormat(id);
                xfStyle.push_back(book.styles().intern(s));
                xfDate.push_back(shiftedFrom1904(s.numberFormat));
            }
    }
    // Serials of a book counted from 1904 are shown as the 1900 count shows them (as in .xls).
    const bool date1904 = child(wbDoc.document_element(), "workbookPr").attribute("date1904").as_bool();

    size_t cells = 0, listed = 0;
    std::set<std::string> sheetParts;
    auto sheets = child(wbDoc.document_element(), "sheets");
    for (auto sh : sheets.children()) {
        if (!is(sh, "sheet")) continue;
        if (++listed > g_limits.sheets) failManySheets(path);
        std::string rid;
        for (auto a : sh.attributes()) {
            const char* n = a.name();
            const size_t len = std::strlen(n);
            if (len >= 3 && std::strcmp(n + len - 3, ":id") == 0) rid = a.value();
        }
        const QString name = QString::fromUtf8(sh.attribute("name").value());
        const auto it = rels.find(rid);
        if (it == rels.end()) fail(path, QStringLiteral("нет описания листа \"%1\"").arg(name));
        // Chart, dialog and macro sheets are not worksheets: "the first worksheet" skips them.
        if (!endsWith(it->second.type, "/worksheet")) continue;
        const std::string& sheetPath = it->second.target;
        if (sheetPath.empty()) fail(path, QStringLiteral("лист \"%1\" ссылается на часть вне книги").arg(name));
        // Two sheets of one part: the part would be read again for each.
        if (!sheetParts.insert(sheetPath).second)
            fail(path, QStringLiteral("лист \"%1\" ссылается на часть другого листа").arg(name));
        auto sheet = std::make_unique<Worksheet>(&book, name);
        Worksheet& ws = *sheet;
        book.sheets_.push_back(std::move(sheet));
        PartPieces part(zip, sheetPath, path, "sheetData", 1, "row");
        const auto root = part.root();
        long long rowNo = 0;
        pugi::xml_document rows;
        std::vector<const char*> passedRefs;
        while (part.nextRows(rows))
        for (auto row : rows.children()) {
            if (!is(row, "row")) continue;
            // Numbers past the sheet are clamped, so that the rows counted on from them cannot overflow.
            rowNo = std::clamp(row.attribute("r") ? row.attribute("r").as_llong() : rowNo + 1, 0LL, kMaxRows + 1LL);
            if (rowNo < 1 || rowNo > kMaxRows) continue;
            int colNo = 0;
            // A cell without content has no value whatever its type and format: it is passed over,
            // its reference read only when a later cell of the row goes without one (the last
            // reference that reads counts, as if each had been read).
            passedRefs.clear();
            const auto takePassed = [&] {
                int r = 0, col = 0;
                for (auto it = passedRefs.rbegin(); it != passedRefs.rend(); ++it)
                    if (parseCellName(QString::fromLatin1(*it), r, col)) {
                        colNo = col;
                        break;
                    }
                passedRefs.clear();
            };
            for (auto c : row.children()) {
                if (!is(c, "c")) continue;
                const auto ref = c.attribute("r");
                if (!c.first_child()) {
                    if (ref) {
                        passedRefs.push_back(ref.value());
                    } else {
                        takePassed();
                        ++colNo;
                    }
                    continue;
                }
                int r = int(rowNo), col = colNo + 1;
                if (ref) {
                    passedRefs.clear();
                    if (!parseCellName(QString::fromLatin1(ref.value()), r, col)) continue;
                } else {
                    takePassed();
                    col = colNo + 1;
                }
                colNo = col;
                if (r < 1 || r > kMaxRows || col < 1 || col > kMaxCols) continue;
                const std::string t = c.attribute("t").value();
                const auto v = child(c, "v");
                const uint32_t sIdx = c.attribute("s").as_uint();
                const uint32_t style = sIdx < xfStyle.size() ? xfStyle[sIdx] : 0;
                Cell value;
                value.style = style;
                if (t == "s") {
                    const long long idx = v ? v.text().as_llong(-1) : -1;
                    if (idx < 0 || size_t(idx) >= shared.size())
                        fail(path, QStringLiteral("ячейка %1 листа \"%2\" ссылается на несуществующую строку книги")
                                       .arg(columnName(col) + QString::number(r), name));
                    value.type = Cell::Text;
                    value.text = shared[size_t(idx)];
                } else if (t == "inlineStr") {
                    if (auto is_ = child(c, "is")) {
                        value.type = Cell::Text;
                        value.text = stringItem(is_);
                    }
                } else if (t == "str") {
                    if (v) {
                        value.type = Cell::Text;
                        value.text = unescape(v.text().get());
                    }
                } else if (t == "e") {
                    if (v) {
                        value.type = Cell::ErrorValue;
                        value.text = unescape(v.text().get());
                    }
                } else if (t == "b") {
                    if (v) {
                        value.type = Cell::Boolean;
                        value.number = v.text().as_int() != 0;
                    }
                } else if (t == "d") {
                    const QDateTime dt = QDateTime::fromString(QString::fromUtf8(v.text().get()), Qt::ISODate);
                    if (dt.isValid()) {
                        value.type = Cell::Number;
                        value.number = toSerial(dt);
                    }
                } else if (v && *v.text().get()) {
                    storedNumber(v.text().get(), value);
                    if (date1904 && value.type == Cell::Number && sIdx < xfDate.size() && xfDate[sIdx]) value.number += 1462;
                }
                // A cell without a value is not kept, whatever its format: it costs nothing.
                if ((value.type == Cell::Text || value.type == Cell::ErrorValue) && value.text.isEmpty()) value.type = Cell::Empty;
                if (value.type == Cell::Empty) continue;
                checkCell(path, value, name, r, col, cells);
                ws.cellRef(r, col) = std::move(value);
            }
        }
        if (auto merges = child(root, "mergeCells"))
            for (auto m : merges.children()) {
                if (!is(m, "mergeCell")) continue;
                const QStringList parts = QString::fromLatin1(m.attribute("ref").value()).split(':');
                int r1, c1, r2, c2;
                if (parts.size() == 2 && parseCellName(parts[0], r1, c1) && parseCellName(parts[1], r2, c2) &&
                    (r1 != r2 || c1 != c2))
                    ws.merged_.push_back({std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)});
            }
    }
}

void readXls(const QString& path, Workbook& book)
{
    const QString damaged = QStringLiteral("файл поврежден или не является книгой Excel");
    XlsFormats formats{QByteArray()};
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            if (quint64(file.size()) > g_limits.bookBytes) failTooBig(path);
            const QByteArray stream = workbookStream(file.readAll());
            // FreeXL reads a damaged directory past its own buffers: a book whose workbook stream
            // cannot be found here never reaches it.
            if (stream.isEmpty()) fail(path, damaged);
            formats = XlsFormats(stream, g_limits.sharedStrings, g_limits.cells, g_limits.sheets);
        }
    }
    if (formats.encrypted) fail(path, QStringLiteral("книга защищена паролем"));
    if (formats.damaged) fail(path, damaged);
    if (formats.tooLongFormat) failLongFormat(path);
    if (formats.tooMany == XlsFormats::TooManyStrings)
        fail(path, QStringLiteral("слишком много строк в книге (больше %1)").arg(g_limits.sharedStrings));
    if (formats.tooMany == XlsFormats::TooManySheets) failManySheets(path);
    if (formats.tooMany) fail(path, QStringLiteral("слишком много ячеек в книге (больше %1)").arg(g_limits.cells));
    if (formats.biff8) {
        // A BIFF8 book's cells, read above, into the model.
        QHash<uint16_t, uint32_t> styleOf;
        auto styleFor = [&](uint16_t xf) -> uint32_t {
            auto it = styleOf.find(xf);
            if (it == styleOf.end()) {
                uint32_t id = 0;
                const QString format = formats.formatOf(xf);
                if (!format.isEmpty()) {
                    Style st;
                    st.numberFormat = format;
                    id = book.styles().intern(st);
                }
                it = styleOf.insert(xf, id);
            }
            return it.value();
        };
        // A workbook always lists a sheet: none is damage.
        if (formats.sheets.empty()) fail(path, QStringLiteral("файл поврежден или не является книгой Excel"));
        size_t cells = 0;
        int n = 0;
        for (auto& sh : formats.sheets) {
            ++n;
            if (!sh.worksheet) continue;
            auto sheet = std::make_unique<Worksheet>(&book, sh.name.isEmpty() ? defaultSheetName(n) : sh.name);
            Worksheet& ws = *sheet;
            book.sheets_.push_back(std::move(sheet));
            for (auto& c : sh.cells) {
                Cell& cell = c.cell;
                if ((cell.type == Cell::Text || cell.type == Cell::ErrorValue) && cell.text.isEmpty()) continue;
                if (cell.type == Cell::Empty) continue;
                if (cell.type == Cell::Number) {
                    if (!std::isfinite(cell.number)) {
                        cell.type = Cell::ErrorValue;
                        cell.text = QStringLiteral("#NUM!");
                    } else {
                        cell.style = styleFor(c.xf);
                        // Serials of a book counted from 1904 are shown as the 1900 count shows them.
                        if (formats.date1904 && shiftedFrom1904(book.styles().at(cell.style).numberFormat)) cell.number += 1462;
                    }
                }
                checkCell(path, cell, ws.name(), int(c.row) + 1, int(c.col) + 1, cells);
                ws.cellRef(int(c.row) + 1, int(c.col) + 1) = std::move(cell);
            }
            std::vector<XlsFormats::XlsCell>().swap(sh.cells);
            ws.merged_ = std::move(sh.merged);
        }
        return;
    }
    // An older book is read by FreeXL, which takes memory for every cell of the extent its sheets
    // claim: a claim past the limit of cells is refused before.
    quint64 extent = 0;
    for (const auto& sh : formats.sheets) extent += sh.extent;
    if (extent > g_limits.cells) fail(path, QStringLiteral("слишком много ячеек в книге (больше %1)").arg(g_limits.cells));
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        fail(path, damaged);
    }
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{handle};

    unsigned int count = 0, password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        fail(path, QStringLiteral("книга защищена паролем"));
    // A workbook always lists a sheet: none is damage.
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) fail(path, damaged);
    // FreeXL counts the sheets as the workbook lists them; when it counts the worksheets only, the
    // sheet formats are matched to the worksheets.
    if (count != formats.sheets.size()) {
        std::erase_if(formats.sheets, [](const XlsFormats::Sheet& sh) { return !sh.worksheet; });
        if (count != formats.sheets.size()) formats.sheets.clear();
    }
    QHash<QString, uint32_t> styleOf;
    auto styleFor = [&](const QString& format, uint32_t fallback) -> uint32_t {
        if (format.isEmpty()) return fallback;
        auto it = styleOf.find(format);
        if (it == styleOf.end()) {
            Style st;
            st.numberFormat = format;
            it = styleOf.insert(format, book.styles().intern(st));
        }
        return it.value();
    };
    size_t cells = 0;
    Style dateStyle, dateTimeStyle, timeStyle;
    dateStyle.numberFormat = QStringLiteral("dd.mm.yyyy");
    dateTimeStyle.numberFormat = QStringLiteral("dd.mm.yyyy hh:mm:ss");
    timeStyle.numberFormat = QStringLiteral("hh:mm:ss");
    const uint32_t dateId = book.styles().intern(dateStyle);
    const uint32_t dateTimeId = book.styles().intern(dateTimeStyle);
    const uint32_t timeId = book.styles().intern(timeStyle);

    for (unsigned int i = 0; i < count; ++i) {
        if (i < formats.sheets.size() && !formats.sheets[i].worksheet) continue;  // a chart sheet
        const char* name = nullptr;
        freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
        auto sheet = std::make_unique<Worksheet>(&book, name ? QString::fromUtf8(name) : defaultSheetName(int(i) + 1));
        Worksheet& ws = *sheet;
        book.sheets_.push_back(std::move(sheet));
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(i)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
            fail(path, damaged);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
                Cell cell;
                const QString format = formats.format(i, r, c);
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.type = Cell::Number;
                    cell.number = v.value.int_value;
                    cell.style = styleFor(format, 0);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.type = Cell::Number;
                    cell.number = v.value.double_value;
                    cell.style = styleFor(format, 0);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.type = Cell::Text;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE: {
                    const QDate d = QDate::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd"));
                    if (d.isValid()) { cell.type = Cell::Number; cell.number = toSerial(QDateTime(d, QTime(0, 0))); cell.style = styleFor(format, dateId); }
                    break;
                }
                case FREEXL_CELL_DATETIME: {
                    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    if (dt.isValid()) { cell.type = Cell::Number; cell.number = toSerial(dt); cell.style = styleFor(format, dateTimeId); }
                    break;
                }
                case FREEXL_CELL_TIME: {
                    const QTime t = QTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("HH:mm:ss"));
                    if (t.isValid()) { cell.type = Cell::Number; cell.number = t.msecsSinceStartOfDay() / 86400000.0; cell.style = styleFor(format, timeId); }
                    break;
                }
                default: break;
                }
                if (cell.type == Cell::Text && cell.text.isEmpty()) cell.type = Cell::Empty;
                if (cell.type == Cell::Empty) continue;
                checkCell(path, cell, ws.name(), int(r) + 1, int(c) + 1, cells);
                ws.cellRef(int(r) + 1, int(c) + 1) = std::move(cell);
            }
    }
}

}  // namespace xl
