// Tables of a .docx document and the selection moves over them.
#include "platform/office/DocxInternal.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace docx {

namespace {

// Reads and edits tables straight in the parsed XML tree, and moves an insertion point through
// them to fill rows. Table methods take row and column numbers from 1, find the element by
// position and work on it in place. The selection instead keeps a table pointer with row, cell and
// line indexes from 0, and looks up the cell and paragraph when it needs them. Both go through one
// cached row list, so code that edits the tree calls changed() afterwards to have it rebuilt. Rows
// wrapped in a content control (w:sdt) are listed in place among the plain ones.
std::vector<pugi::xml_node> listRows(pugi::xml_node tbl)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = tbl.first_child(); c; c = c.next_sibling()) {
        if (std::strcmp(c.name(), "w:tr") == 0) out.push_back(c);
        else if (std::strcmp(c.name(), "w:sdt") == 0)
            for (pugi::xml_node r : c.child("w:sdtContent").children("w:tr")) out.push_back(r);
    }
    return out;
}

// Cells inside a content control count like plain ones, one control deep. A cell that spans
// several grid columns is still one entry, so positions here are cell numbers, not grid columns.
std::vector<pugi::xml_node> cellsOf(pugi::xml_node tr)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = tr.first_child(); c; c = c.next_sibling()) {
        if (std::strcmp(c.name(), "w:tc") == 0) out.push_back(c);
        else if (std::strcmp(c.name(), "w:sdt") == 0)
            for (pugi::xml_node t : c.child("w:sdtContent").children("w:tc")) out.push_back(t);
    }
    return out;
}

// Only the cell's direct paragraphs: those of a nested table or a content control are not counted
// as its lines.
std::vector<pugi::xml_node> parasOf(pugi::xml_node tc)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node p : tc.children("w:p")) out.push_back(p);
    return out;
}

int linesOf(pugi::xml_node tr)
{
    // Starting from 1 gives a row whose cells have no direct paragraph one line, so moveDown still
    // stops on it.
    int lines = 1;
    for (pugi::xml_node tc : cellsOf(tr)) lines = std::max(lines, int(parasOf(tc).size()));
    return lines;
}

Error noMember(const QString& what)
{
    return Error(errNoSuchMember, QStringLiteral("Запрошенный элемент коллекции не существует (%1).").arg(what));
}

pugi::xml_node cellAt(DocumentData& d, pugi::xml_node tbl, int row, int column)
{
    // Numbers are checked against the real lists before indexing. Since rows may differ in cell
    // count, column 4 can exist in one row and raise error 5941 in the next.
    const std::vector<pugi::xml_node>& rows = d.tableRows(tbl);
    if (row < 1 || row > int(rows.size())) throw noMember(QStringLiteral("строка %1").arg(row));
    const std::vector<pugi::xml_node> cells = cellsOf(rows[size_t(row - 1)]);
    if (column < 1 || column > int(cells.size())) throw noMember(QStringLiteral("ячейка %1, %2").arg(row).arg(column));
    return cells[size_t(column - 1)];
}

// The cell left with one empty paragraph that keeps the first one's paragraph properties.
void clearCell(pugi::xml_node tc)
{
    pugi::xml_node keepPPr;
    if (pugi::xml_node p = tc.child("w:p")) keepPPr = p.child("w:pPr");
    // The properties are copied into a scratch document because the loop below removes the
    // paragraph that owns them.
    pugi::xml_document tmp;
    if (keepPPr) tmp.append_copy(keepPPr);
    for (pugi::xml_node c = tc.first_child(); c;) {
        // The sibling is read first, as a removed node can no longer lead to it. The cell's own
        // properties (w:tcPr) stay and remain ahead of the new paragraph.
        pugi::xml_node next = c.next_sibling();
        if (std::strcmp(c.name(), "w:tcPr") != 0) tc.remove_child(c);
        c = next;
    }
    pugi::xml_node p = tc.append_child("w:p");
    if (pugi::xml_node saved = tmp.first_child()) p.append_copy(saved);
}

}  // namespace

const std::vector<pugi::xml_node>& DocumentData::tableRows(pugi::xml_node tbl)
{
    // The list is reused only for the same table at the same edit count. The pointer alone would
    // not do, since rows can come and go under an unchanged table element. The returned reference
    // is to the shared member, so a call for another table or after an edit refills it under a
    // caller still holding it.
    if (rowsTable != tbl.internal_object() || rowsEdits != edits) {
        rows = listRows(tbl);
        rowsTable = tbl.internal_object();
        rowsEdits = edits;
    }
    return rows;
}

// ---------------------------------------------------------------- table

int Table::columnsCount() const
{
    pugi::xml_node tbl = node(node_);
    int grid = 0;
    for (pugi::xml_node g = tbl.child("w:tblGrid").child("w:gridCol"); g; g = g.next_sibling("w:gridCol")) ++grid;
    // The grid decides when it lists columns. Otherwise the widest row does, by summed spans: a
    // cell spanning 2 beside a plain one gives 3, and a span of 0 or less counts as 1.
    if (grid > 0) return grid;
    int widest = 0;
    for (pugi::xml_node tr : doc_->d->tableRows(tbl)) {
        // Spans come from the file: summed wide enough, a table wider than an int can count is the widest.
        long long n = 0;
        for (pugi::xml_node tc : cellsOf(tr))
            n += std::max(1LL, std::min<long long>(tc.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_llong(1),
                                                   std::numeric_limits<int>::max()));
        widest = int(std::min<long long>(std::max<long long>(widest, n), std::numeric_limits<int>::max()));
    }
    return widest;
}

int Table::rowsCount() const { return int(doc_->d->tableRows(node(node_)).size()); }

QString Table::cellText(int row, int column) const
{
    // A cell with paragraphs "a" and "b" reads as "a\rb\r\a".
    return QString::fromStdString(textOf(cellAt(*doc_->d, node(node_), row, column))) + QStringLiteral("\r\a");
}

void Table::setCellText(int row, int column, const QString& text)
{
    pugi::xml_node tc = cellAt(*doc_->d, node(node_), row, column);
    pugi::xml_node first = tc.child("w:p");
    // The character format comes from the first paragraph's mark, not from the old text's runs. It
    // is copied out before clearCell destroys that paragraph.
    pugi::xml_node rPr = first.child("w:pPr").child("w:rPr");
    pugi::xml_document keep;
    if (rPr) keep.append_copy(rPr);
    clearCell(tc);
    pugi::xml_node p = tc.child("w:p");
    makeRun(p, p.child("w:pPr"), text, keep.first_child());
    doc_->d->changed();
}

int Table::columnWidth(int column) const
{
    int k = 1;
    // A column below 1 or past the grid matches nothing and gives 0, with no error; a negative
    // width is also raised to 0.
    for (pugi::xml_node g = node(node_).child("w:tblGrid").child("w:gridCol"); g; g = g.next_sibling("w:gridCol"), ++k)
        if (k == column) return std::max(0, g.attribute("w:w").as_int(0));
    return 0;
}

int Table::cellMargins() const
{
    constexpr int kDefaultMargin = 108;  // twips a side, where the table names none
    const pugi::xml_node mar = node(node_).child("w:tblPr").child("w:tblCellMar");
    const auto side = [&](const char* name, const char* other) {
        // Either naming of the side is accepted, left/right first, then start/end. With a left
        // margin of 57 and no right one the sum is 57 + 108 = 165.
        pugi::xml_node m = mar.child(name);
        if (!m) m = mar.child(other);
        return m ? std::max(0, m.attribute("w:w").as_int(kDefaultMargin)) : kDefaultMargin;
    };
    return side("w:left", "w:start") + side("w:right", "w:end");
}

double Table::cellFontSize(int row, int column) const
{
    const pugi::xml_node tc = cellAt(*doc_->d, node(node_), row, column);
    const pugi::xml_node sz = tc.child("w:p").child("w:pPr").child("w:rPr").child("w:sz");
    // The file stores sizes in half-points: 21 means 10.5 points.
    return sz ? sz.attribute("w:val").as_double(0) / 2.0 : 0.0;
}

void Table::deleteRow(int row)
{
    const std::vector<pugi::xml_node>& rows = doc_->d->tableRows(node(node_));
    if (row < 1 || row > int(rows.size())) throw noMember(QStringLiteral("строка %1").arg(row));
    if (rows.size() == 1) throw Error(errNoSuchMember, QStringLiteral("Нельзя удалить последнюю строку таблицы"));
    // The count is taken before the removal, because the list is refilled once changed() has been
    // called.
    const int count = int(rows.size());
    pugi::xml_node tr = rows[size_t(row - 1)];
    tr.parent().remove_child(tr);
    doc_->d->changed();
    // The selection keeps its row; one in the deleted row goes to the first cell of the row that
    // took its place (of the row above after the last one).
    Selection& s = doc_->selection_;
    // A selection in another table or in a row above keeps its indexes; one below shifts up by one
    // to stay on the same row.
    if (s.table_ != node_ || s.row_ < row - 1) return;
    if (s.row_ > row - 1) {
        --s.row_;
        return;
    }
    // With 3 rows, deleting row 2 selects the new row 2, and deleting row 3 gives min(3, 2) = 2,
    // the row above. The selected state is then dropped, so typing adds to that cell instead of
    // replacing its content.
    selectRow(std::min(row, count - 1));
    s.cellSelected_ = false;
}

void Table::selectRow(int row)
{
    const std::vector<pugi::xml_node>& rows = doc_->d->tableRows(node(node_));
    if (row < 1 || row > int(rows.size())) throw noMember(QStringLiteral("строка %1").arg(row));
    Selection& s = doc_->selection();
    s.table_ = node_;
    s.row_ = row - 1;
    s.col_ = 0;
    s.line_ = 0;
    s.caret_ = nullptr;
    // The next typeText replaces the content of the row's first cell, not of the whole row.
    s.cellSelected_ = true;
    s.underline_ = 0;
    s.fontSize_ = 0;
}

// ---------------------------------------------------------------- selection

void Selection::resetToStart()
{
    table_ = nullptr;
    row_ = col_ = line_ = 0;
    caret_ = nullptr;
    cellSelected_ = false;
    underline_ = 0;
    fontSize_ = 0;
    // A body that begins with a table puts the insertion point into its first cell.
    for (pugi::xml_node c = doc_->d->body().first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::strcmp(c.name(), "w:tbl") == 0 && !listRows(c).empty() && !cellsOf(listRows(c).front()).empty())
            table_ = c.internal_object();
        // Bookmark marks ahead of the table are stepped over; the first other element ends the
        // search, table or not.
        if (std::strcmp(c.name(), "w:bookmarkStart") == 0 || std::strcmp(c.name(), "w:bookmarkEnd") == 0) continue;
        break;
    }
}

bool Selection::inTable() const { return table_ != nullptr; }

std::vector<Table> Selection::tables() const
{
    std::vector<Table> out;
    if (!table_) return out;
    Table t;
    // The handle points at the same table element, so edits made through it change the document
    // itself.
    t.doc_ = doc_;
    t.node_ = table_;
    out.push_back(t);
    return out;
}

int Selection::row() const { return table_ ? row_ + 1 : 0; }
int Selection::column() const { return table_ ? col_ + 1 : 0; }

void Selection::requireTable() const
{
    if (!table_)
        throw Error(errNotInTable, QStringLiteral("Этот метод или свойство недоступны, так как объект не находится в таблице."));
}

void* Selection::cellNode() const
{
    requireTable();
    const std::vector<pugi::xml_node>& rows = doc_->d->tableRows(node(table_));
    if (row_ >= int(rows.size())) throw noMember(QStringLiteral("строка %1").arg(row_ + 1));
    const std::vector<pugi::xml_node> cells = cellsOf(rows[size_t(row_)]);
    if (cells.empty()) throw noMember(QStringLiteral("ячейка %1, %2").arg(row_ + 1).arg(col_ + 1));
    // moveDown keeps the cell index even when the new row is shorter, so it is capped here: index
    // 4 in a row of 3 cells gives the third.
    return cells[size_t(std::min(col_, int(cells.size()) - 1))].internal_object();
}

void* Selection::paragraphNode() const
{
    pugi::xml_node tc = node(cellNode());
    std::vector<pugi::xml_node> paras = parasOf(tc);
    if (paras.empty()) paras.push_back(tc.append_child("w:p"));
    // A line is counted by the row's tallest cell, so it may lie past this cell's paragraphs; the
    // last one is used then.
    return paras[size_t(std::min(line_, int(paras.size()) - 1))].internal_object();
}

void Selection::startOf(int unit)
{
    if (unit != wdCell) throw Error(4120, QStringLiteral("Неверный параметр единицы перемещения"));
    requireTable();
    // Row and cell stay as they are. Text typed next goes in at the start of the first paragraph,
    // ahead of what the cell holds.
    line_ = 0;
    caret_ = nullptr;
    cellSelected_ = false;
}

void Selection::moveDown(int unit, int count)
{
    if (unit != wdLine) throw Error(4120, QStringLiteral("Неверный параметр единицы перемещения"));
    requireTable();
    const std::vector<pugi::xml_node>& rows = doc_->d->tableRows(node(table_));
    int row = row_, line = line_ + count;
    // Lines are used up row by row. From the first line of a table whose rows have 1, 2 and 1
    // lines, a count of 3 leaves 2 after the first row and 0 after the second, so it stops on the
    // third row's first line.
    while (row < int(rows.size()) && line >= linesOf(rows[size_t(row)])) {
        line -= linesOf(rows[size_t(row)]);
        ++row;
    }
    if (row >= int(rows.size())) {
        // Below the table: out of it.
        table_ = nullptr;
        row_ = col_ = line_ = 0;
        caret_ = nullptr;
        return;
    }
    row_ = row;
    line_ = line;
    caret_ = nullptr;
    cellSelected_ = false;
}

void Selection::insertRows(int count)
{
    requireTable();
    pugi::xml_node tbl = node(table_);
    const std::vector<pugi::xml_node>& rows = doc_->d->tableRows(tbl);
    pugi::xml_node current = rows[size_t(row_)];
    for (int i = 0; i < std::max(1, count); ++i) {
        // Each copy goes directly before the old row, so row_ needs no change to name the first
        // new one: with row_ 2 and count 2 the new rows are 2 and 3, and the old one becomes 4. A
        // count below 1 still inserts one row.
        pugi::xml_node tr = current.parent().insert_copy_before(current, current);
        // An empty row of the same build: no bookmarks, no heading repeat, one empty paragraph a cell.
        for (pugi::xml_node n = tr; n;) {
            pugi::xml_node next = nextInOrder(n, tr, false);
            if (std::strcmp(n.name(), "w:bookmarkStart") == 0 || std::strcmp(n.name(), "w:bookmarkEnd") == 0) {
                // The step past the mark is worked out again before removal, skipping its
                // children, so the walk never continues from a deleted node.
                next = nextInOrder(n, tr, true);
                n.parent().remove_child(n);
            }
            n = next;
        }
        if (pugi::xml_node trPr = tr.child("w:trPr"))
            while (pugi::xml_node h = trPr.child("w:tblHeader")) trPr.remove_child(h);
        for (pugi::xml_node tc : cellsOf(tr)) clearCell(tc);
    }
    // The first inserted row is current.
    col_ = 0;
    line_ = 0;
    caret_ = nullptr;
    cellSelected_ = false;
    underline_ = 0;
    fontSize_ = 0;
    doc_->d->changed();
}

void Selection::typeText(const QString& text)
{
    requireTable();
    // Only the first typing after a cell was selected clears it; later calls add after the text
    // already typed.
    if (cellSelected_) {
        clearCell(node(cellNode()));
        cellSelected_ = false;
        caret_ = nullptr;
        line_ = 0;
    }
    pugi::xml_node p = node(paragraphNode());
    pugi::xml_node pPr = p.child("w:pPr");
    // The run's format is built in a scratch document, so the underline and size set for typing do
    // not alter the paragraph mark they are added to.
    pugi::xml_document props;
    pugi::xml_node rPr = props.append_child("w:rPr");
    if (pugi::xml_node mark = pPr.child("w:rPr"))
        for (pugi::xml_node c = mark.first_child(); c; c = c.next_sibling()) rPr.append_copy(c);
    // Zero means nothing was set, and the paragraph mark's own format stays in force.
    if (underline_) setRunUnderline(rPr, underline_);
    if (fontSize_ > 0) setRunFontSize(rPr, fontSize_);
    // Text follows the last typed run, or the paragraph properties when nothing was typed here
    // yet, which puts it before existing text.
    pugi::xml_node after = caret_ ? node(caret_) : pPr;
    pugi::xml_node run;
    if (after) {
        run = makeRun(p, after, text, rPr.first_child() ? rPr : pugi::xml_node());
    } else {
        // With neither a caret nor paragraph properties there is nothing to insert after, so a
        // temporary run at the paragraph's start serves as the anchor and is removed afterwards.
        pugi::xml_node tmp = p.prepend_child("w:r");
        run = makeRun(p, tmp, text, rPr.first_child() ? rPr : pugi::xml_node());
        p.remove_child(tmp);
    }
    // Keeping the new run as the caret makes successive calls come out in the order typed.
    caret_ = run.internal_object();
    doc_->d->changed();
}

void Selection::moveRight(int unit, int count)
{
    if (unit != wdCell) throw Error(4120, QStringLiteral("Неверный параметр единицы перемещения"));
    requireTable();
    const std::vector<pugi::xml_node>& rows = doc_->d->tableRows(node(table_));
    for (int i = 0; i < count; ++i) {
        // Cells are counted anew for each step, as rows may differ. From the last of 3 cells the
        // move goes to the next row's first cell.
        const int cells = int(cellsOf(rows[size_t(row_)]).size());
        if (col_ + 1 < cells) {
            ++col_;
        } else if (row_ + 1 < int(rows.size())) {
            ++row_;
            col_ = 0;
        } else {
            break;  // the last cell: it stays
        }
    }
    line_ = 0;
    caret_ = nullptr;
    // The cell reached is selected whole, so typing replaces its content, and underline and size
    // set for the previous cell do not carry over.
    cellSelected_ = true;
    underline_ = 0;
    fontSize_ = 0;
}

void Selection::setFontUnderline(int underline) { underline_ = underline; }

void Selection::setFontSize(double points) { fontSize_ = points; }

void Selection::setParagraphAlignment(int alignment)
{
    requireTable();
    // A selected cell has all its direct paragraphs aligned; otherwise only the one with the
    // insertion point is.
    if (cellSelected_) {
        for (pugi::xml_node p : parasOf(node(cellNode()))) setParaAlignment(paraProps(p), alignment);
    } else {
        setParaAlignment(paraProps(node(paragraphNode())), alignment);
    }
    doc_->d->changed();
}

}  // namespace docx
