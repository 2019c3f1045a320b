// The technology dialog typed into as a user types: keys through the window system to the focused
// box; a number the parser refuses keeps the dialog open with everything typed.

#include "common/ScriptedUi.h"
#include "common/TestDb.h"
#include "techwin/ModalStep.h"
#include "treeview/input.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "technology/frmTechData.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the dialog modally against a scratch database and checks both what its boxes show and which
// row is stored. The fixture prepares the session and one record with key 500; a step queued with
// Later then works on the dialog while SetTechData is still running, typing through Keys and
// clicking cmdOK. The step and the message answer have to be queued before SetTechData is called,
// because that call comes back when the dialog is done. Afterwards value reads the stored row.
QString T(const char* s) { return QString::fromUtf8(s); }

class TechTyping : public ::testing::Test {
protected:
    void SetUp() override
    {
        user = std::make_unique<ScriptedUi>();
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        Ses().UserRights = 0x4500;
        // With a comma as separator the stored 2.4 appears in the box as "2,4".
        Ses().DecSep = ',';
        db->exec(T("INSERT INTO DSI (ID, ClassID, PartNumb, KodName) VALUES (500, ?, 'АБВГ.100', 'Блок')"),
                 {Ses().ClsAssmID});
        db->exec(T("INSERT INTO TechDataD (SpcID, Trud, TechDsc) VALUES (500, 2.4, 'сборка')"));
    }
    void TearDown() override
    {
        // The dialog goes first, while the scripted user, the program state and the database still
        // exist; the database goes last, after the state has been reset.
        delete frmTechData::Loaded();
        user.reset();
        ResetProgramState();
        db.reset();
    }
    // Gives the first column of the first row, or an invalid QVariant when the query finds no row.
    QVariant value(const QString& sql)
    {
        dao::Recordset rs = Db().OpenRecordset(sql);
        return rs.Eof() ? QVariant() : rs.Fields(0);
    }
    // Runs step once the modal window is up.
    static void Later(std::function<void(frmTechData*)> step)
    {
        WhenTechDataUp([step](frmTechData* w) {
            input::showActive(w);
            step(w);
        });
    }
    static void Keys(QWidget* w, const QString& text)
    {
        for (QChar ch : text) {
            // '3' becomes Key_0 + 3 = Key_3. A character without a branch of its own is sent as
            // Key_A, and the text argument still carries the real character.
            const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue()
                            : ch == QLatin1Char(',') ? Qt::Key_Comma
                            : ch == QLatin1Char('.') ? Qt::Key_Period
                                                     : Qt::Key_A;
            input::keyClick(w, key, {}, QString(ch));
        }
    }

    std::unique_ptr<ScriptedUi> user;
    std::unique_ptr<TestDb> db;
};

TEST_F(TechTyping, CtrlAReplacesTheLabourAndARefusedSaveKeepsWhatWasTyped)
{
    user->answerMsg(ui::vbOK, T("Трудоемкость"));
    Later([](frmTechData* w) {
        w->tbTrud->setFocus();
        input::keyClick(w, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
        EXPECT_EQ(w->tbTrud->selectedText(), T("2,4"));
        // The 3 replaces the selected "2,4"; the final point is dropped because the comma already
        // stands in the box.
        Keys(w, T("3,5."));
        EXPECT_EQ(w->tbTrud->text(), T("3,5")); // one separator
        w->tbDsc->setPlainText(T("новое описание"));
        w->tbTrud->setText(T("nan")); // pasted: the key filter never saw it
        w->cmdOK->click();
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(w->tbTrud->text(), T("nan"));
        EXPECT_EQ(w->tbDsc->toPlainText(), T("новое описание"));
        EXPECT_EQ(w->tbTrud->selectedText(), T("nan")); // ready to be typed over
        Keys(w, T("3.5"));
        w->cmdOK->click();
    });
    EXPECT_EQ(mTechnolog::SetTechData(500), 1);
    ASSERT_EQ(user->messages().size(), 1u);
    EXPECT_EQ(user->message(0).icon, ui::vbExclamation);
    EXPECT_TRUE(user->message(0).text.contains(T("2,5"))) << user->message(0).text.toStdString();
    EXPECT_DOUBLE_EQ(value(T("SELECT Trud FROM TechDataD WHERE SpcID = 500")).toDouble(), 3.5);
    EXPECT_EQ(value(T("SELECT TechDsc FROM TechDataD WHERE SpcID = 500")).toString(), T("новое описание"));
}

} // namespace
