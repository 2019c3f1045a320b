#include "documents/clsWord.h"

#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <zip.h>

#include <string>
#include <vector>

std::shared_ptr<clsWord> g_WordApp;

namespace {

// ---------------------------------------------------------------- built-in templates
// A form of the design standards, simplified: the column heads stand in the page header (with the
// execution numbers and codes of a group specification), the title block in the footer, the decimal
// number once more in a vertical text box in the margin; the body is the specification table alone.

const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct Gen {
    int nextId = 1;
    std::string bookmark(const std::string& name)
    {
        const std::string id = std::to_string(nextId++);
        return "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"" + name + "\"/><w:bookmarkEnd w:id=\"" + id + "\"/>";
    }
};

std::string esc(const std::string& s)
{
    std::string o;
    for (char c : s) {
        if (c == '&') o += "&amp;";
        else if (c == '<') o += "&lt;";
        else if (c == '>') o += "&gt;";
        else if (c == '"') o += "&quot;";
        else o += c;
    }
    return o;
}

std::string rPr(int halfPoints, bool bold = false)
{
    return std::string("<w:rPr>") + (bold ? "<w:b/>" : "") + "<w:sz w:val=\"" + std::to_string(halfPoints) +
           "\"/><w:szCs w:val=\"" + std::to_string(halfPoints) + "\"/></w:rPr>";
}

std::string run(const std::string& text, int halfPoints, bool bold = false)
{
    return "<w:r>" + rPr(halfPoints, bold) + "<w:t xml:space=\"preserve\">" + esc(text) + "</w:t></w:r>";
}

// One paragraph: alignment, the size of typed text, and its content.
std::string para(const std::string& content, const char* jc = "left", int halfPoints = 20)
{
    return std::string("<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
                       "<w:jc w:val=\"") + jc + "\"/>" + rPr(halfPoints) + "</w:pPr>" + content + "</w:p>";
}

std::string cell(int width, const std::string& paragraphs, bool vertical = false)
{
    return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/>" +
           (vertical ? "<w:textDirection w:val=\"btLr\"/>" : "") + "<w:vAlign w:val=\"center\"/></w:tcPr>" +
           paragraphs + "</w:tc>";
}

std::string tableStart(const std::vector<int>& widths)
{
    std::string s = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLayout w:type=\"fixed\"/>"
                    "<w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        s += std::string("<w:") + side + " w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"000000\"/>";
    s += "</w:tblBorders><w:tblCellMar><w:left w:w=\"28\" w:type=\"dxa\"/><w:right w:w=\"28\" w:type=\"dxa\"/>"
         "</w:tblCellMar><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>";
    for (int w : widths) s += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
    return s + "</w:tblGrid>";
}

std::string row(const std::string& cells, int height, bool exact = false)
{
    return "<w:tr><w:trPr><w:trHeight w:val=\"" + std::to_string(height) + "\" w:hRule=\"" +
           (exact ? "exact" : "atLeast") + "\"/></w:trPr>" + cells + "</w:tr>";
}

// Column widths of the specification table (twips): format, zone, position, designation, name,
// quantities, notes.
std::vector<int> specWidths(bool group)
{
    if (group) return {397, 340, 454, 2324, 2381, 397, 397, 397, 397, 397, 397, 397, 397, 397, 397, 624};
    return {397, 340, 454, 3912, 3572, 567, 1247};
}

const char* cellAlign(int column, bool group)
{
    const int last = group ? 16 : 7;
    if (column == 4 || column == 5 || column == last) return "left";
    return "center";
}

std::string bodyTable(bool group, int rows)
{
    const std::vector<int> w = specWidths(group);
    std::string s = tableStart(w);
    for (int r = 0; r < rows; ++r) {
        std::string cells;
        for (size_t c = 0; c < w.size(); ++c) cells += cell(w[c], para("", cellAlign(int(c) + 1, group), c == 0 ? 18 : 20));
        s += row(cells, 454);
    }
    return s + "</w:tbl>";
}

// The column heads; a group form carries the execution numbers (IspSuffix "_1" or "_2") and, on the
// first sheet, the execution codes.
std::string headsTable(Gen& g, bool group, const std::string& ispSuffix, bool withCodes)
{
    const std::vector<int> w = specWidths(group);
    const char* heads[] = {"Формат", "Зона", "Поз.", "Обозначение", "Наименование"};
    std::string cells;
    for (int c = 0; c < 5; ++c) cells += cell(w[size_t(c)], para(run(heads[c], 16), "center", 16), c < 3);
    if (group) {
        for (int j = 0; j < 10; ++j) {
            std::string ps = para(run("Кол.", 12), "center", 12) +
                             para(g.bookmark("Isp0" + std::to_string(j) + ispSuffix), "center", 16);
            ps += para(withCodes ? g.bookmark("Kod" + std::to_string(j)) : std::string(), "center", 12);
            cells += cell(w[size_t(5 + j)], ps);
        }
    } else {
        cells += cell(w[5], para(run("Кол.", 16), "center", 16));
    }
    cells += cell(w.back(), para(run("Прим.", 16), "center", 16));
    return tableStart(w) + row(cells, 850) + "</w:tbl>";
}

// The decimal number along the left margin, in a text box.
std::string marginBox(Gen& g, const std::string& name, int n)
{
    return "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:pict>"
           "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
           "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>"
           "<v:shape id=\"oslBox" + std::to_string(n) + "\" type=\"#_x0000_t202\" style=\"position:absolute;"
           "margin-left:-42pt;margin-top:300pt;width:16pt;height:220pt;z-index:251659264;"
           "mso-position-horizontal-relative:text;mso-position-vertical-relative:text\" filled=\"f\" stroked=\"f\">"
           "<v:textbox style=\"layout-flow:vertical;mso-layout-flow-alt:bottom-to-top\" inset=\"0,0,0,0\">"
           "<w:txbxContent>" + para(g.bookmark(name), "center", 20) + "</w:txbxContent></v:textbox></v:shape>"
           "</w:pict></w:r></w:p>";
}

std::string partRoot(const char* root)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:") + root + " xmlns:w=\"" + kW +
           "\" xmlns:r=\"" + kR + "\" xmlns:v=\"urn:schemas-microsoft-com:vml\" "
           "xmlns:o=\"urn:schemas-microsoft-com:office:office\">";
}

// The title block of the first sheet.
std::string bigStamp(Gen& g, bool withSigners, bool withDate)
{
    const std::vector<int> w = {1134, 2268, 4819, 2269};
    std::string s = tableStart(w);
    auto labelled = [&](const char* label, const std::string& mark) {
        return cell(w[0], para(run(label, 16), "left", 16)) + cell(w[1], para(mark, "left", 18));
    };
    const std::string dn = para(g.bookmark("DecN_N1"), "center", 28);
    const std::string naim = para(g.bookmark("Naim"), "center", 24);
    s += row(labelled("Разраб.", withSigners ? g.bookmark("Razrab") : std::string()) + cell(w[2], dn) +
                 cell(w[3], para(run("Лит.", 16), "center", 16)), 400);
    s += row(labelled("Пров.", withSigners ? g.bookmark("Prov") : std::string()) + cell(w[2], naim) +
                 cell(w[3], para(run(withSigners ? "Лист 1" : "Лист", 16), "center", 16)), 400);
    s += row(labelled("Утв.", withSigners ? g.bookmark("Utv") : std::string()) +
                 cell(w[2], para(run("Перв. примен. ", 16) + (withSigners ? g.bookmark("Primen") : std::string()), "left", 18)) +
                 cell(w[3], para(withDate ? g.bookmark("DateGen") : std::string(), "center", 16)), 400);
    return s + "</w:tbl>";
}

std::string smallStamp(Gen& g, const char* name)
{
    const std::vector<int> w = {8221, 2269};
    return tableStart(w) +
           row(cell(w[0], para(g.bookmark(name), "center", 28)) + cell(w[1], para(run("Лист", 16), "center", 16)), 400) +
           "</w:tbl>";
}

std::vector<std::pair<std::string, std::string>> templateParts(const std::string& kind)
{
    const bool group = kind != "Спец";
    const bool first = kind == "Гр_Спец" || kind == "Спец";
    Gen g;
    const std::string header1 = partRoot("hdr") + marginBox(g, "DecN_V1", 1) + headsTable(g, group, "_1", group) +
                                para("", "left", 4) + "</w:hdr>";
    const std::string header2 = partRoot("hdr") + marginBox(g, "DecN_V2", 2) + headsTable(g, group, "_2", false) +
                                para("", "left", 4) + "</w:hdr>";
    const std::string footer1 = partRoot("ftr") + para("", "left", 4) + bigStamp(g, first, kind == "Гр_Спец" || kind == "Спец") +
                                para("", "left", 4) + "</w:ftr>";
    const std::string footer2 = partRoot("ftr") + para("", "left", 4) + smallStamp(g, "DecN_N2") + para("", "left", 4) + "</w:ftr>";
    const std::string document =
        partRoot("document") + "<w:body>" + bodyTable(group, group ? 26 : 28) + para("", "left", 20) +
        "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId4\"/><w:footerReference w:type=\"default\" r:id=\"rId6\"/>"
        "<w:headerReference w:type=\"first\" r:id=\"rId3\"/><w:footerReference w:type=\"first\" r:id=\"rId5\"/>"
        "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"397\" w:right=\"284\" w:bottom=\"397\" w:left=\"1134\" "
        "w:header=\"284\" w:footer=\"284\" w:gutter=\"0\"/><w:titlePg/></w:sectPr></w:body></w:document>";
    const std::string ct = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/settings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
        "<Override PartName=\"/word/header1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
        "<Override PartName=\"/word/header2.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
        "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
        "<Override PartName=\"/word/footer2.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "</Types>";
    const std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "</Relationships>";
    const std::string docRels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header1.xml\"/>"
        "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header2.xml\"/>"
        "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>"
        "<Relationship Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer2.xml\"/>"
        "</Relationships>";
    const std::string styles = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:styles xmlns:w=\"") + kW + "\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
        "w:cs=\"Times New Roman\" w:eastAsia=\"Times New Roman\"/><w:i/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"
        "<w:lang w:val=\"ru-RU\" w:eastAsia=\"ru-RU\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
        "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/><w:uiPriority w:val=\"99\"/>"
        "<w:semiHidden/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
        "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
        "</w:tblCellMar></w:tblPr></w:style></w:styles>";
    const std::string settings = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:settings xmlns:w=\"") + kW +
        "\" xmlns:r=\"" + kR + "\"><w:zoom w:percent=\"100\"/><w:defaultTabStop w:val=\"708\"/>"
        "<w:characterSpacingControl w:val=\"doNotCompress\"/><w:compat><w:compatSetting w:name=\"compatibilityMode\" "
        "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
        "<w:decimalSymbol w:val=\",\"/><w:listSeparator w:val=\";\"/></w:settings>";
    const std::string core = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" + esc(kind) + "</dc:title></cp:coreProperties>";
    return {{"[Content_Types].xml", ct}, {"_rels/.rels", rels}, {"word/_rels/document.xml.rels", docRels},
            {"word/document.xml", document}, {"word/styles.xml", styles}, {"word/settings.xml", settings},
            {"word/header1.xml", header1}, {"word/header2.xml", header2}, {"word/footer1.xml", footer1},
            {"word/footer2.xml", footer2}, {"docProps/core.xml", core}};
}

QString baseOf(const QString& templet)
{
    const QString name = QFileInfo(templet).fileName();
    for (const char* ext : {".dotx", ".dot", ".docx", ".dotm"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return name.left(name.size() - int(strlen(ext)));
    return name;
}

QString defaultFolder(QStandardPaths::StandardLocation where, const QString& sub)
{
    QString root = QStandardPaths::writableLocation(where);
    if (root.isEmpty()) root = QDir::homePath();
    return QDir(root).filePath(sub);
}

}  // namespace

// ---------------------------------------------------------------- wrapper

clsWord::clsWord() : mobjWordApp(std::make_unique<docx::Application>()) {}
clsWord::~clsWord() = default;

docx::Document& clsWord::ActiveDocument() { return mobjWordApp->requireActiveDocument(); }

docx::Selection& clsWord::Selection() { return mobjWordApp->selection(); }

void clsWord::CreateDOC(const QString& templet) { mobjWordApp->add(TemplatePath(templet)); }

void clsWord::OpenDOC(const QString& docName, bool RO) { mobjWordApp->open(docName, RO); }

void clsWord::CloseDOC(docx::Document& docFile) { mobjWordApp->close(docFile); }

QString clsWord::TemplateFolder()
{
    QString dir = dao::Settings::Value(QStringLiteral("TemplateFolder"));
    if (dir.isEmpty()) dir = defaultFolder(QStandardPaths::DocumentsLocation, QStringLiteral("OSL/Шаблоны"));
    return dir;
}

QString clsWord::DocumentFolder()
{
    QString dir = dao::Settings::Value(QStringLiteral("DocumentFolder"));
    if (dir.isEmpty()) dir = defaultFolder(QStandardPaths::DocumentsLocation, QStringLiteral("OSL"));
    return dir;
}

QStringList clsWord::BuiltInTemplates()
{
    return {QStringLiteral("Гр_Спец"), QStringLiteral("Гр_Спец_10"), QStringLiteral("Спец")};
}

QString clsWord::TemplatePath(const QString& templet)
{
    const QDir dir(TemplateFolder());
    const QString base = baseOf(templet);
    // A file of the given name when it is a .docx package, else the .dotx of the same base name.
    const QString given = dir.filePath(QFileInfo(templet).fileName());
    if (QFileInfo(given).isFile()) {
        QFile f(given);
        if (f.open(QIODevice::ReadOnly) && f.read(2) == "PK") return given;
    }
    const QString dotx = dir.filePath(base + QStringLiteral(".dotx"));
    if (QFileInfo(dotx).isFile()) return dotx;
    if (!BuiltInTemplates().contains(base))
        throw docx::Error(docx::errFileNotFound, QStringLiteral("Не найден шаблон ") + templet);
    if (!QDir().mkpath(dir.path()))
        throw docx::Error(docx::errCannotSave, QStringLiteral("Не удалось создать папку шаблонов ") +
                                                   QDir::toNativeSeparators(dir.path()));
    WriteBuiltInTemplate(base, dotx);
    return dotx;
}

void clsWord::WriteBuiltInTemplate(const QString& baseName, const QString& path)
{
    if (!BuiltInTemplates().contains(baseName))
        throw docx::Error(docx::errFileNotFound, QStringLiteral("Нет встроенного шаблона ") + baseName);
    const auto parts = templateParts(baseName.toStdString());
    const QString tmp = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QFile::remove(tmp);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(tmp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    bool ok = z != nullptr;
    for (const auto& p : parts) {
        if (!ok) break;
        zip_source_t* src = zip_source_buffer(z, p.second.data(), p.second.size(), 0);
        if (!src || zip_file_add(z, p.first.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src) zip_source_free(src);
            ok = false;
        }
    }
    if (z) {
        if (ok) ok = zip_close(z) == 0;
        if (!ok) zip_discard(z);
    }
    // Another client may have written the same template a moment ago: keep whichever came first.
    if (ok && !QFileInfo::exists(path)) ok = QFile::rename(tmp, path);
    QFile::remove(tmp);
    if (!ok && !QFileInfo::exists(path))
        throw docx::Error(docx::errCannotSave, QStringLiteral("Не удалось записать шаблон ") + QDir::toNativeSeparators(path));
}

QString clsWord::ShowDocument(docx::Document& doc, const QString& baseName)
{
    const QString dir = DocumentFolder();
    if (!QDir().mkpath(dir))
        throw docx::Error(docx::errCannotSave, QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(dir));
    QString base = baseName.isEmpty() ? QStringLiteral("Документ") : baseName;
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    for (QChar& c : base)
        if (bad.contains(c) || c < QChar(32)) c = '_';
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path;
    for (int n = 1; n < 10000 && path.isEmpty(); ++n) {
        const QString candidate =
            QDir(dir).filePath(base + '_' + stamp + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".docx"));
        if (!QFileInfo::exists(candidate)) path = candidate;
    }
    if (path.isEmpty()) throw docx::Error(docx::errCannotSave, QStringLiteral("Не удалось выбрать имя файла в папке ") + dir);
    doc.saveAs(path);
    QString error;
    if (!ui::OpenDocument(path, &error))
        throw docx::Error(docx::errCannotSave, QStringLiteral("Документ сохранен в файле ") + QDir::toNativeSeparators(path) +
                                                   QStringLiteral(", но открыть его не удалось: ") + error);
    return path;
}
