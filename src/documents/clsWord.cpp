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

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---------------------------------------------------------------- built-in templates
// The specification form of the design standards on A4: the frame 20 mm from the binding edge and
// 5 mm from the others, the binding-margin fields outside it, the column heads in the page header
// (with the execution numbers and codes of a group specification), the title block in the footer
// (the full one on the first sheet, the short one with the sheet number on the others), the
// decimal number once more along the margin; the body is the specification table alone.
// The body's rows are 8 mm high, exactly. The form's 232 mm (first sheet) and 257 mm (further ones)
// would take 29 and 32 rows with nothing to spare; the lines of the tables and the 1 pt paragraphs
// that follow them take about a millimetre, so the first sheet holds 28 rows and every further one
// 31, whatever font the office suite finds for the template's Times New Roman.
constexpr int kFirstSheetRows = 28;
constexpr int kFurtherSheetRows = 31;
// Every bookmark stands alone in its paragraph, so that text typed at an empty bookmark in any
// office suite is found in that paragraph.

const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

int tw(double mm) { return int(mm * 1440.0 / 25.4 + 0.5); }

// Column widths in twips from millimetres; the last takes what rounding left of the frame width.
std::vector<int> widths(const std::vector<double>& mm)
{
    std::vector<int> w;
    int sum = 0;
    double total = 0;
    for (double m : mm) {
        w.push_back(tw(m));
        sum += w.back();
        total += m;
    }
    w.back() += tw(total) - sum;
    return w;
}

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

std::string rPr(int halfPoints)
{
    return "<w:rPr><w:sz w:val=\"" + std::to_string(halfPoints) + "\"/><w:szCs w:val=\"" + std::to_string(halfPoints) +
           "\"/></w:rPr>";
}

std::string run(const std::string& text, int halfPoints)
{
    return "<w:r>" + rPr(halfPoints) + "<w:t xml:space=\"preserve\">" + esc(text) + "</w:t></w:r>";
}

// A page-number field (PAGE or NUMPAGES) with its last result.
std::string field(const char* instr, int halfPoints)
{
    return std::string("<w:fldSimple w:instr=\" ") + instr + " \">" + run("1", halfPoints) + "</w:fldSimple>";
}

// One paragraph: alignment, the size of typed text, and its content.
std::string para(const std::string& content, const char* jc = "left", int halfPoints = 20)
{
    return std::string("<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
                       "<w:ind w:left=\"0\" w:right=\"0\"/><w:jc w:val=\"") + jc + "\"/>" + rPr(halfPoints) + "</w:pPr>" +
           content + "</w:p>";
}

// An empty paragraph of a fixed height of 1 pt: the one a table must be followed by, and the one
// that anchors the margin text box. A height from the font would move the sheet's rows with it.
std::string spacer(const std::string& content = {})
{
    return "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/>"
           "<w:ind w:left=\"0\" w:right=\"0\"/><w:jc w:val=\"left\"/>" + rPr(2) + "</w:pPr>" + content + "</w:p>";
}

struct Cell {
    std::string paragraphs;
    int span = 1;
    const char* vMerge = nullptr;  // "restart" or "continue"
    bool vertical = false;         // text from bottom to top
};

std::string cell(int width, const Cell& c)
{
    std::string s = "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/>";
    if (c.span > 1) s += "<w:gridSpan w:val=\"" + std::to_string(c.span) + "\"/>";
    if (c.vMerge) s += std::string("<w:vMerge w:val=\"") + c.vMerge + "\"/>";
    if (c.vertical) s += "<w:textDirection w:val=\"btLr\"/>";
    s += "<w:vAlign w:val=\"center\"/></w:tcPr>";
    return s + (c.paragraphs.empty() ? para("", "center", 16) : c.paragraphs) + "</w:tc>";
}

// A table of the given grid. Floating tables (the margin fields) stand at a place on the page.
std::string tableStart(const std::vector<int>& w, int borderEighths = 8, const std::string& floatAt = {})
{
    std::string s = "<w:tbl><w:tblPr>" + floatAt + "<w:tblW w:w=\"0\" w:type=\"auto\"/>"
                    "<w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/><w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        s += std::string("<w:") + side + " w:val=\"single\" w:sz=\"" + std::to_string(borderEighths) +
             "\" w:space=\"0\" w:color=\"000000\"/>";
    s += "</w:tblBorders><w:tblCellMar><w:left w:w=\"28\" w:type=\"dxa\"/><w:right w:w=\"28\" w:type=\"dxa\"/>"
         "</w:tblCellMar><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>";
    for (int x : w) s += "<w:gridCol w:w=\"" + std::to_string(x) + "\"/>";
    return s + "</w:tblGrid>";
}

// One row of cells over the grid w; each cell takes the widths of the grid columns it spans.
// Every row is of exact height: the rows a sheet holds do not depend on the font.
std::string row(const std::vector<int>& w, const std::vector<Cell>& cells, int height)
{
    std::string s = "<w:tr><w:trPr><w:cantSplit/><w:trHeight w:val=\"" + std::to_string(height) + "\" w:hRule=\"exact\"/></w:trPr>";
    size_t col = 0;
    for (const Cell& c : cells) {
        int width = 0;
        for (int k = 0; k < c.span && col < w.size(); ++k) width += w[col++];
        s += cell(width, c);
    }
    return s + "</w:tr>";
}

Cell label(const char* text, int halfPoints = 14, int span = 1)
{
    Cell c;
    c.paragraphs = para(run(text, halfPoints), "center", halfPoints);
    c.span = span;
    return c;
}

Cell marked(Gen& g, const std::string& name, const char* jc, int halfPoints, int span = 1)
{
    Cell c;
    c.paragraphs = para(g.bookmark(name), jc, halfPoints);
    c.span = span;
    return c;
}

Cell merged(int span = 1)
{
    Cell c;
    c.vMerge = "continue";
    c.span = span;
    return c;
}

// Column widths of the specification table: format, zone, position, designation, name, quantities,
// notes. The notes column takes a designator list such as "R1...R3,R5" on one line.
std::vector<int> specWidths(bool group)
{
    if (group) return widths({6, 6, 8, 40, 42, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 23});
    return widths({6, 6, 8, 70, 63, 10, 22});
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
    std::vector<Cell> cells(w.size());
    for (size_t c = 0; c < w.size(); ++c) cells[c].paragraphs = para("", cellAlign(int(c) + 1, group), 20);
    for (int r = 0; r < rows; ++r) s += row(w, cells, tw(8));
    return s + "</w:tbl>";
}

// The column heads; a group form carries the execution numbers (IspSuffix "_1" or "_2") and, on the
// first sheet, the execution codes.
std::string headsTable(Gen& g, bool group, const std::string& ispSuffix, bool withCodes)
{
    const std::vector<int> w = specWidths(group);
    const char* heads[] = {"Формат", "Зона", "Поз.", "Обозначение", "Наименование"};
    std::vector<Cell> top, bottom;
    for (int c = 0; c < 5; ++c) {
        Cell h = label(heads[c], 16);
        h.vertical = c < 3;
        if (group) h.vMerge = "restart";
        top.push_back(h);
        bottom.push_back(merged());
    }
    if (!group) {
        top.push_back(label("Кол.", 16));
        top.push_back(label("Приме-чание", 16));
        return tableStart(w, 12) + row(w, top, tw(15)) + "</w:tbl>";
    }
    top.push_back(label("Кол. на исполнение", 16, 10));
    for (int j = 0; j < 10; ++j) {
        Cell q;
        q.paragraphs = para(g.bookmark("Isp0" + std::to_string(j) + ispSuffix), "center", 16);
        q.paragraphs += para(withCodes ? g.bookmark("Kod" + std::to_string(j)) : std::string(), "center", 12);
        bottom.push_back(q);
    }
    Cell notes = label("Приме-чание", 16);
    notes.vMerge = "restart";
    top.push_back(notes);
    bottom.push_back(merged());
    return tableStart(w, 12) + row(w, top, tw(5)) + row(w, bottom, tw(10)) + "</w:tbl>";
}

// A table standing at a place of the page (millimetres from the page's top-left corner).
std::string floatingAt(double xMm, double yMm)
{
    return "<w:tblpPr w:leftFromText=\"0\" w:rightFromText=\"0\" w:topFromText=\"0\" w:bottomFromText=\"0\" "
           "w:vertAnchor=\"page\" w:horzAnchor=\"page\" w:tblpX=\"" + std::to_string(tw(xMm)) + "\" w:tblpY=\"" +
           std::to_string(tw(yMm)) + "\"/><w:tblOverlap w:val=\"overlap\"/>";
}

// Binding-margin fields, 12 mm wide (label 5 mm, value 7 mm), their texts along the binding edge.
// Each field: label, height in mm, the bookmark of its value (may be empty).
std::string marginFields(Gen& g, double yMm, const std::vector<std::tuple<const char*, double, std::string>>& fields)
{
    const std::vector<int> w = widths({5, 7});
    std::string s = tableStart(w, 12, floatingAt(8, yMm));
    for (const auto& [text, mm, mark] : fields) {
        Cell l = label(text, 14);
        l.vertical = true;
        Cell v;
        v.vertical = true;
        v.paragraphs = para(mark.empty() ? std::string() : g.bookmark(mark), "center", 18);
        s += row(w, {l, v}, tw(mm));
    }
    return s + "</w:tbl>";
}

std::string storageFields(Gen& g)
{
    return marginFields(g, 147, {{"Подп. и дата", 35, {}}, {"Инв. № дубл.", 25, {}}, {"Взам. инв. №", 25, {}},
                                 {"Подп. и дата", 35, {}}, {"Инв. № подл.", 25, {}}});
}

// The decimal number along the binding margin, in a text box.
std::string marginBox(Gen& g, const std::string& name, int n, double topMm, double heightMm)
{
    char style[400];
    std::snprintf(style, sizeof style,
                  "position:absolute;margin-left:%.1fpt;margin-top:%.1fpt;width:%.1fpt;height:%.1fpt;z-index:251659264;"
                  "mso-position-horizontal-relative:page;mso-position-vertical-relative:page",
                  8 * 72 / 25.4, topMm * 72 / 25.4, 12 * 72 / 25.4, heightMm * 72 / 25.4);
    return spacer("<w:r><w:pict>"
           "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
           "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>"
           "<v:shape id=\"oslBox" + std::to_string(n) + "\" type=\"#_x0000_t202\" style=\"" + style + "\" filled=\"f\" stroked=\"f\">"
           "<v:textbox style=\"layout-flow:vertical;mso-layout-flow-alt:bottom-to-top\" inset=\"0,0,0,0\">"
           "<w:txbxContent>" + para(g.bookmark(name), "center", 18) + "</w:txbxContent></v:textbox></v:shape>"
           "</w:pict></w:r>");
}

std::string partRoot(const char* root)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:") + root + " xmlns:w=\"" + kW +
           "\" xmlns:r=\"" + kR + "\" xmlns:v=\"urn:schemas-microsoft-com:vml\" "
           "xmlns:o=\"urn:schemas-microsoft-com:office:office\">";
}

// The five change columns of a title block: Изм., Лист, № докум., Подп., Дата.
const std::vector<double> kChangeMm = {7, 10, 23, 15, 10};

std::vector<Cell> changeCells(bool heads)
{
    if (!heads) return std::vector<Cell>(5);
    return {label("Изм.", 12), label("Лист", 12), label("№ докум.", 12), label("Подп.", 12), label("Дата", 12)};
}

// The title block of the first sheet (185 x 40 mm).
std::string bigStamp(Gen& g, bool withSigners, bool withDate)
{
    std::vector<double> mm = kChangeMm;
    for (double x : {70.0, 5.0, 5.0, 5.0, 15.0, 20.0}) mm.push_back(x);
    const std::vector<int> w = widths(mm);
    const int h = tw(5);
    auto with = [](std::vector<Cell> a, std::initializer_list<Cell> b) {
        a.insert(a.end(), b);
        return a;
    };
    Cell decN = marked(g, "DecN_N1", "center", 28, 6);
    decN.vMerge = "restart";
    Cell naim = marked(g, "Naim", "center", 24);
    naim.vMerge = "restart";
    Cell org;
    org.span = 5;
    org.vMerge = "restart";
    auto signer = [&](const char* role, const char* mark, bool date) {
        std::vector<Cell> c{label(role, 14, 2), withSigners && *mark ? marked(g, mark, "left", 16) : Cell(), Cell(),
                            date ? marked(g, "DateGen", "center", 12) : Cell()};
        return c;
    };
    Cell sheet, sheets;
    sheet.paragraphs = para(field("PAGE", 16), "center", 16);
    sheets.paragraphs = para(field("NUMPAGES", 16), "center", 16);
    std::string s = tableStart(w, 12);
    s += row(w, with(changeCells(false), {decN}), h);
    s += row(w, with(changeCells(false), {merged(6)}), h);
    s += row(w, with(changeCells(true), {merged(6)}), h);
    s += row(w, with(signer("Разраб.", "Razrab", withSigners && withDate), {naim, label("Лит.", 14, 3), label("Лист"), label("Листов")}), h);
    s += row(w, with(signer("Пров.", "Prov", false), {merged(), Cell(), Cell(), Cell(), sheet, sheets}), h);
    s += row(w, with(signer("Т. контр.", "", false), {merged(), org}), h);
    s += row(w, with(signer("Н. контр.", "", false), {merged(), merged(5)}), h);
    s += row(w, with(signer("Утв.", "Utv", false), {merged(), merged(5)}), h);
    return s + "</w:tbl>";
}

// The title block of every further sheet (185 x 15 mm), with the sheet number.
std::string smallStamp(Gen& g, const char* name)
{
    std::vector<double> mm = kChangeMm;
    mm.push_back(110);
    mm.push_back(10);
    const std::vector<int> w = widths(mm);
    Cell decN = marked(g, name, "center", 28);
    decN.vMerge = "restart";
    Cell sheetNo;
    sheetNo.paragraphs = para(field("PAGE", 20), "center", 20);
    sheetNo.vMerge = "restart";
    std::vector<Cell> r1 = changeCells(false), r2 = changeCells(false), r3 = changeCells(true);
    r1.push_back(decN);
    r1.push_back(label("Лист"));
    r2.push_back(merged());
    r2.push_back(sheetNo);
    r3.push_back(merged());
    r3.push_back(merged());
    const int h = tw(5);
    return tableStart(w, 12) + row(w, r1, h) + row(w, r2, h) + row(w, r3, h) + "</w:tbl>";
}

std::vector<std::pair<std::string, std::string>> templateParts(const std::string& kind)
{
    const bool group = kind != "Спец";
    const bool first = kind == "Гр_Спец" || kind == "Спец";
    Gen g;
    // The first sheet: the fields "Перв. примен." and "Справ. №" above the storage fields.
    const std::string header1 =
        partRoot("hdr") + marginFields(g, 5, {{"Перв. примен.", 60, first ? "Primen" : ""}, {"Справ. №", 60, {}}}) +
        storageFields(g) + marginBox(g, "DecN_V1", 1, 125, 22) + headsTable(g, group, "_1", group) + spacer() +
        "</w:hdr>";
    const std::string header2 = partRoot("hdr") + storageFields(g) + marginBox(g, "DecN_V2", 2, 5, 70) +
                                headsTable(g, group, "_2", false) + spacer() + "</w:hdr>";
    const std::string footer1 = partRoot("ftr") + spacer() + bigStamp(g, first, first) + spacer() + "</w:ftr>";
    const std::string footer2 = partRoot("ftr") + spacer() + smallStamp(g, "DecN_N2") + spacer() + "</w:ftr>";
    // The frame: page borders around the text, the header and the footer; the margins put it 20 mm
    // from the binding edge and 5 mm from the others.
    std::string frame = "<w:pgBorders w:offsetFrom=\"text\">";
    for (const char* side : {"top", "left", "bottom", "right"})
        frame += std::string("<w:") + side + " w:val=\"single\" w:sz=\"12\" w:space=\"0\" w:color=\"000000\"/>";
    frame += "</w:pgBorders>";
    const std::string document =
        partRoot("document") + "<w:body>" + bodyTable(group, group ? 26 : 28) + spacer() +
        "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId4\"/><w:footerReference w:type=\"default\" r:id=\"rId6\"/>"
        "<w:headerReference w:type=\"first\" r:id=\"rId3\"/><w:footerReference w:type=\"first\" r:id=\"rId5\"/>"
        "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"284\" w:right=\"284\" w:bottom=\"284\" w:left=\"1134\" "
        "w:header=\"284\" w:footer=\"284\" w:gutter=\"0\"/>" + frame + "<w:titlePg/></w:sectPr></w:body></w:document>";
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
        "<Override PartName=\"/docProps/custom.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>"
        "</Types>";
    const std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties\" Target=\"docProps/custom.xml\"/>"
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
    // The template's mark: office suites keep user-defined properties in the documents they make
    // from a template, even when they keep no template name.
    const std::string custom = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"" + std::string(clsWord::kTemplateMark) +
        "\"><vt:lpwstr>" + esc(kind) + ".dot</vt:lpwstr></property>"
        "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"3\" name=\"" + std::string(clsWord::kSheetRowsMark) +
        "\"><vt:lpwstr>" + std::to_string(kFirstSheetRows) + " " + std::to_string(kFurtherSheetRows) +
        "</vt:lpwstr></property></Properties>";
    return {{"[Content_Types].xml", ct}, {"_rels/.rels", rels}, {"word/_rels/document.xml.rels", docRels},
            {"word/document.xml", document}, {"word/styles.xml", styles}, {"word/settings.xml", settings},
            {"word/header1.xml", header1}, {"word/header2.xml", header2}, {"word/footer1.xml", footer1},
            {"word/footer2.xml", footer2}, {"docProps/core.xml", core}, {"docProps/custom.xml", custom}};
}

QString baseOf(const QString& templet)
{
    const QString name = QFileInfo(templet).fileName();
    for (const char* ext : {".dotx", ".dot", ".docx", ".dotm"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return name.left(name.size() - int(strlen(ext)));
    return name;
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
    return dao::Settings::Folder(QStringLiteral("TemplateFolder"));
}

QString clsWord::DocumentFolder()
{
    return dao::Settings::Folder(QStringLiteral("DocumentFolder"));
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

QString clsWord::ShowDocument(docx::Document& doc, const QString& baseName, QString* openError)
{
    if (openError) openError->clear();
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
    const bool opened = ui::OpenDocument(path, &error);
    ui::NoteWrittenFile(path, opened);
    if (!opened) {
        const QString text = QStringLiteral("Документ сохранен в файле ") + QDir::toNativeSeparators(path) +
                             QStringLiteral(", но открыть его не удалось: ") + error;
        if (openError)
            *openError = text;
        else
            ui::MsgBox(text, ui::vbInformation);
    }
    return path;
}
