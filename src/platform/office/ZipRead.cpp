/*
 * Lists the archive's entry names once on opening and unpacks single entries into strings on
 * request. has() answers from that list, while read() goes back to the archive by name and draws
 * on a budget shared by all reads of the object.
 */
#include "platform/office/ZipRead.h"

#include <QFile>

#include <zip.h>

#include <algorithm>

namespace office {

ZipRead::ZipRead(const QString& path, std::uint64_t limit) : limit_(limit)
{
    int err = 0;
    z_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z_) throw ZipError("not a zip file");
    const zip_int64_t n = zip_get_num_entries(z_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z_, zip_uint64_t(i), 0);
        if (!name || !*name || name[std::char_traits<char>::length(name) - 1] == '/') continue;
        names_.emplace_back(name);
    }
}

ZipRead::~ZipRead()
{
    if (z_) zip_discard(z_);
}

bool ZipRead::has(const std::string& name) const
{
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::string ZipRead::read(const std::string& name)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) throw ZipError("no entry " + name);
    // The sizes the package declares are checked before anything is unpacked; reading stops at the
    // declared size, so an entry that hides a bigger one cannot take more.
    if (st.size > limit_ - std::min(limit_, unpacked_)) throw ZipTooLarge("entry " + name + " too large");
    // Counted before unpacking, so a failed read and a repeated read of one entry use up the
    // budget too.
    unpacked_ += st.size;
    std::string data(size_t(st.size), '\0');
    if (data.empty()) return data;
    zip_file_t* f = zip_fopen(z_, name.c_str(), 0);
    if (!f) throw ZipError("entry " + name + " does not unpack");
    zip_uint64_t got = 0;
    while (got < st.size) {
        const zip_int64_t r = zip_fread(f, data.data() + got, st.size - got);
        if (r <= 0) break;
        got += zip_uint64_t(r);
    }
    zip_fclose(f);
    if (got != st.size) throw ZipError("entry " + name + " is damaged");
    return data;
}

}  // namespace office
