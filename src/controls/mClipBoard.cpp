#include "controls/mClipBoard.h"

#include "controls/StringConcat.h"
#include "controls/cListView.h"
#include "platform/Error.h"
#include "platform/ui/Ui.h"
#include "startup/frmSplash.h"

#include <QElapsedTimer>

#include <array>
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

} // namespace

QString RtfEscape(const QString& text)
{
    // Most cells need nothing: hand the text back without a copy.
    bool plain = true;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}' || c < 0x20 || (c >= 0x80 && !(c >= 0x0410 && c <= 0x044F))) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\': out += QLatin1String("\\\\"); continue;
        case u'{': out += QLatin1String("\\{"); continue;
        case u'}': out += QLatin1String("\\}"); continue;
        case u'\t': out += QLatin1String("\\tab "); continue;
        case u'\r':
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\line ");
            continue;
        case u'\n': out += QLatin1String("\\line "); continue;
        default: break;
        }
        if (cp1251Byte(c) >= 0) {
            out += QChar(c);
        } else {
            out += QLatin1String("\\u") + QString::number(static_cast<qint16>(c)) + QLatin1Char('?');
        }
    }
    return out;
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

QByteArray BuildRtfTable(const cListView& lv, int TwipsPerPixel, qint64* Step,
                         const std::function<void(int, int)>& Progress)
{
    const int C = lv.ColumnsCount();
    const int selected = lv.SelectedCount();
    if (C < 2 || selected < 1)
        return QByteArray();

    StringConcat text;
    text.lngAllocSize = selected > 99 ? 60000 : 8000;
    if (Step)
        *Step = text.lngAllocSize;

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

    text.Add(kHeader);
    text.Add(kRowDef);
    for (const qint64 e : edges) {
        text.Add(kHeadCell);
        text.Add(QString::number(e));
    }
    text.Add(kParIntbl);
    text.Add(kFont);
    for (const int c : cols) {
        text.Add(QStringLiteral(" "));
        text.Add(RtfEscape(lv.ColumnText(c)));
        text.Add(kCell);
    }
    text.Add(kRow);

    // The row and cell definitions are the same for every data row.
    StringConcat defs;
    defs.Add(kRowDef);
    for (const qint64 e : edges) {
        defs.Add(kDataCell);
        defs.Add(QString::number(e));
    }
    defs.Add(kParIntbl);
    defs.Add(kFont);
    const QString rowDefs = defs.GetStr();

    const int rows = lv.count();
    int j = 0;
    for (int r = 0; r < rows && j < selected; ++r) {
        if (!lv.ItemSelected(r))
            continue;
        ++j;
        if (Progress)
            Progress(j, selected);
        StringConcat row;
        row.Add(rowDefs);
        for (const int c : cols) {
            row.Add(QStringLiteral(" "));
            row.Add(RtfEscape(lv.ItemText(c, r)));
            row.Add(kCell);
        }
        row.Add(kRow);
        text.Add(row.GetStr());
    }
    text.Add(kEnd);
    return ToCp1251(text.GetStr());
}

void LVSelectToClipBoard(cListView& lv)
{
    try {
        if (lv.ColumnsCount() < 2 || lv.SelectedCount() < 1)
            return;
        SplashGuard guard;
        frmSplash* splash = nullptr;
        QElapsedTimer shown;
        auto progress = [&](int j, int n) {
            if (!splash) {
                splash = frmSplash::Load();
                splash->SetWidth(3000);
                splash->SetHeight(400);
                splash->ShowModeless();
                shown.start();
            }
            // The label is repainted at most a few times a second; the last row always shows.
            if (j == 1 || j == n || shown.elapsed() >= 100) {
                splash->SetCaption(QStringLiteral("%1 : %2").arg(j).arg(n));
                shown.restart();
            }
        };
        const QByteArray rtf = BuildRtfTable(lv, ScreenTwipsPerPixelX(), nullptr, progress);
        if (rtf.isEmpty())
            return;
        std::vector<std::pair<QString, QByteArray>> items;
        for (const QString& format : ui::rtfFormats()) {
            // The Windows name of the format carries the text with its closing NUL.
            if (format == QLatin1String("Rich Text Format"))
                items.emplace_back(format, rtf + '\0');
            else
                items.emplace_back(format, rtf);
        }
        ui::SetClipboardData(items);
    } catch (const std::exception& e) {
        frmSplash::Unload();
        const auto* oe = dynamic_cast<const osl::Error*>(&e);
        ui::MsgBox(oe ? oe->description() : QString::fromUtf8(e.what()), ui::vbCritical,
                   QStringLiteral("frmMain:LVSelectToClipBoard"));
    }
}

} // namespace mClipBoard
