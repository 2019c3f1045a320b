// The steps every specification list shares around its in-cell editors, its drag start and its drop:
// the main window and the composition window call these instead of keeping copies of their own.
#include "specedit/mSpcEdit.h"
#include "controls/CellEditor.h"

#include "specedit/SpcInternal.h"
#include "specedit/mSpcEdit2.h"

#include "controls/ListWindow.h"
#include "controls/cListView.h"
#include "startup/Services.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/mNumber.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolTip>

#include <algorithm>

namespace mSpcEdit {

using namespace spc_internal;

namespace {
// The note column's size.
constexpr int kNoteLength = 50;
constexpr int kIconPending = 23;

// One designator: Latin letters, then a number (digits, which may go on with letters, a point or an
// underscore, as the group insert reads one); a kit numbers its designators without letters. A list
// or a range ("C9-C12, C15") is none.
bool IsOneRefDes(const QString& Text, bool Kit)
{
    qsizetype i = 0;
    const qsizetype n = Text.size();
    const auto latin = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    };
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    while (i < n && latin(Text.at(i)))
        ++i;
    if ((i == 0 && !Kit) || i == n || !digit(Text.at(i)))
        return false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('.')) {
            if (point)
                return false;
            point = true;
        } else if (!digit(c) && !latin(c) && c != QLatin1Char('_')) {
            return false;
        }
    }
    return true;
}

// Letters a designator cell did not take (a Russian С looks like the Latin C but is none), kept
// on the editor until the edit ends so that the refusal can name them.
constexpr const char* kDroppedLetters = "oslDroppedLetters";

// The refusal names the notation the group insert takes: the typed list written in it when it can
// be, else an example.
QString OneRefDesRefusal(const QString& Text, const QString& DroppedLetters)
{
    QString text = QStringLiteral("«%1» - не одно позиционное обозначение.").arg(Text);
    if (!DroppedLetters.isEmpty())
        text += QStringLiteral(" %1 Буквы «%2» не латинские, ячейка их не принимает: наберите их в латинской "
                               "раскладке.")
                    .arg(mImport::LatinLettersText(), DroppedLetters);
    const QString group = mImport::GroupNotation(Text);
    return text + QStringLiteral(" В ячейку вводится одно обозначение: латинские буквы, затем номер (например C9). "
                                 "Несколько обозначений или диапазон добавляются групповым добавлением ПКИР "
                                 "(Ctrl+M): через запятую, диапазон - через три точки, например «%1».")
                      .arg(group.isEmpty() ? QStringLiteral("C9...C12,C15") : group);
}

// A letter the designator cell drops is told at once, beside the editor, and kept for the refusal.
void NoteDroppedLetter(QLineEdit* Editor, int KeyAscii)
{
    const char32_t typed = char32_t(KeyAscii);
    const QString letter = QString::fromUcs4(&typed, 1);
    const QString letters = Editor->property(kDroppedLetters).toString() + letter;
    Editor->setProperty(kDroppedLetters, letters);
    QToolTip::showText(Editor->mapToGlobal(QPoint(0, Editor->height())),
                       QStringLiteral("%1 «%2» не вводится.").arg(mImport::LatinLettersText(), letter), Editor);
}
} // namespace

QString ListStaleText()
{
    return mMain::StaleDataText(QStringLiteral("Обновите данные в окне (клавиша R)"));
}

int FilterPozKey(int KeyAscii, int CaretPos)
{
    if (KeyAscii == 8 || KeyAscii == 13 || KeyAscii == 27 || KeyAscii == 46 || (KeyAscii >= '0' && KeyAscii <= '9'))
        return KeyAscii;
    if (KeyAscii >= 65 && KeyAscii <= 127 && CaretPos > 0)
        return KeyAscii;
    return 0;
}

void WireCellEditors(const CellEditors& E, QObject* KeyFilter, const std::function<void()>& TextChanged)
{
    E.Text->installEventFilter(KeyFilter);
    E.Note->installEventFilter(KeyFilter);
    // The drop-down gets the typed keys itself and hands them to its line edit past any filter
    // there; a key sent to the line edit itself is filtered there.
    E.Combo->installEventFilter(KeyFilter);
    E.Combo->lineEdit()->installEventFilter(KeyFilter);
    E.Choice->installEventFilter(KeyFilter);
    QObject::connect(E.Text, &QLineEdit::textChanged, KeyFilter, [TextChanged] { TextChanged(); });
    LimitCellText(E.Note, kNoteLength);
    KeepWholeCharacters(E.Text);
    KeepWholeCharacters(E.Combo->lineEdit());
}

QWidget* CommonCellEditor(const SpcCtx& Ctx, const CellEditors& E, int Col, int Type, const QString& Text,
                          int CellHeight, int DropHeight, int& Height)
{
    constexpr int kNoLimit = 32767;
    E.Text->setMaxLength(kNoLimit);
    E.Combo->lineEdit()->setMaxLength(kNoLimit);
    const int drop = DropHeight > 0 ? DropHeight : CellHeight;
    Height = CellHeight;
    switch (Col) {
    case 4: {
        E.Combo->clear();
        QStringList used;
        const int n = mMain::GetUsedPozNList(Ctx.BasePN, used);
        for (int i = 1; i <= n && i < used.size(); ++i)
            E.Combo->addItem(used[i].trimmed());
        E.Combo->lineEdit()->setMaxLength(5);
        Height = drop;
        return E.Combo;
    }
    case 8:
        return E.Text;
    case 9:
        if (Type == 4) {
            E.Text->setMaxLength(6);
            return E.Text;
        }
        if (Type == 5) {
            Svc().GetListMU(E.Choice, Text);
            if (E.Choice->count() < 2) {
                ui::MsgBox(QStringLiteral("Нет дополнительных единиц измерения!"), ui::vbInformation);
                return nullptr;
            }
            Height = drop;
            return E.Choice;
        }
        return nullptr;
    case 10:
        Height = CellHeight * 4;
        return E.Note;
    default:
        return nullptr;
    }
}

void ShowCellEditor(const CellEditors& E, QWidget* Editor, const QRect& Cell, int Height, const QString& Text)
{
    auto* combo = qobject_cast<QComboBox*>(Editor);
    Editor->setGeometry(Cell.left(), Cell.top(), Cell.width(), combo ? Cell.height() : Height);
    // A drop-down given no list height of its own shows the usual ten entries, not one.
    constexpr int kDefaultEntries = 10;
    if (combo)
        combo->setMaxVisibleItems(Height > Cell.height() ? Height / std::max(1, Cell.height()) : kDefaultEntries);
    if (Editor == E.Text) {
        E.Text->setText(Text);
        E.Text->setProperty(kDroppedLetters, QString());
    }
    else if (Editor == E.Note)
        E.Note->setPlainText(LeftWhole(Text, kNoteLength));
    else if (Editor == E.Combo)
        E.Combo->setEditText(Text);
    else if (Editor == E.Choice)
        E.Choice->setCurrentIndex(E.Choice->findText(Text));
    Editor->show();
    Editor->raise();
    Editor->setFocus();
}

bool CellEditorKeyDown(const CellEditors& E, const QWidget* Editor, int KeyCode, const EndCellEdit& End)
{
    constexpr int vkReturn = 0x0D, vkEscape = 0x1B;
    if (KeyCode == vkEscape) {
        End(true);
        return true;
    }
    if (Editor == E.Choice) {
        // A choice list takes any other key as the choice.
        End(false);
        return true;
    }
    if ((Editor == E.Text || Editor == E.Note) && KeyCode == vkReturn) {
        End(false);
        return true;
    }
    return false;
}

int CellEditorKeyPress(const CellEditors& E, const QWidget* Editor, int KeyAscii, const CellKeyFilters& F,
                       const EndCellEdit& End)
{
    if (Editor == E.Text) {
        if (F.RefDes && KeyAscii >= 128) {
            NoteDroppedLetter(E.Text, KeyAscii); // designators are Latin
            return 0;
        }
        if (F.Amount)
            return mMain::FilterNumKeyIn(*E.Text, KeyAscii, F.Decimal);
        return KeyAscii;
    }
    if (Editor != E.Combo && Editor != E.Choice)
        return KeyAscii;
    if (Editor == E.Combo && F.Poz) {
        // A typed character replaces the selection: it lands where the selection starts.
        const QLineEdit* le = E.Combo->lineEdit();
        KeyAscii = FilterPozKey(KeyAscii, le->hasSelectedText() ? le->selectionStart() : le->cursorPosition());
    }
    if (KeyAscii == 13) {
        End(false);
        return 0;
    }
    if (KeyAscii == 27) {
        End(true);
        return 0;
    }
    if (Editor == E.Choice && KeyAscii != 0) {
        End(false);
        return 0;
    }
    return KeyAscii;
}

bool RouteCellEditorKey(const CellEditors& E, QWidget* Watched, const QKeyEvent& Event,
                        const std::function<bool(QWidget*, int)>& KeyDown,
                        const std::function<int(QWidget*, int)>& KeyPress,
                        const std::function<void(bool Back)>& TabMove)
{
    if (TabMove && (Event.key() == Qt::Key_Tab || Event.key() == Qt::Key_Backtab) &&
        !(Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TabMove(Event.key() == Qt::Key_Backtab || (Event.modifiers() & Qt::ShiftModifier));
        return true;
    }
    QWidget* editor = E.Combo && (Watched == E.Combo->lineEdit() || Watched == E.Combo) ? E.Combo : Watched;
    // The text box of a typed drop-down takes what the filters keep.
    QLineEdit* typedInto = editor == E.Combo ? E.Combo->lineEdit() : qobject_cast<QLineEdit*>(Watched);
    // Ctrl+A selects the whole text, as in any text box, before the key filters see its character.
    if (Event.matches(QKeySequence::SelectAll)) {
        if (auto* le = typedInto) {
            le->selectAll();
            return true;
        }
        if (auto* te = qobject_cast<QPlainTextEdit*>(Watched)) {
            te->selectAll();
            return true;
        }
    }
    if (KeyDown(editor, VirtualKeyFromEvent(&Event)))
        return true;
    const int ascii = mMain::KeyAsciiOf(Event);
    if (ascii == 0)
        return false;
    const int kept = KeyPress(editor, ascii);
    if (!typedInto)
        return kept != ascii;
    return ListWindow::TypeFiltered(typedInto, ascii, kept);
}

void TabToNextCell(cListView& LV, int Row, int Col, bool Back, const EndCellEdit& End)
{
    QPointer<cListView> list(&LV);
    End(false);
    // The commit may have refilled or closed the list: move on only in the row as it stands.
    if (list && Row >= 0 && Row < list->count())
        list->EditNextCell(Row, Col, Back);
}

void SetRowDocContext(const cListView& LV, int Row)
{
    Ses().DocRoot = Ses().DocRootDSI;
    Ses().DocFolder = Ses().DocFolders.KD;
    Ses().DocGroup = mMain::DocGroupOf(LV.ItemText(1, Row).trimmed().toInt(), LV.ItemText(2, Row), LV.ItemText(3, Row));
}

bool OpenRowDocument(const cListView& LV, int Row)
{
    if (Row < 0)
        return false;
    const int type = LV.ItemText(1, Row).trimmed().toInt();
    if (type < 0 || type > 2)
        return false;
    const QString file = LV.ItemText(11, Row).trimmed();
    if (file.isEmpty())
        return false;
    Ses().OpenPath = file;
    SetRowDocContext(LV, Row);
    mMain::OpenDocumentFile(Ses().OpenPath);
    return true;
}

QString CellHint(const cListView& LV, int Row, int Col)
{
    if (Row < 0)
        return QString();
    QString action;
    switch (Col) {
    case 4:
        action = QStringLiteral("изменить позицию");
        break;
    case 6:
    case 7:
        action = QStringLiteral("заменить компонент");
        break;
    case 8:
        if (LV.ItemText(1, Row).trimmed().toInt() != 4) {
            action = QStringLiteral("изменить количество");
        } else {
            bool ok = false;
            const double amount =
                mMain::StripBlanks(LV.ItemText(8, Row)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if ((ok ? amount : 0) >= 2)
                action = QStringLiteral("развернуть позиционные обозначения");
            else if (LV.ItemColor(Row) != 0)
                action = QStringLiteral("свернуть позиционные обозначения");
        }
        break;
    case 9:
        action = QStringLiteral("изменить позиционное обозначение");
        break;
    case 10:
        action = QStringLiteral("изменить примечание");
        break;
    default:
        break;
    }
    return action.isEmpty() ? QString() : QStringLiteral("DblClick - ") + action;
}

QString ShownForm(int Type, const QString& Form)
{
    const QString form = Form.trimmed();
    return Type == 1 && form.isEmpty() ? QStringLiteral("A4") : form;
}

bool CommitItemForm(cListView& LV, int Row, const QString& NewText)
{
    const qint64 id = LV.ItemCaption(Row).toLongLong();
    const int type = LV.ItemText(1, Row).toInt();
    const QString shown = LV.SubItemCaption(Row, 5).trimmed();
    bool stale = false, gone = false;
    QString stored;
    Ses().WS->BeginTrans();
    try {
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID, Form FROM DSI WHERE ID = ?"), {id});
        if (rs.Eof()) {
            stale = gone = true;
        } else {
            stored = ShownForm(type, mMain::NzStr(rs.Fields(QStringLiteral("Form"))));
            stale = stored != shown;
        }
        rs.Close();
        if (!stale)
            Db().Execute(QStringLiteral("UPDATE DSI SET Form = ? WHERE ID = ?"), {NewText, id});
        Ses().WS->CommitTrans();
    } catch (...) {
        Ses().WS->Rollback();
        throw;
    }
    if (stale) {
        // The user sees what is stored now and may edit from it.
        if (!gone)
            LV.SubItemCaption(Row, 5, stored);
        mMain::CancelDrag();
        ui::MsgBox(ListStaleText(), ui::vbExclamation);
        return false;
    }
    LV.SubItemCaption(Row, 5, NewText);
    return true;
}

void CommitCellEdit(SpcCtx& Ctx, cListView& LV, int Row, int Col, const QString& EditorText,
                    const QString& DroppedLetters)
{
    if (Row < 0 || Row >= LV.count())
        return;
    const QString oldText = LV.SubItemCaption(Row, Col).trimmed();
    QString newText = EditorText.trimmed();
    // A cell left for completing may show a proposed value (the amount a dropped line came with):
    // typing that value in confirms it, which writes the line.
    if (newText == oldText && LV.SubItemIconIndex(Row, Col) != kIconPending)
        return;
    if (newText.isEmpty() && Col != 10)
        return; // only a note can be emptied
    // The mask decides at the commit too, not only when the editor opened.
    const QString refusal = LineRightRefusal(LV.CurrDataType() == 7 ? 7 : 1);
    if (!refusal.isEmpty()) {
        ui::MsgBox(refusal, ui::vbExclamation);
        return;
    }
    newText = mMain::NormalizeText(newText);
    if (Col == 8) {
        // An amount the parser refuses is named to the user, never written.
        const bool decimal = LV.CurrDataType() == 7 || LV.ItemText(1, Row).toInt() == 5;
        double amount = 0;
        if (!mMain::ReadTypedNumber(newText, amount, decimal)) {
            ui::MsgBox(mMain::TypedNumberRefusal(LV.ColumnText(8).trimmed(), decimal), ui::vbExclamation);
            return;
        }
    }
    if (Col == 9 && LV.CurrDataType() != 7 && LV.ItemText(1, Row).toInt() == 4) {
        // A designator cell stores one designator: a list typed there would be one designator of
        // the line, the quantity unchanged. Blanks are dropped only where they join nothing.
        const bool apart = mImport::BlankSplitsRefDes(newText);
        newText = mMain::StripBlanks(newText);
        if (apart || !IsOneRefDes(newText, Ctx.Spc.IsKit)) {
            mMain::CancelDrag();
            ui::MsgBox(OneRefDesRefusal(EditorText.trimmed(), DroppedLetters), ui::vbExclamation);
            return;
        }
    }
    // Through the list hooks, which the tests of the windows replace with recorders.
    if (Col == 5)
        CommitItemForm(LV, Row, newText);
    else if (LV.CurrDataType() == 7)
        Svc().EndEditSpcP(Ctx, Row, Col, LV, newText, 0);
    else
        Svc().EndEditSpc(Ctx, Row, Col, LV, newText, LV.ItemText(1, Row).toInt(), 0);
}

void EndCellEditor(SpcCtx& Ctx, cListView& LV, QWidget* Editor, int Row, int Col, bool Cancel)
{
    if (!Editor)
        return;
    const bool hadFocus = Editor->hasFocus();
    Editor->hide();
    if (hadFocus)
        LV.SetFocus();
    if (!Cancel)
        CommitCellEdit(Ctx, LV, Row, Col, CellEditorText(Editor), Editor->property(kDroppedLetters).toString());
}

QStringList ListColumnHeads()
{
    return QStringLiteral("ID,Type,Группа,Класс,Позиция,Формат,Обозначение,Наименование,Кол.,"
                          "RefDes,Примечание,Файл,Производитель,Код производителя")
        .split(QLatin1Char(','));
}

bool BeginListDrag(cListView& LV, int Item, int Button, bool Editing, bool IsKit)
{
    CopyListOn() = false;
    if (Ses().ModalOpen) {
        // The click that closed a box opened from the list: no drag.
        Ses().ModalOpen = false;
        return false;
    }
    if (Editing || !LV.PossibleEdit() || Item < 0 || Item >= LV.count())
        return false;
    if (LV.SelectedCount() == 1) {
        int row = LV.SelectedItem();
        if (row < 0)
            row = LV.GetSelectedItem();
        if (row >= 0 && (LV.ItemIconIndex(row) == kIconBack || LV.ItemCaption(row).toLongLong() <= 0))
            return false;
    }
    if (Button != 1)
        return false;
    Ses().DragFromList = true;
    CopyLVItem(Item, LV);
    CopyLVSelection(LV, IsKit);
    CopyListOn() = true;
    return true;
}

void PasteIntoList(SpcCtx& Ctx, cListView& LV)
{
    switch (LV.CurrDataType()) {
    case 7:
        PasteComponentP(Ses().CopyComp, Ctx, LV);
        break;
    case 1:
        if (CopyListOn())
            PasteComponents(Ctx, LV);
        else
            PasteComponent(Ses().CopyComp, Ctx, LV);
        break;
    default:
        // A rolled-up or class list has no specification of its own to take the drop: a part's
        // material paste there would write lines under an assembly.
        break;
    }
}

} // namespace mSpcEdit
