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

#include <cstring>
#include <map>

namespace xl {

namespace {

[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw Error(QStringLiteral("Не удалось прочитать файл ") + QDir::toNativeSeparators(path) +
                QStringLiteral(": ") + why);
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
        if (st.size > (zip_uint64_t(1) << 30)) fail(path_, QStringLiteral("слишком большая часть книги"));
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
};

pugi::xml_document parse(const Zip& zip, const std::string& name, const QString& path)
{
    pugi::xml_document doc;
    const std::string text = zip.read(name);
    const auto res = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!res) fail(path, QStringLiteral("испорчена часть ") + QString::fromStdString(name));
    return doc;
}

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

std::string resolveTarget(const std::string& base, const std::string& target)
{
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string dir = base;  // "xl/"
    std::string t = target;
    while (t.rfind("../", 0) == 0) {
        t = t.substr(3);
        const size_t slash = dir.find_last_of('/', dir.size() >= 2 ? dir.size() - 2 : 0);
        dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    }
    return dir + t;
}

}  // namespace

void readXlsx(const QString& path, Workbook& book)
{
    const Zip zip(path);
    if (!zip.has("xl/workbook.xml")) fail(path, QStringLiteral("нет описания книги"));
    const auto wbDoc = parse(zip, "xl/workbook.xml", path);

    std::map<std::string, std::string> rels;
    std::string sharedPath = "xl/sharedStrings.xml", stylesPath = "xl/styles.xml";
    if (zip.has("xl/_rels/workbook.xml.rels")) {
        const auto relDoc = parse(zip, "xl/_rels/workbook.xml.rels", path);
        for (auto r : relDoc.document_element().children()) {
            if (!is(r, "Relationship")) continue;
            const std::string target = resolveTarget("xl/", r.attribute("Target").value());
            const std::string type = r.attribute("Type").value();
            rels[r.attribute("Id").value()] = target;
            if (type.size() >= 14 && type.compare(type.size() - 14, 14, "/sharedStrings") == 0) sharedPath = target;
            if (type.size() >= 7 && type.compare(type.size() - 7, 7, "/styles") == 0) stylesPath = target;
        }
    }

    std::vector<QString> shared;
    if (zip.has(sharedPath)) {
        const auto doc = parse(zip, sharedPath, path);
        for (auto si : doc.document_element().children())
            if (is(si, "si")) shared.push_back(stringItem(si));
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

    auto sheets = child(wbDoc.document_element(), "sheets");
    for (auto sh : sheets.children()) {
        if (!is(sh, "sheet")) continue;
        std::string rid;
        for (auto a : sh.attributes()) {
            const char* n = a.name();
            const size_t len = std::strlen(n);
            if (len >= 3 && std::strcmp(n + len - 3, ":id") == 0) rid = a.value();
        }
        const auto it = rels.find(rid);
        const std::string sheetPath = it != rels.end() ? it->second : std::string();
        auto sheet = std::make_unique<Worksheet>(&book, QString::fromUtf8(sh.attribute("name").value()));
        Worksheet& ws = *sheet;
        book.sheets_.push_back(std::move(sheet));
        if (sheetPath.empty() || !zip.has(sheetPath)) continue;  // a chart sheet or a missing part
        const auto doc = parse(zip, sheetPath, path);
        const auto root = doc.document_element();
        int rowNo = 0;
        for (auto row : child(root, "sheetData").children()) {
            if (!is(row, "row")) continue;
            rowNo = row.attribute("r") ? row.attribute("r").as_int() : rowNo + 1;
            int colNo = 0;
            for (auto c : row.children()) {
                if (!is(c, "c")) continue;
                int r = rowNo, col = colNo + 1;
                if (auto ref = c.attribute("r")) {
                    if (!parseCellName(QString::fromLatin1(ref.value()), r, col)) continue;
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
                    const long idx = v ? std::strtol(v.text().get(), nullptr, 10) : -1;
                    if (idx >= 0 && size_t(idx) < shared.size()) {
                        value.type = Cell::Text;
                        value.text = shared[size_t(idx)];
                    }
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
                if (value.type == Cell::Text && value.text.isEmpty()) value.type = Cell::Empty;
                if (value.type == Cell::Empty && value.style == 0) continue;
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
    const void* handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        if (handle) freexl_close(handle);
        fail(path, QStringLiteral("файл поврежден или не является книгой Excel"));
    }
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{handle};

    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) fail(path, QStringLiteral("нет листов"));
    Style dateStyle, dateTimeStyle, timeStyle;
    dateStyle.numberFormat = QStringLiteral("dd.mm.yyyy");
    dateTimeStyle.numberFormat = QStringLiteral("dd.mm.yyyy hh:mm:ss");
    timeStyle.numberFormat = QStringLiteral("hh:mm:ss");
    const uint32_t dateId = book.styles().intern(dateStyle);
    const uint32_t dateTimeId = book.styles().intern(dateTimeStyle);
    const uint32_t timeId = book.styles().intern(timeStyle);

    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
        auto sheet = std::make_unique<Worksheet>(&book, name ? QString::fromUtf8(name) : defaultSheetName(int(i) + 1));
        Worksheet& ws = *sheet;
        book.sheets_.push_back(std::move(sheet));
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(i)) != FREEXL_OK) continue;
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) continue;
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
                Cell cell;
                switch (v.type) {
                case FREEXL_CELL_INT: cell.type = Cell::Number; cell.number = v.value.int_value; break;
                case FREEXL_CELL_DOUBLE: cell.type = Cell::Number; cell.number = v.value.double_value; break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.type = Cell::Text;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE: {
                    const QDate d = QDate::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd"));
                    if (d.isValid()) { cell.type = Cell::Number; cell.number = toSerial(QDateTime(d, QTime(0, 0))); cell.style = dateId; }
                    break;
                }
                case FREEXL_CELL_DATETIME: {
                    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    if (dt.isValid()) { cell.type = Cell::Number; cell.number = toSerial(dt); cell.style = dateTimeId; }
                    break;
                }
                case FREEXL_CELL_TIME: {
                    const QTime t = QTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("HH:mm:ss"));
                    if (t.isValid()) { cell.type = Cell::Number; cell.number = t.msecsSinceStartOfDay() / 86400000.0; cell.style = timeId; }
                    break;
                }
                default: break;
                }
                if (cell.type == Cell::Text && cell.text.isEmpty()) cell.type = Cell::Empty;
                if (cell.type == Cell::Empty) continue;
                ws.cellRef(int(r) + 1, int(c) + 1) = std::move(cell);
            }
    }
}

}  // namespace xl
