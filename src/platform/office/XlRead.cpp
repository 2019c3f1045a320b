// Reading workbooks into the model: .xlsx (libzip + pugixml) and legacy .xls (FreeXL).
// Cells keep their values and number formats, so that Worksheet::text gives the displayed text.
#include "platform/office/Xl.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>

#include <freexl.h>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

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

// What the parser would take silently: a document type declaration (forbidden in a workbook's
// parts, and the way to entity expansion), references to undeclared entities, and more markup
// than the limit.
void checkMarkup(const std::string& text, const std::string& name, const QString& path)
{
    size_t tags = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            if (++tags > g_limits.partTags)
                fail(path, QStringLiteral("слишком много элементов в части %1 (больше %2)").arg(partName(name)).arg(g_limits.partTags));
            if (text.compare(i, 9, "<!DOCTYPE") == 0)
                fail(path, QStringLiteral("часть %1 содержит объявление DTD").arg(partName(name)));
        } else if (text[i] == '&') {
            static const char* const known[] = {"amp;", "lt;", "gt;", "quot;", "apos;", "#"};
            bool ok = false;
            for (const char* k : known) ok = ok || text.compare(i + 1, std::strlen(k), k) == 0;
            if (!ok) {
                const size_t end = text.find_first_of(";<\"", i + 1);
                const std::string ref = text.substr(i, std::min<size_t>(end == std::string::npos ? 16 : end - i + 1, 32));
                fail(path, QStringLiteral("неизвестная ссылка %1 в части %2").arg(QString::fromUtf8(ref.c_str()), partName(name)));
            }
        }
    }
}

pugi::xml_document parse(const Zip& zip, const std::string& name, const QString& path)
{
    pugi::xml_document doc;
    const std::string text = zip.read(name);
    checkMarkup(text, name, path);
    const auto res = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!res) fail(path, QStringLiteral("испорчена часть ") + QString::fromStdString(name));
    return doc;
}

// A worksheet part read in pieces: the rows of its sheetData (which hold nearly all of it) are
// parsed a few hundred kilobytes at a time, the rest of the part as one document. The parsed tree
// of a row costs several times its text; a sheet of a million rows is then never a tree at once.
class SheetParts {
public:
    SheetParts(const Zip& zip, const std::string& name, const QString& path) : name_(name), path_(path)
    {
        text_ = zip.read(name);
        checkMarkup(text_, name, path);
        // <sheetData> or <prefix:sheetData>, up to its end tag; sheetData does not nest.
        for (size_t at = text_.find("sheetData"); at != std::string::npos; at = text_.find("sheetData", at + 1)) {
            size_t open = at;
            while (open > 0 && text_[open - 1] != '<' && text_[open - 1] != '>' && text_[open - 1] != '/' &&
                   !std::isspace(uchar(text_[open - 1])))
                --open;
            if (open == 0 || text_[open - 1] != '<') continue;
            const size_t after = at + 9;
            if (after >= text_.size() || (text_[after] != '>' && text_[after] != '/' && !std::isspace(uchar(text_[after])))) continue;
            const std::string qname = text_.substr(open, after - open);
            const size_t tagEnd = text_.find('>', after);
            if (tagEnd == std::string::npos || text_[tagEnd - 1] == '/') break;  // no rows
            const size_t close = text_.find("</" + qname, tagEnd);
            if (close == std::string::npos) break;  // the parse of the rest fails
            from_ = tagEnd + 1;
            to_ = close;
            rowEnd_ = "</" + qname.substr(0, qname.size() - 9) + "row>";
            break;
        }
        // The part without its rows.
        const std::string rest = text_.substr(0, from_) + text_.substr(to_);
        if (!rest_.load_buffer(rest.data(), rest.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
            fail(path_, QStringLiteral("испорчена часть ") + QString::fromStdString(name_));
    }
    pugi::xml_node root() const { return rest_.document_element(); }

    // The next piece of rows, whole rows only; false after the last.
    bool nextRows(pugi::xml_document& rows)
    {
        constexpr size_t kPiece = 256 << 10;
        if (at_ < from_) at_ = from_;
        if (at_ >= to_) return false;
        size_t end = to_;
        if (to_ - at_ > kPiece) {
            const size_t cut = text_.find(rowEnd_, at_ + kPiece);
            if (cut != std::string::npos && cut < to_) end = cut + rowEnd_.size();
        }
        rows.reset();
        if (!rows.load_buffer(text_.data() + at_, end - at_,
                              pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment))
            fail(path_, QStringLiteral("испорчена часть ") + QString::fromStdString(name_));
        at_ = end;
        return true;
    }

private:
    std::string name_;
    QString path_;
    std::string text_;
    size_t from_ = 0, to_ = 0, at_ = 0;  // the rows in text_
    std::string rowEnd_;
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

bool endsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// ---- legacy workbooks: what FreeXL does not give

uint16_t u16(const QByteArray& b, qsizetype at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t u32(const QByteArray& b, qsizetype at) { return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16; }

// The "Workbook" stream of a compound file; empty when the file is not one or is damaged.
QByteArray workbookStream(const QByteArray& f)
{
    if (f.size() < 512 || !f.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return {};
    const int shift = u16(f, 0x1E), miniShift = u16(f, 0x20);
    if (shift < 7 || shift > 16 || miniShift < 2 || miniShift >= shift) return {};
    const qsizetype ssz = qsizetype(1) << shift, msz = qsizetype(1) << miniShift;
    const qsizetype sectors = f.size() / ssz - 1;  // whole sectors past the header
    auto sectorAt = [&](uint32_t id) -> qsizetype { return id < sectors ? (qsizetype(id) + 1) * ssz : -1; };
    // The allocation table, from the header's list and the chain of list sectors.
    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) fatSectors.push_back(u32(f, 0x4C + i * 4));
    uint32_t difat = u32(f, 0x44);
    for (qsizetype guard = 0; difat < sectors && guard < sectors; ++guard) {
        const qsizetype at = sectorAt(difat);
        for (qsizetype i = 0; i + 4 < ssz; i += 4) fatSectors.push_back(u32(f, at + i));
        difat = u32(f, at + ssz - 4);
    }
    std::vector<uint32_t> fat;
    for (uint32_t id : fatSectors) {
        const qsizetype at = sectorAt(id);
        if (at < 0) continue;
        for (qsizetype i = 0; i < ssz; i += 4) fat.push_back(u32(f, at + i));
    }
    auto chain = [&](uint32_t start, const std::vector<uint32_t>& table, auto&& part, qsizetype unit, qsizetype size) {
        QByteArray out;
        for (uint32_t id = start; id < table.size() && out.size() < size; id = table[id]) {
            const QByteArray piece = part(id);
            if (piece.size() != unit) return QByteArray();
            out += piece;
            if (out.size() > f.size()) return QByteArray();  // a loop in the chain
        }
        return out.size() >= size ? out.left(size) : QByteArray();
    };
    auto sector = [&](uint32_t id) { const qsizetype at = sectorAt(id); return at < 0 ? QByteArray() : f.mid(at, ssz); };
    // The directory has no recorded size: its chain is read to the end.
    QByteArray entries;
    for (uint32_t id = u32(f, 0x30), guard = 0; id < fat.size() && guard < sectors; id = fat[id], ++guard)
        entries += sector(id);
    uint32_t rootStart = 0xFFFFFFFE, start = 0xFFFFFFFE;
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
    for (uint32_t id = u32(f, 0x3C), guard = 0; id < fat.size() && guard < sectors; id = fat[id], ++guard) {
        const QByteArray part = sector(id);
        for (qsizetype i = 0; i + 4 <= part.size(); i += 4) miniFat.push_back(u32(part, i));
    }
    auto miniSector = [&](uint32_t id) { return mini.mid(qsizetype(id) * msz, msz); };
    return chain(start, miniFat, miniSector, msz, qsizetype(size));
}

// The cell formats of a legacy workbook's number cells, which FreeXL leaves out (it keeps dates only).
struct XlsFormats {
    bool encrypted = false;
    // A record that runs past the stream or is longer than the format allows, a stream that does
    // not begin with its start record or ends before its end record.
    bool damaged = false;
    struct Sheet {
        bool worksheet = true;
        std::unordered_map<uint32_t, uint16_t> xf;  // row << 8 | column -> cell format
    };
    std::vector<Sheet> sheets;
    std::vector<uint16_t> xfFormat;  // cell format -> number format id
    QHash<int, QString> formats;

    QString format(size_t sheet, unsigned row, unsigned col) const
    {
        if (sheet >= sheets.size()) return {};
        const auto it = sheets[sheet].xf.find(row << 8 | col);
        if (it == sheets[sheet].xf.end() || it->second >= xfFormat.size()) return {};
        const int id = xfFormat[it->second];
        return formats.contains(id) ? formats.value(id) : builtinFormat(id);
    }

    explicit XlsFormats(const QByteArray& b)
    {
        // No stream found: the file is left to FreeXL to open or refuse.
        if (b.isEmpty()) return;
        // BIFF8 records: type, length, data; a substream from its start record (BOF) to its end
        // record (EOF).
        constexpr int kMaxRecord = 8224;
        auto records = [&](qsizetype at, auto&& take) {
            if (at < 0 || at + 4 > b.size() || u16(b, at) != 0x0809) {
                damaged = true;
                return;
            }
            while (at + 4 <= b.size()) {
                const int type = u16(b, at), len = u16(b, at + 2);
                if (len > kMaxRecord || at + 4 + len > b.size()) break;
                if (!take(type, at + 4, len) || type == 0x000A) return;
                at += 4 + len;
            }
            damaged = true;
        };
        std::vector<std::pair<uint32_t, bool>> plies;  // stream offset, worksheet
        records(0, [&](int type, qsizetype d, int len) {
            if (type == 0x002F) encrypted = true;
            else if (type == 0x00E0 && len >= 4) xfFormat.push_back(u16(b, d + 2));
            else if (type == 0x0085 && len >= 6) plies.push_back({u32(b, d), uint8_t(b[d + 5]) == 0});
            else if (type == 0x041E && len >= 5) {
                const int cch = u16(b, d + 2);
                const bool wide = uint8_t(b[d + 4]) & 1;
                if (5 + cch * (wide ? 2 : 1) <= len)
                    formats.insert(u16(b, d), wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + d + 5), cch)
                                                   : QString::fromLatin1(b.constData() + d + 5, cch));
            }
            return !encrypted;
        });
        if (encrypted || damaged) return;
        for (const auto& [at, worksheet] : plies) {
            Sheet sh;
            sh.worksheet = worksheet;
            if (worksheet)
                records(qsizetype(at), [&](int type, qsizetype d, int len) {
                    if ((type == 0x0203 || type == 0x027E || type == 0x0006) && len >= 6)
                        sh.xf[uint32_t(u16(b, d)) << 8 | (u16(b, d + 2) & 0xFF)] = u16(b, d + 4);
                    else if (type == 0x00BD && len >= 6)
                        for (int i = 0; 4 + i * 6 + 6 <= len - 2; ++i)
                            sh.xf[uint32_t(u16(b, d)) << 8 | ((u16(b, d + 2) + i) & 0xFF)] = u16(b, d + 4 + i * 6);
                    return true;
                });
            sheets.push_back(std::move(sh));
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
        const auto doc = parse(zip, sharedPath, path);
        for (auto si : doc.document_element().children()) {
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
    if (zip.has(stylesPath)) {
        const auto doc = parse(zip, stylesPath, path);
        QHash<int, QString> custom;
        if (auto fmts = child(doc.document_element(), "numFmts"))
            for (auto f : fmts.children())
                if (is(f, "numFmt")) custom.insert(f.attribute("numFmtId").as_int(), QString::fromUtf8(f.attribute("formatCode").value()));
        if (auto xfs = child(doc.document_element(), "cellXfs"))
            for (auto xf : xfs.children()) {
                if (!is(xf, "xf")) continue;
                const int id = xf.attribute("numFmtId").as_int();
                Style s;
                s.numberFormat = custom.contains(id) ? custom.value(id) : builtinFormat(id);
                xfStyle.push_back(book.styles().intern(s));
            }
    }

    size_t cells = 0;
    auto sheets = child(wbDoc.document_element(), "sheets");
    for (auto sh : sheets.children()) {
        if (!is(sh, "sheet")) continue;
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
        auto sheet = std::make_unique<Worksheet>(&book, name);
        Worksheet& ws = *sheet;
        book.sheets_.push_back(std::move(sheet));
        SheetParts part(zip, sheetPath, path);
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
                } else if (t == "str" || t == "e") {
                    if (v) {
                        value.type = Cell::Text;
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
                    value.type = Cell::Number;
                    value.number = v.text().as_double();
                }
                // A cell without a value is not kept, whatever its format: it costs nothing.
                if (value.type == Cell::Text && value.text.isEmpty()) value.type = Cell::Empty;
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
                if (parts.size() == 2 && parseCellName(parts[0], r1, c1) && parseCellName(parts[1], r2, c2))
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
            formats = XlsFormats(stream);
        }
    }
    if (formats.encrypted) fail(path, QStringLiteral("книга защищена паролем"));
    if (formats.damaged) fail(path, damaged);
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
