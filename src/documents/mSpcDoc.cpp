#include "documents/mSpcDoc.h"

#include "documents/clsWord.h"

#include "import/mImport.h"

#include "controls/cListView.h"
#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "specedit/mMain_Sign.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QDate>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <limits>

namespace mSpcDoc {

namespace {

const QString CR = QStringLiteral("\r");

// The marks a line of a cell that the form wrapped begins with (see WrapText).
const QString kLineGoesOn = QString(QChar(0x200B));
const QString kWordGoesOn = QString(QChar(0x2060));

// A text typed into the document as it is looked up and stored: a paragraph or line break reads as
// a blank, no control character is kept.
QString Norm(const QString& Text) { return mImport::CleanText(Text); }

QString ErrText(const std::exception& e)
{
    if (auto* d = dynamic_cast<const docx::Error*>(&e)) return d->text();
    return mMain::ErrDescription(e);
}

int ErrNumber(const std::exception& e)
{
    if (auto* d = dynamic_cast<const docx::Error*>(&e)) return d->number();
    if (auto* o = dynamic_cast<const osl::Error*>(&e)) return o->number();
    return 0;
}

// A quantity as a number: the locale's decimal separator, and "." or "," whichever the user typed.
bool ToNumber(const QString& Text, double& Value)
{
    QString t = Text.trimmed();
    if (t.isEmpty()) return false;
    t.replace(QChar(Ses().DecSep ? Ses().DecSep : '.'), QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    Value = c.toDouble(t, &ok);
    return ok && std::isfinite(Value);
}

// Nearest integer, halves to the even neighbour, within the 16-bit range; else the run-time overflow.
int ToInt16(double Value)
{
    const double r = std::nearbyint(Value);
    if (r < -32768.0 || r > 32767.0) throw osl::Error(6, QStringLiteral("Переполнение"));
    return int(r);
}

qint64 ToInt32(double Value)
{
    const double r = std::nearbyint(Value);
    if (r < -2147483648.0 || r > 2147483647.0) throw osl::Error(6, QStringLiteral("Переполнение"));
    return qint64(r);
}

void WriteBookmark(docx::Document& Doc, const QString& Name, const QString& Text, double FontSize = 0)
{
    docx::Range r = Doc.bookmark(Name).range();
    r.setText(Text);
    if (FontSize > 0) r.setFontSize(FontSize);
    Doc.addBookmark(Name, r);
}

// The names the reader accepts, with the extension the program always used or that of our .dotx.
enum class TplKind { None, Group, GroupNext, Single };

TplKind KindOfTemplate(const QString& Name)
{
    for (const char* ext : {".dot", ".dotx"}) {
        if (Name == QStringLiteral("Гр_Спец_10") + QLatin1String(ext)) return TplKind::GroupNext;
        if (Name == QStringLiteral("Гр_Спец") + QLatin1String(ext)) return TplKind::Group;
        if (Name == QStringLiteral("Спец") + QLatin1String(ext)) return TplKind::Single;
    }
    return TplKind::None;
}

// A bookmark's text; an empty bookmark gives the text of the paragraph that holds it, where an
// office suite puts what the user typed at it.
QString MarkText(docx::Document& Doc, const QString& Name)
{
    const docx::Range r = Doc.bookmark(Name).range();
    const QString t = r.text();
    return t.isEmpty() ? r.paragraphText() : t;
}

// The template a document was made from: the attached one, or, when the document names none (as
// office suites that do not keep template names save it), the mark our templates leave in it.
QString TemplateOf(docx::Document& Doc)
{
    const QString attached = Doc.attachedTemplate();
    if (KindOfTemplate(attached) != TplKind::None) return attached;
    if (!attached.startsWith(QStringLiteral("Normal."), Qt::CaseInsensitive)) return attached;
    const QString mark = Doc.customProperty(QString::fromLatin1(clsWord::kTemplateMark));
    return KindOfTemplate(mark) != TplKind::None ? mark : attached;
}

// ---------------------------------------------------------------- the form's rows

// The width of a text in the form's font (the templates' Times New Roman, of Liberation Serif's
// metrics) at Points, in twips. Where that font is missing, a wide estimate of every character.
double TextTwips(const QString& Text, double Points)
{
    struct Metrics {
        QFontMetricsF fm{QFont()};
        bool found = false;
    };
    static const Metrics m = [] {
        QFont f(QStringLiteral("Liberation Serif"));
        f.setPixelSize(1000);  // widths per thousand of the size, whatever the screen
        Metrics out{QFontMetricsF(f), false};
        out.found = QFontInfo(f).family().startsWith(QStringLiteral("Liberation Serif"), Qt::CaseInsensitive);
        return out;
    }();
    constexpr double kTwipsPerPoint = 20.0;
    if (!m.found) return Text.size() * 0.65 * Points * kTwipsPerPoint;
    return m.fm.horizontalAdvance(Text) / 1000.0 * Points * kTwipsPerPoint;
}

// The lines a cell's text takes in Width twips: broken at blanks, a word longer than a line after a
// comma, dash, slash or semicolon, else where it no longer fits. Every line after the first begins
// with a mark of no width that tells the reader how it goes on from the line above: a zero-width
// space where the break took a blank, a word joiner where it cut a word.
QStringList WrapText(const QString& Text, double Width, double Points)
{
    QStringList lines;
    QString rest = Text.trimmed();
    QString mark;
    while (!rest.isEmpty()) {
        if (Width <= 0 || TextTwips(rest, Points) <= Width) {
            lines << mark + rest;
            break;
        }
        int lo = 1, hi = int(rest.size()) - 1;  // the longest beginning that fits (at least one character)
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (TextTwips(rest.left(mid), Points) <= Width) lo = mid;
            else hi = mid - 1;
        }
        const int fit = lo;
        int cut = int(rest.lastIndexOf(QLatin1Char(' '), fit));
        int next = cut + 1;
        const bool inWord = cut <= 0;
        if (inWord) {
            cut = -1;
            for (int i = fit - 1; i > 0 && cut < 0; --i)
                if (QStringLiteral(",-/;").contains(rest.at(i))) cut = i + 1;
            if (cut < 0) cut = fit;
            next = cut;
        }
        lines << mark + rest.left(cut).trimmed();
        mark = inWord ? kWordGoesOn : kLineGoesOn;
        rest = rest.mid(next).trimmed();
    }
    return lines;
}

// The size a number is typed at so that it stays on one line of its cell: the form's size, or less.
double NumberPoints(const QString& Text, double Width, double Points)
{
    const double need = TextTwips(Text, Points);
    if (Width <= 0 || need <= Width) return Points;
    constexpr double kSmallest = 4.0;
    return std::max(kSmallest, std::floor(Points * Width / need * 2.0) / 2.0);
}

// The form's rows of one written row: a text that does not fit its cell goes on in the same column
// of the next rows; the quantities stand in the first. Width(c) gives the room of column c in twips.
std::vector<DocRow> FormRows(const DocRow& Row, const std::function<double(int)>& Width, double Points)
{
    static const int kTextCols[] = {1, 2, 3, 4, 5, 16};
    std::vector<QStringList> parts(Row.size());
    size_t n = 1;
    for (int c : kTextCols) {
        if (size_t(c) >= Row.size()) continue;
        parts[size_t(c)] = WrapText(Row[size_t(c)], Width(c), Points);
        n = std::max(n, size_t(parts[size_t(c)].size()));
    }
    std::vector<DocRow> out(n, DocRow(Row.size()));
    out[0] = Row;
    for (size_t k = 0; k < n; ++k) {
        out[k][0] = Row[0];  // a heading's lines are all typed as a heading
        for (int c : kTextCols)
            if (size_t(c) < Row.size()) out[k][size_t(c)] = parts[size_t(c)].value(qsizetype(k));
    }
    return out;
}

// A refused reading: the message is shown by the caller.
struct Refusal {
    QString Text;
    int Icon = 0;
};

}  // namespace

// ---------------------------------------------------------------- writing

namespace {

// A bookmark in a text box of the frame (the decimal number along the binding margin) is typed at
// a size that keeps it on one line of the box: broken, it reads as two numbers.
void WriteFitted(docx::Document& Doc, const QString& Name, const QString& Text)
{
    WriteBookmark(Doc, Name, Text);
    docx::Range r = Doc.bookmark(Name).range();
    const double points = r.fontSize();
    const int room = r.boxLength();
    if (points <= 0 || room <= 0) return;
    // What the word processors' own measure may add to ours is kept free.
    constexpr double kSafety = 0.92;
    if (const double p = NumberPoints(Text, room * kSafety, points); p < points) r.setFontSize(p);
}

// The form ends on the sheet of its last written line: empty rows after it fill that sheet to its
// title block and no further sheet, so that no sheet holds only the frame and the sheet count is
// the one printed. The rows a sheet holds come from the template (clsWord::kSheetRowsMark); a
// template that does not give them keeps its rows. Sel stands in the spare row below the lines.
void EndOnLastSheet(docx::Document& Doc, docx::Table& Table, docx::Selection& Sel)
{
    const QStringList given = Doc.customProperty(QLatin1String(clsWord::kSheetRowsMark)).split(QLatin1Char(' '));
    bool okFirst = false, okFurther = false;
    const int first = given.value(0).toInt(&okFirst), further = given.value(1).toInt(&okFurther);
    if (!okFirst || !okFurther || first < 1 || further < 1) return;
    int last = 0;  // the last row with a text
    for (int r = Table.rowsCount(); r >= 1 && !last; --r)
        for (int c = 1; c <= Table.columnsCount() && !last; ++c)
            if (!mImport::CleanText(Table.cellText(r, c)).trimmed().isEmpty()) last = r;
    int keep = first;
    while (keep < last) keep += further;
    if (Table.rowsCount() < keep && Sel.inTable()) Sel.insertRows(keep - Table.rowsCount());
    for (int r = Table.rowsCount(); r > keep; --r) Table.deleteRow(r);
}

}  // namespace

std::vector<DocRow> FillDocRows(const cListView& LV, int FirstCol, int LastIspCol, int NotesCol)
{
    const int n = LV.count();
    std::vector<DocRow> rows(size_t(n), DocRow(17));
    const int lastCol = std::min(FirstCol + 9, std::min(LastIspCol, NotesCol - 1));
    for (int r = 0; r < n; ++r) {
        DocRow& a = rows[size_t(r)];
        a[0] = LV.ItemCaption(r);
        a[1] = LV.ItemText(4, r);
        a[3] = LV.ItemText(5, r);
        a[4] = LV.ItemText(6, r);
        a[5] = LV.ItemText(7, r);
        if (r > 0 && LV.ItemText(5, r - 1) == a[3]) a[3].clear();
        bool hasData = a[0] == QLatin1String("_");
        for (int c = FirstCol; c <= lastCol; ++c) {
            a[size_t(6 + c - FirstCol)] = LV.ItemText(c, r);
            if (!a[size_t(6 + c - FirstCol)].isEmpty()) hasData = true;
        }
        if (hasData) {
            a[16] = LV.ItemText(NotesCol, r);
        } else {
            for (int c = 0; c <= 5; ++c) a[size_t(c)].clear();
        }
    }
    // A heading whose section has no data in this document is written empty.
    int heading = -1;
    bool sectionHasData = false;
    auto closeSection = [&]() {
        if (heading >= 0 && !sectionHasData) rows[size_t(heading)][5].clear();
    };
    for (int r = 0; r < n; ++r) {
        if (rows[size_t(r)][0] == QLatin1String("_")) {
            closeSection();
            heading = r;
            sectionHasData = false;
            continue;
        }
        for (int c = 6; c <= 15 && !sectionHasData; ++c)
            if (!rows[size_t(r)][size_t(c)].isEmpty()) sectionHasData = true;
    }
    closeSection();
    return rows;
}

QStringList Spc2DOC(const cListView& LV, int FirstIspCol, int LastIspCol, int NotesCol, const SpcDocSel& Sel)
{
    QStringList written, unopened;
    docx::Document* current = nullptr;
    QString currentName;
    try {
        if (!Ses().WordApp) Ses().WordApp = std::make_shared<clsWord>();
        const QString today = mLog::GuardDateText(mLog::CurrentTime().date());
        for (int b = 0;; ++b) {
            const int f = FirstIspCol + 10 * b;
            const std::vector<DocRow> rows = FillDocRows(LV, f, LastIspCol, NotesCol);
            Ses().WordApp->CreateDOC(b == 0 ? QStringLiteral("Гр_Спец.dot") : QStringLiteral("Гр_Спец_10.dot"));
            docx::Document& doc = Ses().WordApp->ActiveDocument();
            current = &doc;
            currentName = Sel.BasePN + (b > 0 ? QStringLiteral("_%1").arg(b + 1) : QString());
            const bool hasDateGen = doc.bookmarkNames().contains(QStringLiteral("DateGen"));

            for (const char* name : {"DecN_V1", "DecN_N1", "DecN_N2", "DecN_V2"})
                WriteFitted(doc, QLatin1String(name), Sel.BasePN);
            if (b == 0) {
                QString inner;
                mMain::SplitBracketNote(Sel.BaseName, &inner);
                WriteBookmark(doc, QStringLiteral("Naim"), inner.trimmed());
                WriteFitted(doc, QStringLiteral("Primen"), Sel.BasePrimen);
                std::array<QString, 3> signers;
                mMain::GetSignature(Sel.BaseID, &signers);
                WriteBookmark(doc, QStringLiteral("Razrab"), signers[0]);
                WriteBookmark(doc, QStringLiteral("Prov"), signers[1]);
                WriteBookmark(doc, QStringLiteral("Utv"), signers[2]);
                if (hasDateGen) WriteBookmark(doc, QStringLiteral("DateGen"), today);
                doc.addVariable(QStringLiteral("oslDateGen"), today);
            }
            for (int j = 0; j <= 9 && f + j <= LastIspCol && f + j < NotesCol; ++j) {
                const QString head = LV.ColumnText(f + j);
                const QString isp = head == QLatin1String("-") ? head : head.mid(1);
                WriteBookmark(doc, QStringLiteral("Isp0%1_1").arg(j), isp);
                WriteBookmark(doc, QStringLiteral("Isp0%1_2").arg(j), isp);
                const int k = f + j - FirstIspCol;
                WriteBookmark(doc, QStringLiteral("Kod%1").arg(j), k < Sel.Names.size() ? Sel.Names[k] : QString(), 6);
            }

            docx::Selection& sel = Ses().WordApp->Selection();
            sel.startOf(docx::wdCell);
            sel.moveDown(docx::wdLine, 3);
            sel.insertRows(1);
            // The room of each column of the form, and the size its rows are typed at.
            const std::vector<docx::Table> tables = sel.tables();
            constexpr double kFormPoints = 10.0;
            double points = kFormPoints;
            std::vector<double> room(17, 0.0);
            if (!tables.empty()) {
                const docx::Table& t = tables.front();
                if (const double p = t.cellFontSize(sel.row(), 5); p > 0) points = p;
                // What the word processors' own measure may add to ours is kept free.
                constexpr double kSafety = 0.92;
                const int margins = t.cellMargins();
                for (int c = 1; c <= 16; ++c)
                    if (const int w = t.columnWidth(c); w > 0) room[size_t(c)] = std::max(1.0, (w - margins) * kSafety);
            }
            const auto width = [&room](int c) { return room[size_t(c)]; };
            for (const DocRow& written : rows) {
                for (const DocRow& row : FormRows(written, width, points)) {
                    sel.insertRows(1);
                    for (int c = 1; c <= 16; ++c) {
                        if (c == 5 && row[0] == QLatin1String("_")) {
                            sel.setFontUnderline(docx::wdUnderlineSingle);
                            sel.setParagraphAlignment(docx::wdAlignParagraphCenter);
                        }
                        // A number never wraps: one too wide for its cell is typed smaller.
                        if (c >= 6 && c <= 15 && !row[size_t(c)].isEmpty()) {
                            const double p = NumberPoints(row[size_t(c)], width(c), points);
                            if (p < points) sel.setFontSize(p);
                        }
                        sel.typeText(row[size_t(c)]);
                        sel.moveRight(docx::wdCell);
                    }
                }
            }
            if (!tables.empty()) {
                docx::Table t = tables.front();
                EndOnLastSheet(doc, t, sel);
            }
            // A document the desktop does not open is saved all the same: no error, no second save.
            QString notOpened;
            written << Ses().WordApp->ShowDocument(doc, currentName, &notOpened);
            current = nullptr;
            if (!notOpened.isEmpty()) unopened << notOpened;
            Ses().WordApp->CloseDOC(doc);
            if (f + 10 > LastIspCol) break;
        }
    } catch (const std::exception& e) {
        // The document stopped half-way is kept and shown as far as it was written.
        if (current && Ses().WordApp) {
            try {
                QString notOpened;
                written << Ses().WordApp->ShowDocument(*current, currentName, &notOpened);
                if (!notOpened.isEmpty()) unopened << notOpened;
            } catch (const std::exception&) {
            }
            Ses().WordApp->CloseDOC(*current);
        }
        ui::MsgBox(ErrText(e), ui::vbCritical, QStringLiteral("FrmSpc:Spc2DOC"));
    }
    // Written is done: where the files are is information, not a warning.
    if (!unopened.isEmpty())
        ui::MsgBox(unopened.join(QLatin1Char('\r')), ui::vbInformation);
    return written;
}

// ---------------------------------------------------------------- reading

QString NormalDecN(const QString& Text)
{
    // Breaks and other control characters typed into the number are no part of it.
    const QString t = mImport::CleanText(Text);
    if (t.isEmpty()) return {};
    int F = 0, D = 0, dots = 0, dashes = 0;
    const bool org = t[0] == QChar(0x0429) || t[0] == QChar(0x0449);  // "Щ", "щ"
    QString out;
    for (int pos = 1; pos <= t.size(); ++pos) {
        const QChar c = t[pos - 1];
        if (c == QChar(7) || c == QChar(13) || c == QLatin1Char(' ')) continue;
        if (c == QLatin1Char('-') || c == QChar(0x2013)) {
            if (F) {
                out += QLatin1Char('-');
                ++dashes;
            }
            continue;
        }
        if (c == QLatin1Char('.')) {
            if (F) {
                out += c;
                D = pos;
                ++dots;
            }
            continue;
        }
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out += c;
            if (!F) F = pos;
            continue;
        }
        if (F && D) out += c;
    }
    if (dots > 2 || dashes > 1 || !F || (D - F != 5 && D - F != 6)) return {};
    return org ? QStringLiteral("ЩЖ") + out : out;
}

namespace {

// The title block: DocPN, DocKN and DocRazrab (the reading state is reset first).
void ReadTitleBlock(docx::Document& Doc, TplKind Kind, SpcDocState& St)
{
    St.DocPN.clear();
    St.DocKN.clear();
    St.DocRazrab.clear();
    St.DocForm.clear();
    St.NoIspInBase = false;
    for (const QString& name : Doc.bookmarkNames()) {
        if (name == QLatin1String("Naim")) St.DocKN = Norm(MarkText(Doc, name));
        else if (name == QLatin1String("DecN_N1")) St.DocPN = NormalDecN(MarkText(Doc, name));
        else if (name == QLatin1String("Razrab")) St.DocRazrab = Norm(MarkText(Doc, name));
    }
    if (Kind == TplKind::GroupNext && !St.DocPN.isEmpty()) {
        qint64 classId = 0;
        QString kn;
        if (mAPI::FindItemID(0, QStringLiteral("PartNumb"), St.DocPN, true, &classId, &kn)) {
            // The base's common name: the bracketed part when the base is named like an execution.
            QString inner;
            mMain::SplitBracketNote(kn, &inner);
            St.DocKN = inner.trimmed();
        } else {
            // Executions of a base that is not in the database: nothing is read, nothing can be saved.
            throw Refusal{QStringLiteral("Для закачки исполнений старше -09") + CR + St.DocPN +
                              QStringLiteral(" должен быть в Базе "),
                          ui::vbCritical};
        }
    }
}

// The executions of a group document; see the result codes in the caller.
int GetIspFromDoc(docx::Document& Doc, SpcDocState& St)
{
    St.IspCols.clear();
    St.IspHeads.clear();
    St.IspKN.clear();
    St.NoIspInBase = true;
    const QString bracket = QStringLiteral(" [") + St.DocKN + QLatin1Char(']');
    QStringList existing;
    bool anyText = false;
    try {
        for (int k = 0; k <= 9; ++k) {
            const QString T = Norm(MarkText(Doc, QStringLiteral("Isp0%1_1").arg(k)));
            if (T.isEmpty()) continue;
            anyText = true;
            const QString pn = T == QLatin1String("-") ? St.DocPN : St.DocPN + QLatin1Char('-') + T;
            const qint64 id = mAPI::FindItemID(0, QStringLiteral("PartNumb"), pn);
            if (id) {
                St.NoIspInBase = false;
                if (!mSpcEdit::IsSpcEmpty(id, 1)) {
                    existing << pn;
                    continue;
                }
            }
            St.IspCols.push_back(k + 6);
            St.IspHeads << T;
            St.IspKN << Norm(MarkText(Doc, QStringLiteral("Kod%1").arg(k)) + bracket);
        }
    } catch (const std::exception& e) {
        if (ErrNumber(e) == docx::errNoSuchMember && dynamic_cast<const docx::Error*>(&e)) return -2;
        ui::MsgBox(QString::number(ErrNumber(e)) + CR + ErrText(e), ui::vbCritical, QStringLiteral("FrmSpc:GetIspFromDoc"));
        return -4;
    }
    if (!anyText) return -1;
    if (St.IspCols.empty()) return -3;
    if (!existing.isEmpty()) {
        QString text;
        for (const QString& pn : existing) text += pn + CR;
        ui::MsgBox(text + CR + QStringLiteral("уже имеются в Базе"));
    }
    return int(St.IspCols.size()) - 1;
}

// The section headings of the form, exactly as typed in the name column.
bool IsHeading(const QString& Name)
{
    static const QStringList headings = {QStringLiteral("Документация"), QStringLiteral("Сборочные единицы"),
                                         QStringLiteral("Детали"), QStringLiteral("Прочие изделия"),
                                         QStringLiteral("Материалы"), QStringLiteral("Комплекты"),
                                         QStringLiteral("Стандартные изделия")};
    return headings.contains(Name);
}

// A row that names its line in a message.
QString RowName(int Row, const QString& Name)
{
    return QStringLiteral("Строка %1 таблицы: ").arg(Row) + Name;
}

// The table walk; throws Refusal for a failed check.
class TableWalk {
public:
    TableWalk(cListView& LV, SpcDocState& St, docx::Table& T) : LV(LV), St(St), T(T)
    {
        C = T.columnsCount();
        R = T.rowsCount();
        nIsp = int(St.IspCols.size());
        notesCol = kFirstIspCol + nIsp;
        used.assign(size_t(nIsp), {});
    }

    bool missing = false;

    void Run()
    {
        JoinWrappedRows();
        for (int f = 1; f <= R; ++f) {
            if (goesOn[size_t(f)]) continue;  // read with its line above
            T.selectRow(f);
            const QString name = Cell(f, 5);
            if (name.isEmpty()) continue;
            if (ApplyHeading(name)) continue;
            // A group's name over its lines (a name alone, no number, no position, no quantity) is
            // no line of the specification.
            if (name != QStringLiteral("Сборочный чертеж") && IsGroupName(f)) continue;
            const QString notes = Cell(f, C);
            QString position = Cell(f, 3);
            if (position.isEmpty()) position = carried;
            const int r = LV.AddItem(QString(), -1, mSpcEdit::kIconNone);
            while (St.RowRefDes.size() <= r) St.RowRefDes << QString();
            while (St.RowMU.size() <= r) St.RowMU << QString();
            St.RowRefDes[r].clear();
            St.RowMU[r].clear();
            LV.EnsureVisible(r);
            LV.Refresh();
            bool keep = true;
            if (kits) KitRow(f, r, name, notes);
            else if (materials) MaterialRow(f, r, name, notes, position);
            else if (purchased) keep = PurchasedRow(f, r, name, notes, position);
            else if (assemblies || parts) OwnRow(f, r, name, notes, position);
            else if (documents) DocumentRow(f, r, name, position);
            else throw Refusal{QStringLiteral("В спецификации не найден раздел Документация")};
            if (!keep) {
                LV.RemoveItem(r);
                continue;
            }
            carried = kits ? QStringLiteral("0") : position;
        }
    }

private:
    cListView& LV;
    SpcDocState& St;
    docx::Table& T;
    int C = 0, R = 0, nIsp = 0, notesCol = 0;
    std::vector<QSet<QString>> used;  // per execution: the positions taken so far
    QString carried;
    int typeCode = 0;
    bool documents = false, assemblies = false, parts = false, purchased = false, materials = false, kits = false;

    std::vector<bool> goesOn;                      // per table row: it goes on with the line above
    std::map<std::pair<int, int>, QString> joined;  // a cell with the text of the rows it goes on in
    QHash<QString, std::pair<QString, QString>> units;  // a typed unit: its name and group in the database

    QString Raw(int f, int c) const
    {
        const auto j = joined.find({f, c});
        return j != joined.end() ? j->second : T.cellText(f, c);
    }
    QString Cell(int f, int c) const { return Norm(Raw(f, c)); }

    // The rows the form wrapped a line's texts into: a row whose texts begin with the marks the
    // writer puts (see WrapText) and that has no position and no quantity goes on with the line
    // above; its texts are joined into that line's cells, with a blank or none as its marks say.
    // A section heading takes no rows of another line.
    void JoinWrappedRows()
    {
        static const int kTextCols[] = {1, 3, 4, 5};
        goesOn.assign(size_t(R + 1), false);
        int line = 0;  // the row of the line that rows may go on with, 0 when none
        for (int f = 1; f <= R; ++f) {
            QString raw[5];
            bool marked = false, any = false;
            for (int k = 0; k < 5; ++k) {
                raw[k] = T.cellText(f, k < 4 ? kTextCols[k] : C);
                const bool text = !Norm(raw[k]).isEmpty();
                any = any || text;
                if (text && (raw[k].startsWith(kLineGoesOn) || raw[k].startsWith(kWordGoesOn))) marked = true;
            }
            bool counted = !Norm(raw[1]).isEmpty();
            for (int c = 6; c < C && !counted; ++c) counted = !Norm(T.cellText(f, c)).isEmpty();
            if (marked && !counted && line > 0) {
                goesOn[size_t(f)] = true;
                for (int k = 0; k < 5; ++k) {
                    const QString more = Norm(raw[k]);
                    if (more.isEmpty()) continue;
                    const int c = k < 4 ? kTextCols[k] : C;
                    QString text = Cell(line, c);
                    text += (text.isEmpty() || raw[k].startsWith(kWordGoesOn) ? QString() : QStringLiteral(" ")) + more;
                    joined[{line, c}] = text;
                }
                continue;
            }
            line = any && !IsHeading(Norm(raw[3])) ? f : 0;
        }
    }

    // A name typed alone on its row: no format, position, designation or quantity.
    bool IsGroupName(int f) const
    {
        for (int c : {1, 3, 4})
            if (!Cell(f, c).isEmpty()) return false;
        for (int c = 6; c < C; ++c)
            if (!Cell(f, c).isEmpty()) return false;
        return true;
    }

    QString Qty(int f, int i) const { return Cell(f, St.IspCols[size_t(i)]); }

    bool ApplyHeading(const QString& name)
    {
        if (name == QStringLiteral("Документация")) {
            documents = true;
            typeCode = 0;
            carried.clear();
        } else if (name == QStringLiteral("Сборочные единицы")) {
            assemblies = true;
            documents = false;
            typeCode = 1;
        } else if (name == QStringLiteral("Детали")) {
            parts = true;
            documents = assemblies = false;
            typeCode = 2;
        } else if (name == QStringLiteral("Прочие изделия")) {
            purchased = true;
            documents = assemblies = parts = false;
        } else if (name == QStringLiteral("Материалы")) {
            materials = true;
            documents = assemblies = parts = purchased = false;
            typeCode = 5;
        } else if (name == QStringLiteral("Комплекты")) {
            kits = true;
            documents = assemblies = parts = purchased = materials = false;
            typeCode = 6;
        } else if (name == QStringLiteral("Стандартные изделия")) {
            throw Refusal{QStringLiteral("Раздел 'Стандартные изделия' не закачивается") + CR + CR +
                          QStringLiteral("Перенесите все компоненты в раздел 'Прочие изделия'")};
        } else {
            return false;
        }
        return true;
    }

    static QString M14() { return QStringLiteral("Количество должно быть положительным целым числом"); }
    static QString M15() { return QStringLiteral("Количество должно быть положительным числом"); }
    static QString M16() { return QStringLiteral("Отсутствует позиция по сборочному чертежу"); }

    int WholeQty(const QString& q, const QString& refusal) const
    {
        double v = 0;
        if (!ToNumber(q, v)) throw Refusal{M14()};
        const int n = ToInt16(v);
        if (n <= 0) throw Refusal{refusal};
        return n;
    }

    // Test: refuse a position used by an earlier row in the execution; always record it. An empty
    // position is left to the caller's own check.
    void PositionCheck(int i, const QString& position, bool test)
    {
        if (position.isEmpty()) return;
        QSet<QString>& taken = used[size_t(i)];
        if (test && taken.contains(position)) throw Refusal{QStringLiteral("Повторение позиции в закачиваемой спецификации")};
        taken.insert(position);
    }

    // The designation of an own row: a number the form takes, else the row is refused by its name.
    QString Designation(int f, const QString& name) const
    {
        const QString decN = NormalDecN(Raw(f, 4));
        if (decN.isEmpty())
            throw Refusal{RowName(f, name) + CR + CR + QStringLiteral("Обозначение «") + Cell(f, 4) +
                          QStringLiteral("» не является децимальным номером")};
        return decN;
    }

    // A note the line keeps: no longer than the database holds it.
    QString LineNote(int f, const QString& name, const QString& note) const
    {
        constexpr int kNoteSize = 50;
        if (note.size() > kNoteSize)
            throw Refusal{RowName(f, name) + CR + CR + QStringLiteral("Примечание длиннее %1 знаков").arg(kNoteSize)};
        return note;
    }

    // An own row with "*" for its format: the notes begin with the format, the rest is the note.
    static void SplitFormat(const QString& notes, QString& format, QString& note)
    {
        const qsizetype blank = notes.indexOf(QLatin1Char(' '));
        format = blank < 0 ? notes : notes.left(blank);
        note = blank < 0 ? QString() : notes.mid(blank + 1);
    }

    void KitRow(int f, int r, const QString& name, const QString& notes)
    {
        LV.ItemText(1, r, QStringLiteral("6"));
        LV.ItemText(5, r, QStringLiteral("0"));
        LV.ItemText(6, r, Designation(f, name));
        LV.ItemText(7, r, name);
        for (int i = 0; i < nIsp; ++i) {
            const QString q = Qty(f, i);
            if (q.isEmpty()) continue;
            WholeQty(q, M15());
            LV.ItemText(kFirstIspCol + i, r, q);
        }
        LV.ItemText(notesCol, r, LineNote(f, name, notes));
    }

    // The unit of a material line: the first word of its notes when it names a unit of the
    // material's kind of measure (the form prints the unit there), else the material's own unit.
    void MaterialRow(int f, int r, const QString& name, const QString& notes, const QString& position)
    {
        if (position.isEmpty()) throw Refusal{M16()};
        LV.ItemText(1, r, QStringLiteral("5"));
        LV.ItemText(5, r, position);
        LV.ItemText(7, r, name);
        for (int i = 0; i < nIsp; ++i) {
            const QString q = Qty(f, i);
            if (q.isEmpty()) continue;
            double v = 0;
            if (!ToNumber(q, v)) throw Refusal{M14()};
            if (v <= 0) throw Refusal{M15()};
            LV.ItemText(kFirstIspCol + i, r, q);
            PositionCheck(i, position, true);
        }
        const qint64 id = mAPI::FindItemID(5, QStringLiteral("PartNumb"), name);
        if (!id) {
            LV.SubItemIconIndex(r, 7, 23);
            missing = true;
            LV.ItemText(notesCol, r, notes);
            return;
        }
        const QString own = mMain::GetFieldByID(QStringLiteral("Material"), id, QStringLiteral("MU"));
        const qsizetype blank = notes.indexOf(QLatin1Char(' '));
        const auto [unit, group] = Unit(blank < 0 ? notes : notes.left(blank));
        QString mu = own, note = notes;
        if (!unit.isEmpty()) {
            if (group.compare(Unit(own).second, Qt::CaseInsensitive) != 0)
                throw Refusal{RowName(f, name) + CR + CR + QStringLiteral("Единица измерения «") + unit +
                              QStringLiteral("» не подходит материалу в «") + own + QStringLiteral("»")};
            mu = unit;
            note = blank < 0 ? QString() : notes.mid(blank + 1);
        }
        St.RowMU[r] = mu;
        LV.ItemText(notesCol, r, LineNote(f, name, note));
    }

    // A unit of the database by a typed name: its own name and its group, empty when none.
    std::pair<QString, QString> Unit(const QString& typed)
    {
        if (typed.isEmpty()) return {};
        const auto u = units.constFind(typed);
        if (u != units.constEnd()) return *u;
        std::pair<QString, QString> found;
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT muName, muGroup FROM MU WHERE muName = ?"), {typed});
        if (!rs.Eof()) found = {rs.Fields(0).toString().trimmed(), rs.Fields(1).toString().trimmed()};
        units.insert(typed, found);
        return found;
    }

    bool PurchasedRow(int f, int r, const QString& name, const QString& notes, const QString& position)
    {
        // Notes are designators, but on a component the database holds as a designer's purchased
        // one and not as a radio component: there they are a note, as the printed document shows it.
        const bool designersOwn = !notes.isEmpty() && mAPI::FindItemID(3, QStringLiteral("PartNumb"), name)
                               && !mAPI::FindItemID(4, QStringLiteral("PartNumb"), name);
        const int type = notes.isEmpty() || designersOwn ? 3 : 4;
        QString firstQty, lastQty;
        bool any = false;
        for (int i = 0; i < nIsp; ++i) {
            const QString q = Qty(f, i);
            if (q.isEmpty()) continue;
            WholeQty(q, M14());
            if (type == 4 && any && q != firstQty)
                throw Refusal{QStringLiteral("Количество для всех исполнений должно быть одинаково")};
            if (!any) firstQty = q;
            any = true;
            LV.ItemText(kFirstIspCol + i, r, q);
            lastQty = q;
            PositionCheck(i, position, type == 3);
        }
        if (!any) return false;
        if (position.isEmpty()) throw Refusal{M16()};
        QString shown = notes;
        if (type == 4) {
            QString list = notes;
            int count = 0;
            shown = mImport::ExpandRefDes(list, count);
            double v = 0;
            ToNumber(lastQty, v);
            if (count != ToInt32(v))
                throw Refusal{QStringLiteral("Количество компонентов в примечании") + CR + CR +
                              QStringLiteral("не совпадает с количеством в ячейке")};
        } else {
            LineNote(f, name, notes);
        }
        if (!mAPI::FindItemID(type, QStringLiteral("PartNumb"), name)) {
            LV.SubItemIconIndex(r, 7, 23);
            missing = true;
        }
        LV.ItemText(1, r, QString::number(type));
        LV.ItemText(5, r, position);
        LV.ItemText(7, r, name);
        LV.ItemText(notesCol, r, shown);
        St.RowRefDes[r] = shown;
        return true;
    }

    void OwnRow(int f, int r, const QString& name, const QString& notes, const QString& position)
    {
        if (position.isEmpty()) throw Refusal{M16()};
        LV.ItemText(1, r, QString::number(typeCode));
        LV.ItemText(5, r, position);
        LV.ItemText(6, r, Designation(f, name));
        LV.ItemText(7, r, name);
        for (int i = 0; i < nIsp; ++i) {
            const QString q = Qty(f, i);
            if (q.isEmpty()) continue;
            WholeQty(q, M14());
            LV.ItemText(kFirstIspCol + i, r, q);
            PositionCheck(i, position, true);
        }
        QString format = mMain::StripBlanks(Cell(f, 1)), note = notes;
        if (format == QLatin1String("*")) SplitFormat(notes, format, note);
        LV.ItemText(notesCol, r, LineNote(f, name, note));
        LV.ItemText(4, r, format);
    }

    void DocumentRow(int f, int r, const QString& name, const QString& position)
    {
        Q_UNUSED(position);
        const QString decN = NormalDecN(Raw(f, 4));
        QString format = Cell(f, 1), note = Cell(f, C);
        if (format == QLatin1String("*")) SplitFormat(note, format, note);
        if (name == QStringLiteral("Сборочный чертеж")) {
            if (decN.isEmpty()) throw Refusal{QStringLiteral("Ошибка в децимальном номере Сборочного чертежа!")};
            if (!decN.contains(St.DocPN))
                throw Refusal{QStringLiteral("Децимальный номер Сборочного чертежа не совпадает") + CR +
                              QStringLiteral("с децимальным номером в штампе")};
            St.DocForm = format;
        }
        LV.ItemText(1, r, QStringLiteral("0"));
        LV.ItemText(5, r, QStringLiteral("0"));
        LV.ItemText(6, r, Designation(f, name));
        LV.ItemText(7, r, name);
        for (int i = 0; i < nIsp; ++i) LV.ItemText(kFirstIspCol + i, r, Qty(f, i));
        LV.ItemText(notesCol, r, LineNote(f, name, note));
        LV.ItemText(4, r, format);
    }
};

}  // namespace

bool ImportSpcFromDoc(cListView& LV, SpcDocState& St, const ImportCalls& Calls)
{
    LV.Clear();
    if (Calls.SetCaption) Calls.SetCaption(QString());
    St.DocPath = mAPI::ShowFileDialog(QStringLiteral("MS Word file (*.DOCX)|*.DOCX"), QStringLiteral("Открыть файл"), true);
    if (St.DocPath.isEmpty()) return false;
    // The file is only read; the copy in memory goes when the reading ends.
    struct CloseAfter {
        docx::Document* doc = nullptr;
        ~CloseAfter()
        {
            if (doc && Ses().WordApp) Ses().WordApp->CloseDOC(*doc);
        }
    } closeAfter;
    try {
        if (!Ses().WordApp) Ses().WordApp = std::make_shared<clsWord>();
        Ses().WordApp->OpenDOC(St.DocPath, true);
        docx::Document& doc = Ses().WordApp->ActiveDocument();
        closeAfter.doc = &doc;
        const QString tpl = TemplateOf(doc);
        const TplKind kind = KindOfTemplate(tpl);
        if (kind == TplKind::None)
            throw Refusal{QStringLiteral("Шаблон выбранного файла ") + tpl + CR + CR +
                          QStringLiteral("Закачка спецификации разрешена для шаблонов:") + CR + CR + QStringLiteral("Спец.dot") +
                          CR + QStringLiteral("Гр_Спец.dot") + CR + QStringLiteral("Гр_Спец_10.dot") + CR};
        // A bookmark of the form that the word processor dropped (it does when a selection over it is
        // retyped) is told as such: the value may well be there, only no longer marked.
        const auto requireMark = [&](const QString& name, const QString& what) {
            if (!doc.bookmarkNames().contains(name))
                throw Refusal{QStringLiteral("Ошибка в структуре основной надписи") + CR + QStringLiteral("Не найдена закладка ") +
                              name + QStringLiteral(" (") + what + QStringLiteral(")") + CR + CR +
                              QStringLiteral("Создайте новый файл на основе шаблона ") + tpl + CR +
                              QStringLiteral("и перенесите туда данные из таблицы")};
        };
        requireMark(QStringLiteral("DecN_N1"), QStringLiteral("децимальный номер"));
        ReadTitleBlock(doc, kind, St);
        if (St.DocPN.isEmpty()) throw Refusal{QStringLiteral("В основной надписи не заполнен децимальный номер")};
        // A continuation document takes its name from the base in the database.
        if (kind != TplKind::GroupNext) requireMark(QStringLiteral("Naim"), QStringLiteral("наименование"));
        if (St.DocKN.isEmpty()) throw Refusal{QStringLiteral("В основной надписи не заполнено наименование")};
        if (kind != TplKind::Single) {
            switch (GetIspFromDoc(doc, St)) {
            case -4:
                return false;
            case -3:
                throw Refusal{QStringLiteral("Все исполнения спецификации уже есть в Базе") + CR +
                              QStringLiteral("Повторная закачка возможна только после") + CR + QStringLiteral("удаления их из Базы")};
            case -2:
                throw Refusal{QStringLiteral("Ошибка в структруре таблицы спецификации") + CR +
                              QStringLiteral("Не найдены закладки исполнений") + CR + CR +
                              QStringLiteral("Создайте новый файл на основе шаблона ") + tpl + CR +
                              QStringLiteral("и перенесите туда данные из таблицы")};
            case -1:
                throw Refusal{QStringLiteral("В таблице спецификации не заполненны исполнения")};
            default:
                break;
            }
        } else {
            const qint64 id = mAPI::FindItemID(0, QStringLiteral("PartNumb"), St.DocPN);
            if (id && !mSpcEdit::IsSpcEmpty(id, 1))
                throw Refusal{QStringLiteral("Спецификация ") + St.DocPN + QStringLiteral(" уже имеется в Базе") + CR + CR +
                              QStringLiteral("Для повторной закачки спецификации удалите е из Базы")};
            St.IspHeads = QStringList{QStringLiteral("-")};
            St.IspCols = {6};
            // The assembly is named as its title block names it.
            St.IspKN = QStringList{St.DocKN};
        }
        // Tables of the document body (a header's or footer's tables do not count).
        const int tables = doc.tablesCount();
        if (tables == 0) throw Refusal{QStringLiteral("Выбранный файл спецификации не содержит таблиц")};
        if (tables > 1) throw Refusal{QStringLiteral("Выбранный файл спецификации содержит более одной таблицы")};
        docx::Table table = doc.table(1);
        const int C = table.columnsCount();
        if (C != 7 && C != 16)
            throw Refusal{QStringLiteral("Неверный формат спецификации ") + CR + QStringLiteral("Количество колонок может быть 7 или 16")};
        for (int col : St.IspCols)
            if (col >= C)
                throw osl::Error(9, QStringLiteral("Таблица спецификации не содержит колонки количества %1").arg(col));

        if (Calls.SetupColumns) Calls.SetupColumns(St.IspHeads);
        if (Calls.SetCaption) Calls.SetCaption(QStringLiteral("Закачка спецификации ") + St.DocPN + QStringLiteral("  ") + St.DocKN);
        St.RowRefDes = QStringList{QString()};
        St.RowMU = QStringList{QString()};

        TableWalk walk(LV, St, table);
        walk.Run();
        if (Calls.BringToTop) Calls.BringToTop();
        if (walk.missing)
            throw Refusal{QStringLiteral("Спецификация ") + QStringLiteral("содержит новые ПКИ") + CR + CR +
                          QStringLiteral("Для закачки спецификации необходимо предварительно создать в базе") + CR +
                          QStringLiteral("отмеченные компоненты или проверить их написание в спецификации")};
        return true;
    } catch (const Refusal& r) {
        ui::MsgBox(r.Text, r.Icon);
    } catch (const std::exception& e) {
        ui::MsgBox(ErrText(e), ui::vbExclamation);
    }
    return false;
}

// ---------------------------------------------------------------- saving

bool SaveImportedSpc(cListView& LV, SpcDocState& St, int LastIspCol, const std::function<void()>& BringToTop)
{
    const int nIsp = LastIspCol - kFirstIspCol + 1;
    const int notesCol = LastIspCol + 1;
    std::vector<qint64> IspIDs(size_t(std::max(0, nIsp)), 0);
    bool begun = false;
    try {
        if (nIsp < 1 || nIsp > St.IspHeads.size()) throw osl::Error(9, QStringLiteral("Нет прочитанных исполнений"));
        // The upload writes an assembly's lines: the same right as editing them in the window.
        mSpcEdit::RequireLineRight(1);
        Ses().WS->BeginTrans();
        begun = true;
        ComponentInfo comp;
        const qint64 assmClass = [&] {
            const qint64 c = mMain::GetClassIDByPN(St.DocPN, QStringLiteral("Сборка"));
            return c ? c : Ses().ClsAssmID;
        }();
        for (int i = 0; i < nIsp; ++i) {
            const QString head = St.IspHeads[i];
            comp = ComponentInfo();
            comp.ComponentType = 1;
            comp.PartNumb = head == QLatin1String("-") ? St.DocPN : St.DocPN + QLatin1Char('-') + head;
            comp.KodName = i < St.IspKN.size() ? St.IspKN[i] : QString();
            comp.ClassID = assmClass;
            comp.Format = St.DocForm;
            comp.Author = St.DocRazrab;
            const bool added = mSpcEdit::CreatrItem(comp);
            if (comp.ID == 0)
                mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, QStringLiteral("Ошибка при создании спецификации") + comp.PartNumb);
            // An execution that got lines since the reading would take them twice.
            if (!added && !mSpcEdit::IsSpcEmpty(comp.ID, 1))
                mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, QStringLiteral("Спецификация ") + comp.PartNumb +
                                                                   QStringLiteral(" уже имеется в Базе") + CR + CR +
                                                                   QStringLiteral("Операция закачки прервана"));
            // An empty execution that kept signatures (a tree approved over it) starts again as an
            // emptied specification does, so the new lines take level 1 below with no signer.
            if (!added) {
                std::array<QString, 3> signers;
                const int level = mMain::GetSignature(comp.ID, &signers);
                if (level > 0 || !signers[0].isEmpty() || !signers[1].isEmpty() || !signers[2].isEmpty())
                    Db().Execute(QStringLiteral("UPDATE DSI SET Signature=0, Razrab='', Prov='', Utv='' WHERE ID=?"), {comp.ID});
            }
            IspIDs[size_t(i)] = comp.ID;
        }

        LV.SetFocus();
        for (int r = LV.count() - 1; r >= 0; --r) {
            LV.EnsureVisible(r);
            LV.SetSelectedItem(r);
            const int type = LV.ItemText(1, r).toInt();
            const QString pn = LV.ItemText(6, r);
            const QString name = LV.ItemText(7, r);
            comp = ComponentInfo();
            comp.ComponentType = type;
            qint64 partId = 0;
            QString mu;
            if (type == 0 || type == 1 || type == 2 || type == 6) {
                static const char* groups[] = {"Документация", "Сборка", "Деталь"};
                if (type == 6) {
                    comp.ClassID = Ses().ClsSetID;
                } else {
                    comp.ClassID = mMain::GetClassIDByPN(pn, QString::fromUtf8(groups[type]));
                    if (!comp.ClassID) comp.ClassID = type == 0 ? Ses().ClsDocID : type == 1 ? Ses().ClsAssmID : Ses().ClsPartID;
                }
                // A line the reading gave no number is never stored under an empty one.
                if (pn.isEmpty())
                    mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, name + CR + CR + QStringLiteral("Не указано обозначение") +
                                                                       CR + CR + QStringLiteral("Операция закачки прервана"));
                comp.PartNumb = pn;
                comp.KodName = name;
                comp.Format = LV.ItemText(4, r);
                comp.Author = Ses().UserName;
                mSpcEdit::CreatrItem(comp);
                partId = comp.ID;
                if (!partId)
                    mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, QStringLiteral("Ошибка при создании компонента") + pn);
            } else if (type >= 3 && type <= 5) {
                comp.ID = mAPI::FindItemID(type, QStringLiteral("PartNumb"), name);
                if (!comp.ID) mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, name + QStringLiteral(" не найден в Базе"));
                comp.PartNumb = name;
                // Lines of purchased components and materials point at the component's base row of the
                // replacement table, as a pasted component does.
                partId = mD28::D28GetIDforPaste(comp);
                if (!partId) mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, name + QStringLiteral(" не найден в Базе"));
                comp.RecID = partId;
                // A material line's unit as the document gave it, else the material's own.
                if (type == 5) mu = St.RowMU.value(r);
                if (type == 5 && mu.isEmpty()) mu = mMain::GetFieldByID(QStringLiteral("Material"), comp.ID, QStringLiteral("MU"));
            } else {
                throw osl::Error(5, QStringLiteral("Неизвестный тип строки %1").arg(LV.ItemText(1, r)));
            }
            const QString position = LV.ItemText(5, r);
            if (type != 0 && !St.NoIspInBase) {
                if (type <= 2 || type == 6) comp.ID = partId;
                const QString inBase = mSpcEdit::GetPartPoz(comp, St.DocPN);
                if (!inBase.isEmpty() && inBase != position)
                    mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, (type >= 3 && type <= 5 ? name : pn) + CR + CR +
                                                                       QStringLiteral("Позиция в Базе не совпадает с закачиваемой") +
                                                                       CR + CR + QStringLiteral("Операция закачки прервана"));
            }
            const QString noteText = type == 4 ? QString() : LV.ItemText(notesCol, r);
            const QVariant note = noteText.isEmpty() ? QVariant() : QVariant(noteText);
            QStringList designators{QString()};
            if (type == 4) designators = (r < St.RowRefDes.size() ? St.RowRefDes[r] : QString()).split(QLatin1Char(','));
            for (const QString& rd : designators) {
                for (int i = 0; i < nIsp; ++i) {
                    const QString q = LV.ItemText(kFirstIspCol + i, r);
                    if (q.isEmpty()) continue;
                    const qint64 owner = IspIDs[size_t(i)];
                    double v = 0;
                    if (type != 0 && type != 4 && !ToNumber(q, v))
                        throw osl::Error(13, QStringLiteral("Несоответствие типа: количество \"%1\"").arg(q));
                    switch (type) {
                    case 0:
                        Db().Execute(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount, DescriptSpc) VALUES (?, ?, ?, ?, ?)"),
                                      {owner, partId, QStringLiteral("0"), 1, note});
                        break;
                    case 1:
                    case 2:
                    case 6:
                        Db().Execute(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount, DescriptSpc) VALUES (?, ?, ?, ?, ?)"),
                                      {owner, partId, type == 6 ? QStringLiteral("0") : position, ToInt32(v), note});
                        break;
                    case 3:
                        Db().Execute(QStringLiteral("INSERT INTO SpcK (AssmID, PartID, PozN, Amount, DescriptSpc) VALUES (?, ?, ?, ?, ?)"),
                                      {owner, partId, position, ToInt32(v), note});
                        break;
                    case 4:
                        Db().Execute(QStringLiteral("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (?, ?, ?, ?)"),
                                      {owner, partId, position, rd.trimmed()});
                        break;
                    case 5:
                        Db().Execute(QStringLiteral("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU, DescriptSpc) VALUES (?, ?, ?, ?, ?, ?)"),
                                      {owner, partId, position, v, mu, note});
                        break;
                    }
                }
            }
            // No pause between rows: it would only hold the transaction open longer.
            LV.RemoveItem(r);
            LV.Refresh();
        }

        for (int i = 0; i < nIsp; ++i) {
            const qint64 id = IspIDs[size_t(i)];
            Db().Execute(mSpcEdit::IsSpcEmpty(id, 1) ? QStringLiteral("UPDATE DSI SET Signature=0 WHERE ID=?")
                                                      : QStringLiteral("UPDATE DSI SET Signature=1 WHERE ID=?"),
                          {id});
            if (mSpcEdit::HasSubAssm(id)) Db().Execute(QStringLiteral("UPDATE DSI SET SubAssm=1 WHERE ID=?"), {id});
        }
        Ses().WS->CommitTrans();
        begun = false;
    } catch (const std::exception& e) {
        if (begun) {
            try {
                Ses().WS->Rollback();
            } catch (const std::exception&) {
            }
        }
        ui::MsgBox(ErrText(e), ui::vbCritical);
        return false;
    }
    ui::MsgBox(QStringLiteral("Данные успешно сохранены в Базе"));
    if (BringToTop) BringToTop();
    St.RowRefDes.clear();
    St.RowMU.clear();
    return true;
}

}  // namespace mSpcDoc
