#pragma once
// Spreadsheets: an in-memory Application / Workbook / Worksheet / Range model in the manner of the
// spreadsheet program's automation interface. A workbook is written as .xlsx when it is shown (the
// application or the workbook made visible) and opened with the desktop's spreadsheet program;
// workbooks are read from .xlsx and legacy .xls files.
//
// Rows and columns count from 1, as on the sheet. Every failure throws xl::Error with a text for
// the user; the application stays usable after it.
//
//   xl::Workbook& book = app.addWorkbook();            // app: the program's one xl::Application
//   xl::Worksheet& ws = book.worksheet(1);
//   xl::Range table = ws.range(2, 1, rows + 2, cols);
//   table.setBorder(xl::xlEdgeRight).setBorder(xl::xlInsideVertical).setFontSize(8).setNumberFormat("@");
//   ws.range(3, 1, rows + 2, cols).setTexts(block);     // one block, not cell by cell
//   table.autoFitColumns();
//   ws.range("A2").select();
//   app.setVisible(true);                               // writes the file and opens it

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace xl {

// ---- constants, with the values of the spreadsheet program's own
enum : int {
    // border edges
    xlDiagonalDown = 5,
    xlDiagonalUp = 6,
    xlEdgeLeft = 7,
    xlEdgeTop = 8,
    xlEdgeBottom = 9,
    xlEdgeRight = 10,
    xlInsideVertical = 11,
    xlInsideHorizontal = 12,
    // border weights
    xlHairline = 1,
    xlThin = 2,
    xlMedium = -4138,
    xlThick = 4,
    // line styles
    xlLineStyleNone = -4142,
    xlContinuous = 1,
    xlDash = -4115,
    xlDot = -4118,
    xlDouble = -4119,
    // alignment
    xlGeneral = 1,
    xlFill = 5,
    xlCenterAcrossSelection = 7,
    xlLeft = -4131,
    xlCenter = -4108,
    xlRight = -4152,
    xlTop = -4160,
    xlBottom = -4107,
    xlJustify = -4130,
    xlDistributed = -4117,
    // orientation
    xlHorizontal = -4128,
    xlUpward = -4171,
    xlDownward = -4170,
    xlVertical = -4166,
    // colour index
    xlColorIndexAutomatic = -4105,
    xlColorIndexNone = -4142,
    // special cells
    xlCellTypeLastCell = 11,
};

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxCols = 16384;
inline constexpr double kDefaultColumnWidth = 8.43;
inline constexpr double kDefaultRowHeight = 15;

class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// RGB of an entry of the default 56-colour palette (1..56); -1 for anything else.
int paletteColor(int colorIndex);
// The palette index of an RGB value, 0 when it has none.
int paletteIndex(int rgb);

// ---- cell format, interned per workbook
struct Border {
    int8_t style = 0;   // 0 none, else the line style code of the file format (1 thin, 2 medium, ...)
    int32_t color = -1; // RGB, -1 automatic
    bool operator==(const Border&) const = default;
};

struct Style {
    QString numberFormat = QStringLiteral("General");
    QString fontName;       // empty: the workbook's default
    double fontSize = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int32_t fontColor = -1; // RGB, -1 automatic
    int hAlign = xlGeneral;
    int vAlign = xlBottom;
    bool wrap = false;
    int orientation = 0;    // degrees -90..90, or 255 for stacked letters
    int indent = 0;
    int32_t fillColor = -1; // RGB, -1 none
    Border left, right, top, bottom, diagonal;
    bool diagDown = false, diagUp = false;
    bool operator==(const Style&) const = default;
};

struct StyleHash {
    size_t operator()(const Style& s) const;
};

class StyleTable {
public:
    StyleTable();
    uint32_t intern(const Style& s);
    const Style& at(uint32_t id) const { return styles_[id]; }
    size_t size() const { return styles_.size(); }

private:
    std::vector<Style> styles_;
    std::unordered_map<Style, uint32_t, StyleHash> index_;
};

struct Cell {
    // ErrorValue: an error value read from a file ("#N/A", "#DIV/0!"; "#NUM!" for a stored number
    // that is none or not finite, "#VALUE!" for one that does not read); its code is the text.
    enum Type : uint8_t { Empty, Number, Text, Boolean, ErrorValue };
    QString text;
    double number = 0;
    Type type = Empty;
    uint32_t style = 0;
    bool hasValue() const { return type != Empty; }
};

// One row's stored cells in column order. Only cells that were set or formatted are stored, so a
// sheet costs memory by its data, not by its last column.
using RowCells = std::vector<std::pair<int, Cell>>;

class Application;
class Workbook;
class Worksheet;
void readXlsx(const QString& path, Workbook& book);
void readXls(const QString& path, Workbook& book);

// A rectangle of cells on one sheet. A light handle: copy it freely while its sheet lives.
class Range {
public:
    Range() = default;
    Range(Worksheet* sheet, int row1, int col1, int row2, int col2);

    Worksheet& worksheet() const;
    int row() const { return r1_; }
    int column() const { return c1_; }
    int lastRow() const { return r2_; }
    int lastColumn() const { return c2_; }
    int rowCount() const { return r2_ - r1_ + 1; }
    int columnCount() const { return c2_ - c1_ + 1; }
    bool isEntireColumns() const { return r1_ == 1 && r2_ == kMaxRows; }
    bool isEntireRows() const { return c1_ == 1 && c2_ == kMaxCols; }
    QString address() const;  // "A1:C5"

    // Sub-ranges, relative to this range's top-left cell (1-based).
    Range cells(int row, int col) const;
    Range resize(int rows, int cols) const;
    Range offset(int rows, int cols) const;

    // ---- values
    // One value into every cell. A text that reads as a number becomes a number unless the cell is
    // formatted as text ("@"); a date gets a date format when the cell has none.
    Range& setValue(const QVariant& value);
    // A two-dimensional block from the top-left cell; what does not fit the range is left out.
    Range& setValues(const std::vector<std::vector<QVariant>>& block);
    Range& setTexts(const std::vector<QStringList>& block);
    QVariant value() const;   // of the top-left cell
    QString text() const;     // the displayed text of the top-left cell
    Range& clearContents();

    // ---- formats
    Range& setNumberFormat(const QString& format);  // "General", "@", "0.00", "dd.mm.yyyy", ...
    Range& setFontSize(double points);
    Range& setBold(bool on = true);
    Range& setItalic(bool on = true);
    Range& setFontColorIndex(int index);
    Range& setFontColor(int rgb);
    Range& setFillColorIndex(int index);  // xlColorIndexNone clears
    Range& setFillColor(int rgb);         // -1 clears
    Range& setHorizontalAlignment(int align);
    Range& setVerticalAlignment(int align);
    Range& setWrapText(bool on = true);
    Range& setOrientation(int degreesOrConstant);
    Range& setIndentLevel(int level);
    // One edge (xlEdgeLeft .. xlInsideHorizontal, xlDiagonalDown/Up) of the range.
    Range& setBorder(int edge, int weight = xlThin, int lineStyle = xlContinuous,
                     int colorIndex = xlColorIndexAutomatic);
    // The four edges and the inner lines.
    Range& setAllBorders(int weight = xlThin, int lineStyle = xlContinuous);
    Range& setBorderAround(int weight = xlThin, int lineStyle = xlContinuous);

    const Style& style() const;  // of the top-left cell

    // ---- layout
    Range& merge();    // the top-left value is kept, the others are dropped
    bool isMerged() const;  // the top-left cell belongs to a merged area
    Range& setColumnWidth(double width);  // in characters; 0 hides
    double columnWidth() const;           // of the first column; 8.43 when never set
    double rowHeight() const;             // of the first row; 15 when never set
    Range& setRowHeight(double points);   // 0 hides
    Range& autoFitColumns();              // columns of the range fitted to this range's contents
    Range& autoFitRows();
    Range& select();       // activates the sheet and selects the range
    Range& activate() { return select(); }
    Range& autoFilter();

private:
    friend class Worksheet;
    void applyStyle(const std::function<void(Style&)>& change) const;
    void applyEdge(int edge, const Border& b, bool diag) const;
    Worksheet* ws_ = nullptr;
    int r1_ = 1, c1_ = 1, r2_ = 1, c2_ = 1;
};

class Worksheet {
public:
    Worksheet(Workbook* book, const QString& name);

    Workbook& workbook() const { return *book_; }
    const QString& name() const { return name_; }
    void setName(const QString& name);  // the program's rules for sheet names; throws when broken
    int index() const;                  // position from 1

    Range cells(int row, int col);
    Range range(int row1, int col1, int row2, int col2);
    Range range(const QString& address);          // "A1", "A1:C5", "A:C", "2:4"
    Range range(const Range& a, const Range& b);  // spanning both
    Range columns(int col1, int col2 = 0);
    Range rows(int row1, int row2 = 0);
    Range usedRange();
    Range lastCell();  // the cell at the last used row and column (A1 on an empty sheet)

    // A block from (row, col) sized to the block.
    void setValues(int row, int col, const std::vector<std::vector<QVariant>>& block);
    void setTexts(int row, int col, const std::vector<QStringList>& block);

    // ---- reading
    const Cell* cellAt(int row, int col) const;  // nullptr when the cell does not exist
    // The stored value: a number as stored whatever its format shows (a date for a date format),
    // an error value's code as a text (the cell's type tells it from a text).
    QVariant value(int row, int col) const;
    QString text(int row, int col) const;  // the displayed text, empty for an empty cell
    // The same of a cell of this sheet already found (a row of rowsData() read in one pass).
    QVariant value(const Cell& cell) const;
    QString text(const Cell& cell) const;
    int lastRow() const;      // 0 when empty
    int lastColumn() const;   // 0 when empty

    // ---- sheet layout
    void activate();
    void freezePanes(int row, int col);  // first scrolling row and column; (1,1) unfreezes
    int frozenRow() const { return freezeRow_; }
    int frozenColumn() const { return freezeCol_; }
    void setZoom(int percent);
    int zoom() const { return zoom_; }
    void setPageBreakPreview(bool on) { pageBreakPreview_ = on; }
    bool pageBreakPreview() const { return pageBreakPreview_; }

    struct Area {
        int r1, c1, r2, c2;
    };
    // Merged areas as set or read from a file (both readers), each at least two cells; the value
    // of an area is its top-left cell's.
    const std::vector<Area>& mergedAreas() const { return merged_; }
    const Area& selection() const { return selection_; }
    const Area* autoFilterArea() const { return hasFilter_ ? &filter_ : nullptr; }
    double columnWidth(int col) const;  // -1: default
    double rowHeight(int row) const;    // -1: default
    uint32_t columnStyle(int col) const;
    uint32_t rowStyle(int row) const;
    const std::unordered_map<int, double>& columnWidths() const { return colWidth_; }
    const std::unordered_map<int, double>& rowHeights() const { return rowHeight_; }
    const std::unordered_map<int, uint32_t>& columnStyles() const { return colStyle_; }
    const std::unordered_map<int, uint32_t>& rowStyles() const { return rowStyle_; }
    // Stored rows by row number (from 1).
    const std::map<int, RowCells>& rowsData() const { return rows_; }

    // Used by the reader and the range code.
    Cell& cellRef(int row, int col);
    size_t storedCellCount() const;
    void setCellValue(Cell& cell, const QVariant& value);
    void setCellText(Cell& cell, const QString& text);  // as setCellValue with a text

private:
    friend class Range;
    friend void readXlsx(const QString& path, Workbook& book);
    friend void readXls(const QString& path, Workbook& book);
    uint32_t inheritedStyle(int row, int col) const;
    Cell& cellIn(RowCells& cells, int row, int col);
    Workbook* book_;
    QString name_;
    std::map<int, RowCells> rows_;
    std::unordered_map<int, uint32_t> colStyle_, rowStyle_;
    std::unordered_map<int, double> colWidth_, rowHeight_;
    std::vector<Area> merged_;
    Area selection_{1, 1, 1, 1};
    Area filter_{0, 0, 0, 0};
    bool hasFilter_ = false;
    int freezeRow_ = 1, freezeCol_ = 1;
    int zoom_ = 100;
    bool pageBreakPreview_ = false;
};

class Workbook {
public:
    explicit Workbook(Application* app, int sheets = 1);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    Application& application() const { return *app_; }
    StyleTable& styles() { return styles_; }
    const StyleTable& styles() const { return styles_; }

    int worksheetCount() const { return int(sheets_.size()); }
    Worksheet& worksheet(int index);             // from 1; throws when out of range
    Worksheet& worksheet(const QString& name);   // letter case ignored; throws when missing
    Worksheet* findWorksheet(const QString& name);
    // A new sheet in front of the active one (as the spreadsheet program adds it); it becomes active.
    Worksheet& addWorksheet(const QString& name = QString());
    Worksheet& activeSheet();
    void activate();
    void setActiveSheet(Worksheet& sheet);
    int indexOf(const Worksheet* sheet) const;

    // Where a workbook read from a file came from; empty for a new one.
    const QString& sourcePath() const { return sourcePath_; }
    // The file this workbook was last shown as; empty when not yet shown.
    const QString& shownPath() const { return shownPath_; }
    // A name for the file written when shown ("Книга" when empty).
    void setTitle(const QString& title) { title_ = title; }
    const QString& title() const { return title_; }

    void saveAs(const QString& path) const;  // .xlsx
    // Writes the workbook into the export folder under a unique name and opens it with the
    // desktop; a workbook read from a file and not changed opens that file. Returns the path. A
    // written workbook the desktop cannot open is no failure: an information box names its file.
    QString show();
    void setVisible(bool on)
    {
        if (on) show();
    }
    void markChanged() { changed_ = true; }
    void close();  // leaves the application's collection; the object is destroyed

private:
    friend class Application;
    friend void readXlsx(const QString& path, Workbook& book);
    friend void readXls(const QString& path, Workbook& book);
    // show() without the box: notOpened gets its text when the desktop could not open the file.
    QString showFile(QString& notOpened);
    Application* app_;
    StyleTable styles_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    int active_ = 0;
    QString sourcePath_, shownPath_, title_;
    bool changed_ = true;
};

// The one spreadsheet application of a program run.
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Workbook& addWorkbook();
    Workbook& openWorkbook(const QString& path);  // .xlsx or .xls; throws when it cannot be read
    int workbookCount() const { return int(books_.size()); }
    Workbook& workbook(int index);  // from 1
    Workbook* activeWorkbook();
    Worksheet& activeSheet();       // throws when no workbook is open
    void activate(Workbook& book);
    void closeAll();
    void closeWorkbook(Workbook& book);

    // Making the application visible shows every workbook changed since it was last shown.
    void setVisible(bool on);
    bool visible() const { return visible_; }

    // ---- settings
    // The folder shown workbooks are written to: env OSL_EXPORT_DIR, else the installation's
    // setting ExportFolder (or OSL_EXPORTFOLDER), else Documents/OSL.
    static QString exportDir();
    static void setExportDir(const QString& dir);  // empty: back to the default
    // Opens a written file with the desktop; returns false with a text on failure.
    using Opener = std::function<bool(const QString& path, QString& error)>;
    static Opener setOpener(Opener opener);  // returns the previous; empty restores the default
    static bool openWithDesktop(const QString& path, QString& error);
    // The decimal separator of displayed numbers and of texts read as numbers.
    static QChar decimalSeparator();
    static void setDecimalSeparator(QChar sep);

private:
    friend class Workbook;
    std::vector<std::unique_ptr<Workbook>> books_;
    Workbook* active_ = nullptr;
    bool visible_ = false;
};

// ---- helpers shared by the writer and the reader
QString columnName(int col);                       // 1 -> "A", 28 -> "AB"
bool parseCellName(const QString& s, int& row, int& col);  // "B3" -> 3, 2
// The displayed text of a number in a number format.
QString formatNumber(double value, const QString& format);
bool isDateFormat(const QString& format);
double toSerial(const QDateTime& dt);
QDateTime fromSerial(double serial);
// The default sheet name in position n ("Лист1").
QString defaultSheetName(int n);

// Reading files into a workbook (used by Application::openWorkbook).
void readXlsx(const QString& path, Workbook& book);
void readXls(const QString& path, Workbook& book);

// What the readers take before they refuse a workbook: far above any book the program is handed,
// so that a hostile file is refused before it costs gigabytes. Tests lower them.
struct ReadLimits {
    uint64_t bookBytes = uint64_t(100) << 20;  // all parts read, uncompressed
    size_t partTags = 4'000'000;               // elements of a part (a sheet's rows are parsed in pieces)
    size_t treeNodes = 3'000'000;              // elements and attributes of what is parsed as one tree
    size_t sharedStrings = 1'000'000;
    size_t cells = 2'000'000;
    size_t sheets = 10'000;                    // sheets listed by a book
};
void setReadLimits(const ReadLimits& limits);  // a default-constructed value restores the defaults
// Writing a workbook as .xlsx through libxlsxwriter.
void writeXlsx(const Workbook& book, const QString& path);

}  // namespace xl
