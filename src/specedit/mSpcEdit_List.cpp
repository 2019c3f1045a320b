// Specification lists: the assembly list in six sections, the part's materials, the place of a new
// row, and the designators of PKIR lines (compressed text, one row per designator and back).
#include "specedit/mSpcEdit.h"

#include "specedit/SpcInternal.h"

#include "controls/cListView.h"
#include "controls/mSort.h"
#include "platform/dao/JetText.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMainUtil.h"


#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace spc_internal {

int CellNumber(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw osl::RuntimeError(13);
    return n;
}

QString ShownPoz(const QString& poz)
{
    if (poz.startsWith(QLatin1Char('0')) || poz == QLatin1String("-"))
        return QString();
    return poz;
}

} // namespace spc_internal

namespace mSpcEdit {

using namespace spc_internal;

namespace {

QString ErrorText(const std::exception& e)
{
    if (auto* oe = dynamic_cast<const osl::Error*>(&e))
        return oe->description();
    return QString::fromUtf8(e.what());
}

// The cells in rising order; neighbours coloured as one run.
void Editable(cListView& LV, int row, std::initializer_list<int> cols)
{
    for (auto it = cols.begin(); it != cols.end();) {
        const int first = *it;
        int last = first;
        while (++it != cols.end() && *it == last + 1)
            ++last;
        if (first == last)
            LV.SubItemForeColor(row, first, kEditableColor);
        else
            LV.SubItemsForeColor(row, first, last, kEditableColor);
    }
}

// The cells as bits (bit s: sub-item s), for a row given its colours as it is added.
constexpr quint32 Cells(std::initializer_list<int> cols)
{
    quint32 bits = 0;
    for (const int c : cols)
        bits |= 1u << c;
    return bits;
}

void EditableCells(cListView& LV, int row, quint32 cells)
{
    for (int c = 0; c < 32;) {
        if (!(cells >> c & 1u)) {
            ++c;
            continue;
        }
        int last = c;
        while (last + 1 < 32 && (cells >> (last + 1) & 1u))
            ++last;
        if (c == last)
            LV.SubItemForeColor(row, c, kEditableColor);
        else
            LV.SubItemsForeColor(row, c, last, kEditableColor);
        c = last + 1;
    }
}

// The sections' statements: the own items' lines in one (documents, assemblies and parts, told apart
// by their class group as the rows are listed), so that each table of lines is read once; only the
// columns the list shows, the assembly's own row left out.
const char* const kStatements[5] = {
    "SELECT Spc.PartID, Spc.PozN, Spc.Amount, Spc.DescriptSpc, ClsP.clGroup, ClsP.clName, SpcP.PartNumb, "
    "SpcP.KodName, SpcP.Form, SpcP.Drawing, SpcP.Signature "
    "FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) "
    "INNER JOIN SpecDSI AS Spc ON SpcP.ID = Spc.PartID "
    "WHERE Spc.AssmID = ? ORDER BY SpcP.PartNumb",
    "SELECT Spc.PartID, Spc.PozN, Spc.Amount, Spc.DescriptSpc, ClsP.clGroup, ClsP.clName, SpcP.PartNumb, "
    "Mnf.MnfName, SpcPD.PartMnf "
    "FROM (ClassPKIK AS ClsP INNER JOIN PKIK AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (Mnf INNER JOIN "
    "(D28K AS SpcPD INNER JOIN SpcK AS Spc ON SpcPD.ID = Spc.PartID) ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID "
    "WHERE Spc.AssmID = ? ORDER BY ClsP.clName, SpcP.PartNumb,MnfName",
    // The designators' lines, a line a designator, and the components they name, each once: the
    // lines of a component follow it in the order of their designators. Two replacement-table rows of
    // one component with the same manufacturer keep their designators apart (the row's ID before
    // them), so that each folds into one list row.
    "SELECT Spc.PartID, Spc.PozN, Spc.RefDes, Spc.DescriptSpc FROM SpcR AS Spc "
    "WHERE Spc.AssmID = ? ORDER BY Spc.PartID, Spc.RefDes",
    "SELECT SpcPD.ID, ClsP.clGroup, ClsP.clName, SpcP.PartNumb, Mnf.MnfName, SpcPD.PartMnf "
    "FROM (ClassPKIR AS ClsP INNER JOIN PKIR AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN "
    "(Mnf INNER JOIN D28R AS SpcPD ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID "
    "WHERE SpcPD.ID IN (SELECT PartID FROM SpcR WHERE AssmID = ?) ORDER BY ClsP.clGroup, SpcP.PartNumb,MnfName, SpcPD.ID",
    "SELECT Spc.PartID, Spc.PozN, Spc.Amount, Spc.MU, Spc.DescriptSpc, ClsP.clGroup, ClsP.clName, SpcP.PartNumb, "
    "Mnf.MnfName, SpcPD.PartMnf, TechDataM.SpcID "
    "FROM (Mnf INNER JOIN ((ClassMaterial AS ClsP INNER JOIN Material AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN "
    "(D28M AS SpcPD INNER JOIN SpcM AS Spc ON SpcPD.ID = Spc.PartID) ON SpcP.ID = SpcPD.PKIID) ON Mnf.ID = SpcPD.MnfID) "
    "LEFT JOIN TechDataM ON Spc.ID = TechDataM.SpcID "
    "WHERE Spc.AssmID = ? ORDER BY ClsP.clGroup, SpcP.PartNumb,MnfName",
};
// The class groups of the own sections 0..2.
const QString kOwnGroup[3] = {QStringLiteral("Документация"), QStringLiteral("Сборка"), QStringLiteral("Деталь")};
const char* const kSectionNumber[6] = {"0", "1", "2", "3", "4", "5"};

} // namespace

// ---- the assembly list

int OwnSectionOfGroup(QStringView Group)
{
    for (int k = 0; k < 3; ++k)
        if (dao::jet::CompareUtf16(Group, kOwnGroup[k]) == 0)
            return k;
    return -1;
}

QStringList FillLVSpcStatements(bool ShowOwn, bool ShowPurchased, bool ShowMaterials)
{
    const bool on[5] = {ShowOwn, ShowPurchased, ShowPurchased, ShowPurchased, ShowMaterials};
    QStringList statements;
    for (int q = 0; q < 5; ++q)
        if (on[q])
            statements << QString::fromUtf8(kStatements[q]);
    return statements;
}

namespace {

constexpr int kCells = 14;

// The fields of a section's statement the list reads, by index (-1: not read).
struct SectionFields {
    int part = -1, note = -1, poz = -1, amount = -1, refDes = -1, mu = -1, tech = -1;    // the line's
    int group = -1, cls = -1, pn = -1, kn = -1, form = -1, drawing = -1, sign = -1, mnf = -1, mnfPN = -1; // the item's
};

int FieldOf(const dao::Row& row, const char* name) { return row.FieldIndex(QString::fromLatin1(name)); }

void LineFields(const dao::Row& row, int s, SectionFields& f)
{
    f.part = FieldOf(row, "PartID");
    f.note = FieldOf(row, "DescriptSpc");
    f.poz = FieldOf(row, "PozN");
    if (s != 4)
        f.amount = FieldOf(row, "Amount");
    if (s == 4)
        f.refDes = FieldOf(row, "RefDes");
    if (s == 5) {
        f.mu = FieldOf(row, "MU");
        f.tech = FieldOf(row, "SpcID");
    }
}

void ItemFields(const dao::Row& row, int s, SectionFields& f)
{
    f.group = FieldOf(row, "clGroup");
    f.cls = FieldOf(row, "clName");
    f.pn = FieldOf(row, "PartNumb");
    if (s <= 2) {
        f.kn = FieldOf(row, "KodName");
        f.form = FieldOf(row, "Form");
        f.drawing = FieldOf(row, "Drawing");
        f.sign = FieldOf(row, "Signature");
    } else {
        f.mnf = FieldOf(row, "MnfName");
        f.mnfPN = FieldOf(row, "PartMnf");
    }
}

QByteArrayView ShownPozUtf8(QByteArrayView poz)
{
    return poz.startsWith('0') || poz == QByteArrayView("-") ? QByteArrayView() : poz;
}

// ShownForm of UTF-8 bytes: the bytes themselves unless trimming can change them.
QByteArrayView ShownFormUtf8(int s, QByteArrayView form, QByteArray& buf)
{
    auto plain = [](char c) { return uchar(c) > 0x20 && uchar(c) < 0x7f; };
    if (!form.isEmpty() && plain(form.front()) && plain(form.back()))
        return form;
    buf = ShownForm(s, QString::fromUtf8(form)).toUtf8();
    return buf;
}

// A whole number's digits as QByteArray::number writes them, without making one.
class Digits {
public:
    QByteArrayView Of(qint64 n)
    {
        const auto r = std::to_chars(m_buf, m_buf + sizeof m_buf, n);
        return QByteArrayView(m_buf, r.ptr - m_buf);
    }

private:
    char m_buf[24];
};

// AmountText in UTF-8: a whole number's digits written at once, the text of the last fractional
// amount kept (the amounts of a list repeat, and the locale's form is dear); the field read as a
// number, its value made only when it is none.
class AmountTexts {
public:
    QByteArrayView Of(const dao::Row& row, int i)
    {
        const dao::RowNumber n = row.NumberOf(i);
        switch (n.kind) {
        case dao::RowNumber::Null:
            return {};
        case dao::RowNumber::Whole:
            return m_digits.Of(n.whole);
        case dao::RowNumber::Real: {
            // by its bits: 0 and -0 are written apart
            const quint64 bits = std::bit_cast<quint64>(n.real);
            if (!m_haveLast || bits != m_lastBits) {
                m_last = AmountText(QVariant(n.real)).toUtf8();
                m_lastBits = bits;
                m_haveLast = true;
            }
            return m_last;
        }
        default:
            m_other = AmountText(row.Value(i)).toUtf8();
            return m_other;
        }
    }

private:
    Digits m_digits;
    QByteArray m_last, m_other;
    quint64 m_lastBits = 0;
    bool m_haveLast = false;
};

// The own section of a class group given in UTF-8; the groups met so far kept by their bytes (a
// list meets few).
class OwnSections {
public:
    int Of(QByteArrayView group)
    {
        for (const auto& [text, k] : m_known)
            if (text == group)
                return k;
        const int k = OwnSectionOfGroup(QString::fromUtf8(group));
        if (m_known.size() < 16)
            m_known.emplace_back(group.toByteArray(), k);
        return k;
    }

private:
    std::vector<std::pair<QByteArray, int>> m_known;
};

// A statement's rows kept to be listed later, as the list reads them: each field's text in UTF-8
// (all in one block), the line's part and signature level as numbers and its amount as shown, in
// the place of their texts.
class KeptRows {
public:
    // group: the class group's text as read already.
    void Keep(const dao::Row& row, const SectionFields& f, AmountTexts& amounts, QByteArrayView group)
    {
        if (m_fields == 0) {
            m_fields = row.FieldCount();
            m_ends.reserve(size_t(m_fields) * 256);
        }
        for (int i = 0; i < m_fields; ++i) {
            QByteArrayView text;
            if (i == f.amount)
                text = amounts.Of(row, i);
            else if (i == f.group)
                text = group;
            else if (i != f.part && i != f.sign)
                text = row.Utf8(i, m_buf);
            append(text);
        }
        m_numbers.push_back({row.Integer(f.part), f.sign >= 0 ? int(row.Integer(f.sign)) : 0});
    }
    // Empty again, its room kept for the next fill.
    void Clear()
    {
        m_fields = 0;
        m_used = 0;
        m_ends.clear();
        m_numbers.clear();
    }
    int Count() const { return int(m_numbers.size()); }
    QByteArrayView Text(int r, int f) const
    {
        const size_t k = size_t(r) * size_t(m_fields) + size_t(f);
        const size_t from = k == 0 ? 0 : m_ends[k - 1];
        return QByteArrayView(m_texts.get() + from, qsizetype(m_ends[k] - from));
    }
    qint64 Part(int r) const { return m_numbers[size_t(r)].part; }
    int Level(int r) const { return m_numbers[size_t(r)].level; }

private:
    struct Numbers {
        qint64 part;
        int level;
    };
    // One copy a field, the block grown by doubling (a field's text is short).
    void append(QByteArrayView text)
    {
        const size_t n = size_t(text.size());
        if (m_used + n > m_size) {
            const size_t size = std::max(m_size * 2, m_used + n + 16384);
            auto grown = std::make_unique_for_overwrite<char[]>(size);
            if (m_used)
                std::memcpy(grown.get(), m_texts.get(), m_used);
            m_texts = std::move(grown);
            m_size = size;
        }
        if (n)
            std::memcpy(m_texts.get() + m_used, text.data(), n);
        m_used += n;
        m_ends.push_back(quint32(m_used));
    }

    int m_fields = 0;
    std::unique_ptr<char[]> m_texts;
    size_t m_size = 0, m_used = 0;
    std::vector<quint32> m_ends; // the end of each field's text
    std::vector<Numbers> m_numbers;
    QByteArray m_buf;
};

// One line as the list reads it, straight from the statement or kept.
struct LiveRow {
    const dao::Row& row;
    QByteArray* made; // a buffer per field for texts the statement does not hold as such
    QByteArrayView Text(int f) const { return row.Utf8(f, made[f]); }
    qint64 Part(const SectionFields& f) const { return row.Integer(f.part); }
    int Level(const SectionFields& f) const { return int(row.Integer(f.sign)); }
    QByteArrayView Amount(const SectionFields& f, AmountTexts& amounts) const { return amounts.Of(row, f.amount); }
};
struct KeptRow {
    const KeptRows& rows;
    int r;
    QByteArrayView Text(int f) const { return rows.Text(r, f); }
    qint64 Part(const SectionFields&) const { return rows.Part(r); }
    int Level(const SectionFields&) const { return rows.Level(r); }
    QByteArrayView Amount(const SectionFields& f, AmountTexts&) const { return rows.Text(r, f.amount); }
};

// A statement's rows handed over one at a time as the list reads them (a text buffer per field).
template <class Each>
void ReadLive(dao::RecordsetQueue& results, Each each)
{
    std::vector<QByteArray> made;
    results.Read([&](const dao::Row& row) {
        if (made.empty())
            made.resize(size_t(std::max(1, row.FieldCount())));
        each(row, LiveRow{row, made.data()});
    });
}

// CompressRefDes with its working lists kept from one text to the next (a list folds 400 times per
// fill of a large specification).
class RefDesFolder {
public:
    // The compressed text, valid until the next call.
    const QString& Fold(QStringView text)
    {
        // In natural order (as QuickSortNatural: equal keys are equal texts, so any sort gives it),
        // as views.
        m_pieces.clear();
        const QStringView all = text.trimmed();
        for (qsizetype from = 0;;) {
            const qsizetype comma = all.indexOf(QLatin1Char(','), from);
            if (comma < 0) {
                m_pieces.push_back(all.mid(from));
                break;
            }
            m_pieces.push_back(all.mid(from, comma - from));
            from = comma + 1;
        }
        m_keyed.clear();
        for (QStringView p : m_pieces)
            m_keyed.emplace_back(mSort::detail::MakeNaturalView(p), p);
        std::sort(m_keyed.begin(), m_keyed.end(),
                  [](const auto& a, const auto& b) { return mSort::detail::Less(a.first, b.first); });
        for (size_t i = 0; i < m_keyed.size(); ++i)
            m_pieces[i] = m_keyed[i].second;
        m_out.resize(0);
        // One designator (or an empty one and another) is shown as sorted.
        if (m_pieces.size() == 1 || (m_pieces.size() == 2 && m_pieces[0].isEmpty())) {
            m_out += m_pieces[0];
            if (m_pieces.size() == 2) {
                m_out += QLatin1Char(',');
                m_out += m_pieces[1];
            }
            return m_out;
        }

        m_items.clear();
        for (QStringView piece : m_pieces) {
            while (!piece.isEmpty() && piece.front() == QLatin1Char(' '))
                piece = piece.mid(1);
            while (!piece.isEmpty() && piece.back() == QLatin1Char(' '))
                piece.chop(1);
            qsizetype p = 0;
            while (p < piece.size() && !piece.at(p).isDigit())
                ++p;
            Item it;
            it.prefix = piece.left(p);
            it.number = piece.mid(p);
            const QStringView n = it.number;
            if (!n.isEmpty() && n.size() <= 19 && n.front() > QLatin1Char('0') && n.front() <= QLatin1Char('9')) {
                quint64 v = 0;
                bool ok = true;
                for (QChar ch : n) {
                    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
                        ok = false;
                        break;
                    }
                    v = v * 10 + quint64(ch.unicode() - u'0');
                }
                if (ok && v <= quint64(std::numeric_limits<qint64>::max()) && (n.size() < 19 || v >= 1000000000000000000ULL))
                    it.next = qint64(v);
            }
            m_items.push_back(it);
        }

        auto numeric = [](QStringView s, qint64& value) {
            if (s.isEmpty() || s.size() > 18)
                return false;
            value = 0;
            for (QChar ch : s) {
                if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                    return false;
                value = value * 10 + (ch.unicode() - u'0');
            }
            return true;
        };
        // Items that can continue a run, by prefix, number and place in the list.
        std::vector<Item>& items = m_items;
        m_byKey.clear();
        for (int i = 0; i < int(items.size()); ++i)
            if (items[size_t(i)].next > 0)
                m_byKey.push_back(i);
        auto keyLess = [&](int a, int b) {
            const Item& x = items[size_t(a)];
            const Item& y = items[size_t(b)];
            if (const int c = x.prefix.compare(y.prefix); c != 0)
                return c < 0;
            if (x.next != y.next)
                return x.next < y.next;
            return a < b;
        };
        std::sort(m_byKey.begin(), m_byKey.end(), keyLess);
        // The first unconsumed item after j with this prefix and number; -1 when none.
        auto findAfter = [&](int j, QStringView prefix, qint64 number) {
            auto it = std::lower_bound(m_byKey.begin(), m_byKey.end(), 0, [&](int a, int) {
                const Item& x = items[size_t(a)];
                if (const int c = x.prefix.compare(prefix); c != 0)
                    return c < 0;
                return x.next < number;
            });
            for (; it != m_byKey.end(); ++it) {
                const Item& x = items[size_t(*it)];
                if (x.next != number || x.prefix != prefix)
                    return -1;
                if (*it > j && !x.consumed)
                    return *it;
            }
            return -1;
        };

        QString& out = m_out;
        out.reserve(text.size());
        bool first = true;
        for (int j = 0; j < int(items.size()); ++j) {
            Item& item = items[size_t(j)];
            if (item.consumed)
                continue;
            if (!first)
                out += QLatin1Char(',');
            first = false;
            out += item.prefix;
            out += item.number;
            item.consumed = true;
            qint64 number = 0;
            if (!numeric(item.number, number))
                continue;
            qint64 k = 0;
            for (;;) {
                const int next = findAfter(j, item.prefix, number + k + 1);
                if (next < 0)
                    break;
                items[size_t(next)].consumed = true;
                ++k;
            }
            if (k == 1) {
                out += QLatin1Char(',');
                out += item.prefix;
                out += QLatin1StringView(m_digits.Of(number + 1));
            } else if (k >= 2) {
                out += QChar(0x2026);
                out += item.prefix;
                out += QLatin1StringView(m_digits.Of(number + k));
            }
        }
        return out;
    }

private:
    struct Item {
        QStringView prefix;
        QStringView number;
        qint64 next = -1; // the number when its text is the one QString::number gives, else -1
        bool consumed = false;
    };
    std::vector<QStringView> m_pieces;
    std::vector<std::pair<mSort::detail::NaturalView, QStringView>> m_keyed;
    std::vector<Item> m_items;
    std::vector<int> m_byKey;
    Digits m_digits;
    QString m_out;
};

// The designators' lines (a component's together, in the order of their designators), each
// component's folded as they are read: the position and note of its first line, how many, and its
// designators, compressed when there are several.
class DesignatorRuns {
public:
    struct Run {
        qint64 part = 0;
        int count = 0;
        // in the block: the position [poz, note), the note [note, refDes), the designators [refDes, end)
        quint32 poz = 0, note = 0, refDes = 0, end = 0;
    };

    // Empty again, its room kept for the next fill.
    void Clear()
    {
        m_runs.clear();
        m_bytes.clear();
        m_index.clear();
        m_open = false;
    }
    void Add(const dao::Row& row, const SectionFields& f)
    {
        const qint64 part = row.Integer(f.part);
        if (m_open && m_runs.back().part == part) {
            m_list += ',';
            append(m_list, row.Utf8(f.refDes, m_buf));
            ++m_runs.back().count;
            return;
        }
        finish();
        Run run;
        run.part = part;
        run.count = 1;
        run.poz = size();
        append(m_bytes, row.Utf8(f.poz, m_buf));
        run.note = size();
        append(m_bytes, row.Utf8(f.note, m_buf));
        m_list.clear(); // its room kept for the next
        append(m_list, row.Utf8(f.refDes, m_buf));
        m_runs.push_back(run);
        m_open = true;
    }
    // After the last line: the components found by their part.
    void End()
    {
        finish();
        m_index.reserve(qsizetype(m_runs.size()));
        for (int i = int(m_runs.size()); i-- > 0;) // the first of a part when it comes twice
            m_index.insert(m_runs[size_t(i)].part, i);
    }
    const Run* Find(qint64 part) const
    {
        const auto it = m_index.constFind(part);
        return it == m_index.constEnd() ? nullptr : &m_runs[size_t(*it)];
    }
    QByteArrayView Poz(const Run& r) const { return bytes(r.poz, r.note); }
    QByteArrayView Note(const Run& r) const { return bytes(r.note, r.refDes); }
    QByteArrayView RefDes(const Run& r) const { return bytes(r.refDes, r.end); }

private:
    static void append(std::string& to, QByteArrayView text) { to.append(text.data(), size_t(text.size())); }
    quint32 size() const { return quint32(m_bytes.size()); }
    QByteArrayView bytes(quint32 from, quint32 to) const
    {
        return QByteArrayView(m_bytes.data() + from, qsizetype(to - from));
    }
    void finish()
    {
        if (!m_open)
            return;
        m_open = false;
        Run& run = m_runs.back();
        run.refDes = size();
        if (run.count >= 2)
            append(m_bytes, m_folder.Fold(QString::fromUtf8(m_list.data(), qsizetype(m_list.size()))).toUtf8());
        else
            m_bytes += m_list;
        run.end = size();
    }

    std::vector<Run> m_runs;
    std::string m_bytes, m_list; // short texts, appended to often
    QByteArray m_buf;
    QHash<qint64, int> m_index;
    RefDesFolder m_folder;
    bool m_open = false;
};

// The rows of one section, each row written to the list at once; the sections with rows alternate
// white and light.
class SectionRows {
public:
    SectionRows(cListView& LV, int s, bool editable, bool kit, bool& light)
        : m_lv(LV), m_s(s), m_editable(editable), m_kit(kit), m_light(light) {}
    bool Any() const { return m_started; }

    // A line of sections 0..3 and 5 with its item's fields (in the same row): the row it is in.
    template <class Line>
    int Add(const Line& rs, const SectionFields& f)
    {
        start();
        const qint64 partID = rs.Part(f);
        // consecutive lines of one part make one row, the later line's cells written over it
        const bool same = m_row >= 0 && partID == m_prevPart;
        m_prevPart = partID;
        std::array<QByteArrayView, kCells> cells{};
        unsigned set = 0;
        auto put = [&](int c, QByteArrayView t) {
            cells[size_t(c)] = t;
            set |= 1u << c;
        };
        const QByteArrayView cls = rs.Text(f.cls);
        if (!same) {
            put(0, m_caption.Of(partID));
            put(1, kSectionNumber[m_s]);
            put(2, rs.Text(f.group));
            put(3, cls);
            put(4, ShownPozUtf8(rs.Text(f.poz)));
        }
        const QByteArrayView note = rs.Text(f.note);
        QByteArrayView drawing;
        switch (m_s) {
        case 0:
        case 1:
        case 2:
            drawing = rs.Text(f.drawing);
            put(5, m_s == 0 ? rs.Text(f.form) : ShownFormUtf8(m_s, rs.Text(f.form), m_form));
            put(6, rs.Text(f.pn));
            put(7, rs.Text(f.kn));
            if (m_s != 0)
                put(8, rs.Amount(f, m_amounts));
            put(10, note);
            put(11, drawing);
            break;
        case 3:
        case 5:
            put(6, cls);
            put(7, rs.Text(f.pn));
            put(8, rs.Amount(f, m_amounts));
            if (m_s == 5)
                put(9, rs.Text(f.mu));
            put(10, note);
            break;
        }
        if (m_s > 2) {
            put(12, rs.Text(f.mnf));
            put(13, rs.Text(f.mnfPN));
        }
        // The cells the user may edit, in their colour.
        quint32 edit = 0;
        switch (m_s) {
        case 0:
            if (m_editable)
                edit = Cells({5, 6, 10, 11});
            else if (!drawing.isEmpty())
                edit = Cells({11});
            break;
        case 1:
        case 2:
            if (m_editable) {
                if (cls != QByteArrayView("Комплект")) // the row's class (one part, one class)
                    edit = Cells({4, 5, 6, 8, 10, 11});
                else
                    edit = Cells({5, 6, 8, 10, 11});
            } else if (!drawing.isEmpty()) {
                edit = Cells({11});
            }
            break;
        case 3:
            if (m_editable)
                edit = m_kit ? Cells({8}) : Cells({4, 7, 8, 10});
            break;
        case 5:
            if (m_editable)
                edit = m_kit ? Cells({8}) : Cells({4, 7, 8, 9, 10});
            break;
        }
        if (!same) {
            m_row = m_lv.AddItemUtf8(cells, -1, kIconNone, 0, 0, m_back, kReadOnlyColor, edit, kEditableColor);
        } else {
            for (int c = 0; c < kCells; ++c)
                if (set & (1u << c))
                    m_lv.ItemText(c, m_row, QString::fromUtf8(cells[size_t(c)]));
            EditableCells(m_lv, m_row, edit);
        }
        const int row = m_row;
        if (m_s == 1 || m_s == 2) {
            const int level = rs.Level(f);
            m_lv.SubItemIconIndex(row, 6, m_s == 1 ? level : level + 5);
        }
        return row;
    }

    // A component of the designators' section with its lines: one row, its designators compressed
    // when there are several.
    void AddDesignators(const DesignatorRuns& runs, const DesignatorRuns::Run& run, const LiveRow& item,
                        const SectionFields& fi)
    {
        start();
        std::array<QByteArrayView, kCells> cells{};
        cells[0] = m_caption.Of(run.part);
        cells[1] = kSectionNumber[4];
        cells[2] = item.Text(fi.group);
        cells[3] = item.Text(fi.cls);
        cells[4] = ShownPozUtf8(runs.Poz(run));
        cells[7] = item.Text(fi.pn);
        const bool folded = run.count >= 2;
        cells[9] = runs.RefDes(run);
        if (folded) {
            cells[8] = m_count.Of(run.count);
            // The designators of one line may carry different notes: a folded row shows none.
        } else {
            cells[8] = "1";
            // A line of one designator shows and edits its note like the other sections.
            cells[10] = runs.Note(run);
        }
        cells[12] = item.Text(fi.mnf);
        cells[13] = item.Text(fi.mnfPN);
        // A folded row's designators (but in a kit) and its note are read-only; its count is editable.
        quint32 edit = m_editable ? Cells({4, 7, 9, 10}) : 0;
        if (folded) {
            if (!m_kit)
                edit &= ~Cells({9});
            if (m_editable)
                edit |= Cells({8});
            edit &= ~Cells({10});
        }
        m_lv.AddItemUtf8(cells, -1, kIconNone, 0, 0, m_back, kReadOnlyColor, edit, kEditableColor);
    }

private:
    void start()
    {
        if (m_started)
            return;
        m_started = true;
        m_back = m_light ? kSectionLight : kWhite;
        m_light = !m_light;
    }

    cListView& m_lv;
    const int m_s;
    const bool m_editable, m_kit;
    bool& m_light;
    bool m_started = false;
    int m_back = kWhite;
    int m_row = -1;
    qint64 m_prevPart = 0;
    Digits m_caption, m_count;
    AmountTexts m_amounts;
    QByteArray m_form;
};

// What a fill reads its kept rows into, kept with its room from one fill to the next (a fill
// started while another runs gets its own).
struct FillRoom {
    KeptRows own[3];
    DesignatorRuns designators;
    bool busy = false;
};

class RoomLease {
public:
    RoomLease()
    {
        static thread_local FillRoom kept;
        if (kept.busy) {
            m_own = std::make_unique<FillRoom>();
            m_room = m_own.get();
        } else {
            m_room = &kept;
        }
        m_room->busy = true;
        for (KeptRows& k : m_room->own)
            k.Clear();
        m_room->designators.Clear();
    }
    ~RoomLease() { m_room->busy = false; }
    RoomLease(const RoomLease&) = delete;
    RoomLease& operator=(const RoomLease&) = delete;
    FillRoom& operator*() const { return *m_room; }

private:
    std::unique_ptr<FillRoom> m_own;
    FillRoom* m_room;
};

} // namespace

int FillLVSpc(const SpcCtx& Ctx, cListView& LV, int UpColumn, bool ShowOwn, bool ShowPurchased, bool ShowMaterials)
{
    const bool editable = LV.PossibleEdit();
    const bool kit = Ctx.Spc.IsKit;
    if (Ctx.BaseID == 0 && !kit)
        ui::MsgBox(QStringLiteral("В Базе отсутствует основное испонение сборки"), ui::vbInformation);
    ListAppend batch(LV);
    if (UpColumn != 0) {
        const int r = LV.AddItem(QString::number(Ctx.Spc.ID), -1, kIconBack);
        LV.ItemText(1, r, QStringLiteral("1"));
        LV.ItemText(UpColumn, r, QStringLiteral(".."));
        LV.SubItemIconIndex(r, UpColumn, kIconBack);
    }

    bool light = false; // the next section with rows is white
    bool designators = false, units = false;
    // The sections' statements in one go (a server runs the next while the rows of one are listed),
    // each read once, its rows listed as they come: only the own items' lines, whose sections are
    // told apart by their class group, and the designators' lines, listed in the order of their
    // components, are kept until their turn.
    dao::RecordsetQueue results = Db().OpenRecordsets(FillLVSpcStatements(ShowOwn, ShowPurchased, ShowMaterials),
                                                      {Ctx.Spc.ID}, dao::dbOpenForwardOnly);
    // A section whose lines hold their items' fields, listed as its statement gives them: whether
    // it has rows.
    auto liveSection = [&](int s) {
        SectionRows rows(LV, s, editable, kit, light);
        SectionFields f;
        ReadLive(results, [&](const dao::Row& row, const LiveRow& line) {
            if (f.part < 0) {
                LineFields(row, s, f);
                ItemFields(row, s, f);
            }
            const int r = rows.Add(line, f);
            if (s == 5 && !row.IsNull(f.tech))
                LV.SubItemBackColor(r, 8, kTechColor);
        });
        return rows.Any();
    };
    RoomLease room;
    if (ShowOwn) {
        KeptRows* own = (*room).own;
        SectionFields f;
        OwnSections sections;
        AmountTexts amounts;
        QByteArray group;
        results.Read([&](const dao::Row& row) {
            if (f.part < 0) {
                LineFields(row, 0, f);
                ItemFields(row, 0, f);
            }
            const QByteArrayView g = row.Utf8(f.group, group);
            if (const int k = sections.Of(g); k >= 0)
                own[k].Keep(row, f, amounts, g);
        });
        for (int s = 0; s < 3; ++s) {
            SectionRows rows(LV, s, editable, kit, light);
            for (int r = 0; r < own[s].Count(); ++r)
                rows.Add(KeptRow{own[s], r}, f);
        }
    }
    if (ShowPurchased) {
        liveSection(3);
        // The designators' lines (sorted by component, then designator), each component's folded.
        DesignatorRuns& runs = (*room).designators;
        SectionFields fl, fi;
        results.Read([&](const dao::Row& row) {
            if (fl.part < 0)
                LineFields(row, 4, fl);
            runs.Add(row, fl);
        });
        runs.End();
        SectionRows rows(LV, 4, editable, kit, light);
        int fID = -1;
        ReadLive(results, [&](const dao::Row& row, const LiveRow& item) {
            if (fID < 0) {
                fID = FieldOf(row, "ID");
                ItemFields(row, 4, fi);
            }
            if (const DesignatorRuns::Run* run = runs.Find(row.Integer(fID)))
                rows.AddDesignators(runs, *run, item, fi);
        });
        designators = rows.Any();
    }
    if (ShowMaterials)
        units = liveSection(5);

    // Column 9 named once, for what it shows (a head renamed on the way is measured again).
    int width = 0;
    const bool refDes = designators && !kit;
    if (refDes)
        width = 60;
    if (units && !refDes)
        width = 50;
    if (refDes || units)
        LV.ColumnText(9, refDes ? (units ? QStringLiteral("RefDes/Ед.изм.") : QStringLiteral("RefDes"))
                                : QStringLiteral("Ед.изм."));
    LV.Refresh();
    return width;
}

// ---- a part's materials

void FillLVSpcP(const SpcRec& Spc, cListView& LV, int BackType)
{
    try {
        if (BackType != 0) {
            const int r = LV.AddItem(QString::number(Spc.ID), -1, kIconBack);
            LV.ItemText(1, r, QString::number(BackType));
            LV.ItemText(2, r, QStringLiteral(".."));
            LV.SubItemIconIndex(r, 2, kIconBack);
        }
        const bool editable = LV.PossibleEdit();
        bool any = false;
        // the fields by index, found at the first row; the rows listed as the statement gives them
        int fPart = -1, fGroup = -1, fClass = -1, fPN = -1, fAmount = -1, fMU = -1, fNote = -1, fMnf = -1, fMnfPN = -1,
            fTech = -1;
        std::vector<QByteArray> made;
        AmountTexts amounts;
        Db().ReadRows(
            Ses().sqlSpc[7] + QStringLiteral(" WHERE Spc.AssmID = ? ORDER BY ClsP.clGroup, ClsP.clName, SpcP.PartNumb"),
            {Spc.ID}, [&](const dao::Row& row) {
                if (!any) {
                    auto field = [&](const char* name) { return row.FieldIndex(QString::fromLatin1(name)); };
                    fPart = field("PartID");
                    fGroup = field("clGroup");
                    fClass = field("ClsP.clName");
                    fPN = field("SpcP.PartNumb");
                    fAmount = field("Amount");
                    fMU = field("Spc.MU");
                    fNote = field("DescriptSpc");
                    fMnf = field("MnfName");
                    fMnfPN = field("PartMnf");
                    fTech = field("SpcID");
                    made.resize(size_t(row.FieldCount()));
                }
                any = true;
                auto text = [&](int f) { return row.Utf8(f, made[size_t(f)]); };
                std::array<QByteArrayView, kCells> cells{};
                cells[0] = text(fPart);
                cells[1] = kSectionNumber[5];
                cells[2] = text(fGroup);
                cells[3] = text(fClass);
                cells[7] = text(fPN);
                cells[8] = amounts.Of(row, fAmount);
                cells[9] = text(fMU);
                cells[10] = text(fNote);
                cells[12] = text(fMnf);
                cells[13] = text(fMnfPN);
                const int r = LV.AddItemUtf8(cells, -1, kIconNone, 0, 0, -1, kReadOnlyColor);
                if (!row.IsNull(fTech))
                    LV.SubItemBackColor(r, 8, kTechColor);
                if (editable)
                    Editable(LV, r, {7, 8, 9, 10});
            });
        if (any) {
            LV.columnWidth(9, 50);
            LV.ColumnText(9, QStringLiteral("Ед.изм."));
        }
    } catch (const std::exception& e) {
        ui::MsgBox(ErrorText(e), ui::vbOKOnly);
    }
}

// ---- the place of a new row: by type, then class group, then part number

int GetInsertIndex(const ComponentInfo& Comp, cListView& LV)
{
    const int n = LV.count();
    const int type = Comp.ComponentType;
    int a = -1, b = -1;
    for (int i = 0; i < n; ++i) {
        // The ".." row stays first whatever type its column 1 names.
        if (LV.ItemIconIndex(i) == kIconBack) {
            a = i;
            continue;
        }
        const int t = CellNumber(LV.ItemText(1, i));
        if (t < type)
            a = i;
        else if (t == type)
            b = i;
        else
            break;
    }
    if (b == -1)
        return a + 1;
    int c = a, d = -1;
    for (int i = a + 1; i <= b; ++i) {
        const int cmp = LV.ItemText(2, i).compare(Comp.Group);
        if (cmp < 0)
            c = i;
        else if (cmp == 0)
            d = i;
        else
            break;
    }
    if (d != -1) {
        const int pnCol = type > 2 ? 7 : 6;
        for (int i = c + 1; i <= d; ++i) {
            if (LV.ItemText(pnCol, i).compare(Comp.PartNumb) <= 0)
                c = i;
            else
                break;
        }
    }
    return c + 1;
}

void SelectLVRow(int Type, qint64 ID, cListView& LV)
{
    const int n = LV.count();
    for (int i = 0; i < n; ++i) {
        bool okT = false, okID = false;
        const int t = LV.ItemText(1, i).trimmed().toInt(&okT);
        const qint64 id = LV.ItemCaption(i).trimmed().toLongLong(&okID);
        if (okT && okID && t == Type && id == ID) {
            LV.SetFocus();
            LV.SetSelectedItem(i, true);
            LV.EnsureVisible(i);
            return;
        }
    }
}

// ---- designators

void SortCommaList(QString& Text)
{
    QStringList items = Text.split(QLatin1Char(','));
    mSort::QuickSortNatural(items, 0, int(items.size()) - 1);
    Text = items.join(QLatin1Char(','));
}

QString CompressRefDes(const QString& Text)
{
    RefDesFolder folder;
    return folder.Fold(Text);
}

QString GetRefDesList(qint64 AssmID, qint64 PartID, int* Count)
{
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT RefDes FROM SpcR WHERE AssmID = ? AND PartID = ? ORDER BY RefDes"), {AssmID, PartID},
        dao::dbOpenSnapshot);
    QStringList list;
    for (; !rs.Eof(); rs.MoveNext())
        list << mMain::NzStr(rs.Fields(0));
    if (Count)
        *Count = int(list.size());
    return list.join(QLatin1Char(','));
}

void ToggleRefDesRows(int Row, int Col, cListView& LV, const SpcRec& Spc)
{
    try {
        const QString caption = LV.ItemCaption(Row);
        const qint64 partID = caption.trimmed().toLongLong();
        const int n = CellNumber(LV.ItemText(Col, Row));
        const int back = LV.ItemBackColor(Row);
        const qint64 mark = LV.itemData(Row);
        if (n == 1 && mark == 0)
            return;
        // Read before anything is removed, so that a line gone meanwhile leaves its row in place.
        dao::Recordset rs = Db().OpenRecordset(
            Ses().sqlSpc[4] + QStringLiteral(" WHERE Spc.AssmID = ? AND Spc.PartID = ? ORDER BY RefDes"),
            {Spc.ID, partID}, dao::dbOpenSnapshot);
        if (rs.Eof() || n <= 0)
            return;
        const QString group = mMain::NzStr(rs.Fields(QStringLiteral("clGroup")));
        const QString cls = mMain::NzStr(rs.Fields(QStringLiteral("ClsP.clName")));
        const QString rawPoz = mMain::NzStr(rs.Fields(QStringLiteral("PozN")));
        // Column 7 carries the component's part number, as the list filler writes it.
        const QString pn = mMain::NzStr(rs.Fields(QStringLiteral("SpcP.PartNumb")));
        const QString mnfPN = mMain::NzStr(rs.Fields(QStringLiteral("PartMnf")));
        const QString mnf = mMain::NzStr(rs.Fields(QStringLiteral("MnfName")));
        const bool editable = LV.PossibleEdit();

        if (n >= 2) {
            LV.RemoveItem(Row);
            int idx = Row;
            const QString poz = mSort::LeadNumber(rawPoz) != 0 ? rawPoz : QString();
            for (; !rs.Eof(); rs.MoveNext(), ++idx) {
                LV.AddItem(caption, idx, kIconNone, 0, Ses().Colors.RefDesRowMark, back, kReadOnlyColor);
                LV.ItemText(1, idx, QStringLiteral("4"));
                LV.ItemText(2, idx, group);
                LV.ItemText(3, idx, cls);
                LV.ItemText(4, idx, poz);
                LV.ItemText(7, idx, pn);
                LV.ItemText(8, idx, QStringLiteral("1"));
                LV.ItemText(9, idx, mMain::NzStr(rs.Fields(QStringLiteral("RefDes"))));
                LV.ItemText(10, idx, mMain::NzStr(rs.Fields(QStringLiteral("DescriptSpc"))));
                LV.ItemText(12, idx, mnf);
                LV.ItemText(13, idx, mnfPN);
                Editable(LV, idx, {8});
                if (editable)
                    Editable(LV, idx, {7, 9, 10});
                LV.SubItemBackColor(idx, 7, kRefDesColor);
            }
            return;
        }

        // Collapse: every row of the line goes, one summary row takes the place of the first.
        QStringList refDes;
        QString note;
        for (; !rs.Eof(); rs.MoveNext()) {
            refDes << mMain::NzStr(rs.Fields(QStringLiteral("RefDes")));
            note = mMain::NzStr(rs.Fields(QStringLiteral("DescriptSpc")));
        }
        int minIndex = -1;
        for (int i = LV.count() - 1; i >= 0; --i) {
            bool ok = false;
            if (LV.ItemCaption(i) == caption && LV.ItemText(1, i).trimmed().toInt(&ok) == 4 && ok) {
                LV.RemoveItem(i);
                minIndex = i;
            }
        }
        if (minIndex < 0)
            minIndex = qMin(Row, LV.count());
        const int count = int(refDes.size());
        const int r = LV.AddItem(caption, minIndex, kIconNone, 0, 0, back, kReadOnlyColor);
        LV.ItemText(4, r, ShownPoz(rawPoz));
        LV.ItemText(1, r, QStringLiteral("4"));
        LV.ItemText(2, r, group);
        LV.ItemText(3, r, cls);
        LV.ItemText(7, r, pn);
        LV.ItemText(8, r, QString::number(count));
        LV.ItemText(9, r, refDes.join(QLatin1Char(',')));
        // The note of a single designator shows, as in the filled list; several notes show none.
        LV.ItemText(10, r, count == 1 ? note : QString());
        LV.ItemText(12, r, mnf);
        LV.ItemText(13, r, mnfPN);
        LV.SetSelectedItem(r, true);
        if (editable) {
            Editable(LV, r, {4, 7});
            if (count == 1)
                Editable(LV, r, {9, 10});
        }
        if (count > 1)
            Editable(LV, r, {8});
    } catch (const std::exception& e) {
        ui::MsgBox(ErrorText(e), ui::vbCritical);
    }
}

} // namespace mSpcEdit
