#pragma once
// Legacy workbooks (BIFF8 records in a compound file) made in memory, small and hostile, for the
// reader's tests and benchmarks.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace xlsfix {

inline void put16(QByteArray& b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void set32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline QByteArray wide(const QString& s) { return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2); }

inline QByteArray record(uint16_t type, const QByteArray& data)
{
    QByteArray r;
    put16(r, type);
    put16(r, uint32_t(data.size()));
    return r + data;
}

inline QByteArray cellHead(int row, int col, int xf)
{
    QByteArray d;
    put16(d, uint32_t(row));
    put16(d, uint32_t(col));
    put16(d, uint32_t(xf));
    return d;
}
inline QByteArray number(int row, int col, int xf, double v)
{
    QByteArray d = cellHead(row, col, xf);
    d.append(reinterpret_cast<const char*>(&v), 8);
    return record(0x0203, d);
}
inline QByteArray rk(int row, int col, int xf, uint32_t value)
{
    QByteArray d = cellHead(row, col, xf);
    put32(d, value);
    return record(0x027E, d);
}
inline QByteArray labelSst(int row, int col, uint32_t index)
{
    QByteArray d = cellHead(row, col, 0);
    put32(d, index);
    return record(0x00FD, d);
}
inline QByteArray label(int row, int col, const QString& text)
{
    QByteArray d = cellHead(row, col, 0);
    put16(d, uint32_t(text.size()));
    d.append(char(1));
    return record(0x0204, d + wide(text));
}
inline QByteArray boolErr(int row, int col, uint8_t value, bool error)
{
    QByteArray d = cellHead(row, col, 0);
    d.append(char(value));
    d.append(char(error ? 1 : 0));
    return record(0x0205, d);
}
// A formula whose last value is a text: the FORMULA record and the STRING record after it.
inline QByteArray formulaText(int row, int col, const QString& text)
{
    QByteArray d = cellHead(row, col, 0);
    d.append(QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8));
    put16(d, 0);
    put32(d, 0);
    put16(d, 0);  // no formula tokens
    QByteArray s;
    put16(s, uint32_t(text.size()));
    s.append(char(1));
    return record(0x0006, d) + record(0x0207, s + wide(text));
}
inline QByteArray dimension(uint32_t rows, uint32_t cols)
{
    QByteArray d;
    put32(d, 0);
    put32(d, rows);
    put16(d, 0);
    put16(d, cols);
    put16(d, 0);
    return record(0x0200, d);
}
// Merged areas, each {first row, last row, first column, last column} from 0.
inline QByteArray mergedCells(const std::vector<std::array<int, 4>>& areas)
{
    QByteArray d;
    put16(d, uint32_t(areas.size()));
    for (const auto& a : areas)
        for (int v : a) put16(d, uint32_t(v));
    return record(0x00E5, d);
}
// A shared-strings table of wide strings; a string may be split at `splitAt` characters into a
// CONTINUE record whose characters are one byte each.
inline QByteArray sst(const std::vector<QString>& strings, int splitString = -1, int splitAt = 0)
{
    QByteArray d;
    put32(d, uint32_t(strings.size()));
    put32(d, uint32_t(strings.size()));
    QByteArray cont;
    for (size_t i = 0; i < strings.size(); ++i) {
        const QString& s = strings[i];
        QByteArray& out = cont.isEmpty() ? d : cont;
        put16(out, uint32_t(s.size()));
        if (int(i) == splitString) {
            out.append(char(1));
            out += wide(s.left(splitAt));
            cont.append(char(0));  // the rest one byte a character
            cont += s.mid(splitAt).toLatin1();
        } else {
            out.append(char(1));
            out += wide(s);
        }
    }
    return record(0x00FC, d) + (cont.isEmpty() ? QByteArray() : record(0x003C, cont));
}
inline QByteArray bof(uint16_t kind, uint16_t version = 0x0600)
{
    QByteArray d;
    put16(d, version);
    put16(d, kind);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 6);
    return record(0x0809, d);
}
inline QByteArray eof() { return record(0x000A, {}); }

struct Sheet {
    QString name;
    QByteArray records;  // between the sheet's start and end records
};

// The workbook stream: number formats (id, code), cell formats (by their number format id), the
// shared strings' records, and the sheets.
inline QByteArray workbook(const std::vector<std::pair<int, QString>>& formats, const std::vector<int>& xfs,
                           const QByteArray& strings, const std::vector<Sheet>& sheets)
{
    QByteArray g = bof(0x0005);
    for (const auto& [id, code] : formats) {
        QByteArray d;
        put16(d, uint32_t(id));
        put16(d, uint32_t(code.size()));
        d.append(char(1));
        g += record(0x041E, d + wide(code));
    }
    for (int f : xfs) {
        QByteArray d;
        put16(d, 0);
        put16(d, uint32_t(f));
        d.append(QByteArray(16, '\0'));
        g += record(0x00E0, d);
    }
    std::vector<qsizetype> offsets;
    for (const Sheet& sh : sheets) {
        offsets.push_back(g.size() + 4);
        QByteArray d;
        put32(d, 0);
        d.append(char(0));
        d.append(char(0));
        d.append(char(sh.name.size()));
        d.append(char(1));
        g += record(0x0085, d + wide(sh.name));
    }
    g += strings;
    g += eof();
    for (size_t i = 0; i < sheets.size(); ++i) {
        set32(g, offsets[i], uint32_t(g.size()));
        g += bof(0x0010) + sheets[i].records + eof();
    }
    return g;
}

// A compound file holding the stream as "Workbook", padded to at least 4096 bytes so that it lives
// in the file's own sectors; loopBack: the stream's last sector points back to its first. Sectors of
// 512 bytes or 4096 (shift 12); a table of more sectors than the header lists goes on in DIFAT
// sectors, as the spreadsheet program writes a large book.
inline QByteArray compoundFile(QByteArray stream, bool loopBack = false, int shift = 9)
{
    const uint32_t ssz = 1u << shift, perSector = ssz / 4;
    if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
    const uint32_t streamSize = uint32_t(stream.size());
    if (stream.size() % ssz) stream.append(QByteArray(ssz - stream.size() % ssz, '\0'));
    const uint32_t data = uint32_t(stream.size() / ssz);
    uint32_t fatSectors = 1, difatSectors = 0;
    for (;;) {
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + perSector - 2) / (perSector - 1) : 0;
        if (fatSectors * perSector >= fatSectors + difatSectors + 1 + data) break;
        ++fatSectors;
    }
    QByteArray fat;
    for (uint32_t i = 0; i < fatSectors; ++i) put32(fat, 0xFFFFFFFD);
    for (uint32_t i = 0; i < difatSectors; ++i) put32(fat, 0xFFFFFFFC);
    put32(fat, 0xFFFFFFFE);  // the directory, one sector
    const uint32_t dirSector = fatSectors + difatSectors, first = dirSector + 1;
    for (uint32_t i = 0; i < data; ++i) put32(fat, i + 1 < data ? first + i + 1 : (loopBack ? first : 0xFFFFFFFE));
    while (fat.size() < qsizetype(fatSectors) * qsizetype(ssz)) put32(fat, 0xFFFFFFFF);

    // The list of table sectors past the header's 109, each DIFAT sector ending with the next one.
    QByteArray difat;
    for (uint32_t d = 0; d < difatSectors; ++d) {
        for (uint32_t i = 0; i < perSector - 1; ++i) {
            const uint32_t n = 109 + d * (perSector - 1) + i;
            put32(difat, n < fatSectors ? n : 0xFFFFFFFF);
        }
        put32(difat, d + 1 < difatSectors ? fatSectors + d + 1 : 0xFFFFFFFE);
    }

    QByteArray dir(ssz, '\0');
    auto entry = [&](int n, const QString& name, int type, uint32_t start, uint32_t size, uint32_t child) {
        const qsizetype at = n * 128;
        const QByteArray w = wide(name);
        dir.replace(at, w.size(), w);
        dir[at + 0x40] = char(w.size() + 2);
        dir[at + 0x42] = char(type);
        set32(dir, at + 0x44, 0xFFFFFFFF);
        set32(dir, at + 0x48, 0xFFFFFFFF);
        set32(dir, at + 0x4C, child);
        set32(dir, at + 0x74, start);
        set32(dir, at + 0x78, size);
    };
    entry(0, QStringLiteral("Root Entry"), 5, 0xFFFFFFFE, 0, 1);
    entry(1, QStringLiteral("Workbook"), 2, first, streamSize, 0xFFFFFFFF);
    for (uint32_t n = 2; n < ssz / 128; ++n) {
        set32(dir, n * 128 + 0x44, 0xFFFFFFFF);
        set32(dir, n * 128 + 0x48, 0xFFFFFFFF);
        set32(dir, n * 128 + 0x4C, 0xFFFFFFFF);
    }

    QByteArray head(ssz, '\0');
    head.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    head[0x18] = 0x3E;
    head[0x1A] = char(shift == 12 ? 4 : 3);
    head[0x1C] = char(0xFE);
    head[0x1D] = char(0xFF);
    head[0x1E] = char(shift);
    head[0x20] = 6;
    set32(head, 0x2C, fatSectors);
    set32(head, 0x30, dirSector);
    set32(head, 0x38, 4096);
    set32(head, 0x3C, 0xFFFFFFFE);
    set32(head, 0x40, 0);
    set32(head, 0x44, difatSectors ? fatSectors : 0xFFFFFFFE);
    set32(head, 0x48, difatSectors);
    for (int i = 0; i < 109; ++i) set32(head, 0x4C + i * 4, uint32_t(i) < fatSectors ? uint32_t(i) : 0xFFFFFFFF);
    return head + fat + difat + dir + stream;
}

// The shared-strings table as the spreadsheet program writes a long one: records of at most 8,224
// bytes, a string's characters that do not fit going on in a CONTINUE record after a byte that
// tells their width again (wide characters there when wideAfter).
inline QByteArray sstContinued(const std::vector<QString>& strings, bool wideAfter = false)
{
    constexpr qsizetype kMax = 8224;
    std::vector<QByteArray> records(1);
    put32(records[0], uint32_t(strings.size()));
    put32(records[0], uint32_t(strings.size()));
    for (const QString& s : strings) {
        if (records.back().size() + 3 + 1 > kMax) records.emplace_back();  // the head and a character together
        put16(records.back(), uint32_t(s.size()));
        records.back().append(char(0));
        bool wideNow = false;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const int unit = wideNow ? 2 : 1;
            if (records.back().size() + unit > kMax) {
                records.emplace_back();
                wideNow = wideAfter;
                records.back().append(char(wideNow ? 1 : 0));
            }
            if (wideNow) put16(records.back(), s[i].unicode());
            else records.back().append(char(s[i].unicode()));
        }
    }
    QByteArray out = record(0x00FC, records[0]);
    for (size_t i = 1; i < records.size(); ++i) out += record(0x003C, records[i]);
    return out;
}

}  // namespace xlsfix
