// Replacement of a line's manufacturer row (or of its component within the class group).

#include "specedit/mSpcEdit.h"
#include "startup/Services.h"
#include "specedit/mSpcEdit2.h"

#include "controls/cListView.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAPI_Lookups.h"

#include <QComboBox>

void mSpcEdit::ReplaceSpcPartMnf(SpcCtx& Ctx, int Row, int Col, cListView& LV)
{
    Q_UNUSED(Col);
    if (Row < 0)
        return;
    const int type = LV.ItemText(1, Row).toInt();
    if (type != 3 && type != 4 && type != 5)
        return;
    // The commit writes without a rights check of its own: a read-only list or a signed
    // specification that only its developer may edit never gets as far as the chooser.
    if (!LV.PossibleEdit())
        return;
    const QString refusal = CheckSignRights(Ctx.Spc.ID);
    if (!refusal.isEmpty()) {
        ui::MsgBox(refusal, ui::vbInformation);
        return;
    }
    const QString group = LV.ItemText(2, Row);
    const qint64 ownRow = LV.ItemText(0, Row).toLongLong();

    ComponentInfo comp;
    comp.ComponentType = type;
    comp.RecID = ownRow;
    if (!GetComponentInfo(comp))
        return; // the row is gone; GetComponentInfo has said so

    const QString muGroup = type == 5 ? GetMUGroup(LV.ItemText(9, Row)) : QString();
    const auto [chosen, chosenPN] = Svc().ChooseReplacementRow(type, ownRow, group, comp.PartNumb, muGroup);
    if (chosen == ownRow || chosen == 0)
        return;
    QString pn = chosenPN;

    const bool refDesRow = LV.itemData(Row) == Ses().Colors.RefDesRowMark || LV.SubItemBackColor(Row, 7) == kRefDesColor;
    if (pn == comp.PartNumb && refDesRow) {
        const int answer = ui::MsgBox(QStringLiteral("Вы уверены, что хотите заменить Код производителя\rтолько для ")
                                          + LV.ItemText(9, Row) + QLatin1Char('?'),
                                      ui::vbQuestion | ui::vbYesNoCancel, QStringLiteral("Замена Кода производителя"));
        if (answer != ui::vbYes)
            return;
    }

    if (Ctx.ClassGroup != QStringLiteral("Деталь"))
        EndEditSpc(Ctx, Row, 7, LV, pn, type, chosen);
    else
        EndEditSpcP(Ctx, Row, 7, LV, pn, chosen);
}
