#pragma once
// Word-processor documents (.docx) in the manner of the word processor's automation interface:
// documents made from templates (.dotx) or opened from files, bookmarks (in the body, headers,
// footers and text boxes), document variables, the attached template's name, tables and the few
// selection moves that a program uses to fill a table row by row. Documents are kept in memory and
// written with saveAs; nothing here shows anything.
//
// Rows, columns and cells count from 1, as in the word processor. Every failure throws docx::Error
// with the word processor's error number where callers test it (5941: no such bookmark or cell).
//
//   docx::Application app;
//   docx::Document& doc = app.add("/templates/Гр_Спец.dotx");
//   doc.bookmark("Naim").range().setText("Блок питания");
//   doc.addVariable("oslDateGen", "14.12.26");
//   docx::Selection& sel = app.selection();
//   sel.startOf(docx::wdCell); sel.moveDown(docx::wdLine, 3); sel.insertRows();
//   sel.typeText("A4"); sel.moveRight(docx::wdCell);
//   doc.saveAs("/out/spec.docx");

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace docx {

enum : int {
    // units
    wdCharacter = 1,
    wdLine = 5,
    wdCell = 12,
    // underline
    wdUnderlineNone = 0,
    wdUnderlineSingle = 1,
    // paragraph alignment
    wdAlignParagraphLeft = 0,
    wdAlignParagraphCenter = 1,
    wdAlignParagraphRight = 2,
    wdAlignParagraphJustify = 3,
};

// Error numbers of the word processor that callers test.
enum : int {
    errNoSuchMember = 5941,  // a bookmark, variable or cell that does not exist
    errNotInTable = 4605,    // a table move while the selection is not in a table
    errNoDocument = 4248,    // no document open
    errFileNotFound = 5174,  // template or document file missing
    errBadFile = 5151,       // a file that is no word-processor document
    errCannotSave = 5153,    // the file could not be written
};

class Error : public std::runtime_error {
public:
    Error(int number, const QString& text) : std::runtime_error(text.toStdString()), number_(number), text_(text) {}
    int number() const { return number_; }
    const QString& text() const { return text_; }

private:
    int number_;
    QString text_;
};

class Document;
struct DocumentData;
struct RangeData;

// The text of a bookmark (every copy of it, as a text box keeps one per drawing format).
class Range {
public:
    Range() = default;
    // Paragraph ends as "\r", line breaks as "\v", tabs as "\t".
    QString text() const;
    // The text of the paragraph that holds the start of the range, as text() gives it.
    QString paragraphText() const;
    // Replaces the text; "\r", "\n" and "\v" become line breaks. The bookmark keeps covering it.
    void setText(const QString& text);
    void setFontSize(double points);
    // The size in points of the range's first run, else of its paragraph's mark; 0 when neither
    // says.
    double fontSize() const;
    // The room in twips a line of the text box holding the range has: the box's extent along its
    // text (its height for text running up or down); 0 when the range is in no text box or the box
    // does not give its size.
    int boxLength() const;

private:
    friend class Document;
    std::shared_ptr<RangeData> d;
};

class Bookmark {
public:
    QString name() const { return name_; }
    Range range() const { return range_; }

private:
    friend class Document;
    QString name_;
    Range range_;
};

class Table {
public:
    int columnsCount() const;  // columns of the table grid
    int rowsCount() const;
    // Cell text as the word processor gives it: paragraphs ended by "\r", the cell closed by "\r\a".
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    void selectRow(int row);  // moves the document's selection to that row
    // Removes the row (from 1), as the word processor's Rows(row).Delete; a table keeps at least
    // one row.
    void deleteRow(int row);
    // The width of grid column column (from 1) in twips; 0 when the grid does not give it.
    int columnWidth(int column) const;
    // The cells' left and right margins together in twips: the table's own, else the word
    // processors' default.
    int cellMargins() const;
    // The size in points of the text typed into the cell (its first paragraph's mark); 0 when the
    // cell does not say.
    double cellFontSize(int row, int column) const;

private:
    friend class Document;
    friend class Selection;
    Document* doc_ = nullptr;
    void* node_ = nullptr;  // the table element
};

// The insertion point of a document. Only table moves are offered: a new document's selection
// stands at the start of its body, inside the first cell when the body begins with a table.
class Selection {
public:
    void startOf(int unit);                  // wdCell: the start of the current cell
    void moveDown(int unit, int count = 1);  // wdLine: a line is a paragraph of the row's tallest cell
    void insertRows(int count = 1);          // empty rows above the current one; the first new one is current
    void typeText(const QString& text);
    void moveRight(int unit, int count = 1); // wdCell: the next cell, from a row's last to the next row's first
    void setFontUnderline(int underline);    // for the text typed next in this cell
    void setFontSize(double points);         // for the text typed next in this cell
    void setParagraphAlignment(int alignment);
    bool inTable() const;
    // The table the selection stands in: none or one.
    std::vector<Table> tables() const;
    int row() const;     // from 1; 0 outside a table
    int column() const;  // from 1; 0 outside a table

private:
    friend class Document;
    friend class Table;
    explicit Selection(Document* doc) : doc_(doc) {}
    void resetToStart();
    void requireTable() const;
    void* cellNode() const;
    void* paragraphNode() const;
    Document* doc_;
    void* table_ = nullptr;
    int row_ = 0, col_ = 0, line_ = 0;  // from 0
    void* caret_ = nullptr;             // node typed text goes after (null: the paragraph's start)
    bool cellSelected_ = false;         // a whole cell is selected: typing replaces it
    int underline_ = 0;
    double fontSize_ = 0;
};

class Document {
public:
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // A new document made from a template file (.dotx, or a .docx used as a template).
    static std::unique_ptr<Document> fromTemplate(const QString& templatePath);
    static std::unique_ptr<Document> open(const QString& path, bool readOnly = false);
    // An empty document with a body of the given XML (children of w:body); for tests and tools.
    static std::unique_ptr<Document> fromBodyXml(const QString& bodyXml);

    QString name() const;      // file name, or "ДокументN" before the first save
    QString fullName() const;  // full path, empty before the first save
    bool readOnly() const;
    bool saved() const;

    // The attached template's file name without folder ("Normal.dotm" when none).
    QString attachedTemplate() const;
    void setAttachedTemplate(const QString& templatePath);

    // User-defined document properties (text); an absent one reads as empty.
    QString customProperty(const QString& name) const;
    void setCustomProperty(const QString& name, const QString& value);

    // Bookmarks of every story (body, headers, footers, text boxes), each name once, in the order
    // the stories and their texts come; hidden ones (names beginning "_") are left out.
    QStringList bookmarkNames() const;
    bool bookmarkExists(const QString& name) const;
    Bookmark bookmark(const QString& name) const;  // error 5941 when missing
    // Puts the bookmark over the range (moving it there when it exists elsewhere).
    void addBookmark(const QString& name, const Range& range);

    // Document variables.
    void addVariable(const QString& name, const QString& value);  // replaces an existing value
    QString variable(const QString& name) const;                  // error 5941 when missing
    QStringList variableNames() const;

    // Tables of the body (top level), in order.
    int tablesCount() const;
    Table table(int index) const;  // from 1; error 5941 when missing

    Selection& selection() { return selection_; }

    // The whole text of the body, paragraphs ended by "\r".
    QString bodyText() const;

    void saveAs(const QString& path);
    void save();  // to fullName()

private:
    friend class Table;
    friend class Selection;
    friend class Range;
    Document();
    std::unique_ptr<DocumentData> d;
    Selection selection_;
};

// The documents of the program's one word-processor session.
class Application {
public:
    Application();
    ~Application();
    Document& add(const QString& templatePath);
    Document& open(const QString& path, bool readOnly);
    int count() const;
    Document& document(int index);  // from 1
    Document& requireActiveDocument();  // error 4248 when none
    Selection& selection();             // of the active document
    void close(Document& doc);

private:
    std::vector<std::unique_ptr<Document>> docs_;
    Document* active_ = nullptr;
};

}  // namespace docx
