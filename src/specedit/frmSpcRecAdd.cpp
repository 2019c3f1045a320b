/*
 * Lets the user tick the executions of a group that are to receive a line, and writes the choice
 * back into the context. Choose drives it: FillLV builds one row per variant from the marks in
 * SelVariants, ShowModal waits for a button, and MarkUnchecked then marks the rows left unticked.
 * The icon of the check column is the state of a row, and the click handler, UpdateOK and
 * MarkUnchecked read it back from the list. Row numbers double as indexes into Variants and
 * SelVariants, so the rows must keep that order. FitToText and layoutControls share out the width
 * between the list and a 100 pixel strip for the buttons.
 */
#include "specedit/frmSpcRecAdd.h"

#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"

#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTreeView>

#include <algorithm>

namespace {
constexpr int kSlot = 15;
constexpr int kTwipsPerPixel = 15;
constexpr int kColCheck = 1;
constexpr int kColExec = 2;
constexpr int kColNote = 4;
} // namespace

frmSpcRecAdd::frmSpcRecAdd() : QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Добавление компонента в групповую спецификацию"));
    setModal(true);
    resize(6060 / kTwipsPerPixel, 2235 / kTwipsPerPixel);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->resize(975 / kTwipsPerPixel, 375 / kTwipsPerPixel);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->resize(975 / kTwipsPerPixel, 375 / kTwipsPerPixel);

    LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, width(), height(), 0, 0, false, 0);
    LV.SetStyleEx(LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT | LVS_EX_UNDERLINEHOT);
    LV.ImageList(LVSIL_SMALL, Ctl().hImageList);
    if (QTreeView* w = LV.hWnd())
        w->setFont(font());
    // Zero width: the variant's ID is the row's caption but is not shown.
    LV.AddColumn(0, QStringLiteral("ID "), 0);
    LV.AddColumn(1, QString(), 20);
    LV.AddColumn(2, QStringLiteral("Исполнение"), 100);
    LV.AddColumn(3, QStringLiteral("Код"), 90);
    LV.AddColumn(4, QStringLiteral("Примечание"), 150);

    Ctl().colForms.Add(this);
    Ctl().FormHwnd[kSlot] = this;

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(&LV, &cListView::Click, this, [this](int row, int col, int) { LV_Click(row, col); });
    // Comes last because it moves both buttons and reads the column widths set above.
    layoutControls();
}

frmSpcRecAdd::~frmSpcRecAdd()
{
    Ctl().colForms.Remove(this);
    LV.Destroy();
}

void frmSpcRecAdd::FillLV(const SpcCtx& Ctx, const SpcLine& Line)
{
    LV.Clear();
    const auto& vars = Ctx.Spc.Variants;
    const auto& sel = Ctx.Spc.SelVariants;
    for (size_t i = 0; i < vars.size(); ++i) {
        const SpcVariant& v = vars[i];
        // An entry of SelVariants holds an ID or a negative refusal code. A variant beyond the end
        // of that list counts as selectable under its own ID.
        const qint64 mark = i < sel.size() ? sel[i].ID : v.ID;
        const int r = LV.AddItem(QString::number(v.ID), -1, 0);
        // The suffix "-" stands for the bare base number: base "AB.1" with "-" shows "AB.1", with
        // "-01" it shows "AB.1-01".
        LV.ItemText(kColExec, r, Ctx.BasePN + (v.Suffix == QLatin1String("-") ? QString() : v.Suffix));
        LV.ItemText(3, r, v.Name);
        int icon = kFree;
        // A negative code without a case below still gets the refused icon, with an empty note.
        if (mark < 0) {
            QString note;
            switch (mark) {
            case SelHasComp: note = QStringLiteral("содержит добавляемый компонент"); break;
            case SelPozUsed: note = QStringLiteral("содержит позицию ") + Line.PozN; break;
            case SelRefDesUsed: note = QStringLiteral("содержит ") + Line.RefDes; break;
            case SelNoRight: note = QStringLiteral("редактирует только подписавший"); break;
            default: break;
            }
            LV.ItemText(kColNote, r, note);
            icon = kRefused;
        }
        // Only the shown execution starts ticked, and not when it was refused: mark is then
        // negative and the refused icon stays.
        if (v.ID == Ctx.Spc.ID && mark > 0)
            icon = kChecked;
        LV.SubItemIconIndex(r, kColCheck, icon);
        // Lines of table type 7 use a second set of signature icons five places further: signature
        // 2 gives icon 7 instead of 2.
        LV.SubItemIconIndex(r, kColExec, v.Signature + (Line.TableType == 7 ? 5 : 0));
    }
    setWindowTitle(QStringLiteral("Добавление ") + Line.CodePN + QLatin1Char(' ') + Line.KN
                   + QStringLiteral(" в групповую спецификацию"));
    // Widths are measured after the rows are filled. UpdateOK then leaves OK disabled when the
    // shown execution is refused, since no row is ticked yet.
    FitToText();
    UpdateOK();
}

// Row r belongs to entry r of SelVariants. Ticked rows keep their ID and refused rows their
// negative code, so the reason for a refusal is not overwritten by SelUnchecked.
void frmSpcRecAdd::MarkUnchecked(SpcCtx& Ctx)
{
    auto& sel = Ctx.Spc.SelVariants;
    for (int r = 0; r < LV.count() && r < int(sel.size()); ++r)
        if (LV.SubItemIconIndex(r, kColCheck) == kFree)
            sel[size_t(r)].ID = SelUnchecked;
}

void frmSpcRecAdd::LV_Click(int Row, int Col)
{
    if (Col == kColCheck && Row >= 0 && Row < LV.count()) {
        const int icon = LV.SubItemIconIndex(Row, kColCheck);
        // A refused row has neither icon, so a click cannot tick it.
        if (icon == kChecked || icon == kFree) {
            LV.SubItemIconIndex(Row, kColCheck, icon == kChecked ? kFree : kChecked);
            LV.RedrawItem(Row);
        }
    }
    UpdateOK();
}

void frmSpcRecAdd::UpdateOK()
{
    bool any = false;
    for (int r = 0; r < LV.count() && !any; ++r)
        any = LV.SubItemIconIndex(r, kColCheck) == kChecked;
    cmdOK->setEnabled(any);
}

void frmSpcRecAdd::cmdOK_Click()
{
    Tag = QStringLiteral("1");
    hide();
    done(QDialog::Accepted);
}

void frmSpcRecAdd::cmdCancel_Click()
{
    Tag = QStringLiteral("2");
    hide();
    done(QDialog::Rejected);
}

void frmSpcRecAdd::reject()
{
    cmdCancel_Click();
}

void frmSpcRecAdd::closeEvent(QCloseEvent* e)
{
    // The close button cancels; the dialog stays loaded.
    e->ignore();
    cmdCancel_Click();
}

QString frmSpcRecAdd::ShowModal()
{
    // Preset to cancel, so Choose reads "1" only after cmdOK_Click has run.
    Tag = QStringLiteral("2");
    exec();
    return Tag;
}

int frmSpcRecAdd::noteHead() const
{
    // The head's text width plus 16 pixels of room; 0 while the list has no view.
    QTreeView* view = LV.hWnd();
    return view ? view->fontMetrics().horizontalAdvance(LV.ColumnText(kColNote)) + 16 : 0;
}

void frmSpcRecAdd::FitToText()
{
    // The executions differ only in their last characters: each is read whole before it is ticked.
    for (int c = kColExec; c <= kColNote; ++c)
        LV.ColumnPixels(c, std::max(LV.ColumnPixels(c), LV.NeededColumnWidth(c)));
    LV.ColumnPixels(kColNote, std::max(LV.ColumnPixels(kColNote), noteHead()));
    int columns = 0;
    for (int c = 0; c <= kColNote; ++c)
        columns += LV.ColumnPixels(c);
    QTreeView* view = LV.hWnd();
    // The scroll bar's width is reserved even while it is hidden, so that its appearance does not
    // cover the note column.
    const int frame = view ? view->frameWidth() * 2 + view->verticalScrollBar()->sizeHint().width() : 0;
    const int wanted = columns + frame + 100;
    // The window is only widened here, never narrowed. A resize leads to layoutControls through
    // resizeEvent; without one it has to be called directly.
    if (wanted > width())
        resize(wanted, height());
    else
        layoutControls();
}

void frmSpcRecAdd::showEvent(QShowEvent* e)
{
    // A size kept from an earlier time may be narrower than the texts of this fill.
    QDialog::showEvent(e);
    FitToText();
}

void frmSpcRecAdd::layoutControls()
{
    const int w = width();
    const int h = height();
    LV.Move(0, 0, std::max(0, w - 100), h);
    int others = 0;
    // With the starting widths the columns before the note take 0 + 20 + 100 + 90 = 210 pixels; a
    // window 404 wide then leaves 404 - 100 - 210 = 94 for the note, unless its texts or head need
    // more.
    for (int c = 0; c < kColNote; ++c)
        others += LV.ColumnPixels(c);
    // The note takes what the others leave, never less than its texts and its head.
    if (LV.ColumnsCount() > kColNote)
        LV.ColumnPixels(kColNote, std::max({LV.NeededColumnWidth(kColNote), noteHead(), w - 100 - others}));
    // The button is 65 pixels wide, which leaves 15 up to the window's right edge.
    cmdOK->move(w - 80, 40);
    cmdCancel->move(w - 80, 85);
}

void frmSpcRecAdd::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    layoutControls();
}

// The caller must have put the refusal codes into SelVariants beforehand. After a cancel the
// context is left as it was, because MarkUnchecked runs only on OK.
bool frmSpcRecAdd::Choose(SpcCtx& Ctx, const SpcLine& Line)
{
    frmSpcRecAdd* dlg = Instance();
    dlg->FillLV(Ctx, Line);
    if (dlg->ShowModal() == QLatin1String("2"))
        return false;
    dlg->MarkUnchecked(Ctx);
    return true;
}
