#pragma once
// Reads what a written package (.xlsx, .docx) holds, independently of the program's own reader.

#include <QFile>
#include <QString>

#include <string>
#include <zip.h>

// The bytes of one entry of a zip file; empty when the file or the entry is missing.
inline std::string zipEntry(const QString& path, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    zip_stat_t st;
    std::string out;
    if (zip_stat(z, name, 0, &st) == 0) {
        out.resize(size_t(st.size));
        zip_file_t* f = zip_fopen(z, name, 0);
        zip_fread(f, out.data(), out.size());
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}
