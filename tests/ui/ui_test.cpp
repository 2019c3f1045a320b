/*
 * Checks the ui layer in two ways. Some tests create a ScriptedUi, which answers boxes from a
 * queue filled beforehand and records what was shown; the UiQtBackend tests open real Qt dialogs
 * and drive them from a timer queued before the blocking call. In both cases the reaction must be
 * set up before the box is opened. The toolkit translation stays installed once loaded, so the
 * test that loads it also depends on nothing having loaded it earlier in the process.
 */
#include "common/ScriptedUi.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace ui;

// ---- filters

struct FilterCase {
    // Labels and patterns alternate, split by bars; one pattern may hold several masks split by
    // semicolons.
    const char* vb;
    QStringList qt;
};

TEST(UiFilters, VbFilterTextBecomesQtNameFilters)
{
    // Each lettered mask is offered as written and then in the other case, so *.DOC gives "*.DOC
    // *.doc". Masks already in the label's parentheses are replaced, not repeated, and *.* becomes
    // a bare *. An empty filter still yields one entry that accepts everything.
    const FilterCase cases[] = {
        {"*.pdf|*.pdf|*.*|*.*", {"*.pdf (*.pdf *.PDF)", "*.* (*)"}},
        {"MS Acces file (*.mdb)|*.mdb", {"MS Acces file (*.mdb *.MDB)"}},
        {"MS Word file (*.DOC)|*.DOC", {"MS Word file (*.DOC *.doc)"}},
        {"*.jpg|*.jpg|*.gif|*.gif", {"*.jpg (*.jpg *.JPG)", "*.gif (*.gif *.GIF)"}},
        {"Таблицы|*.xls;*.xlsx", {"Таблицы (*.xls *.XLS *.xlsx *.XLSX)"}},
        {"", {"* (*)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(qtNameFilters(QString::fromUtf8(c.vb)), c.qt) << c.vb;
}

TEST(UiFilters, FileDialogOffersTheFilterAndCancelGivesEmpty)
{
    ScriptedUi user;
    // A null string scripts a cancelled dialog.
    user.answerOpenFile(QString());
    EXPECT_EQ(ShowFileDialog("*.pdf|*.pdf|*.*|*.*", "Выберите документ", true), QString());
    user.answerSaveFile("/tmp/x.xlsx");
    EXPECT_EQ(SaveFileDialog("Excel (*.xlsx)|*.xlsx", "Сохранить", "/tmp"), "/tmp/x.xlsx");
    ASSERT_EQ(user.boxes().size(), 2u);
    const auto& open = user.boxes()[0];
    EXPECT_EQ(open.kind, ScriptedUi::Kind::OpenFile);
    EXPECT_EQ(open.title, "Выберите документ");
    // The double keeps the filter as the caller wrote it, next to the converted list: four fields
    // split by bars make two name filters.
    EXPECT_EQ(open.filter, "*.pdf|*.pdf|*.*|*.*");
    EXPECT_EQ(open.nameFilters.size(), 2);
    EXPECT_EQ(user.boxes()[1].kind, ScriptedUi::Kind::SaveFile);
    EXPECT_EQ(user.boxes()[1].initialPath, "/tmp");
}

// ---- message boxes through the double

TEST(UiMsgBox, RecordsTextButtonsIconTitleAndAnswers)
{
    ScriptedUi user;
    // Answers are used up in the order queued. The optional second argument is a fragment the box
    // text must contain, so a box appearing out of turn is noticed.
    user.answerMsg(vbNo, "удалить").answerMsg(vbOK).answerMsg(vbCancel);
    EXPECT_EQ(MsgBox("Вы уверены, что хотите удалить\r\nзапись?", vbYesNo + vbQuestion + vbDefaultButton2,
                     "Удаление записи в таблице замен"),
              vbNo);
    EXPECT_EQ(MsgBox("Ошибка\rв строке"), vbOK);
    EXPECT_EQ(MsgBox("Продолжить?", vbOKCancel + vbExclamation, ""), vbCancel);

    ASSERT_EQ(user.messages().size(), 3u);
    const auto& q = user.message(0);
    // Both \r\n and a lone \r reach the user as \n, while rawText keeps the caller's own breaks.
    EXPECT_EQ(q.text, "Вы уверены, что хотите удалить\nзапись?");
    EXPECT_EQ(q.rawText, "Вы уверены, что хотите удалить\r\nзапись?");
    EXPECT_EQ(q.buttons, vbYesNo);
    EXPECT_EQ(q.icon, vbQuestion);
    // The recorded default button counts from zero, so vbDefaultButton2 gives 1.
    EXPECT_EQ(q.defaultButton, 1);
    EXPECT_EQ(q.title, "Удаление записи в таблице замен");
    EXPECT_EQ(user.message(1).text, "Ошибка\nв строке");
    EXPECT_EQ(user.message(1).title, "OSL");
    EXPECT_EQ(user.message(1).icon, 0);
    // An empty title falls back to the program's name just as an omitted one does.
    EXPECT_EQ(user.message(2).title, "OSL");
    EXPECT_EQ(user.message(2).icon, vbExclamation);
}

// EXPECT_NONFATAL_FAILURE passes only when its statement raises exactly one non-fatal failure
// containing the given text. The double's complaints are therefore caught here instead of failing
// this test.
TEST(UiMsgBox, UnscriptedOrMismatchedBoxesFailTheTest)
{
    {
        ScriptedUi user;
        int r = 0;
        EXPECT_NONFATAL_FAILURE(r = MsgBox("Удалить?", vbYesNo), "unexpected message box");
        EXPECT_EQ(r, vbNo);  // the cautious answer
        EXPECT_FALSE(user.last().expected);
    }
    {
        ScriptedUi user;
        user.answerInput("x");
        EXPECT_NONFATAL_FAILURE(MsgBox("Текст"), "expected a input box");
        // the scripted answer stays for the box it was meant for
        EXPECT_EQ(InputBox("Позиция"), "x");
    }
    {
        ScriptedUi user;
        user.answerMsg(vbYes);
        // The scripted answer must be one of the buttons the box offers, and vbOKOnly has no Yes.
        EXPECT_NONFATAL_FAILURE(MsgBox("Готово", vbOKOnly), "not a button");
    }
    {
        ScriptedUi user;
        user.answerMsg(vbOK, "другой текст");
        EXPECT_NONFATAL_FAILURE(MsgBox("Готово"), "containing");
    }
    // Unused answers are reported when the double is destroyed, so its whole lifetime has to lie
    // inside the macro's statement.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUi user;
            user.answerMsg(vbOK);
        },
        "left unused");
    {
        ScriptedUi user;
        // Without strictness an unscripted box raises no failure but still gets the cautious
        // answer: Cancel where the box offers it, No for a plain Yes/No box.
        user.setStrict(false);
        EXPECT_EQ(MsgBox("Сохранить?", vbYesNoCancel), vbCancel);
    }
}

TEST(UiInputBox, CancelGivesEmptyAndTellsItApart)
{
    ScriptedUi user;
    // A cancelled box and an empty entry both return text that compares equal to QString(), so
    // only the flag separates them. The second call must also set the flag back to false, as it
    // enters with true left by the first.
    user.cancelInput().answerInput("");
    bool cancelled = false;
    EXPECT_EQ(InputBox("Введите\rкод", "", "12", &cancelled), QString());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(InputBox("Введите код", "Код", "12", &cancelled), QString());
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(user.boxes()[0].text, "Введите\nкод");
    EXPECT_EQ(user.boxes()[0].title, "OSL");
    EXPECT_EQ(user.boxes()[0].defaultText, "12");
}

// ---- the real Qt message box

TEST(UiQtBackend, MessageBoxButtonsAndDefault)
{
    ASSERT_EQ(&backend(), &backend());  // the default backend is installed
    QStringList labels;
    QString defaultLabel, title;
    // MsgBox blocks until the box closes, so the timer is queued first and fires inside the box's
    // own event loop. The locals captured by reference are still alive then.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        for (auto* b : box->buttons()) labels << b->text();
        defaultLabel = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (auto* b : box->buttons())
            if (b->text() == QStringLiteral("Нет")) b->click();
    });
    EXPECT_EQ(MsgBox("Удалить?", vbYesNo + vbQuestion + vbDefaultButton2), vbNo);
    // Sorted so that the order in which the box lists its buttons does not matter.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Да", "Нет"}));
    EXPECT_EQ(defaultLabel, "Нет");
    EXPECT_EQ(title, "OSL");

    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    });
    EXPECT_EQ(MsgBox("Продолжить?", vbYesNoCancel), vbCancel);  // Esc/close answers Cancel
}

// A window's operation owns its boxes whichever window is active: the box is the owner's child, so
// the owner comes back in front when it closes. Scopes nest; a hidden or deleted owner gives way.
TEST(UiQtBackend, TheOwnerScopesWindowOwnsTheBoxes)
{
    QWidget main, tool;
    main.show();
    tool.show();
    // Another window is made active, so that a box parented to tool shows the scope deciding and
    // not the activation.
    QApplication::setActiveWindow(&main);
    QWidget* parent = nullptr;
    // Call this before the MsgBox it is meant to close. It notes the box's parent while the box is
    // still up, for comparison afterwards.
    const auto closeBox = [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            parent = box ? box->parentWidget() : nullptr;
            if (box) box->accept();
        });
    };
    {
        const OwnerScope owner(&tool);
        EXPECT_EQ(BoxOwner(), &tool);
        closeBox();
        MsgBox("Отчет");
        EXPECT_EQ(parent, &tool);
        {
            // Allocated on the heap so that it can be deleted while its scope is still open; the
            // scope must then not hand out a dangling owner.
            auto* inner = new QWidget;
            inner->show();
            const OwnerScope nested(inner);
            EXPECT_EQ(BoxOwner(), inner);
            delete inner;
            EXPECT_EQ(BoxOwner(), QApplication::activeWindow());
        }
        // Leaving the nested scope brings back the outer owner, even though the nested one was
        // deleted meanwhile.
        EXPECT_EQ(BoxOwner(), &tool);
        tool.hide();
        EXPECT_EQ(BoxOwner(), QApplication::activeWindow());
    }
    // With tool visible again, it is the end of the scope and no longer the hiding that takes its
    // ownership away.
    tool.show();
    EXPECT_EQ(BoxOwner(), QApplication::activeWindow());
}

TEST(UiQtBackend, OpenDialogOffersTheFiltersFirstSelectedAndCancelGivesEmpty)
{
    QStringList filters;
    QString selected, title;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        filters = dlg->nameFilters();
        selected = dlg->selectedNameFilter();
        title = dlg->windowTitle();
        dlg->reject();
    });
    EXPECT_EQ(ShowFileDialog("*.pdf|*.pdf|*.*|*.*", "Выберите документ", true), QString());
    EXPECT_EQ(filters, (QStringList{"*.pdf (*.pdf *.PDF)", "*.* (*)"}));
    EXPECT_EQ(selected, "*.pdf (*.pdf *.PDF)");
    EXPECT_EQ(title, "Выберите документ");
}

TEST(UiQtBackend, ClipboardKeepsTextAndRawFormats)
{
    SetClipboardText("abc");
    EXPECT_EQ(ClipboardText(), "abc");
    // The bytes above 0x7F must come back unchanged, so the data may not pass through a text
    // conversion. The same bytes are expected under each name rtfFormats() gives.
    const QByteArray rtf("{\\rtf1\\ansi \xcf\xf0\xe8\xe2\xe5\xf2}");
    SetClipboardRtf(rtf);
    for (const QString& f : rtfFormats()) EXPECT_EQ(ClipboardData(f), rtf) << f.toStdString();
}

TEST(UiQtBackend, OpenDocumentReportsAMissingFile)
{
    QString error;
    EXPECT_FALSE(OpenDocument("/nonexistent/osl/файл.pdf", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(UiCursor, GuardRestoresOnlyWhatItSet)
{
    ScriptedUi user;
    {
        WaitCursor guard;
        EXPECT_TRUE(IsWaitCursor());
        EXPECT_TRUE(user.waitCursor);
    }
    EXPECT_FALSE(user.waitCursor);

    SetWaitCursor();
    SetWaitCursor();  // a setting: once is enough
    {
        WaitCursor guard;  // already waiting: leaves it on
    }
    EXPECT_TRUE(user.waitCursor);
    RestoreCursor();
    EXPECT_FALSE(user.waitCursor);
    // The four changes are the first guard's on and off, one on for the two SetWaitCursor calls,
    // and the off from RestoreCursor. The guard created while already waiting adds none.
    EXPECT_EQ(user.waitCursorChanges, 4);
    {
        // The guard's destructor must cope with a cursor that was already restored and leave it
        // off.
        WaitCursor guard;
        RestoreCursor();  // an error path resets the pointer early
    }
    EXPECT_FALSE(IsWaitCursor());
}

TEST(UiText, BlockSizeSplitsAtCarriageReturnAndAccumulates)
{
    const QFontMetrics fm(QApplication::font());
    int w = 0, h = 0;
    // A lone \r starts a new line. The width is that of the widest line and the height adds one
    // font height per line, here two. Without a widget the application font is used.
    TextBlockSize(nullptr, "короткая\rгораздо более длинная строка", w, h);
    EXPECT_EQ(w, fm.horizontalAdvance("гораздо более длинная строка"));
    EXPECT_EQ(h, 2 * fm.height());
    EXPECT_EQ(TextWidth(nullptr, "abc"), fm.horizontalAdvance("abc"));
    // The width is an in-out value that only grows: 5000 survives a narrower text, so a fresh
    // measurement has to start from 0.
    int w2 = 5000, h2 = 0;
    TextBlockSize(nullptr, "a", w2, h2);
    EXPECT_EQ(w2, 5000);
}

TEST(UiDesktop, DoubleRecordsOpenedDocuments)
{
    ScriptedUi user;
    user.openSucceeds = false;
    QString error;
    EXPECT_FALSE(OpenDocument("/x/a.xlsx", &error));
    EXPECT_EQ(error, user.openError);
    // The document is recorded even though opening it was made to fail.
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    EXPECT_EQ(user.openedDocuments[0], "/x/a.xlsx");
}

TEST(UiTranslation, StandardButtonsSpeakRussianOnceTheToolkitTranslationIsInstalled)
{
    QDialogButtonBox before(QDialogButtonBox::Cancel);
    // A precondition: if the translation were already installed in this process, the test would
    // prove nothing and stops here.
    ASSERT_NE(before.button(QDialogButtonBox::Cancel)->text(), "Отмена");
    ASSERT_TRUE(InstallToolkitTranslation());
    QDialogButtonBox after(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(after.button(QDialogButtonBox::Cancel)->text(), "Отмена");
    EXPECT_TRUE(InstallToolkitTranslation()); // a second call adds nothing
}
