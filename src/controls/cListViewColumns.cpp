// Column widths of cListView: the windows' widths converted to the current font, the columns that
// are widened to their widest cell after a fill, and the widths the user gives by the dividers.
#include "controls/cListView.h"

#include "controls/KeptTable.h"
#include "controls/ListModel.h"
#include "controls/cListViewWidgets.h"
#include "controls/mImageLists.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QHeaderView>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The old system font (8-point MS Sans Serif at 96 dpi) averages 6 pixels a character over the
// designations and names the lists show; the windows' widths were chosen for it.
constexpr double kOldAverageCharWidth = 6.0;
// Letters, digits and points in the proportions of a designation followed by a name.
const char16_t kSample[] = u"АБВГ.301412.001 ГНАБ.436234.002 Плата управления";
// A cell's margins and the gap after its text: the need of a cell that shows nothing.
constexpr int kCellMargins = 2 + 2 + 1;

} // namespace

double ColumnWidthScale(const QFont& font)
{
    const QString sample = QString::fromUtf16(kSample);
    const double average = QFontMetricsF(font).horizontalAdvance(sample) / double(sample.size());
    return std::max(1.0, average / kOldAverageCharWidth);
}

namespace {
bool s_scaleToFont = false;
bool s_wholeHeads = false;
} // namespace

void ScaleListWidthsToFont(bool on) { s_scaleToFont = on; }
void ShowTextsWhole(bool on) { s_wholeHeads = on; }
bool TextsShownWhole() { return s_wholeHeads; }

double cListView::WidthScale() const
{
    return s_scaleToFont && m_view ? ColumnWidthScale(m_view->font()) : 1.0;
}

int cListView::columnWidth(int iColumn) const
{
    return int(std::lround(ColumnPixels(iColumn) / WidthScale()));
}

int cListView::ColumnPixels(int iColumn) const
{
    if (!m_view || iColumn < 0 || iColumn >= ColumnsCount())
        return 0;
    return m_view->header()->sectionSize(iColumn);
}

void cListView::columnWidth(int iColumn, int lValue)
{
    if (!m_view || !m_model || iColumn < 0 || iColumn >= ColumnsCount())
        return;
    if (lValue < 0) { // -1 fit the cells, -2 fit the cells and the head
        const QFontMetrics& fm = m_view->fontMetrics();
        int w = widestNeed(iColumn, 0, false);
        if (lValue == -2)
            w = std::max(w, fm.horizontalAdvance(m_model->Column(iColumn)->text) + 8);
        setColumnPixels(iColumn, w + 8 + (iColumn == 0 && m_images[LVSIL_SMALL] ? m_images[LVSIL_SMALL]->ImageSize().width() + 2 : 0));
        return;
    }
    if (lValue == 0) {
        setColumnPixels(iColumn, 0);
        return;
    }
    if (const int* user = userWidth(iColumn)) {
        setColumnPixels(iColumn, *user);
        return;
    }
    int px = int(std::lround(lValue * WidthScale()));
    if (s_wholeHeads)
        px = std::max(px, m_view->header()->sectionSizeHint(iColumn));
    setColumnPixels(iColumn, px);
}

void cListView::ColumnPixels(int iColumn, int lPixels)
{
    if (m_view && iColumn >= 0 && iColumn < ColumnsCount())
        setColumnPixels(iColumn, std::max(0, lPixels));
}

void cListView::setColumnPixels(int col, int px)
{
    const bool was = m_settingWidth;
    m_settingWidth = true;
    if (!m_spreading && m_spread.erase(col) > 0)
        noteRoom(); // a width of its own: the room is shared again
    m_view->header()->resizeSection(col, px);
    m_settingWidth = was;
}

void cListView::widenToHead(int col)
{
    // A head renamed after its column was sized is read whole too.
    if (!s_wholeHeads || !m_view || ColumnPixels(col) <= 0 || userWidth(col))
        return;
    const int need = m_view->header()->sectionSizeHint(col);
    const auto s = m_spread.find(col);
    if (need > ColumnPixels(col) - (s == m_spread.end() ? 0 : s->second))
        setColumnPixels(col, need);
    else if (need > ColumnPixels(col))
        noteRoom(); // an empty column that gave its width keeps its own, and gives less
}

QString cListView::columnKey(int col, int* occurrence) const
{
    const ListColumn* c = m_model ? m_model->Column(col) : nullptr;
    const QString text = c ? c->text.trimmed() : QString();
    if (occurrence)
        *occurrence = 1;
    if (text.isEmpty())
        return QStringLiteral("#") + QString::number(col);
    // A head shown again further right (two "Обозначение" of a history) is a column of its own: the
    // first keeps the head's text as its key, the later ones add their number.
    int n = 1;
    for (int i = 0; i < col; ++i)
        if (const ListColumn* o = m_model->Column(i); o && o->text.trimmed() == text)
            ++n;
    if (occurrence)
        *occurrence = n;
    return n == 1 ? text : text + QStringLiteral("#") + QString::number(n);
}

const int* cListView::userWidth(int col) const
{
    int n = 1;
    const QString key = columnKey(col, &n);
    auto it = m_userWidths.find(key);
    // Widths kept before the heads were told apart are under the head's text alone.
    if (it == m_userWidths.end() && n > 1)
        it = m_userWidths.find(key.left(key.lastIndexOf(QLatin1Char('#'))));
    return it == m_userWidths.end() || it->second <= 0 ? nullptr : &it->second;
}

void cListView::headerResized(int col, int newSize)
{
    // Only a divider the user moves: the program's own widths come and go with the layouts.
    if (m_settingWidth || !m_headerByUser || newSize <= 0 || !m_model || col >= ColumnsCount())
        return;
    m_spread.erase(col);
    int n = 1;
    const QString key = columnKey(col, &n);
    if (n == 1) {
        // The later columns of the head with no width of their own would take this one from the
        // head's text: one that shows a width kept there keeps it as its own, another is marked
        // as having none (0).
        const bool kept = m_userWidths.count(key) > 0;
        for (int c = col + 1; c < ColumnsCount(); ++c) {
            int k = 1;
            const QString other = columnKey(c, &k);
            if (k > 1 && other.left(other.lastIndexOf(QLatin1Char('#'))) == key && !m_userWidths.count(other))
                m_userWidths[other] = kept ? ColumnPixels(c) : 0;
        }
    }
    m_userWidths[key] = newSize;
}

QVariantMap cListView::UserColumnWidths() const
{
    QVariantMap out;
    for (const auto& [key, width] : m_userWidths)
        out.insert(key, width);
    return out;
}

void cListView::UserColumnWidths(const QVariantMap& widths)
{
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it) {
        const int w = it.value().toInt();
        if (w > 0 || (w == 0 && it.key().contains(QLatin1Char('#'))))
            m_userWidths[it.key()] = w;
    }
    if (!m_view)
        return;
    for (int c = 0; c < ColumnsCount(); ++c) {
        const int* user = userWidth(c);
        if (user && ColumnPixels(c) > 0)
            setColumnPixels(c, *user);
    }
}

void cListView::FitColumnToText(int iColumn, bool on)
{
    if (on)
        m_fitColumns.insert(iColumn);
    else
        m_fitColumns.erase(iColumn);
    if (on && count() > 0)
        noteFill(0);
}

int cListView::cellExtra(int row, int col) const
{
    // As the cell painter lays the cell out: margins, indent, check box and picture, then the text.
    const ListRow& r = m_model->Row(row);
    const mImageList::ImageList* il = m_images[LVSIL_SMALL].data();
    const int iconW = il ? il->ImageSize().width() : 16;
    int w = kCellMargins;
    if (col == 0) {
        w += r.indent * iconW;
        if (m_exStyle & LVS_EX_CHECKBOXES)
            w += 16;
        if (il)
            w += iconW + 2;
    } else if (il && (m_exStyle & LVS_EX_SUBITEMIMAGES) && !il->Pixmap(m_model->SubIcon(row, col)).isNull()) {
        w += iconW + 2;
    }
    return w;
}

int cListView::cellNeed(int row, int col) const
{
    const QString& text = m_model->Text(row, col);
    return cellExtra(row, col) + (text.isEmpty() ? 0 : m_view->fontMetrics().horizontalAdvance(text));
}

namespace {

// Characters whose width is the same alone and among others, but for kerning: Latin, Greek,
// Cyrillic, spaces, dashes, quotes, signs and symbols. Others (marks, controls and tabs, format
// characters, scripts shaped by context, surrogates) leave the text to be measured.
bool plainChar(char16_t c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD)
        return false;
    if (c < 0x0300)
        return true;
    if (c < 0x0370 || (c >= 0x0483 && c < 0x048A))
        return false; // combining marks
    if (c < 0x0590)
        return true;
    if (c >= 0x2000 && c < 0x200B)
        return true; // spaces
    if (c >= 0x2010 && c < 0x2028)
        return true;
    if (c >= 0x2030 && c < 0x205F)
        return true;
    if (c >= 0x2070 && c < 0x20D0)
        return true; // super- and subscripts, currency
    return c >= 0x2100 && c < 0x2C00; // letterlike, numbers, arrows, mathematics, technical, shapes
}

// An upper bound of a text's width in one font, with no shaping: the sum of its characters' own
// advances (each measured once) and a margin per character for kerning; -1 when the text holds a
// character that is not plain. The column fit measures only the texts whose bound reaches the
// widest measured so far, and of those only the ones whose tighter bound still reaches it: the
// advances and, per pair of neighbours, how much wider the two are shaped together than apart
// (kerned apart; most pairs are not, and a pair is measured once). The widths measured are kept
// per text: a long list's column holds the same names many times and is fitted again at each
// refill, and measuring a text shapes it.
class WidthBound {
public:
    explicit WidthBound(const QWidget* w)
        : m_font(w->font()), m_dpi(w->logicalDpiX()), m_dpiY(w->logicalDpiY()), m_fm(w->fontMetrics()),
          m_fmi(w->fontMetrics()),
          m_margin(std::max(1.0, m_fm.height() / 16.0)), m_lowMargin(std::max(2.0, m_fm.height() / 4.0)),
          m_usable(m_font.letterSpacing() == 0 && m_font.wordSpacing() == 0), m_maxWidth(m_fmi.maxWidth()),
          m_height(m_fmi.height()), m_ascent(m_fmi.ascent())
    {
    }
    // QFontMetrics' of the font.
    int height() const { return m_height; }
    int ascent() const { return m_ascent; }
    bool serves(const QWidget* w) const { return w->font() == m_font && w->logicalDpiX() == m_dpi; }
    // With `below`, also a lower bound: the sum less a margin per character far beyond any kerning.
    int of(QStringView s, double* below = nullptr)
    {
        if (!m_usable)
            return -1;
        double sum = 0;
        for (QChar ch : s) {
            const float a = charAdvance(ch.unicode());
            if (a < 0)
                return -1;
            sum += a;
        }
        if (below)
            *below = sum - m_lowMargin * double(s.size());
        return upper(sum, s.size());
    }
    // The same of a cell's characters as the list keeps them.
    int of(const ListCellChars& c)
    {
        if (!c.narrow)
            return of(QStringView(static_cast<const char16_t*>(c.p), qsizetype(c.n)));
        if (!m_usable)
            return -1;
        const uchar* b = static_cast<const uchar*>(c.p);
        double sum = 0;
        for (quint32 i = 0; i < c.n; ++i) {
            const float a = charAdvance(ListModel::WideChar(b[i]));
            if (a < 0)
                return -1;
            sum += a;
        }
        return upper(sum, c.n);
    }
    // The tighter bound: never below QFontMetrics::horizontalAdvance of the text; -1 as of().
    int tight(QStringView s)
    {
        if (!m_usable)
            return -1;
        double sum = 0;
        char16_t prev = 0;
        for (QChar ch : s) {
            const char16_t c = ch.unicode();
            const float a = charAdvance(c);
            if (a < 0)
                return -1;
            sum += a;
            if (prev != 0)
                sum += pairWidening(prev, c);
            prev = c;
        }
        return int(std::ceil(sum)) + 1;
    }
    // The width kept of the text, measured before; -1 when none is kept.
    int kept(QStringView s) const
    {
        const int* w = m_widths.find(QString::fromRawData(reinterpret_cast<const QChar*>(s.data()), s.size()));
        return w ? *w : -1;
    }
    // QFontMetrics::horizontalAdvance of the text.
    int advance(QStringView s)
    {
        // looked up without a copy of the characters; copied when kept
        const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(s.data()), s.size());
        if (const int* w = m_widths.find(key))
            return *w;
        return m_widths.keep(s.toString(), m_fmi.horizontalAdvance(key));
    }
    // ShownCellText of the text.
    QString shown(const QString& text, int width)
    {
        // Shaping a text costs more than drawing it: measure only a text that may not fit.
        if (qint64(text.size()) * m_maxWidth <= width)
            return text;
        double below = 0;
        const int bound = of(text, &below);
        if (bound >= 0 && (bound <= width || (below < width + 0.5 && tight(text) <= width)))
            return text;
        // horizontalAdvance rounds: a text at least half a pixel wider than the cell is cut
        if ((bound >= 0 && below >= width + 0.5) || advance(text) > width)
            return m_fmi.elidedText(text, Qt::ElideRight, width);
        return text;
    }

    // drawText of ShownCellText of the text at the point (its baseline's left end). The shown
    // text's glyphs, laid out as drawText lays them out, are kept per text and width from the
    // second time a text is drawn at a width (a text drawn once, as in a scroll, is not laid out
    // twice): cutting and shaping a text cost more than drawing its glyphs, and a refill or a
    // repaint draws the same cells again. drawText's own way when the painter or the text asks for
    // it (transformed, right to left, another font or resolution, decorated, spaced, or a
    // character that is not plain: a plain text reads left to right whatever the painter's
    // direction is unless it is right to left).
    void draw(QPainter* p, const QPoint& at, const QString& text, int width, const QRect& box, const QColor* back)
    {
        if (back && drawKept(p, at, text, width, box, *back))
            return;
        if (const Runs* r = runs(p, text, width)) {
            const QPointF line(at.x(), at.y() - r->ascent);
            for (const QGlyphRun& g : r->runs)
                p->drawGlyphRun(line, g);
            return;
        }
        p->drawText(at, shown(text, width));
    }

    KeptCellTexts keptNow() const { return {m_widths.cost(), m_pairs.cost(), m_runs.cost(), m_pixels.cost()}; }

    // Forgets the widths, glyphs and pixels kept per text (the characters' advances stay).
    void forgetTexts()
    {
        m_widths.clear();
        m_runs.clear();
        m_seen.clear();
        m_pixels.clear();
    }

private:
    // What a cell's kept pixels are of: its text and width, the rectangle's height and baseline,
    // the pen, the colour under the text, the device's pixel format and the painter's hints.
    struct Pixels {
        QString text;
        int width, height, baseline;
        QRgb fore, back;
        QImage::Format format;
        int hints;
        bool operator==(const Pixels& o) const
        {
            return width == o.width && height == o.height && baseline == o.baseline && fore == o.fore && back == o.back
                && format == o.format && hints == o.hints && text == o.text;
        }
    };
    friend size_t qHash(const Pixels& k, size_t seed = 0)
    {
        return qHashMulti(seed, k.text, k.width, k.height, k.baseline, k.fore, k.back);
    }
    // Draws a cell's text from the pixels kept of it when drawn alike before; else draws it and
    // keeps its pixels as drawn: the text's rectangle widened by the cell's margins (2 pixels at
    // the left, 3 at the right: up to the cell's right edge), which the cell filled with `back`
    // before its text. Copying those pixels costs less than shaping the text or laying out its
    // glyphs again, and a refill or a repaint draws the same cells. Only where the pixels drawn are
    // the device's own: an image of 32 bits, no scaling, whole pixel offsets, the area unclipped.
    bool drawKept(QPainter* p, const QPoint& at, const QString& text, int width, const QRect& box, const QColor& back)
    {
        if (!m_usable || text.isEmpty() || back.alpha() != 255 || p->layoutDirection() == Qt::RightToLeft
            || !(p->font() == m_font) || m_font.underline() || m_font.strikeOut() || m_font.overline()
            || p->compositionMode() != QPainter::CompositionMode_SourceOver || p->opacity() != 1.0
            || p->pen().brush().style() != Qt::SolidPattern)
            return false;
        const QTransform& t = p->deviceTransform();
        if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
            return false;
        QPaintEngine* engine = p->paintEngine();
        QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image || device->devicePixelRatio() != 1.0
            || device->logicalDpiY() != m_dpiY)
            return false;
        QImage* image = static_cast<QImage*>(device);
        const QImage::Format format = image->format();
        if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32)
            return false;
        const QRect area = box.adjusted(-2, 0, 3, 0);
        Pixels key{text, width, area.height(), at.y() - area.top(), p->pen().color().rgba(), back.rgba(), format,
                   int(p->renderHints())};
        if (const QImage* kept = m_pixels.find(key)) {
            const QPainter::CompositionMode was = p->compositionMode();
            p->setCompositionMode(QPainter::CompositionMode_Source);
            p->drawImage(area.topLeft(), *kept);
            p->setCompositionMode(was);
            return true;
        }
        for (QChar ch : text)
            if (ch.unicode() >= 0x2C00 || !plainChar(ch.unicode()))
                return false;
        const QRect onDevice = area.translated(int(t.dx()), int(t.dy()));
        if (!image->rect().contains(onDevice))
            return false;
        const QRegion sys = engine->systemClip();
        if (!sys.isEmpty() && !(QRegion(onDevice) - sys).isEmpty())
            return false;
        if (p->hasClipping() && !(QRegion(area) - p->clipRegion()).isEmpty())
            return false;
        p->drawText(at, shown(text, width));
        QImage kept = image->copy(onDevice);
        const qsizetype bytes = kept.sizeInBytes();
        m_pixels.keep(std::move(key), std::move(kept), bytes);
        return true;
    }
    struct Runs {
        QList<QGlyphRun> runs;
        qreal ascent = 0;
    };
    const Runs* runs(const QPainter* p, const QString& text, int width)
    {
        if (!m_usable || text.isEmpty() || p->layoutDirection() == Qt::RightToLeft
            || p->transform().type() > QTransform::TxTranslate || !(p->font() == m_font) || m_font.underline()
            || m_font.strikeOut() || m_font.overline() || !p->device() || p->device()->logicalDpiY() != m_dpiY)
            return nullptr;
        const auto key = std::make_pair(text, width);
        const size_t h = qHash(key);
        if (const Runs* kept = m_runs.find(key))
            return kept;
        // A table of the keys' hashes tells a text drawn before at the width (one mistaken for it
        // is only laid out once more than it needs).
        if (m_seen.empty())
            m_seen.assign(kSeen, 0);
        quint32& seen = m_seen[h & (kSeen - 1)];
        const quint32 tag = quint32(h >> 16) | 1;
        if (seen != tag) {
            seen = tag;
            return nullptr;
        }
        const QString s = shown(text, width);
        for (QChar ch : s)
            if (ch.unicode() >= 0x2C00 || !plainChar(ch.unicode()))
                return nullptr;
        QTextLayout layout(s, m_font, p->device());
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        Runs r;
        r.ascent = line.ascent();
        r.runs = layout.glyphRuns();
        return &m_runs.keep(key, std::move(r));
    }

    static constexpr size_t kSeen = 64 * 1024;
    // The advance of a plain character, -1 for another.
    float charAdvance(char16_t c)
    {
        if (c >= 0x2C00 || !plainChar(c))
            return -1;
        if (m_advance.empty())
            m_advance.assign(0x2C00, -1.0f);
        float& a = m_advance[c];
        if (a < 0)
            a = float(m_fm.horizontalAdvance(QChar(c)));
        return a;
    }
    // How much wider two plain characters are shaped side by side than the sum of their advances
    // (0 when kerning brings them closer or leaves them).
    float pairWidening(char16_t a, char16_t b)
    {
        const quint32 key = (quint32(a) << 16) | b;
        if (const float* kept = m_pairs.find(key))
            return *kept;
        const QChar both[2] = {QChar(a), QChar(b)};
        const double wider = m_fm.horizontalAdvance(QString(both, 2)) - double(m_advance[a]) - double(m_advance[b]);
        return m_pairs.keep(key, float(std::max(0.0, wider)));
    }
    int upper(double sum, qsizetype chars) const { return int(std::ceil(sum + m_margin * double(chars))) + 1; }
    QFont m_font;
    int m_dpi;
    int m_dpiY;
    QFontMetricsF m_fm;
    QFontMetrics m_fmi;
    double m_margin;
    double m_lowMargin;
    bool m_usable;
    int m_maxWidth;
    int m_height;
    int m_ascent;
    std::vector<float> m_advance; // by character, -1 not measured yet
    // Each cache with its bound.
    KeptTable<quint32, float> m_pairs{kKeptCellTextsBound.pairs};                 // pairWidening, by the two characters
    KeptTable<QString, int> m_widths{kKeptCellTextsBound.widths};                 // horizontalAdvance, by text
    KeptTable<std::pair<QString, int>, Runs> m_runs{kKeptCellTextsBound.runs};    // the glyphs, by text and width
    std::vector<quint32> m_seen; // by a text's and width's hash: a tag of the last drawn with it (kSeen)
    KeptTable<Pixels, QImage> m_pixels{kKeptCellTextsBound.pixelBytes}; // the pixels drawn, by what they are of
};

// The bounds of the fonts asked for last, the most recent first: lists of two fonts painted and
// fitted in turn keep their tables.
constexpr size_t kBounds = 4;

std::vector<std::unique_ptr<WidthBound>> bounds;

WidthBound& widthBound(const QWidget* w)
{
    auto it = std::find_if(bounds.begin(), bounds.end(), [w](const auto& b) { return b->serves(w); });
    if (it == bounds.end()) {
        if (bounds.size() >= kBounds)
            bounds.pop_back();
        bounds.insert(bounds.begin(), std::make_unique<WidthBound>(w));
    } else if (it != bounds.begin()) {
        std::rotate(bounds.begin(), it, it + 1);
    }
    return *bounds.front();
}

} // namespace

QString ShownCellText(const QWidget* w, const QString& text, int width)
{
    return widthBound(w).shown(text, width);
}

int CellTextWidthBound(const QWidget* w, const QString& text, bool tighter)
{
    WidthBound& b = widthBound(w);
    return tighter ? b.tight(text) : b.of(QStringView(text));
}

void DrawCellTextIn(QPainter* p, const QWidget* w, const QRect& r, const QString& text, const QColor* back)
{
    WidthBound& b = widthBound(w);
    // drawn at a point: no layout pass for a text that is known to fit
    const QPoint at(r.left(), r.top() + (r.height() - b.height()) / 2 + b.ascent());
    b.draw(p, at, text, r.width(), r, back);
}

void ForgetKeptCellTexts()
{
    for (const auto& b : bounds)
        b->forgetTexts();
}

KeptCellTexts KeptCellTextsOf(const QWidget* w) { return widthBound(w).keptNow(); }

int cListView::widestNeed(int col, int from, bool cells, int* at) const
{
    WidthBound& bound = widthBound(m_view);
    const int n = m_model->RowCount();
    // The cells that may be the widest, measured widest bound first until no bound left reaches the
    // widest measured; each keeps its characters and extra as read (a long list's cells are not
    // looked up again in the order of their bounds).
    struct Open {
        int need; // bound of the need
        int extra;
        ListCellChars text;
        int row;
    };
    std::vector<Open> open;
    int best = 0, bestAt = -1, top = -1;
    QString scratch;
    for (int r = std::max(0, from); r < n; ++r) {
        const int extra = cells ? cellExtra(r, col) : 0;
        const ListCellChars text = m_model->Cell(r, col);
        if (text.n == 0) {
            if (extra > best) {
                best = extra;
                bestAt = r;
            }
            continue;
        }
        const int b = bound.of(text);
        const int need = b < 0 ? INT_MAX : extra + b;
        if (need <= best)
            continue;
        if (top < 0 || need > open[size_t(top)].need)
            top = int(open.size());
        open.push_back({need, extra, text, r});
    }
    auto measure = [&](const Open& o) {
        const QStringView text = ListModel::TextView(o.text, scratch);
        int width = bound.kept(text);
        if (width < 0) {
            // shaping costs more than the tighter bound
            const int tight = bound.tight(text);
            if (tight >= 0 && o.extra + tight <= best)
                return;
            width = bound.advance(text);
        }
        const int w = o.extra + width;
        if (w > best) {
            best = w;
            bestAt = o.row;
        }
    };
    if (top >= 0) {
        measure(open[size_t(top)]);
        open[size_t(top)].need = 0;
        std::erase_if(open, [&](const Open& o) { return o.need <= best; });
        std::sort(open.begin(), open.end(), [](const Open& a, const Open& b) { return a.need > b.need; });
        for (const Open& o : open) {
            if (o.need <= best)
                break;
            measure(o);
        }
    }
    if (at)
        *at = bestAt;
    return best;
}

cListView::MeasureKey cListView::measureKey() const
{
    const mImageList::ImageList* il = m_images[LVSIL_SMALL].data();
    return {m_view->font(), m_view->logicalDpiX(), m_exStyle & (LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES), il,
            il ? il->ImageSize().width() : 0, il ? il->Count() : 0};
}

cListView::MeasuredColumn& cListView::measured(int col)
{
    MeasureKey key = measureKey();
    if (!(key == m_measureKey)) {
        m_measured.clear();
        m_measureKey = std::move(key);
    }
    if (m_measured.size() < size_t(ColumnsCount()))
        m_measured.resize(size_t(ColumnsCount()));
    MeasuredColumn& m = m_measured[size_t(col)];
    if (m.upto > m_model->RowCount())
        m = MeasuredColumn();
    return m;
}

int cListView::measuredNeed(int col)
{
    MeasuredColumn& m = measured(col);
    const int n = m_model->RowCount();
    if (m.upto < n) {
        int at = -1;
        const int w = widestNeed(col, m.upto, true, &at);
        if (at >= 0 && (m.at < 0 || w > m.need)) {
            m.need = w;
            m.at = at;
        }
        m.upto = n;
    }
    return m.need;
}

int cListView::fitNeed(int col, int from)
{
    MeasuredColumn& m = measured(col);
    const int n = m_model->RowCount();
    if (m.upto == from) {
        // the rows to fit are the ones the measure lacks: one pass serves both
        int at = -1;
        const int w = widestNeed(col, from, true, &at);
        if (at >= 0 && (m.at < 0 || w > m.need)) {
            m.need = w;
            m.at = at;
        }
        m.upto = n;
        return w;
    }
    // the widest cell among the rows to fit is the column's widest; or none is wider than the
    // column's own width when its widest is not
    if (m.upto == n || m_useRoom) {
        const int need = measuredNeed(col);
        const auto s = m_spread.find(col);
        if (m.at >= from || need <= ColumnPixels(col) - (s == m_spread.end() ? 0 : s->second))
            return need;
    }
    return widestNeed(col, from, true);
}

int cListView::cellMeasure(int row, int col) const
{
    const int extra = cellExtra(row, col);
    const ListCellChars text = m_model->Cell(row, col);
    if (text.n == 0)
        return extra;
    QString scratch;
    return extra + widthBound(m_view).advance(ListModel::TextView(text, scratch));
}

void cListView::cellMeasuredAgain(int row, int col)
{
    if (!m_view || col < 0 || size_t(col) >= m_measured.size() || row >= m_measured[size_t(col)].upto)
        return;
    if (!(measureKey() == m_measureKey)) {
        m_measured.clear();
        return;
    }
    MeasuredColumn& m = m_measured[size_t(col)];
    const int w = cellMeasure(row, col);
    if (w >= m.need) {
        m.need = w;
        m.at = row;
    } else if (row == m.at) {
        m = MeasuredColumn(); // the widest narrowed: the column is measured again when asked
    }
}

void cListView::rowMeasuresMoved(int row, bool inserted)
{
    for (size_t c = 0; c < m_measured.size(); ++c) {
        MeasuredColumn& m = m_measured[c];
        if (row >= m.upto)
            continue;
        if (inserted) {
            ++m.upto;
            if (m.at >= row)
                ++m.at;
            cellMeasuredAgain(row, int(c));
        } else if (m.at == row) {
            m = MeasuredColumn(); // the widest left
        } else {
            --m.upto;
            if (m.at > row)
                --m.at;
        }
    }
}

int cListView::NeededColumnWidth(int iColumn) const
{
    if (!m_view || !m_model || iColumn < 0 || iColumn >= ColumnsCount())
        return 0;
    return widestNeed(iColumn, 0, true);
}

void cListView::noteFill(int row)
{
    if (m_fitColumns.empty()) {
        noteRoom();
        return;
    }
    m_fitFrom = m_fitFrom < 0 ? row : std::min(m_fitFrom, row);
    if (m_fitPending)
        return;
    m_fitPending = true;
    // After the fill: the window sets a row's texts and pictures after adding it.
    QTimer::singleShot(0, this, [this] { fitColumns(); });
}

void cListView::fitColumns()
{
    m_fitPending = false;
    const int from = m_fitFrom;
    m_fitFrom = -1;
    if (!m_view || !m_model || from < 0)
        return;
    const int n = m_model->RowCount();
    for (int c : m_fitColumns) {
        if (c >= ColumnsCount() || ColumnPixels(c) <= 0 || m_view->header()->isSectionHidden(c)
            || userWidth(c))
            continue;
        const int w = from < n ? fitNeed(c, from) : 0;
        if (w > ColumnPixels(c) - (m_spread.count(c) ? m_spread[c] : 0))
            setColumnPixels(c, w);
    }
    noteRoom();
}

void cListView::UseRoomForCutTexts(bool on)
{
    m_useRoom = on;
    if (!m_view)
        return;
    if (on) {
        m_view->viewport()->installEventFilter(this);
    } else {
        m_view->viewport()->removeEventFilter(this);
        m_spreading = true;
        for (const auto& [col, added] : m_spread)
            if (col < ColumnsCount())
                setColumnPixels(col, ColumnPixels(col) - added);
        m_spreading = false;
        m_spread.clear();
    }
    noteRoom();
}

void cListView::noteRoom()
{
    if (!m_useRoom || m_roomPending)
        return;
    m_roomPending = true;
    // once the fill or the sizing is over
    QTimer::singleShot(0, this, [this] { spreadRoom(); });
}

void cListView::spreadRoom()
{
    m_roomPending = false;
    if (!m_useRoom || !m_view || !m_model)
        return;
    QHeaderView* h = m_view->header();
    const int n = ColumnsCount();
    std::vector<int> own(size_t(n), 0);
    int sum = 0;
    for (int c = 0; c < n; ++c) {
        if (h->isSectionHidden(c))
            continue;
        const auto s = m_spread.find(c);
        own[size_t(c)] = std::max(0, ColumnPixels(c) - (s == m_spread.end() ? 0 : s->second));
        sum += own[size_t(c)];
    }
    int room = m_view->viewport()->width() - sum;
    // A column of the user's width, a hidden or a fixed one keeps its width; of the others, one
    // whose every cell is empty may give its width down to what its head needs.
    auto ownWidth = [&](int c) {
        return own[size_t(c)] <= 0 || h->isSectionHidden(c) || userWidth(c)
            || h->sectionResizeMode(c) != QHeaderView::Interactive || m_model->RowCount() == 0;
    };
    // Read from the measure as far as it goes, then from the cells until one shows something: a
    // list with no empty column measures no column here, and an empty one has no text to measure.
    auto empty = [&](int c) {
        const MeasuredColumn& m = measured(c);
        if (m.need > kCellMargins)
            return false;
        for (int r = m.upto, rows = m_model->RowCount(); r < rows; ++r)
            if (m_model->Cell(r, c).n > 0 || cellExtra(r, c) > kCellMargins)
                return false;
        return measuredNeed(c) <= kCellMargins;
    };
    std::vector<int> spare(size_t(n), 0);
    int spares = 0;
    for (int c = 0; c < n; ++c)
        if (!ownWidth(c) && empty(c)) {
            spare[size_t(c)] = std::max(0, own[size_t(c)] - h->sectionSizeHint(c));
            spares += spare[size_t(c)];
        }
    // The texts cut, left to right, take the room right of the last column, then the empty
    // columns' width.
    int left = std::max(0, room) + spares;
    int taken = 0;
    std::map<int, int> spread;
    for (int c = 0; c < n && left > 0; ++c) {
        if (ownWidth(c))
            continue;
        const int give = std::min(left, measuredNeed(c) - own[size_t(c)]);
        if (give > 0) {
            spread[c] = give;
            left -= give;
            taken += give;
        }
    }
    // what the room does not cover the empty columns give, the rightmost first
    for (int c = n - 1, need = taken - std::max(0, room); c >= 0 && need > 0; --c) {
        const int give = std::min(need, spare[size_t(c)]);
        if (give > 0) {
            spread[c] = -give;
            need -= give;
        }
    }
    if (spread == m_spread)
        return;
    m_spreading = true;
    for (int c = 0; c < n; ++c) {
        const auto s = spread.find(c);
        const int want = own[size_t(c)] + (s == spread.end() ? 0 : s->second);
        if (!h->isSectionHidden(c) && own[size_t(c)] > 0 && ColumnPixels(c) != want)
            setColumnPixels(c, want);
    }
    m_spreading = false;
    m_spread = std::move(spread);
}
