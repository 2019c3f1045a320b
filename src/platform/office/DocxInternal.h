#pragma once
// Inner parts of the .docx layer shared by its source files.
#include "platform/office/Docx.h"
#include "platform/office/ZipRead.h"

#include <pugixml.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace docx {

struct BookmarkSpan {
    std::string story;  // part name
    pugi::xml_node start, end;
};

struct PackageEntry {
    std::string name, data;
    bool pending = false;  // still in the package file, unpacked when first needed
};

struct DocumentData {
    ~DocumentData();
    std::vector<PackageEntry> entries;  // package entries in order
    std::unique_ptr<office::ZipRead> package;  // the file the pending entries come from
    std::map<std::string, std::unique_ptr<pugi::xml_document>> xml;  // parsed parts (they win on save)
    std::string mainPart;
    std::vector<std::string> stories;  // main part, then headers and footers
    QString fullName, title;
    bool readOnly = false;
    bool saved = false;
    // Every change of the tree counts here, so that what was found in it is found again after one.
    unsigned long long edits = 0;
    void changed()
    {
        saved = false;
        ++edits;
    }
    // The rows of the table last asked for, kept while the document is not changed: a table walked
    // row by row is listed once, not once a row.
    const std::vector<pugi::xml_node>& tableRows(pugi::xml_node tbl);
    pugi::xml_node_struct* rowsTable = nullptr;
    unsigned long long rowsEdits = 0;
    std::vector<pugi::xml_node> rows;

    QString sourcePath;  // the file loaded, for the damaged-file message

    void load(const QString& path);
    [[noreturn]] void damaged() const;
    [[noreturn]] void tooLarge(const QString& why) const;
    void parseNeededParts();
    void findStories();
    const std::string& read(const std::string& name) const;
    bool has(const std::string& name) const;
    pugi::xml_document& part(const std::string& name);
    pugi::xml_document& newPart(const std::string& name, const char* rootName);
    void put(const std::string& name, const std::string& data);
    pugi::xml_node body();
    pugi::xml_node relationship(const std::string& sourcePart, const char* type, const char* id);
    pugi::xml_node addRelationship(const std::string& sourcePart, const char* type, const std::string& target,
                                   bool external);
    std::string settingsPart(bool create);
    std::string propsPart(bool create, const char* relType, const char* name, const char* ns, const char* contentType);
    std::string appPropsPart(bool create);     // docProps/app.xml
    std::string customPropsPart(bool create);  // docProps/custom.xml
    long long nextBookmarkId();
    std::vector<BookmarkSpan> spans(const QString& name);
    std::vector<pugi::xml_node> bodyTables();
    void save(const QString& path);
};

struct RangeData {
    Document* doc = nullptr;
    std::vector<BookmarkSpan> spans;
};

// Document order over elements, below root; skipChildren steps over n's subtree.
pugi::xml_node nextInOrder(pugi::xml_node n, pugi::xml_node root, bool skipChildren);
bool hasAncestor(pugi::xml_node n, const char* name);
pugi::xml_node ancestor(pugi::xml_node n, const char* name);
std::string textBetween(pugi::xml_node from, pugi::xml_node to, pugi::xml_node root);
std::string textOf(pugi::xml_node container);  // paragraphs separated by "\r"
pugi::xml_node setOrderedChild(pugi::xml_node parent, const char* name, const char* const* order);
pugi::xml_node runProps(pugi::xml_node run);
pugi::xml_node paraProps(pugi::xml_node para);
void setRunFontSize(pugi::xml_node rPr, double points);
void setRunUnderline(pugi::xml_node rPr, int underline);
void setParaAlignment(pugi::xml_node pPr, int alignment);
pugi::xml_node makeRun(pugi::xml_node parent, pugi::xml_node after, const QString& text, pugi::xml_node rPrFrom);

inline pugi::xml_node node(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }

}  // namespace docx
