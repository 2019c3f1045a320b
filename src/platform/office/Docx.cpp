// The .docx package: parts kept in memory (libzip + pugixml), stories, bookmarks, variables, the
// attached template, tables and saving.
#include "platform/office/DocxInternal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>

namespace docx {

namespace {

// Reads, edits and writes Word packages in memory. The parts of a ZIP start as unread entries; one
// that is asked for is unpacked, measured, parsed and cached, and from then on its tree is what a
// save writes. Bookmarks are found by walking the trees of the main part, headers and footers, and
// a range holds handles to the start and end nodes, so an edit through it changes the tree
// directly. Loading has to come first, because it finds the main part and the list of stories that
// the rest works on.
constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kRelDoc = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kRelHeader = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
constexpr const char* kRelFooter = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
constexpr const char* kRelSettings = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
constexpr const char* kRelTemplate = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate";
constexpr const char* kCtDocument = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr const char* kCtTemplate = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
constexpr const char* kCtSettings = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
constexpr const char* kRelApp = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
constexpr const char* kCtApp = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
constexpr const char* kAppNs = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* kRelCustom = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
constexpr const char* kCtCustom = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
constexpr const char* kCustomNs = "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
constexpr const char* kWNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// What a part may hold: elements and attributes (a parsed one takes some 50 bytes), and nesting
// depth.
constexpr std::ptrdiff_t kMaxPartNodes = 3000000;
constexpr int kMaxDepth = 1000;

// Counts new documents for their titles over the life of the process. It is not lowered when a
// document closes, so a later new document does not repeat an earlier title.
int g_newDocs = 0;

QString qs(const char* s) { return QString::fromUtf8(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Folder part of a part name ("word/document.xml" -> "word/").
std::string folderOf(const std::string& part)
{
    // A name without a slash lies in the package root and gives an empty folder, so targets of
    // package-level relationships resolve from the root.
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Maps a part to the part that holds its relationships: "word/document.xml" gives
// "word/_rels/document.xml.rels". The empty name gives "_rels/.rels", which is why callers pass ""
// as the source when they mean the package itself.
std::string relsOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// A relationship target relative to the source part's folder, resolved to a part name.
std::string resolveTarget(const std::string& sourcePart, const std::string& target)
{
    // A leading slash means the target counts from the package root; otherwise it is relative to
    // the source's folder. From "word/document.xml", "../customXml/item1.xml" becomes
    // "word/../customXml/item1.xml"; the ".." then removes "word" and leaves
    // "customXml/item1.xml".
    std::string path = target.rfind('/', 0) == 0 ? target.substr(1) : folderOf(sourcePart) + target;
    std::vector<std::string> out;
    std::stringstream ss(path);
    std::string seg;
    while (std::getline(ss, seg, '/')) {
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            // A ".." above the root is dropped, so the result stays a name inside the package.
            if (!out.empty()) out.pop_back();
        } else {
            out.push_back(seg);
        }
    }
    std::string r;
    for (size_t i = 0; i < out.size(); ++i) r += (i ? "/" : "") + out[i];
    return r;
}

// Whether a part's markup holds more elements and attributes than kMaxPartNodes (too large) or
// nests deeper than kMaxDepth (damaged); read from the text in one pass, before anything is parsed.
enum class Markup { Within, TooLarge, TooDeep };
// Counts each "<" and each "=" of a start tag, end tags included, so the node figure is somewhat
// above what the parser would build. For <a b="1"><c/></a> it counts 4 (a, b, c and the closing
// tag) and reaches a depth of 1.
Markup markupBeyondLimits(const std::string& text)
{
    const size_t n = text.size();
    std::ptrdiff_t nodes = 0;
    int depth = 0;
    // Gives the text's length when the terminator is missing; the scan then ends and the broken
    // markup is left to the parser to refuse.
    const auto skipTo = [&](size_t from, const char* end) {
        const size_t at = text.find(end, from);
        return at == std::string::npos ? n : at + std::strlen(end);
    };
    // When no "<" is left, find returns npos, which is larger than n, so the same test ends the
    // loop.
    for (size_t i = text.find('<'); i < n; i = text.find('<', i)) {
        if (++nodes > kMaxPartNodes) return Markup::TooLarge;
        // Comments and CDATA are tested before the general "<!" case because their content may
        // hold ">" and "<", which are no markup there.
        if (text.compare(i, 4, "<!--") == 0) {
            i = skipTo(i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = skipTo(i + 9, "]]>");
        } else if (i + 1 < n && (text[i + 1] == '?' || text[i + 1] == '!')) {
            i = skipTo(i + 1, ">");
        } else if (i + 1 < n && text[i + 1] == '/') {
            --depth;
            i = skipTo(i + 2, ">");
        } else {
            // A start tag up to its ">", quoted values passed over; each "=" an attribute.
            char quote = 0;
            // A ">" inside a quoted value does not end the tag and an "=" there is no attribute:
            // <a b="x=1>y"> counts as one element with one attribute.
            size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++nodes > kMaxPartNodes) return Markup::TooLarge;
                } else if (c == '>') {
                    break;
                }
            }
            // The order of the tests matters: depth grows only for a tag that was closed by ">"
            // and is not self-closing, so <w:br/> adds no level. A depth of 1000 still passes,
            // 1001 is refused.
            if (j < n && text[j - 1] != '/' && ++depth > kMaxDepth) return Markup::TooDeep;
            i = j;
        }
    }
    return Markup::Within;
}

// Elements whose children are paragraphs or tables rather than runs. Range::setText asks this
// about the parent of a bookmark start: a run may not stand directly in one of these and has to go
// into a paragraph.
bool isBlockContainer(const char* name)
{
    static const char* names[] = {"w:body", "w:tc", "w:txbxContent", "w:hdr", "w:ftr", "w:sdtContent",
                                  "w:footnote", "w:endnote", "w:comment"};
    for (const char* n : names)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- XML helpers

pugi::xml_node nextInOrder(pugi::xml_node n, pugi::xml_node root, bool skipChildren)
{
    // Steps through elements in document order; text nodes and comments are passed over. With
    // skipChildren the whole subtree of n is left out, which is how the text readers jump over
    // deleted text and properties.
    if (!skipChildren) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) return c;
    }
    // Climbs until an ancestor has a following element. In body(p1(r1), p2) the step from r1 goes
    // up to p1 and on to p2. Stopping at root keeps the walk inside the story, and having no
    // recursion means deep nesting costs no stack.
    while (n && n != root) {
        for (pugi::xml_node s = n.next_sibling(); s; s = s.next_sibling())
            if (s.type() == pugi::node_element) return s;
        n = n.parent();
    }
    return {};
}

// Looks at the parents only; the node itself does not count, so textBetween tests its start node's
// own name separately.
bool hasAncestor(pugi::xml_node n, const char* name)
{
    for (pugi::xml_node p = n.parent(); p; p = p.parent())
        if (std::strcmp(p.name(), name) == 0) return true;
    return false;
}

// Returns the nearest enclosing element of that name, or a null node. Callers chain child() and
// attribute() on the result without a test, since pugixml answers those on a null node with null
// again.
pugi::xml_node ancestor(pugi::xml_node n, const char* name)
{
    for (pugi::xml_node p = n.parent(); p; p = p.parent())
        if (std::strcmp(p.name(), name) == 0) return p;
    return {};
}

// Elements whose whole subtree gives no visible text: deleted or moved-away text, field codes, and
// properties. mc:Fallback repeats the content of its mc:Choice for older readers, so reading it as
// well would double the text of a text box.
bool skippedForText(const char* name)
{
    return std::strcmp(name, "w:del") == 0 || std::strcmp(name, "w:delText") == 0 ||
           std::strcmp(name, "w:instrText") == 0 || std::strcmp(name, "w:pPr") == 0 ||
           std::strcmp(name, "w:rPr") == 0 || std::strcmp(name, "w:moveFrom") == 0 ||
           std::strcmp(name, "mc:Fallback") == 0;
}

// Adds what one element contributes to the text. w:tab is also the name of a tab stop definition,
// so it counts as a character only inside a run. Every w:br becomes a line break here, whatever
// its type attribute says.
void appendRunText(pugi::xml_node n, std::string& out)
{
    const char* name = n.name();
    if (std::strcmp(name, "w:t") == 0) out += n.child_value();
    else if (std::strcmp(name, "w:tab") == 0 && hasAncestor(n, "w:r")) out += '\t';
    else if (std::strcmp(name, "w:br") == 0 || std::strcmp(name, "w:cr") == 0) out += '\v';
    else if (std::strcmp(name, "w:noBreakHyphen") == 0) out += '-';
}

std::string textBetween(pugi::xml_node from, pugi::xml_node to, pugi::xml_node root)
{
    std::string out;
    // Whether the start already stands in a paragraph. If so, the next w:p begins a new one and is
    // preceded by "\r": from inside "A" through to "B" gives "A\rB". A start between paragraphs
    // gets no leading "\r".
    bool inPara = hasAncestor(from, "w:p") || std::strcmp(from.name(), "w:p") == 0;
    pugi::xml_node n = nextInOrder(from, root, false);
    // The walk ends at the end node or, when `to` is null, at the end of root.
    while (n && n != to) {
        const char* name = n.name();
        if (skippedForText(name)) {
            n = nextInOrder(n, root, true);
            continue;
        }
        if (std::strcmp(name, "w:p") == 0) {
            if (inPara) out += '\r';
            inPara = true;
        } else {
            appendRunText(n, out);
        }
        n = nextInOrder(n, root, false);
    }
    return out;
}

// The container itself is not visited, so the text of a single paragraph has no paragraph mark,
// and two paragraphs "A" and "B" give "A\rB" with none at the end.
std::string textOf(pugi::xml_node container)
{
    std::string out;
    bool first = true;
    for (pugi::xml_node n = nextInOrder(container, container, false); n; ) {
        const char* name = n.name();
        if (skippedForText(name)) {
            n = nextInOrder(n, container, true);
            continue;
        }
        if (std::strcmp(name, "w:p") == 0) {
            if (!first) out += '\r';
            first = false;
        } else {
            appendRunText(n, out);
        }
        n = nextInOrder(n, container, false);
    }
    return out;
}

// Children of a properties element in the order the schema wants them.
static const char* const kRPrOrder[] = {
    "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
    "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
    "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
    "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
    "w:specVanish", "w:oMath", nullptr};
// Both order tables must end in nullptr, because orderIndex runs until it meets it.
static const char* const kPPrOrder[] = {
    "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl", "w:numPr",
    "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
    "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd",
    "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc",
    "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle",
    "w:rPr", "w:sectPr", "w:pPrChange", nullptr};

namespace {
// A name the table does not hold ranks 1000, after every listed one. The settings code also uses
// "below 1000" as a test of membership, so a table has to stay shorter than that.
int orderIndex(const char* const* order, const char* name)
{
    for (int i = 0; order[i]; ++i)
        if (std::strcmp(order[i], name) == 0) return i;
    return 1000;
}
}  // namespace

// Returns the existing child, or creates it at the place the schema gives it; word processors may
// refuse a file whose properties are out of order.
pugi::xml_node setOrderedChild(pugi::xml_node parent, const char* name, const char* const* order)
{
    if (pugi::xml_node c = parent.child(name)) return c;
    const int mine = orderIndex(order, name);
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        // The new element goes before the first child that ranks later. Adding w:sz (23) to a
        // w:rPr that holds w:b (2) and w:u (26) puts it between them. Children unknown to the
        // table rank 1000, so they end up behind the new one.
        if (c.type() == pugi::node_element && orderIndex(order, c.name()) > mine)
            return parent.insert_child_before(name, c);
    }
    return parent.append_child(name);
}

// The properties have to be the first child of the run, hence prepend. The paragraph's w:pPr below
// follows the same rule.
pugi::xml_node runProps(pugi::xml_node run)
{
    if (pugi::xml_node p = run.child("w:rPr")) return p;
    return run.prepend_child("w:rPr");
}

pugi::xml_node paraProps(pugi::xml_node para)
{
    if (pugi::xml_node p = para.child("w:pPr")) return p;
    return para.prepend_child("w:pPr");
}

void setRunFontSize(pugi::xml_node rPr, double points)
{
    // The format stores sizes in half-points, rounded here to the nearest: 10.5 becomes 21, and
    // 11.3 becomes 22.6 and so 23, which is 11.5 points.
    const std::string half = std::to_string(int(points * 2 + 0.5));
    // w:szCs is the size for complex scripts; setting both keeps mixed text at one size.
    for (const char* name : {"w:sz", "w:szCs"}) {
        pugi::xml_node c = setOrderedChild(rPr, name, kRPrOrder);
        // set_value on a missing attribute does nothing in pugixml, so the attribute is created
        // first.
        if (!c.attribute("w:val")) c.append_attribute("w:val");
        c.attribute("w:val").set_value(half.c_str());
    }
}

void setRunUnderline(pugi::xml_node rPr, int underline)
{
    pugi::xml_node u = setOrderedChild(rPr, "w:u", kRPrOrder);
    if (!u.attribute("w:val")) u.append_attribute("w:val");
    // Only 0 removes the line; every other value gives a single one. "none" is written out rather
    // than the element removed, so that it also overrides an underline coming from a style.
    u.attribute("w:val").set_value(underline == wdUnderlineSingle ? "single" : underline == 0 ? "none" : "single");
}

// An alignment other than the three tested here is written as left. "both" is the format's word
// for justified text.
void setParaAlignment(pugi::xml_node pPr, int alignment)
{
    pugi::xml_node jc = setOrderedChild(pPr, "w:jc", kPPrOrder);
    if (!jc.attribute("w:val")) jc.append_attribute("w:val");
    const char* v = alignment == wdAlignParagraphCenter ? "center"
                    : alignment == wdAlignParagraphRight ? "right"
                    : alignment == wdAlignParagraphJustify ? "both"
                                                           : "left";
    jc.attribute("w:val").set_value(v);
}

// A run of text; "\r", "\n" and "\v" become breaks, "\t" tabs. rPrFrom (may be null) is copied.
pugi::xml_node makeRun(pugi::xml_node parent, pugi::xml_node after, const QString& text, pugi::xml_node rPrFrom)
{
    // With a null `after` the run is appended to the parent, otherwise it follows that node
    // directly.
    pugi::xml_node r = after ? parent.insert_child_after("w:r", after) : parent.append_child("w:r");
    if (rPrFrom) {
        pugi::xml_node rPr = r.append_copy(rPrFrom);
        rPr.set_name("w:rPr");
        // The properties may come from a paragraph mark, where these elements record a tracked
        // change of the mark itself. Copied along, they would make the new text look inserted,
        // deleted or moved, so each occurrence is removed.
        for (const char* bad : {"w:ins", "w:del", "w:moveFrom", "w:moveTo", "w:rPrChange"})
            while (pugi::xml_node c = rPr.child(bad)) rPr.remove_child(c);
    }
    // Ordinary characters gather in chunk and are written as one w:t before a break or tab, which
    // keeps the order: "a\tb" becomes w:t "a", w:tab, w:t "b". Each break character counts by
    // itself, so "\r\n" gives two breaks.
    QString chunk;
    auto flush = [&]() {
        if (chunk.isEmpty()) return;
        pugi::xml_node t = r.append_child("w:t");
        // Without this attribute a reader may drop spaces at the beginning and end of the text.
        t.append_attribute("xml:space").set_value("preserve");
        t.text().set(chunk.toUtf8().constData());
        chunk.clear();
    };
    for (QChar c : text) {
        if (c == QChar('\r') || c == QChar('\n') || c == QChar('\v')) {
            flush();
            r.append_child("w:br");
        } else if (c == QChar('\t')) {
            flush();
            r.append_child("w:tab");
        } else if (c == QChar(7)) {
            // a cell mark is no text
        } else {
            chunk += c;
        }
    }
    // Writes what follows the last break or tab. Empty text leaves a run that holds nothing but
    // its properties.
    flush();
    return r;
}

// ---------------------------------------------------------------- package

DocumentData::~DocumentData() = default;

void DocumentData::tooLarge(const QString& why) const
{
    throw Error(errBadFile, QStringLiteral("Файл ") + QDir::toNativeSeparators(sourcePath) +
                                QStringLiteral(" слишком велик: ") + why);
}

void DocumentData::damaged() const
{
    throw Error(errBadFile, QStringLiteral("Файл ") + QDir::toNativeSeparators(sourcePath) +
                                QStringLiteral(" поврежден или не является документом Word"));
}

// Returns a part's text, unpacking it on first use. The reference points into entries, so it is
// good only until that list or the entry changes. A part that part() has parsed reads as empty,
// since its text was given up for the tree.
const std::string& DocumentData::read(const std::string& name) const
{
    static const std::string none;
    for (const auto& e : entries)
        if (e.name == name) {
            if (!e.pending) return e.data;
            // Unpacking fills a cache and leaves the document's content as it was, so it is
            // allowed from a const method. The pending mark is cleared only after the read
            // succeeded.
            auto& me = const_cast<PackageEntry&>(e);
            try {
                me.data = package->read(name);
            } catch (const office::ZipTooLarge&) {
                tooLarge(QStringLiteral("больше %1 МБ данных").arg(office::ZipRead::kDefaultLimit >> 20));
            } catch (const office::ZipError&) {
                damaged();
            }
            me.pending = false;
            return me.data;
        }
    // An unknown name gives an empty text, not an error; has() tells a missing part from an empty
    // one.
    return none;
}

// A name may be known from its tree or from its entry, so both are searched.
bool DocumentData::has(const std::string& name) const
{
    if (xml.count(name)) return true;
    for (const auto& e : entries)
        if (e.name == name) return true;
    return false;
}

// Returns the tree of a part, parsed at the first call and shared after that. Trees are held by
// pointer, so node handles stay good while other parts are loaded; put() or newPart() on the same
// name destroys the tree and the handles into it.
pugi::xml_document& DocumentData::part(const std::string& name)
{
    auto it = xml.find(name);
    if (it != xml.end()) return *it->second;
    auto doc = std::make_unique<pugi::xml_document>();
    // Called for its effect: it unpacks a pending entry, so that the text looked at below is
    // there.
    read(name);
    PackageEntry* entry = nullptr;
    for (auto& e : entries)
        if (e.name == name) entry = &e;
    // An empty or unknown part gets an empty document. Its document_element() is null, and loops
    // over that element's children run zero times.
    if (entry && !entry->data.empty()) {
        const std::string& text = entry->data;
        // The parsed tree costs far more than the text, and nesting deeper than any document needs
        // is damage: a part is refused before it is parsed.
        switch (markupBeyondLimits(text)) {
        // tooLarge and damaged both throw, so no case runs on into the next one.
        case Markup::TooLarge: tooLarge(QStringLiteral("больше %1 элементов в части %2").arg(kMaxPartNodes).arg(QString::fromStdString(name)));
        case Markup::TooDeep: damaged();
        case Markup::Within: break;
        }
        // A document type declaration would bring entities that the parser leaves unexpanded; no
        // part of a package has one, so a part that does is taken for a damaged file.
        const pugi::xml_parse_result r = doc->load_buffer(
            text.data(), text.size(), pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata | pugi::parse_doctype);
        // The flags given to the parser matter later: whitespace-only text is kept, as a w:t may
        // hold a single space between words, and a document type declaration becomes a node,
        // without which the loop below could not see it.
        if (!r) damaged();
        for (pugi::xml_node c = doc->first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_doctype) damaged();
        // The tree wins on save: the text is not kept beside it.
        std::string().swap(entry->data);
    }
    pugi::xml_document& ref = *doc;
    // The tree is registered even when no entry has this name, and has() then answers yes, while
    // save() writes only names found in entries. Callers therefore ask has() first, or use
    // newPart() to make a part.
    xml[name] = std::move(doc);
    return ref;
}

void DocumentData::put(const std::string& name, const std::string& data)
{
    // A tree parsed earlier must go, or save() would write it over the new data. Clearing pending
    // below is needed for the same reason: the next read would otherwise unpack the old text
    // again.
    xml.erase(name);
    for (auto& e : entries)
        if (e.name == name) {
            e.data = data;
            e.pending = false;
            return;
        }
    entries.push_back({name, data, false});
}

// Starts a part with an XML declaration and an empty root element. Namespaces, the relationship
// that leads to the part and its content type are up to the caller; the entry is added here
// because save() walks entries.
pugi::xml_document& DocumentData::newPart(const std::string& name, const char* rootName)
{
    if (!has(name)) entries.push_back({name, std::string(), false});
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_node decl = doc->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    doc->append_child(rootName);
    pugi::xml_document& ref = *doc;
    xml[name] = std::move(doc);
    return ref;
}

void DocumentData::load(const QString& path)
{
    // Set before anything can fail, because the error messages name this path.
    sourcePath = path;
    try {
        package = std::make_unique<office::ZipRead>(path);
    } catch (const office::ZipError&) {
        damaged();
    }
    // Entries are unpacked only when a part is asked for: a reader needs the main part, its headers
    // and footers, settings and properties, never the pictures or fonts.
    for (const std::string& name : package->names()) entries.push_back({name, std::string(), true});

    // The main part through the package relationships.
    mainPart = "word/document.xml";
    // Without the relationships, or without one of this type, the usual name "word/document.xml"
    // stays in force. The target is resolved from the package root, hence the empty source part.
    if (has("_rels/.rels")) {
        for (pugi::xml_node r : part("_rels/.rels").document_element().children("Relationship"))
            if (std::strcmp(r.attribute("Type").value(), kRelDoc) == 0)
                mainPart = resolveTarget("", r.attribute("Target").value());
    }
    // A missing part gives no document element, and asking a null node for w:body gives null
    // again, so one test covers every form of a missing body.
    if (!has(mainPart) || !part(mainPart).document_element().child("w:body")) damaged();
    // The stories must be known before the parts are parsed, because parseNeededParts starts from
    // that list.
    findStories();
    parseNeededParts();
}

// Every part the layer may read, parsed at opening, so that a damaged one refuses the document
// before anything of it is used.
void DocumentData::parseNeededParts()
{
    for (const std::string& s : stories) part(s);
    // Each optional part is tested with has() first, since part() on a missing name would register
    // an empty tree for it.
    if (has("[Content_Types].xml")) part("[Content_Types].xml");
    if (has(relsOf(mainPart))) part(relsOf(mainPart));
    // With false the lookups only search and add nothing, so opening a document does not give it
    // new parts. The relationships of the settings part are wanted because the attached template's
    // path is kept there.
    const std::string sp = settingsPart(false);
    if (!sp.empty() && has(relsOf(sp))) part(relsOf(sp));
    const std::string app = appPropsPart(false);
    if (!app.empty()) part(app);
    const std::string custom = customPropsPart(false);
    if (!custom.empty()) part(custom);
}

// Lists the main part first, then headers and footers in the order of their relationships. That
// order decides which of several bookmarks of one name comes first. Footnotes and comments are not
// listed, so bookmarks inside them are not found.
void DocumentData::findStories()
{
    stories.clear();
    stories.push_back(mainPart);
    const std::string rels = relsOf(mainPart);
    if (!has(rels)) return;
    for (pugi::xml_node r : part(rels).document_element().children("Relationship")) {
        const char* type = r.attribute("Type").value();
        if (std::strcmp(type, kRelHeader) == 0 || std::strcmp(type, kRelFooter) == 0) {
            const std::string target = resolveTarget(mainPart, r.attribute("Target").value());
            // A relationship may name a part the package does not hold; such a target is passed
            // over.
            if (has(target)) stories.push_back(target);
        }
    }
}

pugi::xml_node DocumentData::body() { return part(mainPart).document_element().child("w:body"); }

// Returns the first relationship that fits; a null type or id matches anything. An empty
// sourcePart searches the relationships of the package itself. The result is a null node when
// nothing fits.
pugi::xml_node DocumentData::relationship(const std::string& sourcePart, const char* type, const char* id)
{
    const std::string rels = relsOf(sourcePart);
    if (!has(rels)) return {};
    for (pugi::xml_node r : part(rels).document_element().children("Relationship")) {
        if (type && std::strcmp(r.attribute("Type").value(), type) != 0) continue;
        if (id && std::strcmp(r.attribute("Id").value(), id) != 0) continue;
        return r;
    }
    return {};
}

pugi::xml_node DocumentData::addRelationship(const std::string& sourcePart, const char* type, const std::string& target,
                                             bool external)
{
    const std::string rels = relsOf(sourcePart);
    pugi::xml_document& doc = has(rels) ? part(rels) : newPart(rels, "Relationships");
    pugi::xml_node root = doc.document_element();
    if (!root.attribute("xmlns")) root.append_attribute("xmlns") = kRelsNs;
    // Takes the smallest free number: with rId1, rId2 and rId4 present the new one is rId3. Ids
    // need to be unique only within one relationships part.
    int n = 1;
    auto used = [&](const std::string& id) {
        for (pugi::xml_node r : root.children("Relationship"))
            if (id == r.attribute("Id").value()) return true;
        return false;
    };
    while (used("rId" + std::to_string(n))) ++n;
    pugi::xml_node r = root.append_child("Relationship");
    r.append_attribute("Id") = ("rId" + std::to_string(n)).c_str();
    r.append_attribute("Type") = type;
    r.append_attribute("Target") = target.c_str();
    // Marks a target outside the package, such as the template's file URL; without it the target
    // would be read as the name of a part.
    if (external) r.append_attribute("TargetMode") = "External";
    return r;
}

std::string DocumentData::settingsPart(bool create)
{
    // Finds the settings part through the main part's relationships, as its name is not fixed. A
    // relationship whose target is missing counts as no settings part.
    if (pugi::xml_node r = relationship(mainPart, kRelSettings, nullptr)) {
        const std::string p = resolveTarget(mainPart, r.attribute("Target").value());
        if (has(p)) return p;
    }
    if (!create) return {};
    // The part is made beside the main part, which lets the relationship below name it simply as
    // "settings.xml", relative to the main part's folder.
    const std::string p = folderOf(mainPart) + "settings.xml";
    pugi::xml_document& doc = newPart(p, "w:settings");
    doc.document_element().append_attribute("xmlns:w") = kWNs;
    doc.document_element().append_attribute("xmlns:r") = kRNs;
    addRelationship(mainPart, kRelSettings, "settings.xml", false);
    pugi::xml_node types = part("[Content_Types].xml").document_element();
    // A new part also needs its content type declared, or word processors reject the package.
    // PartName is written with a leading slash, unlike the names used in entries.
    pugi::xml_node o = types.append_child("Override");
    o.append_attribute("PartName") = ("/" + p).c_str();
    o.append_attribute("ContentType") = kCtSettings;
    return p;
}

// A properties part of the package (extended or custom), found through the package relationships
// or made with the given name, namespace and content type.
std::string DocumentData::propsPart(bool create, const char* relType, const char* name, const char* ns,
                                    const char* contentType)
{
    // An existing part is used under whatever name its relationship gives; the name passed in
    // serves only for a new one. Both hang on the package, so the source part is empty.
    if (pugi::xml_node r = relationship("", relType, nullptr)) {
        const std::string p = resolveTarget("", r.attribute("Target").value());
        if (has(p)) return p;
    }
    if (!create) return {};
    const std::string p = name;
    pugi::xml_document& doc = newPart(p, "Properties");
    doc.document_element().append_attribute("xmlns") = ns;
    doc.document_element().append_attribute("xmlns:vt") = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
    addRelationship("", relType, p, false);
    pugi::xml_node types = part("[Content_Types].xml").document_element();
    pugi::xml_node o = types.append_child("Override");
    o.append_attribute("PartName") = ("/" + p).c_str();
    o.append_attribute("ContentType") = contentType;
    return p;
}

std::string DocumentData::appPropsPart(bool create)
{
    return propsPart(create, kRelApp, "docProps/app.xml", kAppNs, kCtApp);
}

std::string DocumentData::customPropsPart(bool create)
{
    return propsPart(create, kRelCustom, "docProps/custom.xml", kCustomNs, kCtCustom);
}

long long DocumentData::nextBookmarkId()
{
    // Ids come from the file: one past the largest, or the smallest free one when the largest is the limit.
    std::set<long long> used;
    // Every story is searched because bookmark ids are shared by the whole document, headers and
    // footers included.
    for (const std::string& s : stories) {
        pugi::xml_node root = part(s).document_element();
        for (pugi::xml_node n = root; n; n = nextInOrder(n, root, false))
            if (std::strcmp(n.name(), "w:bookmarkStart") == 0) used.insert(n.attribute("w:id").as_llong());
    }
    if (used.empty() || *used.rbegin() < 0) return 0;
    // Ids 0, 3 and 7 give 8. If 2147483647 is taken the count cannot go further, so with 0 and 1
    // also in use the answer is 2.
    if (*used.rbegin() < std::numeric_limits<int>::max()) return *used.rbegin() + 1;
    long long id = 0;
    while (used.count(id)) ++id;
    return id;
}

std::vector<BookmarkSpan> DocumentData::spans(const QString& name)
{
    std::vector<BookmarkSpan> out;
    // The comparison is on exact UTF-8 text, so letter case matters.
    const std::string key = name.toStdString();
    for (const std::string& s : stories) {
        pugi::xml_node root = part(s).document_element();
        for (pugi::xml_node n = root; n; n = nextInOrder(n, root, false)) {
            if (std::strcmp(n.name(), "w:bookmarkStart") != 0 || key != n.attribute("w:name").value()) continue;
            BookmarkSpan sp;
            sp.story = s;
            sp.start = n;
            const std::string id = n.attribute("w:id").value();
            // The end is looked for only after the start and in the same story, matched by id
            // because the end mark carries no name.
            for (pugi::xml_node e = nextInOrder(n, root, false); e; e = nextInOrder(e, root, false))
                if (std::strcmp(e.name(), "w:bookmarkEnd") == 0 && id == e.attribute("w:id").value()) {
                    sp.end = e;
                    break;
                }
            // An end mark is added to the tree so that sp.end is never null. Loops that run up to
            // the end node would otherwise go on to the end of the story and take in, or replace,
            // text behind the bookmark.
            if (!sp.end) {
                // An unclosed bookmark covers nothing.
                sp.end = n.parent().insert_child_after("w:bookmarkEnd", n);
                sp.end.append_attribute("w:id") = id.c_str();
            }
            // A name that occurs several times, say in the body and in a header, gives one span
            // for each. Range::setText fills all of them, Range::text reads the first.
            out.push_back(sp);
        }
    }
    return out;
}

void DocumentData::save(const QString& path)
{
    // Serialize the parsed parts, unpack the rest, then write every entry; [Content_Types].xml first.
    for (auto& e : entries) {
        // A parsed part is written from its tree, whether it was changed or not. The tree stays
        // cached, so the document can be edited and saved again.
        auto it = xml.find(e.name);
        if (it == xml.end()) {
            // Unpacked now, while the source package is still there to be read: the file to be
            // written may be the very one this document came from, and that is removed further
            // down.
            if (e.pending) read(e.name);
            continue;
        }
        std::ostringstream os;
        // Raw format adds no indentation. Since whitespace is kept as text when parsing,
        // pretty-printing would put stray text between the elements.
        it->second->save(os, "", pugi::format_raw, pugi::encoding_utf8);
        e.data = os.str();
    }
    // Comparing the two booleans with ">" sorts the one true entry to the front, and the stable
    // sort leaves the other entries in their order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return (a.name == "[Content_Types].xml") > (b.name == "[Content_Types].xml");
    });
    const QFileInfo info(path);
    // The temporary file lies in the target's folder so that the final rename stays on one volume,
    // and the process id keeps two running programs from using the same name: "a.docx" gives
    // something like ".a.docx.1234.tmp".
    const QString tmp = info.absoluteDir().filePath(QStringLiteral(".%1.%2.tmp").arg(info.fileName()).arg(QCoreApplication::applicationPid()));
    QFile::remove(tmp);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(tmp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw Error(errCannotSave, QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(path));
    for (const auto& e : entries) {
        // The 0 means libzip does not own the buffer and reads it when the archive is closed. The
        // entries must therefore stay untouched until zip_close has returned.
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        if (!src || zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // The archive takes over the source only when adding succeeds; after a failure it
            // still belongs to this code. zip_discard then drops the archive without writing it.
            if (src) zip_source_free(src);
            zip_discard(z);
            QFile::remove(tmp);
            throw Error(errCannotSave, QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(path));
        }
    }
    // The data is compressed and written here, so a full disk shows up at this point. After a
    // failed close the archive is still open and has to be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        QFile::remove(tmp);
        throw Error(errCannotSave, QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(path));
    }
    // QFile::rename does not overwrite, so the old file has to go first. That happens only after
    // the new one is completely written.
    QFile::remove(path);
    if (!QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        throw Error(errCannotSave, QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(path));
    }
}

// ---------------------------------------------------------------- range

QString Range::text() const
{
    // A range without spans reads as empty; with several spans the first one is read, while
    // setText writes to each.
    if (!d || d->spans.empty()) return {};
    const BookmarkSpan& s = d->spans.front();
    return qs(textBetween(s.start, s.end, d->doc->d->part(s.story).document_element()));
}

QString Range::paragraphText() const
{
    if (!d || d->spans.empty()) return {};
    const BookmarkSpan& s = d->spans.front();
    // Takes the whole paragraph around the start mark, including text before and behind the
    // bookmark.
    pugi::xml_node p = ancestor(s.start, "w:p");
    if (!p) {
        // A bookmark between paragraphs: the one that follows it.
        pugi::xml_node root = d->doc->d->part(s.story).document_element();
        for (p = nextInOrder(s.start, root, false); p && std::strcmp(p.name(), "w:p") != 0; p = nextInOrder(p, root, false)) {
        }
    }
    return p ? qs(textOf(p)) : QString();
}

void Range::setText(const QString& text)
{
    if (!d) return;
    // Each span goes one of two ways. If it holds text, the new run takes the place of the first
    // text's run and the remaining texts go; if not, a run is placed near the start mark.
    for (BookmarkSpan& s : d->spans) {
        pugi::xml_node root = d->doc->d->part(s.story).document_element();
        // The nodes are gathered first and removed afterwards, because removing the node the walk
        // stands on would lose its place.
        std::vector<pugi::xml_node> texts, other;
        for (pugi::xml_node n = nextInOrder(s.start, root, false); n && n != s.end;) {
            const char* name = n.name();
            if (skippedForText(name)) {
                n = nextInOrder(n, root, true);
                continue;
            }
            if (std::strcmp(name, "w:t") == 0) texts.push_back(n);
            else if (std::strcmp(name, "w:br") == 0 || std::strcmp(name, "w:cr") == 0 ||
                     (std::strcmp(name, "w:tab") == 0 && hasAncestor(n, "w:r")))
                other.push_back(n);
            n = nextInOrder(n, root, false);
        }
        // Old breaks and tabs would otherwise be left around the new text, which brings its own.
        // Paragraphs inside the span are kept even when they end up empty.
        for (pugi::xml_node o : other) o.parent().remove_child(o);
        if (!texts.empty()) {
            // The run of the first text gives the new run its place and its formatting.
            pugi::xml_node run = texts.front().parent();
            pugi::xml_node rPr = run.child("w:rPr");
            for (pugi::xml_node t : texts) {
                pugi::xml_node r = t.parent();
                r.remove_child(t);
                // A run goes only when nothing but its properties is left: one with two w:t
                // disappears after the second, and one that also holds a picture stays. The first
                // run is spared for now because makeRun needs it as the place to insert.
                bool empty = true;
                for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling())
                    if (c.type() == pugi::node_element && std::strcmp(c.name(), "w:rPr") != 0) empty = false;
                if (empty && r != run) r.parent().remove_child(r);
            }
            pugi::xml_node made = makeRun(run.parent(), run, text, rPr);
            run.parent().remove_child(run);
            (void)made;
            continue;
        }
        // No text yet: a run right after the start, or at the start of the next paragraph.
        pugi::xml_node parent = s.start.parent();
        // The start mark stands inside a paragraph, so a run may follow it directly, which puts
        // the text between the two marks.
        if (!isBlockContainer(parent.name())) {
            pugi::xml_node rPrFrom;
            // Formatting comes from the nearest earlier run that has properties, so the text looks
            // like what precedes it; failing that, from the properties of the paragraph mark.
            for (pugi::xml_node p = s.start.previous_sibling(); p && !rPrFrom; p = p.previous_sibling())
                if (std::strcmp(p.name(), "w:r") == 0) rPrFrom = p.child("w:rPr");
            if (!rPrFrom)
                if (pugi::xml_node para = ancestor(s.start, "w:p")) rPrFrom = para.child("w:pPr").child("w:rPr");
            makeRun(parent, s.start, text, rPrFrom);
        } else {
            // The start mark stands between paragraphs, so the text goes to the beginning of the
            // next paragraph in the story. Where none follows, this span is left as it is.
            pugi::xml_node para = s.start;
            while ((para = nextInOrder(para, root, false)) && std::strcmp(para.name(), "w:p") != 0) {
            }
            if (!para) continue;
            pugi::xml_node pPr = para.child("w:pPr");
            pugi::xml_node rPrFrom = pPr.child("w:rPr");
            // Inserted behind w:pPr, which has to stay the paragraph's first child.
            if (pPr) makeRun(para, pPr, text, rPrFrom);
            else {
                // makeRun can insert behind a node or append, but not prepend. A temporary empty
                // run at the front gives it something to follow and is removed again.
                pugi::xml_node r = para.prepend_child("w:r");
                pugi::xml_node made = makeRun(para, r, text, {});
                para.remove_child(r);
                (void)made;
            }
        }
    }
}

void Range::setFontSize(double points)
{
    if (!d) return;
    for (BookmarkSpan& s : d->spans) {
        pugi::xml_node root = d->doc->d->part(s.story).document_element();
        // Applies to each run that begins between the marks and gives it properties where it has
        // none.
        for (pugi::xml_node n = nextInOrder(s.start, root, false); n && n != s.end; n = nextInOrder(n, root, false))
            if (std::strcmp(n.name(), "w:r") == 0) setRunFontSize(runProps(n), points);
    }
}

double Range::fontSize() const
{
    if (!d || d->spans.empty()) return 0;
    const BookmarkSpan& s = d->spans.front();
    pugi::xml_node root = d->doc->d->part(s.story).document_element();
    // The stored value is in half-points: "21" reads as 10.5. A missing size reads as 0.
    const auto size = [](pugi::xml_node rPr) { return rPr.child("w:sz").attribute("w:val").as_double(0) / 2.0; };
    // The first run decides, even if it names no size itself: the result is then 0, as sizes that
    // come from styles are not looked up. Without a run in the span the paragraph mark's size is
    // used.
    for (pugi::xml_node n = nextInOrder(s.start, root, false); n && n != s.end; n = nextInOrder(n, root, false))
        if (std::strcmp(n.name(), "w:r") == 0) return size(n.child("w:rPr"));
    return size(ancestor(s.start, "w:p").child("w:pPr").child("w:rPr"));
}

namespace {

// A length of a drawing's style ("56.7pt", "2cm", "20mm", "1in", "75px"; a bare number is in
// pixels) in twips; 0 when it cannot be read.
int StyleLength(const std::string& style, const char* property)
{
    const std::string key = std::string(property) + ":";
    for (size_t at = 0; (at = style.find(key, at)) != std::string::npos; at += key.size()) {
        // The name must begin a declaration: looking for "width:" also hits "max-width:", where
        // the character before is "-", and the search goes on.
        if (at > 0 && style[at - 1] != ';' && style[at - 1] != ' ') continue;
        size_t end = at + key.size();
        while (end < style.size() && (std::isdigit(static_cast<unsigned char>(style[end])) || style[end] == '.')) ++end;
        bool ok = false;
        // Read in the C locale, whatever the user's decimal separator.
        const double v = QByteArray::fromStdString(style.substr(at + key.size(), end - at - key.size())).toDouble(&ok);
        // No digits directly behind the colon, as in "width:auto" or a negative length, means the
        // value cannot be read.
        if (!ok) return 0;
        const std::string unit = style.substr(end, 2);
        // A pixel is 1/96 inch and an inch 1440 twips, hence 15. "56.7pt" gives 56.7 × 20 = 1134,
        // and "2cm" gives 2 × 1440 / 2.54 = 1133.9, rounded to 1134 too.
        double twips = v * 15.0;  // pixels
        if (unit == "pt") twips = v * 20.0;
        else if (unit == "in") twips = v * 1440.0;
        else if (unit == "cm") twips = v * 1440.0 / 2.54;
        else if (unit == "mm") twips = v * 1440.0 / 25.4;
        // The upper bound keeps the conversion to int in range; zero counts as unreadable.
        return twips > 0 && twips < 1e7 ? int(twips + 0.5) : 0;
    }
    return 0;
}

} // namespace

// Gives the length, in twips, of a line of text in the text box around the bookmark: the box's
// width, or its height when the text runs vertically. The first span with a readable size decides;
// 0 means there is none.
int Range::boxLength() const
{
    if (!d) return 0;
    // An inch is 914400 EMU and 1440 twips, so a twip is 635 EMU.
    constexpr double kEmuPerTwip = 635.0;
    for (const BookmarkSpan& s : d->spans) {
        const pugi::xml_node content = ancestor(s.start, "w:txbxContent");
        // Outside a text box content is null, its parent is null too and has an empty name, so
        // neither branch is taken.
        const pugi::xml_node box = content.parent();
        if (std::strcmp(box.name(), "v:textbox") == 0) {
            const std::string flow = box.attribute("style").value();
            const bool upright = flow.find("layout-flow:vertical") != std::string::npos;
            // In the older VML form the size stands in the style of the shape that encloses
            // v:textbox, while the text direction stands in the style of the box itself.
            const std::string style = box.parent().attribute("style").value();
            if (const int n = StyleLength(style, upright ? "height" : "width")) return n;
        } else if (std::strcmp(box.name(), "wps:txbx") == 0) {
            const std::string vert = box.parent().child("wps:bodyPr").attribute("vert").value();
            const bool upright = !vert.empty() && vert != "horz";
            // A drawing is either floating (wp:anchor) or in line with the text (wp:inline); both
            // carry the size in wp:extent. A width of 720000 EMU, 2 cm, gives 1134 twips.
            pugi::xml_node place = ancestor(box, "wp:anchor");
            if (!place) place = ancestor(box, "wp:inline");
            const double emu = place.child("wp:extent").attribute(upright ? "cy" : "cx").as_double(0);
            if (emu > 0 && emu < 1e13) return int(emu / kEmuPerTwip + 0.5);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- document

Document::Document() : d(std::make_unique<DocumentData>()), selection_(this) {}
Document::~Document() = default;

// Loading throws on a damaged file, and the half-built document is freed with its pointer, so the
// caller gets either a complete document or an error.
std::unique_ptr<Document> Document::open(const QString& path, bool readOnly)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(errFileNotFound, QStringLiteral("Файл не найден: ") + QDir::toNativeSeparators(path));
    std::unique_ptr<Document> doc(new Document);
    doc->d->load(info.absoluteFilePath());
    doc->d->fullName = info.absoluteFilePath();
    doc->d->readOnly = readOnly;
    doc->d->saved = true;
    doc->selection_.resetToStart();
    return doc;
}

std::unique_ptr<Document> Document::fromTemplate(const QString& templatePath)
{
    const QFileInfo info(templatePath);
    if (!info.isFile())
        throw Error(errFileNotFound, QStringLiteral("Не найден шаблон ") + QDir::toNativeSeparators(templatePath));
    std::unique_ptr<Document> doc(new Document);
    doc->d->load(info.absoluteFilePath());
    // The main part becomes a document's.
    pugi::xml_node types = doc->d->part("[Content_Types].xml").document_element();
    // A template declares its main part as a template. Left so, the saved document would
    // contradict its .docx name, so the type is changed for the main part alone.
    for (pugi::xml_node o : types.children("Override")) {
        if (("/" + doc->d->mainPart) == o.attribute("PartName").value()) {
            if (std::strcmp(o.attribute("ContentType").value(), kCtTemplate) == 0)
                o.attribute("ContentType").set_value(kCtDocument);
        }
    }
    doc->setAttachedTemplate(info.absoluteFilePath());
    // fullName stays empty, so name() shows this title and save() refuses until saveAs() has given
    // the document a path.
    doc->d->title = QStringLiteral("Документ%1").arg(++g_newDocs);
    doc->d->changed();
    doc->selection_.resetToStart();
    return doc;
}

std::unique_ptr<Document> Document::fromBodyXml(const QString& bodyXml)
{
    std::unique_ptr<Document> doc(new Document);
    DocumentData& d = *doc->d;
    // There is no ZIP behind this document: the three parts are put in as ready text and are not
    // pending, so nothing is read from a package.
    d.put("[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"" + std::string(kCtDocument) + "\"/>"
          "</Types>");
    d.put("_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + std::string(kRelDoc) + "\" Target=\"word/document.xml\"/>"
          "</Relationships>");
    // bodyXml goes in as markup, without escaping, so it must be well-formed content of w:body.
    // The w and r prefixes are the ones declared here.
    d.put("word/document.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<w:document xmlns:w=\"" + std::string(kWNs) + "\" xmlns:r=\"" + std::string(kRNs) + "\">"
          "<w:body>" + bodyXml.toStdString() + "</w:body></w:document>");
    d.mainPart = "word/document.xml";
    // Parsed at once, so that malformed markup is refused here and not at some later use.
    d.part(d.mainPart);
    d.findStories();
    d.title = QStringLiteral("Документ%1").arg(++g_newDocs);
    doc->selection_.resetToStart();
    return doc;
}

QString Document::name() const
{
    return d->fullName.isEmpty() ? d->title : QFileInfo(d->fullName).fileName();
}
QString Document::fullName() const { return d->fullName; }
bool Document::readOnly() const { return d->readOnly; }
bool Document::saved() const { return d->saved; }

QString Document::attachedTemplate() const
{
    const std::string sp = d->settingsPart(false);
    // The settings element holds only an id; the path itself is in the relationships of the
    // settings part.
    pugi::xml_node at = sp.empty() ? pugi::xml_node() : d->part(sp).document_element().child("w:attachedTemplate");
    pugi::xml_node rel = at ? d->relationship(sp, nullptr, at.attribute("r:id").value()) : pugi::xml_node();
    if (!rel) {
        // The template's name among the document's properties, which word processors keep when
        // they save a document they did not make.
        const std::string app = d->appPropsPart(false);
        const QString name = app.empty() ? QString() : qs(d->part(app).document_element().child("Template").child_value()).trimmed();
        return name.isEmpty() ? QStringLiteral("Normal.dotm") : name;
    }
    QString target = qs(rel.attribute("Target").value());
    if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString local = QUrl(target).toLocalFile();
        if (!local.isEmpty()) target = local;
        else target = QUrl::fromPercentEncoding(target.toUtf8());
    } else {
        target = QUrl::fromPercentEncoding(target.toUtf8());
    }
    // Both kinds of slash are looked for, since the path may have been written on Windows. If
    // there is neither, the target is already a bare name.
    const int cut = std::max(target.lastIndexOf('/'), target.lastIndexOf('\\'));
    return cut >= 0 ? target.mid(cut + 1) : target;
}

void Document::setAttachedTemplate(const QString& templatePath)
{
    const std::string sp = d->settingsPart(true);
    pugi::xml_node settings = d->part(sp).document_element();
    // The r:id attribute set below needs this prefix declared on the root, which a settings part
    // from elsewhere may lack.
    if (!settings.attribute("xmlns:r")) settings.append_attribute("xmlns:r") = kRNs;
    const std::string target = QUrl::fromLocalFile(QFileInfo(templatePath).absoluteFilePath()).toString().toStdString();
    {
        // The file name is kept in the extended properties as well, where attachedTemplate() finds
        // it when the relationship has been lost.
        pugi::xml_node props = d->part(d->appPropsPart(true)).document_element();
        pugi::xml_node tpl = props.child("Template");
        if (!tpl) tpl = props.prepend_child("Template");
        tpl.text().set(QFileInfo(templatePath).fileName().toStdString().c_str());
    }
    pugi::xml_node at = settings.child("w:attachedTemplate");
    pugi::xml_node rel = at ? d->relationship(sp, nullptr, at.attribute("r:id").value()) : pugi::xml_node();
    // A link that exists is pointed at the new file and keeps its id, so the settings element
    // needs no change.
    if (rel) {
        rel.attribute("Target").set_value(target.c_str());
        return;
    }
    rel = d->addRelationship(sp, kRelTemplate, target, true);
    if (!at) {
        // After the elements that come before it in the schema.
        static const char* const before[] = {"w:writeProtection", "w:view", "w:zoom", "w:removePersonalInformation",
                                             "w:removeDateAndTime", "w:doNotDisplayPageBoundaries",
                                             "w:displayBackgroundShape", "w:printPostScriptOverText",
                                             "w:printFractionalCharacterWidth", "w:printFormsData",
                                             "w:embedTrueTypeFonts", "w:embedSystemFonts", "w:saveSubsetFonts",
                                             "w:saveFormsData", "w:mirrorMargins", "w:alignBordersAndEdges",
                                             "w:bordersDoNotSurroundHeader", "w:bordersDoNotSurroundFooter",
                                             "w:gutterAtTop", "w:hideSpellingErrors", "w:hideGrammaticalErrors",
                                             "w:activeWritingStyle", "w:proofState", "w:formsDesign", nullptr};
        // Finds the last child that belongs before w:attachedTemplate; orderIndex serves as a
        // membership test here. With w:zoom and w:defaultTabStop present the element goes between
        // them, and with none of the listed ones it goes to the front.
        pugi::xml_node last;
        for (pugi::xml_node c = settings.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && orderIndex(before, c.name()) < 1000) last = c;
        at = last ? settings.insert_child_after("w:attachedTemplate", last) : settings.prepend_child("w:attachedTemplate");
    }
    // Also reached when the element was there but its id led nowhere; it then gets the id of the
    // new relationship.
    if (!at.attribute("r:id")) at.append_attribute("r:id");
    at.attribute("r:id").set_value(rel.attribute("Id").value());
    d->changed();
}

QString Document::customProperty(const QString& name) const
{
    const std::string cp = d->customPropsPart(false);
    if (!cp.empty()) {
        const std::string key = name.toStdString();
        // The value sits one level down in a typed element such as vt:lpwstr and is returned as
        // text whatever its type. A missing property gives an empty string, whereas variable()
        // throws.
        for (pugi::xml_node p : d->part(cp).document_element().children("property"))
            if (key == p.attribute("name").value()) return qs(p.first_child().child_value());
    }
    return {};
}

void Document::setCustomProperty(const QString& name, const QString& value)
{
    pugi::xml_node props = d->part(d->customPropsPart(true)).document_element();
    const std::string key = name.toStdString();
    pugi::xml_node prop;
    std::set<long long> pids;
    for (pugi::xml_node p : props.children("property")) {
        pids.insert(p.attribute("pid").as_llong());
        if (key == p.attribute("name").value()) prop = p;
    }
    // One past the largest identifier, or the smallest free one when the largest is the limit.
    const long long top = pids.empty() ? 1 : std::max(1LL, *pids.rbegin());
    // Without any property top is 1, so the first one gets 2; pids 2 and 5 give 6.
    long long pid = top + 1;
    if (top >= std::numeric_limits<int>::max())
        for (pid = 2; pids.count(pid);) ++pid;
    if (!prop) {
        prop = props.append_child("property");
        // The identifier every office suite gives user-defined properties; numbers start at 2.
        prop.append_attribute("fmtid") = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
        prop.append_attribute("pid") = std::to_string(pid).c_str();
        prop.append_attribute("name") = key.c_str();
    }
    // The old value goes together with its type element, so a property that held a number or a
    // date becomes a string.
    prop.remove_children();
    prop.append_child("vt:lpwstr").text().set(value.toStdString().c_str());
    d->changed();
}

QStringList Document::bookmarkNames() const
{
    QStringList names;
    for (const std::string& s : d->stories) {
        pugi::xml_node root = d->part(s).document_element();
        for (pugi::xml_node n = root; n; n = nextInOrder(n, root, false)) {
            if (std::strcmp(n.name(), "w:bookmarkStart") != 0) continue;
            const QString name = qs(n.attribute("w:name").value());
            // Names that begin with an underscore are the hidden bookmarks word processors make
            // for themselves, such as _GoBack. A name found in several stories is listed once.
            if (!name.isEmpty() && !name.startsWith('_') && !names.contains(name)) names << name;
        }
    }
    return names;
}

bool Document::bookmarkExists(const QString& name) const { return !d->spans(name).empty(); }

Bookmark Document::bookmark(const QString& name) const
{
    std::vector<BookmarkSpan> spans = d->spans(name);
    if (spans.empty())
        throw Error(errNoSuchMember, QStringLiteral("Запрошенный элемент коллекции не существует (закладка \"%1\").").arg(name));
    Bookmark b;
    b.name_ = name;
    b.range_.d = std::make_shared<RangeData>();
    // The range keeps a plain pointer to the document and handles into its trees, so it must not
    // be used after the document is gone. The const_cast lets a bookmark taken from a const
    // document be written to.
    b.range_.d->doc = const_cast<Document*>(this);
    b.range_.d->spans = std::move(spans);
    return b;
}

void Document::addBookmark(const QString& name, const Range& range)
{
    if (!range.d || range.d->spans.empty())
        throw Error(errNoSuchMember, QStringLiteral("Неверный диапазон закладки ") + name);
    const std::string key = name.toStdString();
    const BookmarkSpan& target = range.d->spans.front();
    // Must come before the removal below: the marks of that name would be the ones the given range
    // stands on, and its nodes would be gone before they were used.
    if (key == target.start.attribute("w:name").value()) return;  // already over that range
    // A bookmark name stands for one place, so adding it again moves it: the earlier marks are
    // taken out first.
    for (BookmarkSpan& s : d->spans(name)) {
        s.end.parent().remove_child(s.end);
        s.start.parent().remove_child(s.start);
    }
    const std::string id = std::to_string(d->nextBookmarkId());
    for (const BookmarkSpan& s : range.d->spans) {
        // The new marks go just inside the range's own, start behind start and end before end. The
        // two bookmarks are nested, and text set later through either stays within both.
        pugi::xml_node st = s.start.parent().insert_child_after("w:bookmarkStart", s.start);
        st.append_attribute("w:id") = id.c_str();
        st.append_attribute("w:name") = key.c_str();
        pugi::xml_node en = s.end.parent().insert_child_before("w:bookmarkEnd", s.end);
        en.append_attribute("w:id") = id.c_str();
    }
    d->changed();
}

void Document::addVariable(const QString& name, const QString& value)
{
    const std::string sp = d->settingsPart(true);
    pugi::xml_node settings = d->part(sp).document_element();
    pugi::xml_node vars = settings.child("w:docVars");
    if (!vars) {
        // Before the elements that follow it in the schema, else at the end.
        static const char* const after[] = {"w:rsids", "m:mathPr", "w:attachedSchema", "w:themeFontLang",
                                            "w:clrSchemeMapping", "w:doNotIncludeSubdocsInStats",
                                            "w:doNotAutoCompressPictures", "w:forceUpgrade", "w:captions",
                                            "w:readModeInkLockDown", "w:smartTagType", "sl:schemaLibrary",
                                            "w:shapeDefaults", "w:doNotEmbedSmartTags", "w:decimalSymbol",
                                            "w:listSeparator", nullptr};
        // Finds the first child that belongs after w:docVars. With w:compat and w:rsids present
        // the new element goes between them; with none of the listed ones it goes to the end.
        pugi::xml_node first;
        for (pugi::xml_node c = settings.first_child(); c && !first; c = c.next_sibling())
            if (c.type() == pugi::node_element && orderIndex(after, c.name()) < 1000) first = c;
        vars = first ? settings.insert_child_before("w:docVars", first) : settings.append_child("w:docVars");
    }
    const std::string key = name.toStdString();
    pugi::xml_node var;
    // An existing variable is reused and only its value replaced, so setting one twice does not
    // add a second element.
    for (pugi::xml_node v : vars.children("w:docVar"))
        if (key == v.attribute("w:name").value()) var = v;
    if (!var) {
        var = vars.append_child("w:docVar");
        var.append_attribute("w:name") = key.c_str();
        var.append_attribute("w:val");
    }
    var.attribute("w:val").set_value(value.toStdString().c_str());
    d->changed();
}

QString Document::variable(const QString& name) const
{
    const std::string sp = d->settingsPart(false);
    if (!sp.empty()) {
        const std::string key = name.toStdString();
        for (pugi::xml_node v : d->part(sp).document_element().child("w:docVars").children("w:docVar"))
            if (key == v.attribute("w:name").value()) return qs(v.attribute("w:val").value());
    }
    // An unset variable is an error, which keeps it apart from one whose value is empty.
    throw Error(errNoSuchMember, QStringLiteral("Запрошенный элемент коллекции не существует (переменная \"%1\").").arg(name));
}

QStringList Document::variableNames() const
{
    QStringList out;
    const std::string sp = d->settingsPart(false);
    if (!sp.empty())
        for (pugi::xml_node v : d->part(sp).document_element().child("w:docVars").children("w:docVar"))
            out << qs(v.attribute("w:name").value());
    return out;
}

std::vector<pugi::xml_node> DocumentData::bodyTables()
{
    // The body's tables in order, those inside content controls too; walked without recursion.
    std::vector<pugi::xml_node> out;
    // Walks the body's own children and steps down only into content controls. Tables inside the
    // cells of another table are not listed, so indexes count top-level tables.
    const pugi::xml_node root = body();
    pugi::xml_node c = root.first_child();
    while (c) {
        if (std::strcmp(c.name(), "w:tbl") == 0) {
            out.push_back(c);
        } else if (std::strcmp(c.name(), "w:sdt") == 0) {
            // An empty content control has no first child and is simply passed.
            if (pugi::xml_node inner = c.child("w:sdtContent").first_child()) {
                c = inner;
                continue;
            }
        }
        // The next sibling, else that of the nearest content control left.
        while (c && !c.next_sibling() && c.parent() != root) c = c.parent().parent();
        // After the climb c is the control just left, or a child of the body. Each climb takes two
        // levels, from a child over w:sdtContent to w:sdt: with tbl1 in a control and tbl2 behind
        // it, the step from tbl1 goes up to the control and on to tbl2.
        c = c ? c.next_sibling() : c;
    }
    return out;
}

int Document::tablesCount() const { return int(d->bodyTables().size()); }

Table Document::table(int index) const
{
    const std::vector<pugi::xml_node> tables = d->bodyTables();
    // Indexes start at 1, as in Word's own collections.
    if (index < 1 || index > int(tables.size()))
        throw Error(errNoSuchMember, QStringLiteral("Запрошенный элемент коллекции не существует (таблица %1).").arg(index));
    Table t;
    t.doc_ = const_cast<Document*>(this);
    // The table keeps a raw handle into the main part's tree, so it is valid only while the
    // document and that node exist.
    t.node_ = tables[size_t(index - 1)].internal_object();
    return t;
}

QString Document::bodyText() const { return qs(textOf(d->body())); }

void Document::saveAs(const QString& path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    // Read-only protects the opened file alone: saving under another path is allowed, and the
    // document then belongs to the new file and can be written.
    if (d->readOnly && full == d->fullName)
        throw Error(errCannotSave, QStringLiteral("Документ открыт только для чтения: ") + QDir::toNativeSeparators(path));
    d->save(full);
    // Set only after the write succeeded; when it throws, the document keeps its old path and
    // state.
    d->fullName = full;
    d->readOnly = false;
    d->saved = true;
}

void Document::save()
{
    if (d->fullName.isEmpty()) throw Error(errCannotSave, QStringLiteral("Документ еще не сохранялся"));
    // Goes through saveAs, so a document opened read-only is refused here as well.
    saveAs(d->fullName);
}

// ---------------------------------------------------------------- application

Application::Application() = default;
Application::~Application() = default;

// The new document becomes the active one. Documents are held by pointer, so references handed out
// earlier stay good when the list grows.
Document& Application::add(const QString& templatePath)
{
    docs_.push_back(Document::fromTemplate(templatePath));
    active_ = docs_.back().get();
    return *active_;
}

Document& Application::open(const QString& path, bool readOnly)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    // A document that is already open is read anew and replaces the old object: unsaved edits are
    // dropped, and references, ranges and tables taken from the old one are no longer valid. If
    // reading fails, the exception leaves the old one in place.
    for (auto& doc : docs_)
        if (doc->fullName() == full) {
            // Opened again: the file as it is now.
            doc = Document::open(full, readOnly);
            active_ = doc.get();
            return *active_;
        }
    docs_.push_back(Document::open(full, readOnly));
    active_ = docs_.back().get();
    return *active_;
}

int Application::count() const { return int(docs_.size()); }

Document& Application::document(int index)
{
    if (index < 1 || index > int(docs_.size()))
        throw Error(errNoSuchMember, QStringLiteral("Запрошенный элемент коллекции не существует (документ %1).").arg(index));
    return *docs_[size_t(index - 1)];
}

Document& Application::requireActiveDocument()
{
    if (!active_) throw Error(errNoDocument, QStringLiteral("Эта команда недоступна, так как нет открытых документов."));
    return *active_;
}

Selection& Application::selection() { return requireActiveDocument().selection(); }

// Destroys the document without saving it, so the reference passed in is dead afterwards. A
// document this application does not hold is ignored.
void Application::close(Document& doc)
{
    auto it = std::find_if(docs_.begin(), docs_.end(), [&](const auto& p) { return p.get() == &doc; });
    if (it == docs_.end()) return;
    docs_.erase(it);
    // The last document in the list becomes active, even when the one closed was not the active
    // one; with none left, requireActiveDocument() throws.
    active_ = docs_.empty() ? nullptr : docs_.back().get();
}

}  // namespace docx
