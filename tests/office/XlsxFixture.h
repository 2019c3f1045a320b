#pragma once
// An .xlsx of one sheet written part by part, as another program writes one, for the readers' tests
// and benchmarks.
#include <QFile>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include <zip.h>

namespace xlsxfix {

// The sheet "BOM" of `rows` (the markup inside sheetData) and what follows them (merged areas); cell
// format 1 is "0". False when the file could not be written.
inline bool writeRawBook(const QString& path, const std::string& rows, const std::string& after = {})
{
    const char* main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + main + "\" xmlns:r=\"" + rel +
                                "\"><sheets><sheet name=\"BOM\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"") +
             rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
             "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + main + "\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"1\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + main + "\"><sheetData>" + rows + "</sheetData>" + after + "</worksheet>"},
    };
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, text] : parts)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, text.data(), text.size(), 0), 0);
    return zip_close(z) == 0;
}

} // namespace xlsxfix
