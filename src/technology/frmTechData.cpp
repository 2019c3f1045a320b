// The technological-data window of a material line or an assembly.
//
// Both saves run in a transaction that first re-reads the stored row (and, when it is to be
// changed, the material's shape, size and density grade) and refuses when another user changed
// them after the window was filled; the boxes come after the rollback.

#include "technology/frmTechData.h"
#include "controls/CellEditor.h"
#include "controls/ListWindow.h"

#include "platform/Error.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/mNumber.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Shows and saves labour, consumption norm, blank and notes of a specification line or of an
// assembly. The two entry points at the end fill the single window, call LoadTechData, run it
// modally and read its Tag. A line is saved by SaveTechDataMC while the window is still open; an
// assembly is saved by SetTechData after it has closed. The grid holds texts, while m_shape,
// m_size, m_den and m_dim hold the values behind them, from which the mass of the blank is
// computed. LoadTechData also keeps the stored rows, and a save compares them with a fresh read
// before writing.
constexpr int kGrey = RGB(235, 235, 235);
constexpr int kOffText = RGB(63, 65, 64);
// The pixel sizes are the twips divided by 15: 6480 / 15 = 432, 4830 / 15 = 322 and 5370 / 15 =
// 358.
constexpr int kWidth = 432;        // 6480 twips
constexpr int kDesignHeight = 322; // 4830 twips
constexpr int kBaseHeight = 358;   // 5370 twips
constexpr int kGridTop = 280;
// The three lengths limit the stored texts. Texts are cut to them on reading and saving, but
// dimensions that are too long are refused first, because a cut number would be a different
// number.
constexpr int kZagLen = 32;
constexpr int kDscLen = 50;
constexpr int kLWHLen = 17;
constexpr int kNoImage = 100;

const char* const kDimLabels[] = {"Длина, мм", "Ширина, мм", "Высота, мм"};

QString NumText(double v) { return mTechnolog::LocaleNumberText(v); }

double NumOf(const QString& text)
{
    double v = 0;
    if (!mTechnolog::ReadLocaleNumber(text, v))
        throw osl::RuntimeError(13);
    return v;
}

// A grid value: 0 when empty, else a number.
double CellNum(const QString& text) { return text.trimmed().isEmpty() ? 0 : NumOf(text); }

// Maps the table code to a table name: 1 is used for an assembly, 7 for a line of a "Деталь" and 5
// for a line of another class group. The name is pasted into SQL text, so an unknown code throws
// instead of producing a query.
QString TechTable(int TechTabl)
{
    switch (TechTabl) {
    case 1: return QStringLiteral("TechDataD");
    case 5: return QStringLiteral("TechDataM");
    case 7: return QStringLiteral("TechDataC");
    default: throw osl::RuntimeError(5);
    }
}

// Asked when saving and not when opening, so a user without the right can still look at the data.
bool MayEditTechData() { return rights::EditsTechData(Ses().UserRights); }

const QString& NoRightText()
{
    static const QString t = QStringLiteral("Отсутствует право редактировать технологические данные");
    return t;
}

const QString& StaleText()
{
    static const QString t = mMain::StaleDataText(QStringLiteral("Обновите данные в окне Редактора."));
    return t;
}

// Thrown inside a save's transaction when the stored data are not those the window shows.
struct StaleData {};

// Clears the flag first and swallows a failing rollback, so that the message about the original
// error still reaches the user. Calling it without an open transaction does nothing.
void Rollback(bool& inTrans)
{
    if (!inTrans)
        return;
    inTrans = false;
    try {
        Ses().WS->Rollback();
    } catch (...) {
    }
}

// With value set, the label gets the bold blue look of the data, as opposed to the plain captions
// beside it.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, bool value = false)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 17);
    if (value) {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPointSizeF(8.25);
        f.setBold(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        l->setPalette(p);
    }
    return l;
}

} // namespace

// ============================================================ loading

frmTechData::frmTechData()
{
    setWindowTitle(QStringLiteral("Технологические данные"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    FrameSpc = new QGroupBox(QStringLiteral("Спецификация"), this);
    FrameSpc->setGeometry(5, 2, kWidth - 10, 112);
    lbParent = MakeLabel(FrameSpc, QString(), 8, 18, 90);
    lbPART = MakeLabel(FrameSpc, QString(), 100, 18, 310, true);
    lbSpcMat = MakeLabel(FrameSpc, QStringLiteral("Материал"), 8, 40, 90);
    lbMTRL = MakeLabel(FrameSpc, QString(), 100, 40, 310, true);
    lbSpcKol = MakeLabel(FrameSpc, QStringLiteral("Количество"), 8, 62, 90);
    lbAmount = MakeLabel(FrameSpc, QString(), 100, 62, 310, true);
    lbSpcDsc = MakeLabel(FrameSpc, QStringLiteral("Примечание"), 8, 84, 90);
    lbDsc = MakeLabel(FrameSpc, QString(), 100, 84, 310, true);

    FrameTech = new QGroupBox(QStringLiteral("Технология"), this);
    FrameTech->setGeometry(5, 118, kWidth - 10, 158);
    lbTechKol = MakeLabel(FrameTech, QStringLiteral("Норма расхода"), 8, 22, 100);
    tbAmount = new QLineEdit(FrameTech);
    tbAmount->setGeometry(120, 19, 110, 21);
    cbMU = new QComboBox(FrameTech);
    cbMU->setGeometry(236, 19, 80, 21);
    lbTechTrud = MakeLabel(FrameTech, QStringLiteral("Трудоемкость"), 8, 48, 100);
    tbTrud = new QLineEdit(FrameTech);
    tbTrud->setGeometry(120, 45, 110, 21);
    chZag = new QCheckBox(QStringLiteral("Заготовка"), FrameTech);
    chZag->setGeometry(8, 72, 105, 19);
    tbZag = new QLineEdit(FrameTech);
    tbZag->setGeometry(120, 71, 290, 21);
    tbZag->setMaxLength(kZagLen);
    KeepWholeCharacters(tbZag);
    Label6 = MakeLabel(FrameTech, QStringLiteral("Дополнительная информация"), 8, 97, 250);
    tbDsc = new QPlainTextEdit(FrameTech);
    tbDsc->setGeometry(8, 115, kWidth - 30, 36);

    // Creates LV and its two editors, which the Register call and the ShowBlank handler below rely
    // on.
    BuildGrid();

    cmdOK = new QPushButton(QStringLiteral("Сохранить"), this);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->resize(75, 25);
        // With no default button, Enter typed in a box does not press Save or Cancel.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    cmdOK->setEnabled(false);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        if (m_editing)
            EndLVCedit(true);
        HideWith(QStringLiteral("2"));
    });

    for (QLineEdit* box : {tbAmount, tbTrud}) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this, box](const QString& t) {
            // An emptied box gets "0" back, selected so that the next digit replaces it. The
            // nested call made by setText has already run TextChanged, hence the return.
            // SaveTechDataMC relies on this text when it looks for an emptied row.
            if (t.isEmpty()) {
                box->setText(QStringLiteral("0")); // comes back here once more
                box->selectAll();
                return;
            }
            TextChanged();
        });
    }
    connect(tbZag, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    tbDsc->installEventFilter(this);
    // A plain text edit has no maximum length of its own, unlike tbZag.
    LimitCellText(tbDsc, kDscLen);
    connect(tbDsc, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // LoadTechData can select a unit without converting the norm.
    connect(cbMU, &QComboBox::activated, this, [this](int) { cbMU_Click(); });
    // The toggled signal also comes from setChecked in code, but just when the state changes.
    // LoadTechData and SetGeomType use this to show and hide the grid.
    connect(chZag, &QCheckBox::toggled, this, [this](bool on) { ShowBlank(on); });

    m_keys = ListWindow::Register(this, LV, 17);
    setFixedSize(kWidth, kDesignHeight);
}

frmTechData::~frmTechData()
{
    // The slot number must be the one given to Register, and the list must still exist at this
    // point, so Destroy follows.
    ListWindow::Unregister(this, LV, m_keys, 17);
    LV.Destroy();
}

void frmTechData::BuildGrid()
{
    // Five rows by five columns without a header. Columns 1 and 3 hold captions, 2 and 4 hold
    // values, and column 0 has width 0. Row 0 is the material grade and its density, row 1 the
    // shape and its size, rows 2 to 4 the dimensions, with the mass in row 2, column 4.
    LV.Create(this, LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_NOSCROLL | LVS_SHOWSELALWAYS, 5, kGridTop, kWidth - 10, 100,
              0, 0, true, WS_EX_CLIENTEDGE);
    LV.SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    if (Ctl().hImageList)
        LV.ImageList(LVSIL_SMALL, Ctl().hImageList);
    // The columns take 78 + 100 + 140 + 100 = 418 of the 422 pixels of the control.
    const int widths[] = {0, 78, 100, 140, 100};
    for (int c = 0; c < 5; ++c)
        LV.AddColumn(c, QString(), widths[c]);
    for (int r = 0; r < 5; ++r)
        LV.AddItem(QString(), -1, kNoImage, 0, 0, kGrey, kBlack);
    LV.ItemText(1, 0, QStringLiteral("Материал"));
    LV.ItemText(1, 1, QStringLiteral("Тип"));
    LV.ItemText(3, 2, QStringLiteral("Масса заготовки, кг"));
    // White like an editable cell, but the text stays black: the mass is computed, and
    // CellEditable goes by the text colour.
    LV.SubItemBackColor(2, 4, kWhite);
    SetCell(0, 2, QString(), true);
    SetCell(1, 2, QString(), true);
    LV.Move(5, kGridTop, kWidth - 10, GridRowHeight() * 5);
    LV.Visible(false);

    tbEdit = new QLineEdit(LV.Viewport());
    tbEdit->hide();
    tbEdit->installEventFilter(this);
    cbEdit = new QComboBox(LV.Viewport());
    cbEdit->hide();
    cbEdit->installEventFilter(this);

    connect(&LV, &cListView::NewCell, this, &frmTechData::LV_NewCell);
    connect(&LV, &cListView::DblClick, this, &frmTechData::LV_DblClick);
    connect(&LV, &cListView::MouseDown, this, [this](int, int, int, int) {
        if (m_editing)
            EndLVCedit(false);
    });
}

int frmTechData::GridRowHeight() const
{
    // Uses the real row height when the grid can tell it and otherwise estimates it from the font.
    // One pixel is added per row, so a cell 17 high gives 18 and five rows take 90.
    const QRect rc = LV.SubItemRect(0, 1);
    const int h = rc.height() > 0 ? rc.height() : fontMetrics().height() + 4;
    return h + 1;
}

void frmTechData::resizeEvent(QResizeEvent* e)
{
    TagDialog::resizeEvent(e);
    // The buttons follow the lower edge, because ShowBlank changes the height of the window. At a
    // height of 448 they stand at 413.
    const int h = height();
    cmdOK->move(230, h - 35);
    cmdCancel->move(350, h - 35);
}

// ============================================================ grid cells

void frmTechData::SetCell(int Row, int Col, const QString& Text, bool Editable)
{
    // ItemText takes the column before the row, while the SubItem calls take the row first.
    LV.ItemText(Col, Row, Text);
    LV.SubItemBackColor(Row, Col, Editable ? kWhite : kGrey);
    LV.SubItemForeColor(Row, Col, Editable ? kEditableColor : kBlack);
}

void frmTechData::SwitchOff(int Row, int Col)
{
    // Clears the cell but not the value in m_size or m_dim, so a return to a shape that uses it
    // brings it back.
    LV.ItemText(Col, Row, QString());
    LV.SubItemBackColor(Row, Col, kGrey);
    LV.SubItemForeColor(Row, Col, kOffText);
}

bool frmTechData::CellEditable(int Row, int Col) const
{
    // The text colour set by SetCell and SwitchOff is the sole mark of an editable cell; painting
    // a cell in another way changes what the user may edit.
    return Row >= 0 && Row < 5 && Col >= 1 && Col < 5 && LV.SubItemForeColor(Row, Col) == kEditableColor;
}

void frmTechData::UpdateMass()
{
    // Works from the members and not from the cell texts, so a caller has to update the members
    // first.
    LV.ItemText(4, 2, mTechnolog::CalcBlankMass(m_shape, m_size, m_den, m_dim[0], m_dim[1], m_dim[2]));
}

// Lays out rows 1 to 4 for the shape: which size is asked for and which dimensions are offered.
// The mass is left to the caller, who follows with UpdateMass. A shape that is not empty also
// ticks chZag, which shows the grid; an empty one does not untick it.
void frmTechData::SetGeomType(const QString& Shape)
{
    LV.ItemText(2, 1, Shape);
    bool offered[3] = {false, false, false};
    QString sizeLabel;
    if (!Shape.isEmpty())
        chZag->setChecked(true);
    if (Shape == QStringLiteral("Лист")) {
        sizeLabel = QStringLiteral("Толщина листа, мм");
        offered[0] = offered[1] = true;
    } else if (Shape == QStringLiteral("Профиль")) {
        sizeLabel = QStringLiteral("Площадь сечения, мм2");
        offered[0] = true;
    } else if (Shape == QStringLiteral("Круг")) {
        sizeLabel = QStringLiteral("Диаметр, мм");
        offered[0] = true;
    } else if (Shape == QStringLiteral("Блок")) {
        offered[0] = offered[1] = offered[2] = true;
    }
    // A further shape of TypeMTRL has no size and no dimensions here: its blank mass is 0.
    LV.ItemText(3, 1, sizeLabel);
    if (sizeLabel.isEmpty())
        SwitchOff(1, 4);
    else
        SetCell(1, 4, m_size == 0 ? QString() : NumText(m_size), true);
    // Dimension i sits in row 2 + i. Going from a block of 100, 50 and 20 to a round bar leaves
    // 100 shown and blanks the other two cells, while m_dim still holds 50 and 20. Since a save
    // joins the cell texts, the blanked dimensions are not stored.
    for (int i = 0; i < 3; ++i) {
        const int row = 2 + i;
        LV.ItemText(1, row, offered[i] ? QString::fromUtf8(kDimLabels[i]) : QString());
        if (offered[i])
            SetCell(row, 2, m_dim[i] == 0 ? QString() : NumText(m_dim[i]), true);
        else
            SwitchOff(row, 2);
        LV.RedrawItem(row);
    }
    LV.RedrawItem(1);
}

void frmTechData::ShowBlank(bool Ticked)
{
    // The grid adds five row heights below the base: with rows of 18 the window grows from 358 to
    // 448.
    const int extra = Ticked ? GridRowHeight() * 5 : 0;
    setFixedSize(kWidth, kBaseHeight + extra);
    LV.Move(5, kGridTop, kWidth - 10, GridRowHeight() * 5);
    LV.Visible(Ticked);
    tbZag->setEnabled(Ticked);
}

// ============================================================ filling

QVariantList frmTechData::StoredRow() const
{
    // An assembly is keyed by its own ID, a line by the line ID that LoadTechData looked up.
    const qint64 key = m_info.TechTabl == 1 ? m_info.AssmID : m_lineID;
    if (key == 0)
        return {};
    // The columns are those the window can change, so a difference in another column does not
    // count as a conflict.
    const QString cols = m_info.TechTabl == 1 ? QStringLiteral("Trud, TechDsc")
                                              : QStringLiteral("Trud, MassaZ, MU, Zagotovka, TechDsc, LWH");
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT %1 FROM %2 WHERE SpcID = ?").arg(cols, TechTable(m_info.TechTabl)), {key},
        dao::dbOpenSnapshot);
    QVariantList out;
    // A missing row gives an empty list. Two empty lists compare equal, so a first save passes the
    // comparison as long as nobody else has added the row.
    if (!rs.Eof()) {
        out << key;
        for (int i = 0; i < rs.FieldCount(); ++i)
            out << rs.Fields(i);
    }
    return out;
}

QVariantList frmTechData::StoredGeometry() const
{
    // Without a material ID there is nothing to compare, and SaveTechDataMC then leaves the
    // Material table alone.
    if (m_info.ID == 0)
        return {};
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT GeomID, GeomVal, DenID FROM Material WHERE ID = ?"),
                                            {m_info.ID}, dao::dbOpenSnapshot);
    if (rs.Eof())
        return {};
    return {rs.Fields(0), rs.Fields(1), rs.Fields(2)};
}

// Fills the window from m_info and takes the baseline for later comparison. The caller must have
// set the table code and the IDs, and for a line also its unit. Tech is false for an assembly and
// hides the controls for norm, unit and blank.
void frmTechData::LoadTechData(bool Tech)
{
    // Silences TextChanged while the boxes are filled one after another.
    m_loading = true;
    if (m_editing)
        EndLVCedit(true);
    for (QWidget* w : std::initializer_list<QWidget*>{lbSpcKol, lbSpcMat, lbTechKol, tbAmount, cbMU, chZag, tbZag})
        w->setVisible(Tech);
    chZag->setEnabled(true);
    chZag->setChecked(false); // hides the grid when it was shown
    m_lineID = 0;

    // For an assembly this part is skipped: SetTechData has already put labour and notes into the
    // boxes.
    if (m_info.TechTabl != 1) {
        m_lineID = mTechnolog::GetSpcLineID(m_info.TechTabl, m_info.AssmID, m_info.PartID);
        mTechnolog::GetTechDataMC(m_info);
        if (m_info.SpcID == 0 && m_lineID != 0) {
            // The reader leaves out a row whose material's unit is missing from MU; the window
            // shows such a row instead of adding a second one.
            dao::Recordset rs = Db().OpenRecordset(
                QStringLiteral("SELECT * FROM %1 WHERE SpcID = ?").arg(TechTable(m_info.TechTabl)), {m_lineID},
                dao::dbOpenSnapshot);
            if (!rs.Eof()) {
                m_info.SpcID = m_lineID;
                m_info.Trud = mMain::NzDbl(rs.Fields(QStringLiteral("Trud")));
                m_info.MassaZ = mMain::NzDbl(rs.Fields(QStringLiteral("MassaZ")));
                m_info.MU = mMain::NzStr(rs.Fields(QStringLiteral("MU")));
                m_info.Zagotovka = mMain::NzStr(rs.Fields(QStringLiteral("Zagotovka"))).left(kZagLen);
                m_info.TechDsc = mMain::NzStr(rs.Fields(QStringLiteral("TechDsc"))).left(kDscLen);
                m_info.LWH = mMain::NzStr(rs.Fields(QStringLiteral("LWH"))).left(kLWHLen);
            }
        }
        // Working copies that follow the edits, while m_info keeps the loaded values;
        // SaveTechDataMC compares the two to see what changed in the material.
        m_shape = m_info.GeomMTRL.trimmed();
        m_size = m_info.GeomVal;
        m_den = m_info.DenVal;
        SetCell(0, 2, m_info.DenName.trimmed(), true);
        if (m_info.DenVal != 0) {
            LV.ItemText(4, 0, NumText(m_info.DenVal));
            LV.ItemText(3, 0, QStringLiteral("Плотность, г/см3"));
        } else {
            LV.ItemText(4, 0, QString());
            LV.ItemText(3, 0, QString());
        }
        tbTrud->setText(NumText(m_info.Trud));
        tbAmount->setText(NumText(m_info.MassaZ));
        tbZag->setText(m_info.Zagotovka.trimmed());
        tbDsc->setPlainText(m_info.TechDsc.trimmed());

        mSpcEdit::GetListMU(cbMU, m_spcMU);
        // The stored unit wins over that of the line. m_currMU is the unit in which the norm is
        // currently expressed, and cbMU_Click converts from it.
        m_currMU = m_info.MU.isEmpty() ? m_spcMU : m_info.MU;
        int at = cbMU->findText(m_currMU, Qt::MatchExactly);
        if (at < 0 && !m_currMU.isEmpty()) {
            // A unit outside the line unit's group stays shown, so that a save writes it back.
            cbMU->insertItem(0, m_currMU);
            at = 0;
        }
        cbMU->setCurrentIndex(at);

        // Comes before the ticking below, since ShowBlank enables the box again when chZag becomes
        // ticked.
        tbZag->setEnabled(false);
        mTechnolog::ParseLWH(m_info.LWH.trimmed(), m_dim[0], m_dim[1], m_dim[2]);
        if (!m_info.LWH.trimmed().isEmpty())
            chZag->setChecked(true);
        // Needs m_dim and m_size to be set already, because it writes them into the cells.
        SetGeomType(m_shape);
        // A blank that came from stored dimensions or a shape cannot be unticked by the user, so
        // its grid stays in view; one ticked by hand can be.
        chZag->setEnabled(!chZag->isChecked());
        UpdateMass();
        LV.RedrawAllItems();
    }
    // The rows as stored at loading, held until a save reads them again inside its transaction.
    m_storedRow = StoredRow();
    m_storedGeom = m_info.TechTabl != 1 ? StoredGeometry() : QVariantList();

    // Taken from the boxes and not from m_info, because the boxes show trimmed and formatted text;
    // comparing with the raw values could report a change nobody made.
    m_loadedTrud = tbTrud->text();
    m_loadedAmount = tbAmount->text();
    m_loadedZag = tbZag->text();
    m_loadedDsc = tbDsc->toPlainText();
    m_gridChanged = false;
    // The same value SaveTechDataMC returns when nothing was written.
    m_result = -1;
    cmdOK->setEnabled(false);
    m_loading = false;
}

void frmTechData::TextChanged()
{
    if (m_loading)
        return;
    // Compares with the loaded texts, so typing a value back to what it was disables the button
    // again. A grid edit is not undone this way: m_gridChanged stays set until the next load.
    cmdOK->setEnabled(m_gridChanged || tbTrud->text() != m_loadedTrud || tbAmount->text() != m_loadedAmount
                      || tbZag->text() != m_loadedZag || tbDsc->toPlainText() != m_loadedDsc);
}

void frmTechData::cbMU_Click()
{
    const QString chosen = cbMU->currentText();
    if (chosen == m_currMU)
        return;
    // Puts the old unit back in the list, so that the unit shown and the number beside it keep
    // belonging together.
    auto back = [this] {
        const QSignalBlocker block(cbMU);
        cbMU->setCurrentIndex(cbMU->findText(m_currMU, Qt::MatchExactly));
    };
    double norm = 0;
    if (!mTechnolog::ReadLocaleNumber(tbAmount->text(), norm)) {
        back();
        return;
    }
    // The factor converts from the old unit to the chosen one: with a factor of 1000 a norm of 2
    // becomes 2000.
    const double f = mSpcEdit::GetMUFactor(m_currMU, chosen);
    if (f == 0) {
        // Without a factor the norm would turn into 0.
        back();
        ui::MsgBox(QStringLiteral("Нет коэффициента пересчета из \"%1\" в \"%2\"").arg(m_currMU, chosen),
                   ui::vbExclamation);
        return;
    }
    // The unit moves on together with the norm, otherwise the next choice would convert from the
    // wrong unit.
    m_currMU = chosen;
    tbAmount->setText(NumText(norm * f));
}

// ============================================================ cell editing

void frmTechData::LV_NewCell(int iItem, int iSubItem, bool, int oldItem)
{
    m_curRow = iItem;
    m_curCol = iSubItem;
    m_curEditable = CellEditable(iItem, iSubItem);
    ListWindow::ShowNewCell(LV, iItem, iSubItem, m_curEditable, oldItem);
}

void frmTechData::LV_DblClick(int iItem, int iSubItem, int Button)
{
    if (Button == 1 && CellEditable(iItem, iSubItem))
        StartLVCedit(iItem, iSubItem);
}

void frmTechData::StartLVCedit(int Row, int Col)
{
    if (!CellEditable(Row, Col))
        return;
    try {
        // An edit still open is dropped before m_editRow and m_editCol are replaced, because
        // EndLVCedit reads them.
        if (m_editing)
            EndLVCedit(true);
        m_editRow = Row;
        m_editCol = Col;
        const QRect rc = LV.SubItemRect(Row, Col);
        const QString cell = LV.ItemText(Col, Row).trimmed();
        QWidget* editor = nullptr;
        // The grade and the shape are chosen from lists; the other editable cells hold numbers.
        // SetEditorText and EndLVCedit repeat this condition to find the editor in use.
        if (Col == 2 && Row <= 1) {
            if (Row == 0)
                mAPI::FillComboDistinct(cbEdit, QStringLiteral("Density"), QStringLiteral("DenName"), QString(), false,
                                        false);
            else
                mAPI::FillComboDistinct(cbEdit, QStringLiteral("TypeMTRL"), QStringLiteral("GeomMTRL"), QString(),
                                        false, false);
            // The blank entry lets the user remove the grade or shape. It shifts the others by
            // one, so an empty cell or an unknown value starts at index 1, the first real entry,
            // or at 0 when the list has nothing else.
            cbEdit->insertItem(0, QString());
            const int at = cell.isEmpty() ? -1 : cbEdit->findText(cell, Qt::MatchExactly);
            cbEdit->setCurrentIndex(at >= 0 ? at : (cbEdit->count() > 1 ? 1 : 0));
            editor = cbEdit;
        } else {
            tbEdit->setText(LV.ItemText(Col, Row));
            tbEdit->selectAll();
            editor = tbEdit;
        }
        editor->setGeometry(rc);
        // Set after the steps that can throw while filling the editor, and before the editor gets
        // the focus.
        m_editing = true;
        editor->show();
        editor->setFocus();
    } catch (const std::exception& e) {
        m_editing = false;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
    }
}

void frmTechData::SetEditorText(const QString& Text)
{
    if (m_editCol == 2 && m_editRow <= 1)
        cbEdit->setCurrentIndex(cbEdit->findText(Text, Qt::MatchExactly));
    else
        tbEdit->setText(Text);
}

void frmTechData::EndLVCedit(bool Cancel)
{
    const bool combo = m_editCol == 2 && m_editRow <= 1;
    tbEdit->hide();
    cbEdit->hide();
    const bool wasEditing = m_editing;
    // Cleared before the focus moves and before a message box can open, so that changeEvent does
    // not end the same edit again.
    m_editing = false;
    LV.SetFocus();
    if (Cancel || !wasEditing)
        return;
    const int r = m_editRow, c = m_editCol;
    const QString New = (combo ? cbEdit->currentText() : tbEdit->text()).trimmed();
    const QString Old = LV.ItemText(c, r).trimmed();
    if (New == Old)
        return;
    try {
        if (r == 0 && c == 2) {
            double den = 0;
            if (!New.isEmpty()) {
                dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT DenVal FROM Density WHERE DenName = ?"),
                                                        {New}, dao::dbOpenSnapshot);
                // A grade that is gone or has no density is refused here, before m_den and the
                // cells change, so the old grade stays.
                if (rs.Eof() || dao::IsNull(rs.Fields(0)))
                    throw osl::RuntimeError(94);
                den = rs.Fields(0).toDouble();
            }
            m_den = den;
            LV.ItemText(4, 0, New.isEmpty() ? QString() : NumText(den));
            LV.ItemText(3, 0, New.isEmpty() ? QString() : QStringLiteral("Плотность, г/см3"));
        } else if (r == 1 && c == 2) {
            m_shape = New;
            SetGeomType(New); // the size keeps its value, read under the new shape's meaning
        } else if (r == 1 && c == 4) {
            // An emptied size counts as 0, while text that is not a number throws and leaves the
            // old value.
            m_size = CellNum(New);
        } else if (c == 2 && r >= 2) {
            const double v = CellNum(New);
            // The limit applies to the joined text, so the new value is tried together with the
            // two others before it is accepted. Three numbers of five digits already take 15 of
            // the 17 characters.
            QString dims[3];
            for (int i = 0; i < 3; ++i)
                dims[i] = LV.ItemText(2, 2 + i).trimmed();
            dims[r - 2] = New;
            if (mTechnolog::JoinLWH(dims[0], dims[1], dims[2]).size() > kLWHLen)
                throw osl::Error(100, QStringLiteral("Размеры заготовки не помещаются в %1 символов").arg(kLWHLen));
            // Row 2 is index 0, so an edit in row 3 changes m_dim[1], the width.
            m_dim[r - 2] = v;
        }
        // Reached once the checks have passed; a refused value leaves the cell text as it was. The
        // mass is computed after the members have changed, and row 2 is redrawn because it shows
        // the mass.
        LV.ItemText(c, r, New);
        UpdateMass();
        LV.RedrawItem(r);
        LV.RedrawItem(2);
        m_gridChanged = true;
        cmdOK->setEnabled(true);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
}

bool frmTechData::NumberKey(QLineEdit* box, QKeyEvent* k)
{
    const int ascii = mMain::KeyAsciiOf(*k);
    // Returning false lets the key reach the box as usual; true from the filter means that it has
    // been dealt with here.
    if (ascii < 32)
        return false; // cursor keys, Backspace, Tab and the Ctrl commands (select all, copy, paste)
    const int kept = mMain::FilterNumKeyIn(*box, ascii, true);
    return ListWindow::TypeFiltered(box, ascii, kept);
}

bool frmTechData::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // The open cell editor is asked first, so that a key ending the edit is not swallowed by
        // the number filter. The combo box keeps its normal keys.
        if ((watched == tbEdit || watched == cbEdit) && m_editing) {
            if (ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLVCedit(Cancel); }))
                return true;
            if (watched == tbEdit)
                return NumberKey(tbEdit, k);
        }
        if (watched == tbDsc && enter)
            return true; // one paragraph
        // The same number filter as in the cell editor, with Enter swallowed.
        if (watched == tbTrud || watched == tbAmount) {
            if (enter)
                return true;
            return NumberKey(static_cast<QLineEdit*>(watched), k);
        }
    }
    return TagDialog::eventFilter(watched, e);
}

void frmTechData::changeEvent(QEvent* e)
{
    TagDialog::changeEvent(e);
    // Message boxes and other windows take the activation too; an edit still open then is
    // cancelled and not written to the grid.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_editing)
        EndLVCedit(true);
}

// ============================================================ saving

bool frmTechData::CheckNumbers()
{
    // The norm is put before labour, the order on the screen, so the first unreadable box gets the
    // focus. For an assembly the norm is hidden and must not be able to block the save.
    std::vector<std::pair<QLineEdit*, QLabel*>> boxes{{tbTrud, lbTechTrud}};
    if (m_info.TechTabl != 1)
        boxes.insert(boxes.begin(), {tbAmount, lbTechKol});
    for (auto [box, label] : boxes) {
        double v = 0;
        if (mTechnolog::ReadLocaleNumber(box->text(), v))
            continue;
        // The dialog stays with everything typed; the box is ready to be typed over.
        ui::MsgBox(mMain::TypedNumberRefusal(label->text()), ui::vbExclamation);
        box->setFocus();
        box->selectAll();
        return false;
    }
    return true;
}

void frmTechData::cmdOK_Click()
{
    // The save reads the cell texts, so a value still in the editor is taken over first.
    if (m_editing)
        EndLVCedit(false);
    if (!CheckNumbers())
        return;
    // For an assembly nothing is written here: the button just closes the window, and SetTechData
    // saves after exec returns.
    if (m_info.TechTabl != 1) {
        const QString lwh =
            mTechnolog::JoinLWH(LV.ItemText(2, 2).trimmed(), LV.ItemText(2, 3).trimmed(), LV.ItemText(2, 4).trimmed());
        if (lwh.size() > kLWHLen) {
            // Cut at the column's width the dimensions would be stored wrong.
            ui::MsgBox(QStringLiteral("Размеры заготовки не помещаются в %1 символов").arg(kLWHLen), ui::vbExclamation);
            return;
        }
        m_result = SaveTechDataMC();
    }
    // Closes even when the save failed; the caller then gets -1 from LastResult.
    HideWith(QStringLiteral("1"));
}

// Writes the line's technological data and, where they were edited, the shape, size and grade of
// its material, in one transaction. Returns 1 when the row was written, 0 when it was deleted
// because it had become empty, and -1 when nothing was saved.
int frmTechData::SaveTechDataMC()
{
    if (!MayEditTechData()) {
        ui::MsgBox(NoRightText(), ui::vbExclamation);
        return -1;
    }
    bool inTrans = false;
    try {
        const QString table = TechTable(m_info.TechTabl);
        const QString normText = tbAmount->text().trimmed();
        const QString trudText = tbTrud->text().trimmed();
        // The texts are converted before the transaction begins, so an unreadable number fails
        // without having to undo anything.
        const double massaZ = NumOf(normText);
        const double trud = NumOf(trudText);
        const QString zag = tbZag->text().trimmed().left(kZagLen);
        const QString dsc = tbDsc->toPlainText().trimmed().left(kDscLen);
        const QString lwh =
            mTechnolog::JoinLWH(LV.ItemText(2, 2).trimmed(), LV.ItemText(2, 3).trimmed(), LV.ItemText(2, 4).trimmed())
                .left(kLWHLen)
                .trimmed();
        const QString denName = LV.ItemText(2, 0).trimmed();
        const bool shapeChanged = m_shape != m_info.GeomMTRL.trimmed();
        const bool sizeChanged = m_size != m_info.GeomVal;
        const bool denChanged = denName != m_info.DenName.trimmed();
        // The Material row is touched just for a real change. That is also why a change of it by
        // another user does not stop a save that concerns only the norm or the notes.
        const bool geomChanged = m_info.ID != 0 && (shapeChanged || sizeChanged || denChanged);

        Ses().WS->BeginTrans();
        inTrans = true;
        // The line is looked up again: 0 means that it is gone, and a different ID that it was
        // replaced since loading. Either way the data must not be attached to it.
        const qint64 lineID = mTechnolog::GetSpcLineID(m_info.TechTabl, m_info.AssmID, m_info.PartID);
        if (lineID == 0 || lineID != m_lineID || StoredRow() != m_storedRow
            || (geomChanged && StoredGeometry() != m_storedGeom))
            throw StaleData();

        if (geomChanged) {
            if (shapeChanged) {
                const qint64 geomID = mTechnolog::GetGeomID(m_shape);
                // An empty or unknown shape is stored as NULL and not as the ID 0; the density
                // grade below is treated the same way.
                Db().Execute(QStringLiteral("UPDATE Material SET GeomID = ? WHERE ID = ?"),
                              {geomID == 0 ? QVariant() : QVariant(geomID), m_info.ID});
            }
            if (sizeChanged)
                Db().Execute(QStringLiteral("UPDATE Material SET GeomVal = ? WHERE ID = ?"), {m_size, m_info.ID});
            if (denChanged) {
                const qint64 denID =
                    denName.isEmpty() ? 0 : mMain::GetIDByValue(QStringLiteral("Density"), QStringLiteral("DenName"), denName);
                Db().Execute(QStringLiteral("UPDATE Material SET DenID = ? WHERE ID = ?"),
                              {denID == 0 ? QVariant() : QVariant(denID), m_info.ID});
            }
        }

        m_info.MassaZ = massaZ;
        m_info.Trud = trud;
        m_info.Zagotovka = zag;
        m_info.TechDsc = dsc;
        m_info.LWH = lwh;
        int result = 1;
        if (m_info.SpcID != 0) {
            // A row with nothing left in it is deleted. The test is on the text, so "0" counts as
            // empty while another spelling of zero does not; the unit is not considered.
            if (normText == QLatin1String("0") && trudText == QLatin1String("0") && lwh.isEmpty() && dsc.isEmpty()
                && zag.isEmpty()) {
                Db().Execute(QStringLiteral("DELETE FROM %1 WHERE SpcID = ?").arg(table), {m_info.SpcID});
                result = 0;
            } else {
                Db().Execute(QStringLiteral("UPDATE %1 SET Trud = ?, MassaZ = ?, Zagotovka = ?, TechDsc = ?, MU = ?, "
                                             "LWH = ? WHERE SpcID = ?")
                                  .arg(table),
                              {trud, massaZ, zag, dsc, cbMU->currentText(), lwh, m_info.SpcID});
            }
        } else {
            // There was no row at loading, and the comparison above has confirmed that there is
            // still none, so an insert cannot add a second one.
            Db().Execute(QStringLiteral("INSERT INTO %1 (SpcID, Trud, MassaZ, Zagotovka, TechDsc, MU, LWH) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?)")
                              .arg(table),
                          {lineID, trud, massaZ, zag, dsc, cbMU->currentText(), lwh});
        }
        Ses().WS->CommitTrans();
        inTrans = false;
        return result;
    } catch (const StaleData&) {
        Rollback(inTrans);
        ui::MsgBox(StaleText(), ui::vbExclamation);
    } catch (const std::exception& e) {
        Rollback(inTrans);
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmTechdata:SaveTechDataMC"));
    }
    return -1;
}

// ============================================================ entry points

namespace mTechnolog {

// Opens the window for one line of the open specification. Returns the result of SaveTechDataMC,
// or -1 when the user cancelled, the line is gone or an error occurred.
int SetTechDataSpcMC(SpcCtx& Ctx, qint64 PartID)
{
    QApplication::processEvents();
    // Must be reset on each way out: for a missing line, after exec and in the handler.
    Ses().ModalOpen = true;
    try {
        frmTechData* w = frmTechData::Instance();
        // The one window is reused, so what it knew about the previous line is cleared before the
        // new IDs are set.
        w->InfoRef() = oslMTRLinfo();
        w->SetAssmID(Ctx.Spc.ID);
        w->SetPartID(PartID);
        const bool part = Ctx.ClassGroup == QStringLiteral("Деталь");
        w->SetTechTabl(part ? 7 : 5);
        w->lbParent->setText(Ctx.ClassGroup);
        w->lbPART->setText(Ctx.Spc.PN + QLatin1Char(' ') + FormatKodName(Ctx.Spc.KN));

        SpcLine line;
        line.TableType = part ? 7 : 5;
        line.AssmID = Ctx.Spc.ID;
        line.PartID = PartID;
        mSpcEdit::GetSpcRecord(line);
        if (GetSpcLineID(line.TableType, line.AssmID, line.PartID) == 0) {
            // The line is gone since the list was filled.
            Ses().ModalOpen = false;
            ui::MsgBox(StaleText(), ui::vbExclamation);
            return -1;
        }
        // A code of "<>" stands for no usable code here, and the part number is shown in its
        // place.
        w->lbMTRL->setText(line.CodePN == QLatin1String("<>") ? line.PN : line.CodePN);
        w->lbAmount->setText(mSpcEdit::AmountText(line.Amount) + QLatin1Char(' ') + line.MU);
        w->lbDsc->setText(line.Note);
        // Must precede LoadTechData, which builds the unit list from the unit of the line and
        // falls back to it when none is stored.
        w->SetSpcMU(line.MU);
        w->LoadTechData(true);

        // Preset to cancelled, so that only a confirmed save turns it into "1".
        w->Tag(QStringLiteral("2"));
        w->exec();
        Ses().ModalOpen = false;
        if (w->Tag() == QLatin1String("2"))
            return -1;
        return w->LastResult();
    } catch (const std::exception& e) {
        Ses().ModalOpen = false;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mSpcEdit:SetTechDataSpcMC"));
    }
    return -1;
}

// Opens the window for the assembly itself and saves labour and notes after it has closed. Returns
// 1 when the row was written, 0 when it was deleted and -1 when nothing was saved.
int SetTechData(qint64 AssmID)
{
    bool inTrans = false;
    try {
        Ses().ModalOpen = true;
        frmTechData* w = frmTechData::Instance();
        // A reference to the window's own record, so what is read here is also what LoadTechData
        // and StoredRow work with.
        oslMTRLinfo& info = w->InfoRef();
        info = oslMTRLinfo();
        info.AssmID = AssmID;
        info.TechTabl = 1;
        GetTechDataD(info);

        w->lbAmount->clear();
        w->lbMTRL->clear();
        // Filled before LoadTechData, which leaves these boxes alone for table code 1 but takes
        // its baseline from them and disables the Save button again.
        w->tbTrud->setText(mTechnolog::LocaleNumberText(info.Trud));
        w->tbDsc->setPlainText(info.TechDsc.trimmed());
        ComponentInfo comp;
        comp.ComponentType = 1;
        comp.ID = AssmID;
        mSpcEdit::GetComponentInfo(comp);
        w->lbPART->setText(comp.PartNumb + QLatin1Char(' ') + FormatKodName(comp.KodName));
        w->lbParent->setText(comp.Group);
        w->SetTechTabl(1);
        w->LoadTechData(false);
        w->lbDsc->setText(info.TechDsc.trimmed());

        w->Tag(QStringLiteral("2"));
        w->exec();
        Ses().ModalOpen = false;
        if (w->Tag() == QLatin1String("2"))
            return -1;

        if (!MayEditTechData()) {
            ui::MsgBox(NoRightText(), ui::vbExclamation);
            return -1;
        }
        const QString trudText = w->tbTrud->text().trimmed();
        const double trud = NumOf(trudText);
        const QString dsc = w->tbDsc->toPlainText().trimmed().left(kDscLen);
        Ses().WS->BeginTrans();
        inTrans = true;
        // The technological row may not exist yet, so its comparison alone would not notice that
        // the assembly has been deleted.
        dao::Recordset item = Db().OpenRecordset(QStringLiteral("SELECT ID FROM DSI WHERE ID = ?"), {AssmID},
                                                  dao::dbOpenSnapshot);
        const bool itemGone = item.Eof();
        item.Close();
        // The window was filled from the row as read before it was shown.
        const QVariantList now = w->StoredRow();
        if (itemGone || now != w->LoadedRow())
            throw StaleData();
        int result = 1;
        // SpcID tells whether a row existed at loading. If it did, it is updated, or deleted when
        // labour is "0" and the notes are empty; otherwise a row is inserted.
        if (info.SpcID != 0) {
            if (trudText != QLatin1String("0") || !dsc.isEmpty()) {
                Db().Execute(QStringLiteral("UPDATE TechDataD SET Trud = ?, TechDsc = ? WHERE SpcID = ?"),
                              {trud, dsc, AssmID});
            } else {
                Db().Execute(QStringLiteral("DELETE FROM TechDataD WHERE SpcID = ?"), {AssmID});
                result = 0;
            }
        } else {
            Db().Execute(QStringLiteral("INSERT INTO TechDataD (SpcID, Trud, TechDsc) VALUES (?, ?, ?)"),
                          {AssmID, trud, dsc});
        }
        Ses().WS->CommitTrans();
        inTrans = false;
        // Updated after the commit, so that the record does not take over values that failed to be
        // stored.
        info.Trud = trud;
        info.TechDsc = dsc;
        return result;
    } catch (const StaleData&) {
        Rollback(inTrans);
        ui::MsgBox(StaleText(), ui::vbExclamation);
    } catch (const std::exception& e) {
        Rollback(inTrans);
        // An error before exec returns would otherwise leave the program marked as having a modal
        // window open.
        Ses().ModalOpen = false;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mSpcEdit:SetTechData"));
    }
    return -1;
}

} // namespace mTechnolog
