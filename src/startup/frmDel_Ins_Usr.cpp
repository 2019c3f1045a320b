/*
 * Creates and deletes login accounts in the session's workspace. A login outside the Admins group
 * is paired with a role account, named by mMain::RoleAccountName, which carries the chosen group
 * while the login itself joins Users. The constructor leaves both combo boxes empty until
 * FillLists loads them; picking a login then shows its groups and those of its role account.
 * Creating and deleting change the workspace first and the login list only after that has
 * succeeded, so a reported error leaves the list as it was.
 */
#include "startup/frmDel_Ins_Usr.h"

#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Sorted combo boxes keep their entries in the order of the engine's text comparison.
void AddSorted(QComboBox* combo, const QString& text)
{
    // Finds the first entry that sorts after the text. Equal entries are stepped over, so a
    // duplicate lands behind its twin; adding B to A, C stops at position 1.
    int pos = 0;
    while (pos < combo->count() && dao::CompareText(combo->itemText(pos), text) <= 0)
        ++pos;
    combo->insertItem(pos, text);
}

// Throws when the session has no workspace, so the handlers call it inside their try blocks.
dao::Workspace& Ws()
{
    if (!Ses().WS)
        throw osl::RuntimeError(91);
    return *Ses().WS;
}

} // namespace

frmDel_Ins_Usr::frmDel_Ins_Usr(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral(" Удалить/Создать  Юзера"));
    setObjectName(QStringLiteral("frmDel_Ins_Usr"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Логин:"), this), 0, 0);
    Combo1 = new QComboBox(this);
    Combo1->setEditable(true);
    // Without this, pressing Enter in the edit field would add the typed text to the list as if
    // such an account existed.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setMinimumWidth(200);
    grid->addWidget(Combo1, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("Пароль   (при создании):"), this), 1, 0);
    txtPassword = new QLineEdit(this);
    txtPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(txtPassword, 1, 1);

    grid->addWidget(new QLabel(QStringLiteral("в группе"), this), 2, 0);
    Combo2 = new QComboBox(this);
    Combo2->setToolTip(QStringLiteral("Выберите группу!"));
    grid->addWidget(Combo2, 2, 1);

    Label2 = new QLabel(this);
    Label2->setWordWrap(true);
    grid->addWidget(Label2, 3, 0, 1, 2);

    auto* buttons = new QHBoxLayout();
    cmdInsert = new QPushButton(QStringLiteral("Создать"), this);
    cmdInsert->setDefault(true);
    cmdDel = new QPushButton(QStringLiteral("Удалить"), this);
    // An auto-default button takes over as the default when it gets the focus; switching that off
    // keeps Enter on the create button.
    cmdDel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(cmdInsert);
    buttons->addWidget(cmdDel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    setFixedSize(sizeHint());

    // The activated signal comes from a user's choice and not from setCurrentIndex, so resetting
    // the selection in code does not run the handler.
    connect(Combo1, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
    connect(cmdInsert, &QPushButton::clicked, this, &frmDel_Ins_Usr::cmdInsert_Click);
    connect(cmdDel, &QPushButton::clicked, this, &frmDel_Ins_Usr::cmdDel_Click);
    Ctl().colForms.Add(this);
}

frmDel_Ins_Usr::~frmDel_Ins_Usr()
{
    Ctl().colForms.Remove(this);
}

void frmDel_Ins_Usr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmDel_Ins_Usr::FillLists()
{
    // Filled afresh, so that a second call does not list every name twice.
    Combo1->clear();
    Combo2->clear();
    try {
        // Logins are drawn from the members of Users; role accounts, recognised by their leading
        // "_", and "admin" are not offered.
        for (const QString& name : Ws().UsersOfGroup(QStringLiteral("Users"))) {
            if (name.startsWith(QLatin1Char('_')) || name == QLatin1String("admin"))
                continue;
            AddSorted(Combo1, name);
        }
        for (const QString& group : Ws().GroupNames())
            AddSorted(Combo2, group);
    } catch (const std::exception& e) {
        // A failure part-way leaves the names added so far in the boxes.
        ui::MsgBox(mMain::ErrDescription(e), ui::vbExclamation);
    }
    // Qt selects the first item put into an empty combo box, so the selection is taken back here.
    // For Combo2 this matters most: index -1 is how cmdInsert_Click knows that no group was
    // chosen.
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    Combo2->setCurrentIndex(-1);
}

void frmDel_Ins_Usr::Combo1_Click()
{
    Label2->clear();
    const QString name = Combo1->currentText();
    QString text;
    // The two lookups have separate try blocks, so an exception in one does not suppress the
    // other's result. Groups of the role account are marked with "_": a login in Users whose role
    // account is in Editors shows Users followed by _Editors.
    try {
        for (const QString& g : Ws().GroupsOfUser(name))
            text += g + QLatin1Char(' ');
    } catch (...) {
    }
    try {
        for (const QString& g : Ws().GroupsOfUser(mMain::RoleAccountName(name)))
            text += QStringLiteral(" _") + g;
    } catch (...) {
    }
    Label2->setText(text);
}

void frmDel_Ins_Usr::cmdInsert_Click()
{
    const QString name = Combo1->currentText();
    if (name.isEmpty())
        return;
    // "_" begins the names of the role accounts, which the program makes itself.
    if (name.startsWith(QLatin1Char('_'))) {
        ui::MsgBox(QStringLiteral("Недопустимое имя пользователя ") + name, ui::vbExclamation);
        return;
    }
    const QString group = Combo2->currentIndex() >= 0 ? Combo2->currentText() : QString();
    // A login without a role group could never open the database.
    if (group.isEmpty()) {
        ui::MsgBox(QStringLiteral("Выберите группу!"), ui::vbExclamation);
        return;
    }
    const QString password = txtPassword->text();
    // Cleared as soon as it is read, so the field is blank whether the creation succeeds or fails.
    txtPassword->clear();

    // Both accounts and their memberships are made together or not at all.
    QStringList created;
    try {
        dao::Workspace& ws = Ws();
        ws.CreateUser(name, password);
        // Noted only after CreateUser has returned. If the name is already taken and CreateUser
        // throws, the existing account is not on the list and the rollback cannot delete it.
        created << name;
        ws.AddUserToGroup(name, QStringLiteral("Users"));
        // An Admins login gets no role account and joins the group directly.
        if (group != QLatin1String("Admins")) {
            const QString role = mMain::RoleAccountName(name);
            ws.CreateUser(role, mMain::MakeWSPassword(name));
            created << role;
            ws.AddUserToGroup(role, group);
            // When the chosen group is Users itself, the line above has already added the role
            // account to it.
            if (group != QLatin1String("Users"))
                ws.AddUserToGroup(role, QStringLiteral("Users"));
        } else {
            ws.AddUserToGroup(name, QStringLiteral("Admins"));
        }
    } catch (const std::exception& e) {
        // Undone in reverse order, the role account before its login. An error while deleting is
        // swallowed so that the remaining account is still tried and the box below reports the
        // original failure.
        for (auto it = created.crbegin(); it != created.crend(); ++it) {
            try {
                Ws().DeleteUser(*it);
            } catch (...) {
            }
        }
        ui::MsgBox(mMain::ErrDescription(e), ui::vbExclamation);
        return;
    }
    AddSorted(Combo1, name);
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    Combo2->setCurrentIndex(-1);
}

void frmDel_Ins_Usr::cmdDel_Click()
{
    const QString name = Combo1->currentText();
    if (name.isEmpty())
        return;
    // Role accounts go with their login, and nobody deletes the account in use.
    if (name.startsWith(QLatin1Char('_')) || dao::CompareText(name, Ses().UserName) == 0) {
        ui::MsgBox(QStringLiteral("Нельзя удалить пользователя ") + name, ui::vbExclamation);
        return;
    }
    if (ui::MsgBox(QStringLiteral("Удалить пользователя ") + name + QStringLiteral("?"),
                   ui::vbYesNo | ui::vbQuestion) != ui::vbYes)
        return;
    try {
        dao::Workspace& ws = Ws();
        // If this throws, the role account is not touched and the login stays in the list.
        ws.DeleteUser(name);
        const QString role = mMain::RoleAccountName(name);
        // The role account is looked up before it is deleted because a login made in Admins has
        // none.
        bool hasRole = false;
        for (const QString& u : ws.UserNames())
            if (dao::CompareText(u, role) == 0)
                hasRole = true;
        if (hasRole)
            ws.DeleteUser(role);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbExclamation);
        return;
    }
    // The whole name must match, including case. A typed name that the list does not hold, such as
    // one FillLists leaves out, gives -1 and nothing is removed.
    const int index = Combo1->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        Combo1->removeItem(index);
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    Label2->clear();
}
