// libxlsxwriter called directly, as the reference the list export is measured against: one
// prepared format (the export's cell format), the cells from the third row on, one workbook.
#pragma once

#include <QByteArray>

#include <vector>

#include <xlsxwriter.h>

inline void WriteXlsxDirect(const QByteArray& path, const std::vector<std::vector<QByteArray>>& utf8)
{
    lxw_workbook* wb = workbook_new(path.constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* f = workbook_add_format(wb);
    format_set_font_size(f, 8);
    format_set_num_format_index(f, 49);
    format_set_left(f, LXW_BORDER_THIN);
    format_set_right(f, LXW_BORDER_THIN);
    format_set_align(f, LXW_ALIGN_LEFT);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    for (size_t r = 0; r < utf8.size(); ++r)
        for (size_t c = 0; c < utf8[r].size(); ++c)
            worksheet_write_string(ws, lxw_row_t(r + 2), lxw_col_t(c), utf8[r][c].constData(), f);
    workbook_close(wb);
}
