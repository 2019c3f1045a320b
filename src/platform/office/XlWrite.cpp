// Writing a workbook of the model as .xlsx through libxlsxwriter.
#include "platform/office/Xl.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <xlsxwriter.h>
#include <zip.h>

#include <string>

namespace xl {

namespace {

// The library reads colour 0 as not set, so black goes in as its own constant and other values
// pass unchanged.
lxw_color_t lxwColor(int rgb) { return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb); }

// Texts as the file format accepts them: control characters other than tab and line breaks are
// dropped, and a cell holds at most 32767 characters.
QByteArray cellText(const QString& s)
{
    QString t = s;
    bool clean = true;
    for (QChar c : t)
        if (c.unicode() < 32 && c != '\t' && c != '\n' && c != '\r') { clean = false; break; }
    if (!clean) {
        QString out;
        out.reserve(t.size());
        for (QChar c : t)
            if (c.unicode() >= 32 || c == '\t' || c == '\n' || c == '\r') out += c;
        t = out;
    }
    // The cut comes after the filter, so dropped characters do not use up the limit: 32770
    // characters with five control characters among them leave 32765 and nothing is cut.
    if (t.size() > 32767) t.truncate(32767);
    return t.toUtf8();
}

// Sets a property only where the style departs from the library's default. The workbook owns the
// result, so the pointer is dead once workbook_close has run.
lxw_format* makeFormat(lxw_workbook* wb, const Style& s)
{
    lxw_format* f = workbook_add_format(wb);
    if (s.numberFormat != QLatin1String("General")) {
        // Built-in formats by their index, so that readers need not know the format code.
        static const QHash<QString, int> builtin{{"0", 1}, {"0.00", 2}, {"#,##0", 3}, {"#,##0.00", 4},
                                                 {"0%", 9}, {"0.00%", 10}, {"0.00E+00", 11}, {"@", 49}};
        const auto it = builtin.find(s.numberFormat);
        if (it != builtin.end()) format_set_num_format_index(f, uint8_t(it.value()));
        else format_set_num_format(f, s.numberFormat.toUtf8().constData());
    }
    if (!s.fontName.isEmpty()) format_set_font_name(f, s.fontName.toUtf8().constData());
    if (s.fontSize != 11) format_set_font_size(f, s.fontSize);
    if (s.bold) format_set_bold(f);
    if (s.italic) format_set_italic(f);
    if (s.underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    // A negative colour means none was chosen, and the default stays. The fill, border and
    // diagonal colours follow the same rule.
    if (s.fontColor >= 0) format_set_font_color(f, lxwColor(s.fontColor));
    switch (s.hAlign) {
    case xlLeft: format_set_align(f, LXW_ALIGN_LEFT); break;
    case xlCenter: format_set_align(f, LXW_ALIGN_CENTER); break;
    case xlRight: format_set_align(f, LXW_ALIGN_RIGHT); break;
    case xlFill: format_set_align(f, LXW_ALIGN_FILL); break;
    case xlJustify: format_set_align(f, LXW_ALIGN_JUSTIFY); break;
    case xlCenterAcrossSelection: format_set_align(f, LXW_ALIGN_CENTER_ACROSS); break;
    case xlDistributed: format_set_align(f, LXW_ALIGN_DISTRIBUTED); break;
    default: break;
    }
    // format_set_align tells the two directions apart by the constant's value, so this second call
    // does not undo the horizontal alignment set above.
    switch (s.vAlign) {
    case xlTop: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
    case xlCenter: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
    case xlJustify: format_set_align(f, LXW_ALIGN_VERTICAL_JUSTIFY); break;
    case xlDistributed: format_set_align(f, LXW_ALIGN_VERTICAL_DISTRIBUTED); break;
    default: break;
    }
    if (s.wrap) format_set_text_wrap(f);
    // Orientation 255 is Excel's value for letters stacked one below another, which the library
    // expects as 270. Other values pass unchanged, and 0 needs no call.
    if (s.orientation == 255) format_set_rotation(f, 270);
    else if (s.orientation != 0) format_set_rotation(f, int16_t(s.orientation));
    if (s.indent > 0) format_set_indent(f, uint8_t(s.indent));
    if (s.fillColor >= 0) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, lxwColor(s.fillColor));
    }
    auto border = [&](const Border& b, void (*setStyle)(lxw_format*, uint8_t), void (*setColor)(lxw_format*, lxw_color_t)) {
        if (!b.style) return;
        setStyle(f, uint8_t(b.style));
        if (b.color >= 0) setColor(f, lxwColor(b.color));
    };
    border(s.left, format_set_left, format_set_left_color);
    border(s.right, format_set_right, format_set_right_color);
    border(s.top, format_set_top, format_set_top_color);
    border(s.bottom, format_set_bottom, format_set_bottom_color);
    // Both diagonals share one line style and colour; the two flags only choose the type. Without
    // a line style neither diagonal is set.
    if ((s.diagDown || s.diagUp) && s.diagonal.style) {
        format_set_diag_type(f, s.diagDown && s.diagUp ? LXW_DIAGONAL_BORDER_UP_DOWN
                                : s.diagUp             ? LXW_DIAGONAL_BORDER_UP
                                                       : LXW_DIAGONAL_BORDER_DOWN);
        format_set_diag_border(f, uint8_t(s.diagonal.style));
        if (s.diagonal.color >= 0) format_set_diag_color(f, lxwColor(s.diagonal.color));
    }
    return f;
}

// Carries one write from start to end: open the workbook, write the sheets, close it, then patch
// the closed file if a sheet needs it. Good for a single run, since wb_ and formats_ point into
// memory that workbook_close frees.
class Writer {
public:
    Writer(const Workbook& book, const QString& path) : book_(book), path_(path) {}

    void run()
    {
        const QByteArray file = QFile::encodeName(path_);
        const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options{};
        // Streaming keeps one row in memory and writes texts inline; a merge over several rows
        // writes into rows after the current one, which that mode cannot take.
        bool stream = true;
        // One area such as A1:A2 on any sheet switches streaming off for the whole book, while
        // A1:C1 leaves it on.
        for (int i = 1; stream && i <= book_.worksheetCount(); ++i)
            for (const auto& a : const_cast<Workbook&>(book_).worksheet(i).mergedAreas())
                if (a.r2 > a.r1) stream = false;
        options.constant_memory = stream ? LXW_TRUE : LXW_FALSE;
        options.tmpdir = const_cast<char*>(tmpdir.constData());
        options.use_zip64 = LXW_TRUE;
        wb_ = workbook_new_opt(file.constData(), &options);
        if (!wb_) fail(QStringLiteral("не удалось начать книгу"));
        formats_.assign(book_.styles().size(), nullptr);
        try {
            auto& mutableBook = const_cast<Workbook&>(book_);
            const int activeIndex = mutableBook.indexOf(&mutableBook.activeSheet());
            for (int i = 1; i <= book_.worksheetCount(); ++i)
                writeSheet(mutableBook.worksheet(i), i - 1 == activeIndex);
        } catch (...) {
            // workbook_close is what frees the workbook, so it has to run on failure too. It also
            // writes a file, so the removal must come after it.
            workbook_close(wb_);
            QFile::remove(path_);
            throw;
        }
        // The package is put together here, so an error such as a full disk may show up only now,
        // after the sheets went through.
        const lxw_error err = workbook_close(wb_);
        if (err != LXW_NO_ERROR) {
            QFile::remove(path_);
            fail(QString::fromUtf8(lxw_strerror(err)));
        }
        if (!pageBreakSheets_.empty()) setPageBreakPreview();
    }

private:
    [[noreturn]] void fail(const QString& why) const
    {
        throw Error(QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(path_) +
                    QStringLiteral(": ") + why);
    }

    // Makes the library's format for a style on first use and hands out the same one afterwards,
    // so cells of one style share it. Style 0 gives null, which the library takes as no format.
    // Other ids must be below the style count at the start of run(), as the slots do not grow.
    lxw_format* format(uint32_t id)
    {
        if (id == 0) return nullptr;
        lxw_format*& f = formats_[id];
        if (!f) f = makeFormat(wb_, book_.styles().at(id));
        return f;
    }

    void check(lxw_error err, const Worksheet& ws) const
    {
        if (err != LXW_NO_ERROR)
            fail(QStringLiteral("лист ") + ws.name() + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(err)));
    }

    // The model counts rows and columns from 1, the library from 0: r 1, c 3 becomes row 0, column
    // 2. Error values go out as plain text cells.
    void writeCell(lxw_worksheet* sheet, const Worksheet& ws, int r, int c, const Cell& cell, bool blankToo)
    {
        lxw_format* f = format(cell.style);
        const lxw_row_t row = lxw_row_t(r - 1);
        const lxw_col_t col = lxw_col_t(c - 1);
        switch (cell.type) {
        case Cell::Number: check(worksheet_write_number(sheet, row, col, cell.number, f), ws); break;
        case Cell::Text:
        case Cell::ErrorValue: check(worksheet_write_string(sheet, row, col, cellText(cell.text).constData(), f), ws); break;
        case Cell::Boolean: check(worksheet_write_boolean(sheet, row, col, cell.number != 0, f), ws); break;
        default:
            if (f || blankToo) worksheet_write_blank(sheet, row, col, f);
            break;
        }
    }

    void writeSheet(Worksheet& ws, bool active)
    {
        lxw_worksheet* sheet = workbook_add_worksheet(wb_, ws.name().toUtf8().constData());
        if (!sheet) fail(QStringLiteral("недопустимое имя листа ") + ws.name());

        // Columns: widths and whole-column formats, each column on its own.
        std::vector<int> cols;
        for (const auto& [c, w] : ws.columnWidths()) cols.push_back(c);
        for (const auto& [c, s] : ws.columnStyles())
            if (!ws.columnWidths().count(c)) cols.push_back(c);
        std::sort(cols.begin(), cols.end());
        for (int c : cols) {
            // Width 0 is taken as a hidden column, a negative width as one without a width of its
            // own. The latter gets the default, so a column listed only for its format looks
            // normal.
            const double w = ws.columnWidth(c);
            lxw_row_col_options opt{};
            opt.hidden = w == 0;
            check(worksheet_set_column_opt(sheet, lxw_col_t(c - 1), lxw_col_t(c - 1), w < 0 ? LXW_DEF_COL_WIDTH : w,
                                           format(ws.columnStyle(c)), &opt), ws);
        }
        // Rows with a height, a format or both, each listed once. They must be sorted, as
        // rowOptionsUpTo walks the list with a cursor that only moves forward.
        std::vector<int> rows;
        for (const auto& [r, h] : ws.rowHeights()) rows.push_back(r);
        for (const auto& [r, s] : ws.rowStyles())
            if (!ws.rowHeights().count(r)) rows.push_back(r);
        std::sort(rows.begin(), rows.end());
        std::vector<Worksheet::Area> merges = ws.mergedAreas();
        std::sort(merges.begin(), merges.end(), [](const auto& a, const auto& b) { return a.r1 < b.r1; });

        // Everything goes out in row order, so that the streaming mode can be used.
        size_t nextRow = 0, nextMerge = 0;
        // Sets height and format of the rows up to last that are still waiting. It has to run
        // before a row's cells, as streaming cannot return to a row already left. With options on
        // rows 2 and 5 and data in rows 3 and 7, row 2 is set before row 3 is written and row 5
        // before row 7.
        auto rowOptionsUpTo = [&](int last) {
            for (; nextRow < rows.size() && rows[nextRow] <= last; ++nextRow) {
                const int r = rows[nextRow];
                const double h = ws.rowHeight(r);
                lxw_row_col_options opt{};
                opt.hidden = h == 0;
                check(worksheet_set_row_opt(sheet, lxw_row_t(r - 1), h < 0 ? LXW_DEF_ROW_HEIGHT : h,
                                            format(ws.rowStyle(r)), &opt), ws);
            }
        };
        // Merges the waiting areas whose top row is at most last. It runs after the cells of that
        // row because the merge overwrites the area; the stored cells are then written a second
        // time on top of it.
        auto mergesUpTo = [&](int last) {
            for (; nextMerge < merges.size() && merges[nextMerge].r1 <= last; ++nextMerge) {
                const auto& a = merges[nextMerge];
                const Cell* first = ws.cellAt(a.r1, a.c1);
                check(worksheet_merge_range(sheet, lxw_row_t(a.r1 - 1), lxw_col_t(a.c1 - 1), lxw_row_t(a.r2 - 1),
                                            lxw_col_t(a.c2 - 1), "", format(first ? first->style : 0)), ws);
                // The merge wrote one format over the area; put back each cell's own (borders differ).
                for (int r = a.r1; r <= a.r2; ++r)
                    for (int c = a.c1; c <= a.c2; ++c)
                        if (const Cell* cell = ws.cellAt(r, c)) writeCell(sheet, ws, r, c, *cell, true);
            }
        };
        const auto& data = ws.rowsData();
        for (const auto& [r, cells] : data) {
            rowOptionsUpTo(r);
            for (const auto& [c, cell] : cells)
                if (cell.type != Cell::Empty || cell.style != 0) writeCell(sheet, ws, r, c, cell, false);
            mergesUpTo(r);
        }
        rowOptionsUpTo(kMaxRows);
        mergesUpTo(kMaxRows);

        // The model names the first row and column that scroll: row 3 with column 1 becomes 2 and
        // 0, so rows 1 and 2 stay in place and no column does.
        if (ws.frozenRow() > 1 || ws.frozenColumn() > 1)
            worksheet_freeze_panes(sheet, lxw_row_t(ws.frozenRow() - 1), lxw_col_t(ws.frozenColumn() - 1));
        const auto& sel = ws.selection();
        if (sel.r1 != 1 || sel.c1 != 1 || sel.r2 != 1 || sel.c2 != 1)
            worksheet_set_selection(sheet, lxw_row_t(sel.r1 - 1), lxw_col_t(sel.c1 - 1), lxw_row_t(sel.r2 - 1),
                                    lxw_col_t(sel.c2 - 1));
        if (ws.zoom() != 100) worksheet_set_zoom(sheet, uint16_t(ws.zoom()));
        if (const auto* f = ws.autoFilterArea())
            check(worksheet_autofilter(sheet, lxw_row_t(f->r1 - 1), lxw_col_t(f->c1 - 1), lxw_row_t(f->r2 - 1),
                                       lxw_col_t(f->c2 - 1)), ws);
        if (active) worksheet_activate(sheet);
        // Kept counting from 1, as the library names the sheet parts: the second sheet is
        // sheet2.xml.
        if (ws.pageBreakPreview()) pageBreakSheets_.push_back(book_.indexOf(&ws) + 1);
    }

    // libxlsxwriter has no page-break preview: the sheet views get the attribute afterwards.
    void setPageBreakPreview()
    {
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(path_).constData(), 0, &err);
        if (!z) fail(QStringLiteral("не открывается записанный файл"));
        std::vector<std::string> texts;
        // libzip reads these buffers only at zip_close, so the strings must not move before then.
        // The reserve covers one text per listed sheet, so push_back does not reallocate.
        texts.reserve(pageBreakSheets_.size());
        for (int n : pageBreakSheets_) {
            const std::string name = "xl/worksheets/sheet" + std::to_string(n) + ".xml";
            zip_stat_t st;
            if (zip_stat(z, name.c_str(), 0, &st) != 0) continue;
            std::string xml(size_t(st.size), '\0');
            zip_file_t* f = zip_fopen(z, name.c_str(), 0);
            const bool ok = f && zip_fread(f, xml.data(), xml.size()) == zip_int64_t(xml.size());
            if (f) zip_fclose(f);
            const size_t pos = xml.find("<sheetView ");
            // A part that cannot be read whole or has no view element stays as the library wrote
            // it; the save itself still succeeds.
            if (!ok || pos == std::string::npos) continue;
            // The search text is 11 characters long with its trailing space, so the attribute
            // lands right after that space. The space also keeps the search from stopping at the
            // enclosing sheetViews element.
            xml.insert(pos + 11, "view=\"pageBreakPreview\" ");
            texts.push_back(std::move(xml));
            zip_source_t* src = zip_source_buffer(z, texts.back().data(), texts.back().size(), 0);
            const zip_int64_t idx = zip_name_locate(z, name.c_str(), 0);
            // On success the archive takes over the source; on failure it is still the caller's to
            // free. zip_discard leaves the package on disk unchanged.
            if (!src || idx < 0 || zip_file_replace(z, zip_uint64_t(idx), src, 0) != 0) {
                if (src) zip_source_free(src);
                zip_discard(z);
                fail(QStringLiteral("не удалось изменить вид листа"));
            }
        }
        // The changes reach the disk here. A failed zip_close leaves the archive open, so it still
        // has to be discarded.
        if (zip_close(z) != 0) {
            zip_discard(z);
            fail(QStringLiteral("не удалось изменить вид листа"));
        }
    }

    const Workbook& book_;
    QString path_;
    lxw_workbook* wb_ = nullptr;
    std::vector<lxw_format*> formats_;
    std::vector<int> pageBreakSheets_;
};

}  // namespace

void writeXlsx(const Workbook& book, const QString& path)
{
    Writer(book, path).run();
}

}  // namespace xl
