#include "controls/mClipBoard.h"

#include "controls/ControlsHost.h"
#include "controls/ListModel.h"
#include "controls/cListView.h"
#include "platform/Error.h"
#include "platform/ui/Ui.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace mClipBoard {

namespace {

// Unicode of the bytes 0x80..0xFF of code page 1251 (0 where the page has no character).
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte of a character in code page 1251; -1 when it has none.
int cp1251Byte(char16_t c)
{
    if (c < 0x80)
        return c;
    if (c >= 0x0410 && c <= 0x044F)
        return c - 0x0410 + 0xC0;
    for (int i = 0; i < 64; ++i)
        if (kCp1251High[size_t(i)] == c && c != 0)
            return 0x80 + i;
    return -1;
}

const QString kHeader = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\froman\\fprq2\\fcharset204{\\*\\fname Times New Roman;}Times New Roman CYR;}"
    "{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f2\\fswiss\\fcharset204{\\*\\fname Arial;}Arial CYR;}}");
const QString kRowDef = QStringLiteral(
    "\\trowd\\trbrdrl\\brdrs\\brdrw10 \\trbrdrt\\brdrs\\brdrw10 \\trbrdrr\\brdrs\\brdrw10 \\trbrdrb\\brdrs\\brdrw10 "
    "\\trpaddl108\\trpaddr108\\trpaddfl3\\trpaddfr3");
const QString kHeadCell = QStringLiteral(
    "\\clbrdrl\\brdrw20\\brdrs\\clbrdrt\\brdrw20\\brdrs\\clbrdrr\\brdrw20\\brdrs\\clbrdrb\\brdrw20\\brdrs \\cellx");
const QString kDataCell = QStringLiteral(
    "\\clbrdrl\\brdrw10\\brdrs\\clbrdrt\\brdrw10\\brdrs\\clbrdrr\\brdrw10\\brdrs\\clbrdrb\\brdrw10\\brdrs \\cellx");
const QString kParIntbl = QStringLiteral("\\pard\\intbl");
const QString kFont = QStringLiteral("\\f0\\fs16");
const QString kCell = QStringLiteral("\\cell");
const QString kRow = QStringLiteral("\\row");
const QString kEnd = QStringLiteral("\\pard\\par}");

// A character that stands in the RTF text as it is: printable ASCII other than the RTF's own
// "\", "{", "}", and the Russian letters.
bool keptAsIs(char16_t c)
{
    return (c >= 0x20 && c < 0x80 && c != u'\\' && c != u'{' && c != u'}') || (c >= 0x0410 && c <= 0x044F);
}

// The escaping of a text for the RTF table, into a sink with keep(c) for a character of code
// page 1251 and ascii(s, n) for control words.
template <class Sink>
void escapeInto(QStringView text, Sink& out)
{
    const qsizetype n = text.size();
    const QChar* t = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (keptAsIs(c)) {
            out.keep(c);
            continue;
        }
        switch (c) {
        case u'\\': out.ascii("\\\\", 2); continue;
        case u'{': out.ascii("\\{", 2); continue;
        case u'}': out.ascii("\\}", 2); continue;
        case u'\t': out.ascii("\\tab ", 5); continue;
        case u'\r':
            if (i + 1 < n && t[i + 1] == QLatin1Char('\n'))
                ++i;
            out.ascii("\\line ", 6);
            continue;
        case u'\n': out.ascii("\\line ", 6); continue;
        default: break;
        }
        if (cp1251Byte(c) >= 0) {
            out.keep(c);
        } else {
            const QByteArray unit = QByteArray::number(static_cast<qint16>(c));
            out.ascii("\\u", 2);
            out.ascii(unit.constData(), unit.size());
            out.ascii("?", 1);
        }
    }
}

} // namespace

QString RtfEscape(const QString& text)
{
    // Most cells need nothing: hand the text back without a copy.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return keptAsIs(c.unicode()); }))
        return text;
    struct {
        QString s;
        void keep(char16_t c) { s += QChar(c); }
        void ascii(const char* a, qsizetype n) { s += QLatin1String(a, n); }
    } out;
    out.s.reserve(text.size() + 8);
    escapeInto(text, out);
    return out.s;
}

QByteArray ToCp1251(const QString& text)
{
    QByteArray out;
    out.resize(text.size());
    char* p = out.data();
    for (const QChar ch : text) {
        const int b = cp1251Byte(ch.unicode());
        *p++ = char(b < 0 ? '?' : b);
    }
    return out;
}

namespace {

// The RTF text written straight into code page 1251 bytes. The buffer is sized up front from the
// cells' lengths (escapes only add to them) and, should escapes outrun it, grows by whole steps.
class RtfBytes {
public:
    RtfBytes(qsizetype estimate, qint64 step) : m_step(std::max<qint64>(step, 1))
    {
        m_buf.resize(roundUp(estimate));
        m_p = m_buf.data();
        m_end = m_p + m_buf.size();
    }

    void raw(const char* s, qsizetype n)
    {
        room(n);
        std::memcpy(m_p, s, size_t(n));
        m_p += n;
    }
    void raw(const QByteArray& s) { raw(s.constData(), s.size()); }
    void number(qint64 v) { raw(QByteArray::number(v)); }
    void ch(char c)
    {
        room(1);
        *m_p++ = c;
    }

    // A cell's text escaped as RtfEscape does it, converted as ToCp1251 does it.
    void text(QStringView s)
    {
        room(s.size());
        escapeInto(s, *this);
    }
    void keep(char16_t c)
    {
        room(1);
        *m_p++ = char(c < 0x80 ? int(c) : cp1251Byte(c));
    }
    void ascii(const char* s, qsizetype n) { raw(s, n); }

    QByteArray take()
    {
        m_buf.resize(m_p - m_buf.constData());
        return std::move(m_buf);
    }

private:
    qsizetype roundUp(qsizetype n) const { return qsizetype((n / m_step + 1) * m_step); }
    void room(qsizetype n)
    {
        if (m_end - m_p >= n)
            return;
        const qsizetype used = m_p - m_buf.data();
        // By whole steps, at least an eighth more: a text full of escapes does not grow step by step.
        m_buf.resize(roundUp(std::max(used + n, m_buf.size() + m_buf.size() / 8)));
        m_p = m_buf.data() + used;
        m_end = m_buf.data() + m_buf.size();
    }

    QByteArray m_buf;
    char* m_p = nullptr;
    char* m_end = nullptr;
    qint64 m_step;
};

// The table; with Nul, one more byte, 0, closes it.
QByteArray buildTable(const cListView& lv, int TwipsPerPixel, qint64* Step, const std::function<void(int, int)>& Progress,
                      bool Nul)
{
    const int C = lv.ColumnsCount();
    const int selected = lv.SelectedCount();
    const ListModel* model = lv.Model();
    if (C < 2 || selected < 1 || !model)
        return QByteArray();

    const qint64 step = selected > 99 ? 60000 : 8000;
    if (Step)
        *Step = step;

    // Visible columns and the right edge of each cell in twips (64-bit: wide tables do not overflow).
    std::vector<int> cols;
    std::vector<qint64> edges;
    qint64 edge = 0;
    for (int c = 0; c < C; ++c) {
        const int w = lv.columnWidth(c);
        if (w == 0)
            continue;
        cols.push_back(c);
        edge += qint64(w) * TwipsPerPixel;
        edges.push_back(edge);
    }
    if (cols.empty())
        return QByteArray();

    const QByteArray header = ToCp1251(kHeader), rowDef = ToCp1251(kRowDef), headCell = ToCp1251(kHeadCell),
                     dataCell = ToCp1251(kDataCell), parFont = ToCp1251(kParIntbl + kFont), cell = ToCp1251(kCell),
                     row = ToCp1251(kRow), end = ToCp1251(kEnd);
    // The row and cell definitions are the same for every data row.
    QByteArray rowDefs = rowDef;
    for (const qint64 e : edges)
        rowDefs += dataCell + QByteArray::number(e);
    rowDefs += parFont;

    const int rows = lv.count();
    QString scratch;
    const qsizetype perRow = rowDefs.size() + qsizetype(cols.size()) * (1 + cell.size()) + row.size();
    qsizetype estimate = header.size() + perRow + qsizetype(edges.size()) * (headCell.size() + 20) + end.size() + 1;
    for (const int c : cols)
        estimate += lv.ColumnText(c).size();
    for (int r = 0; r < rows; ++r) {
        if (!model->IsSelected(r))
            continue;
        estimate += perRow;
        for (const int c : cols)
            estimate += model->TextLength(r, c);
    }
    RtfBytes out(estimate, step);

    out.raw(header);
    out.raw(rowDef);
    for (const qint64 e : edges) {
        out.raw(headCell);
        out.number(e);
    }
    out.raw(parFont);
    for (const int c : cols) {
        out.ch(' ');
        out.text(lv.ColumnText(c));
        out.raw(cell);
    }
    out.raw(row);

    int j = 0;
    for (int r = 0; r < rows && j < selected; ++r) {
        if (!model->IsSelected(r))
            continue;
        ++j;
        if (Progress)
            Progress(j, selected);
        out.raw(rowDefs);
        for (const int c : cols) {
            out.ch(' ');
            out.text(model->TextView(r, c, scratch));
            out.raw(cell);
        }
        out.raw(row);
    }
    out.raw(end);
    if (Nul)
        out.ch('\0');
    return out.take();
}

} // namespace

QByteArray BuildRtfTable(const cListView& lv, int TwipsPerPixel, qint64* Step,
                         const std::function<void(int, int)>& Progress)
{
    return buildTable(lv, TwipsPerPixel, Step, Progress, false);
}

QString BuildPlainTable(const cListView& lv, bool WithHead)
{
    const int C = lv.ColumnsCount();
    const ListModel* model = lv.Model();
    if (C < 2 || lv.SelectedCount() < 1 || !model)
        return QString();
    std::vector<int> cols;
    for (int c = 0; c < C; ++c)
        if (lv.columnWidth(c) != 0)
            cols.push_back(c);
    if (cols.empty())
        return QString();
    QString out;
    auto cell = [&out](QStringView t) {
        for (const QChar ch : t)
            out += ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r') ? QLatin1Char(' ') : ch;
    };
    auto line = [&](const auto& textOf) {
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i)
                out += QLatin1Char('\t');
            cell(textOf(cols[i]));
        }
        out += QLatin1Char('\n');
    };
    if (WithHead)
        line([&](int c) { return lv.ColumnText(c); });
    QString scratch;
    for (int r = 0; r < lv.count(); ++r)
        if (model->IsSelected(r))
            line([&](int c) { return model->TextView(r, c, scratch).toString(); });
    return out;
}

void LVSelectTextToClipBoard(const cListView& lv)
{
    const QString text = BuildPlainTable(lv, false);
    if (!text.isEmpty())
        ui::SetClipboardText(text);
}

void LVSelectToClipBoard(cListView& lv)
{
    try {
        if (lv.ColumnsCount() < 2 || lv.SelectedCount() < 1)
            return;
        std::unique_ptr<controls::ProgressBox> splash;
        QElapsedTimer shown;
        auto progress = [&](int j, int n) {
            if (!splash) {
                splash = controls::ShowProgress(3000, 400);
                shown.start();
            }
            // The label is repainted at most a few times a second; the last row always shows.
            if (j == 1 || j == n || shown.elapsed() >= 100) {
                splash->SetCaption(QStringLiteral("%1 : %2").arg(j).arg(n));
                shown.restart();
            }
        };
        // The Windows name of the format carries the text with its closing NUL; the other names
        // share the same bytes without it (a large table is not held twice).
        QByteArray withNul = buildTable(lv, ScreenTwipsPerPixelX(), nullptr, progress, true);
        if (withNul.isEmpty())
            return;
        QByteArray::DataPointer shared = withNul.data_ptr();
        shared.size -= 1;
        const QByteArray rtf(std::move(shared));
        std::vector<std::pair<QString, QByteArray>> items;
        for (const QString& format : ui::rtfFormats())
            items.emplace_back(format, format == QLatin1String("Rich Text Format") ? withNul : rtf);
        ui::SetClipboardData(items, BuildPlainTable(lv, true));
    } catch (const std::exception& e) {
        const auto* oe = dynamic_cast<const osl::Error*>(&e);
        ui::MsgBox(oe ? oe->description() : QString::fromUtf8(e.what()), ui::vbCritical,
                   QStringLiteral("frmMain:LVSelectToClipBoard"));
    }
}

} // namespace mClipBoard
