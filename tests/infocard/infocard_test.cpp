/*
 * Checks the item information card, the list-row helpers, two small windows, the tracking tip and
 * thumbnails against exact texts, sizes and return values. Card tests work on a new TestDb
 * installed in the session, list tests on a cListView inside a bare widget, and thumbnail tests on
 * a temporary folder set as ThumbRoot. Ses() and Ctl() are shared between tests, so the card and
 * thumbnail fixtures clear their handles and path in TearDown. ScriptedUi stands in for the user,
 * and its answers are queued before the call that asks.
 */
#include "common/ScriptedUi.h"
#include "common/TestDb.h"
#include "controls/PictureBox.h"
#include "controls/cListView.h"
#include "controls/cToolTip.h"
#include "controls/mThumbnail.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"
#include "startup/frmViewData.h"
#include "startup/mAPI.h"
#include "startup/mAssmInfo.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Dates are stored as whole days counted from 30.12.1899, so day(2024, 3, 5) gives 45356.
qint64 day(int y, int m, int d) { return QDate(1899, 12, 30).daysTo(QDate(y, m, d)); }

class CardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
    }
    void TearDown() override
    {
        // The session lets go of its database and workspace first, so neither handle outlives the
        // TestDb behind it.
        Ses().DB.reset();
        Ses().WS.reset();
        db.reset();
    }
    // The class must already be in the table: the first record is read without a test for an empty
    // result.
    qint64 classId(const QString& name)
    {
        return Db().OpenRecordset("SELECT ID FROM ClassDSI WHERE clName = ?", {name}).Fields(0).toLongLong();
    }
    // An item with the signers given (empty texts stay Null).
    qint64 item(const QString& cls, const QString& pn, const QVariantList& fields = {})
    {
        // Thirteen placeholders: the class and part number come first, so fields must bring eleven
        // values in column order, KodName to DateE.
        db->exec("INSERT INTO DSI (ClassID, PartNumb, KodName, Descript, Author, Razrab, DateR, Prov, DateP, "
                 "Utv, DateU, Edit, DateE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 QVariantList{classId(cls), pn} + fields);
        // The new row is found again by its part number, so a test must not use the same number
        // twice.
        return Db().OpenRecordset("SELECT ID FROM DSI WHERE PartNumb = ?", {pn}).Fields(0).toLongLong();
    }
    std::unique_ptr<TestDb> db;
};

// An invalid QVariant, which is bound as SQL NULL.
const QVariant null;

} // namespace

// ---- the information card

TEST_F(CardTest, InformationTextWithItsTabsAndThresholds)
{
    // Developer of 6 characters, checker of exactly 7, approver of 9, no last editor.
    const qint64 id = item("Сборка", "АБВГ.123456.001",
                           {"Корпус [крышка]", "прим.", "Автор1", "Иванов", day(2024, 3, 5), "Петрова",
                            day(2024, 3, 6), "Сидоренко", day(2024, 3, 7), null, null});
    // The name in brackets moves to the front. Names of 6 and 7 characters are followed by two
    // tabs and one of 9 by a single tab, which keeps the dates in one column. A signer who is
    // missing leaves the bare label.
    EXPECT_EQ(mMain::GetAssmInfoText(id, "", true, true),
              " Обозначение\tАБВГ.123456.001\n"
              " Наименов.\tкрышка (Корпус)\n"
              " Разработал\tИванов\t\t05.03.24\n"
              " Проверил\tПетрова\t\t06.03.24\n"
              " Утвердил\tСидоренко\t07.03.24\n"
              " Изменил\n"
              " Примечание\tприм.");
    // With id 0 the item is looked up by its designation. The first flag switches the designation
    // and name lines, the second the signers and the note; without the second the text ends in a
    // line of three spaces.
    EXPECT_EQ(mMain::GetAssmInfoText(0, "АБВГ.123456.001", true, false),
              " Обозначение\tАБВГ.123456.001\n Наименов.\tкрышка (Корпус)\n   \r\n");
    EXPECT_EQ(mMain::GetAssmInfoText(id, "", false, false), "   \r\n");

    // No developer here, so the card falls back to the author, who has no date.
    const qint64 noDev = item("Сборка", "АБВГ.2", {"Рама", null, "Автор1", null, null, null, null, null, null,
                                                   "Кузнецова", day(2025, 12, 31)});
    EXPECT_EQ(mMain::GetAssmInfoText(noDev, "", false, true),
              " Автор\t\tАвтор1\n Проверил\n Утвердил\n Изменил\tКузнецова\t31.12.25\n Примечание\t");

    // Nothing asked gives an empty text, while an id or designation that matches no item gives the
    // message.
    EXPECT_EQ(mMain::GetAssmInfoText(0, "", true, true), "");
    EXPECT_EQ(mMain::GetAssmInfoText(99999, "", true, true), " Сборка не найдена в Базе!");
    EXPECT_EQ(mMain::GetAssmInfoText(0, "нет такой", true, true), " Сборка не найдена в Базе!");
}

TEST_F(CardTest, MessageCardUsesShortLabelsAndASixCharacterThreshold)
{
    const qint64 id = item("Сборка", "АБВГ.1",
                           {"Корпус [крышка]", "прим.", "Автор1", "Иванов", day(2024, 3, 5), "Петрова",
                            day(2024, 3, 6), null, null, "Ли", day(2024, 1, 2)});
    PictureBox box;
    box.resize(300, 200);
    // True means that a card was printed; a plain message or an empty box returns false.
    EXPECT_TRUE(mMain::PrintAssmInfo(box, "", id, ""));
    // The name keeps its stored form with the brackets, unlike the information text. The labels
    // are shorter, so a name of 7 characters already gets one tab and only shorter ones get two.
    EXPECT_EQ(box.PrintedText(),
              "Обозн.\tАБВГ.1\n"
              "Наим.\tКорпус [крышка]\n"
              "Разр.\tИванов\t\t05.03.24\n"
              "Пров.\tПетрова\t06.03.24\n"
              "Утв.\n"
              "Изм.\tЛи\t\t02.01.24\n"
              "Прим.\tприм.");
    EXPECT_FALSE(box.AutoRedraw());

    const qint64 noDev = item("Сборка", "АБВГ.2", {"Рама", null, "Автор1", null, null, null, null, null, null, null, null});
    EXPECT_TRUE(mMain::PrintAssmInfo(box, "", noDev, ""));
    EXPECT_EQ(box.PrintedText().split('\n')[2], "Автор\tАвтор1");

    // A given message wins over the id, although that item exists. It also leaves AutoRedraw on,
    // where a card leaves it off.
    EXPECT_FALSE(mMain::PrintAssmInfo(box, "Ответ на вопрос", id, ""));
    EXPECT_EQ(box.PrintedText(), "Ответ на вопрос");
    EXPECT_TRUE(box.AutoRedraw());
    EXPECT_FALSE(mMain::PrintAssmInfo(box, "", 99999, ""));
    EXPECT_EQ(box.PrintedText(), "Сборка не найдена в Базе!");
    EXPECT_FALSE(mMain::PrintAssmInfo(box, "", 0, ""));
    EXPECT_EQ(box.PrintedText(), "");

    // Line ends of the Windows kind are stored as single line feeds.
    mMain::PrintToPicture(box, "a\r\nb");
    EXPECT_EQ(box.PrintedText(), "a\nb");
    EXPECT_FALSE(box.AutoRedraw());
}

TEST_F(CardTest, SubAssemblyFlagsAreRewrittenInOneTransaction)
{
    mAPI::InitSQL(); // the specification-line texts that the sub-assembly test reads
    const qint64 top = item("Сборка", "A", {"A", null, null, null, null, null, null, null, null, null, null});
    const qint64 sub = item("Сборка", "B", {"B", null, null, null, null, null, null, null, null, null, null});
    const qint64 part = item("Деталь", "P", {"P", null, null, null, null, null, null, null, null, null, null});
    db->exec("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, '1', 1)", {top, sub});
    db->exec("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, '1', 1)", {sub, part});
    // B starts with a wrong flag, so the refresh has to clear flags as well as set them.
    db->exec("UPDATE DSI SET SubAssm = ? WHERE ID = ?", {true, sub});
    auto flag = [&](qint64 id) {
        return Db().OpenRecordset("SELECT SubAssm FROM DSI WHERE ID = ?", {id}).Fields(0).toBool();
    };
    ASSERT_TRUE(mMain::RefreshSubAssmFlags());
    // A holds the assembly B and is flagged; B holds only a detail, and P holds nothing.
    EXPECT_TRUE(flag(top));
    EXPECT_FALSE(flag(sub));
    EXPECT_FALSE(flag(part));

    ScriptedUi user;
    // The answer is queued before the failing call, which reports its error in a message box.
    user.answerMsg(ui::vbOK);
    // A closed database makes the refresh fail: it must return false and leave no transaction
    // open.
    Db().Close();
    EXPECT_FALSE(mMain::RefreshSubAssmFlags());
    EXPECT_EQ(user.last().title, "frmMain:RefreshSubAssmFlags");
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

// ---- rows of a list

namespace {

class ListHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = std::make_unique<QWidget>();
        lv = std::make_unique<cListView>();
        lv->Create(top.get(), LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 400, 300);
        lv->SetStyleEx(0x23);
        for (int c = 0; c < 3; ++c)
            lv->AddColumn(c, QString("c%1").arg(c), 80);
    }
    // Mind the argument order: ItemText takes the column before the row, while the SubItem colour
    // and icon calls take the row first.
    int add(const QString& a, const QString& b, const QString& c)
    {
        const int r = lv->AddItem(a);
        lv->ItemText(1, r, b);
        lv->ItemText(2, r, c);
        return r;
    }
    // Members are destroyed in reverse order, so the list goes before the widget it was created
    // in.
    std::unique_ptr<QWidget> top;
    std::unique_ptr<cListView> lv;
};

} // namespace

TEST_F(ListHelpers, FindRowsByIds)
{
    EXPECT_EQ(mMain::FindLVItemByID(1, *lv), -1);
    add("5", "1", "");
    // A row without an id, like a separator, must neither match nor end the search.
    add("", "", "separator");
    add("7", "1", "");
    add("7", "2", "");
    // Rows 2 and 3 both hold 7 in the first column, and the first of them is returned.
    EXPECT_EQ(mMain::FindLVItemByID(7, *lv), 2);
    EXPECT_EQ(mMain::FindLVItemByID(8, *lv), -1);
    // The first id is matched with the second column and the second id with the first column, so
    // (2, 7) finds the row "7", "2".
    EXPECT_EQ(mMain::FindLVItemBy2IDs(2, 7, *lv), 3);
    EXPECT_EQ(mMain::FindLVItemBy2IDs(1, 7, *lv), 2);
    // Both ids occur in the list but never in one row.
    EXPECT_EQ(mMain::FindLVItemBy2IDs(2, 5, *lv), -1);
}

TEST_F(ListHelpers, SortKeepsColoursMarksAndPicturesWithTheirRows)
{
    // Each row is recognisable by its second column.
    const char* keys[] = {"2", "10", "1", "b", "A"};
    // Each attribute gets a value made from the row number, so one left behind by the sort shows
    // up as a mismatch.
    for (int i = 0; i < 5; ++i) {
        const int r = add(keys[i], QString("row%1").arg(i), "");
        lv->SubItemForeColor(r, 1, 0x100 + i);
        lv->SubItemForeColor(r, 0, 0x200 + i);
        lv->SubItemBackColor(r, 2, 0x300 + i);
        lv->ItemColor(r, i == 3 ? -12345 : 0);
        lv->SubItemIconIndex(r, 2, 10 + i);
    }
    mMain::SortLV(*lv, 0, false, 2);
    const int order[] = {2, 1, 0, 4, 3}; // 1, 10, 2, A, b: texts, letter case ignored
    for (int r = 0; r < 5; ++r) {
        const int was = order[r];
        SCOPED_TRACE(r);
        EXPECT_EQ(lv->ItemText(1, r), QString("row%1").arg(was));
        EXPECT_EQ(lv->ItemText(0, r), keys[was]);
        EXPECT_EQ(lv->SubItemForeColor(r, 1), 0x100 + was);
        EXPECT_EQ(lv->SubItemForeColor(r, 0), 0x200 + was);
        EXPECT_EQ(lv->SubItemBackColor(r, 2), 0x300 + was);
        EXPECT_EQ(lv->ItemColor(r), was == 3 ? -12345 : 0);
        EXPECT_EQ(lv->SubItemIconIndex(r, 2), 10 + was);
    }
    // Descending by the second column: row4 comes first and row3, the one with the special colour,
    // lands at index 1.
    mMain::SortLV(*lv, 1, true, -1);
    EXPECT_EQ(lv->ItemText(1, 0), "row4");
    EXPECT_EQ(lv->ItemText(1, 4), "row0");
    EXPECT_EQ(lv->ItemColor(1), -12345);
}

// ---- small windows

TEST(SmallWindows, BusyWindowSpansItsWidthAndEndsTheHourglass)
{
    ScriptedUi user;
    frmSplash* s = frmSplash::Load();
    // There is one busy window at a time: a second Load returns the one already open.
    EXPECT_EQ(frmSplash::Load(), s);
    EXPECT_TRUE(Ses().SplashShown);
    EXPECT_TRUE(ui::IsWaitCursor());
    EXPECT_TRUE(Ctl().colForms.Contains(s));
    // Sizes are given in twips and divided by the screen's twips per pixel; at 15 per pixel, 3000
    // becomes 200 pixels.
    s->SetWidth(3000);
    s->SetHeight(400);
    s->SetTop(10);
    s->SetCaption("5 : 100");
    s->ShowModeless();
    const int tpp = ScreenTwipsPerPixelX();
    EXPECT_EQ(s->width(), 3000 / tpp);
    EXPECT_EQ(s->lbMsg->geometry().left(), 0);
    EXPECT_EQ(s->lbMsg->width(), s->width());
    EXPECT_EQ(s->lbMsg->geometry().center().y(), s->rect().center().y());
    EXPECT_EQ(s->Caption(), "5 : 100");
    // Unload has to undo everything Load set: the instance, the session flag, the wait cursor and
    // the entry in colForms.
    frmSplash::Unload();
    EXPECT_EQ(frmSplash::Loaded(), nullptr);
    EXPECT_FALSE(Ses().SplashShown);
    EXPECT_FALSE(ui::IsWaitCursor());
    EXPECT_FALSE(Ctl().colForms.Contains(s));
}

TEST(SmallWindows, NotesAccumulateAndSurviveTheCloseButton)
{
    // The window is a single shared instance that keeps its text, so one left by another test
    // would spoil the comparison.
    frmViewData::Unload();
    mMain::ShowViewData("первая");
    frmViewData* f = frmViewData::Loaded();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Для временных заметок");
    EXPECT_EQ(f->Text1->toPlainText(), "первая");
    EXPECT_TRUE(f->isVisible());
    mMain::ShowViewData("вторая\r\nстрока");
    // A new note is appended after an empty line, and the cursor goes to its start, here position
    // 8.
    EXPECT_EQ(f->Text1->toPlainText(), "первая\n\nвторая\nстрока");
    EXPECT_EQ(f->Text1->textCursor().position(), int(QString("первая\n\n").size()));

    int hidden = 0;
    QObject::connect(f, &frmViewData::HiddenByUser, [&] { ++hidden; });
    // True stands for a close by the user: the window refuses to unload, hides itself and emits
    // HiddenByUser, so its notes are kept.
    EXPECT_FALSE(f->QueryUnload(true)); // the window's close button
    ASSERT_EQ(frmViewData::Loaded(), f);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(hidden, 1);
    mMain::ShowViewData("третья");
    EXPECT_TRUE(f->Text1->toPlainText().startsWith("первая\n\nвторая"));
    EXPECT_TRUE(Ctl().colForms.Contains(f));

    f->close(); // from code: unloaded
    QApplication::processEvents();
    // Outside a running event loop processEvents does not carry out deferred deletes, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmViewData::Loaded(), nullptr);
    // Closing from code emits no HiddenByUser.
    EXPECT_EQ(hidden, 1);
}

TEST(TrackingTip, SizedToItsLinesAndGoneWithItsObject)
{
    QWidget owner;
    auto tip = std::make_unique<cToolTip>();
    // QPointer becomes null when the window is destroyed, which the last check relies on.
    QPointer<QWidget> window = tip->hWnd();
    const QFontMetrics fm(window->font());
    const QString l1 = "длинная строка подсказки", l2 = "вторая";
    tip->AddToolTip(100, 50, &owner, l1 + "\r\n" + l2, true);
    // The tip is as wide as its longest line plus 8 pixels, and as high as its two lines plus 4.
    EXPECT_EQ(window->geometry(),
              QRect(100, 50, std::max(fm.horizontalAdvance(l1), fm.horizontalAdvance(l2)) + 8, 2 * fm.height() + 4));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tip->TipText(), l1 + "\r\n" + l2);

    tip->DelToolTip(&owner, -1); // the tool's id is 1, not the window
    EXPECT_TRUE(tip->HasTool());
    tip->DelToolTip(&owner, 1);
    EXPECT_FALSE(tip->HasTool());
    EXPECT_FALSE(window->isVisible());

    // Ctl() now owns the tip, so resetting it there must destroy the window too.
    Ctl().ToolTip = std::move(tip);
    Ctl().ToolTip.reset();
    EXPECT_TRUE(window.isNull());
}

// ---- thumbnails

TEST(Thumbnails, WidthKeepsTheProportionsRoundedHalfToEven)
{
    // The width is w * 150 / h. Exact halves go to the even number: 1001x300 gives 500.5 and so
    // 500, 1003x300 gives 501.5 and so 502, and 1x300 gives 0.5 and so 0.
    struct Case {
        int w, h, want;
    } cases[] = {{1001, 300, 500}, {1003, 300, 502}, {300, 600, 75}, {200, 150, 200}, {1, 3, 50}, {1, 300, 0}, {3, 300, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(mAPI_GDIP::ThumbnailWidth(c.w, c.h), c.want) << c.w << "x" << c.h;
    EXPECT_EQ(mAPI_GDIP::ThumbnailName(2, 157), "2_157");
}

namespace {
class ThumbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root ends in a slash, and the Thumbnail folder is expected directly below it.
        Ctl().ThumbRoot = dir.path() + "/db/";
        mAPI_GDIP::Startup();
    }
    void TearDown() override
    {
        // Some tests have shut down already, so a second Shutdown must do no harm.
        mAPI_GDIP::Shutdown();
        Ctl().ThumbRoot.clear();
    }
    QString picture(int w, int h, const char* format, const QString& name)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(img.save(path, format));
        return path;
    }
    QStringList folder() const
    {
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // noticed.
        return QDir(dir.path() + "/db/Thumbnail").entryList(QDir::Files | QDir::Hidden);
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(ThumbTest, CreatedFromAPicturePngAndNothingLeftBehind)
{
    ScriptedUi user;
    user.answerOpenFile(picture(300, 600, "JPG", "pic.jpg"));
    EXPECT_TRUE(mAPI_GDIP::CreateThumbnail("2_157"));
    EXPECT_EQ(user.boxes()[0].title, "Выберите документ");
    EXPECT_EQ(user.boxes()[0].filter, "*.jpg|*.jpg|*.gif|*.gif");
    EXPECT_EQ(folder(), QStringList{"2_157.png"});
    const QImage made(dir.path() + "/db/Thumbnail/2_157.png");
    EXPECT_EQ(made.size(), QSize(75, 150));

    // An empty file name is what a cancelled dialog returns.
    user.answerOpenFile("");
    EXPECT_FALSE(mAPI_GDIP::CreateThumbnail("2_158"));
    // The name fits the filter but the content is no image, so creation must fail without leaving
    // a file.
    QFile bad(dir.path() + "/bad.jpg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    user.answerOpenFile(bad.fileName());
    EXPECT_FALSE(mAPI_GDIP::CreateThumbnail("2_159"));
    EXPECT_FALSE(mAPI_GDIP::CreateThumbnail("../2_160")); // no dialog for a bad name
    EXPECT_EQ(folder(), QStringList{"2_157.png"});

    mAPI_GDIP::Shutdown();
    EXPECT_FALSE(mAPI_GDIP::CreateThumbnail("2_161"));
}

TEST_F(ThumbTest, DrawnAt150PixelsHigh)
{
    QDir().mkpath(dir.path() + "/db/Thumbnail");
    // Already 150 high, so it is drawn pixel for pixel: (199, 149) is its last pixel and (200, 0)
    // lies just outside.
    QImage exact(200, 150, QImage::Format_RGB32);
    exact.fill(Qt::blue);
    ASSERT_TRUE(exact.save(dir.path() + "/db/Thumbnail/1_5.png"));
    QImage tall(100, 300, QImage::Format_RGB32);
    tall.fill(Qt::green);
    ASSERT_TRUE(tall.save(dir.path() + "/db/Thumbnail/1_6.png"));

    QImage surface(400, 200, QImage::Format_RGB32);
    surface.fill(Qt::white);
    // The result is the drawn width plus 20: 200 gives 220, and the 100x300 picture, scaled to 50,
    // gives 70. A missing file or an empty name gives 0.
    EXPECT_EQ(mAPI_GDIP::DrawThumbnail(&surface, "1_5"), 220);
    EXPECT_EQ(surface.pixelColor(199, 149), QColor(Qt::blue));
    EXPECT_EQ(surface.pixelColor(200, 0), QColor(Qt::white));
    EXPECT_EQ(mAPI_GDIP::DrawThumbnail(&surface, "1_6"), 70);
    EXPECT_EQ(mAPI_GDIP::DrawThumbnail(&surface, "1_7"), 0);
    EXPECT_EQ(mAPI_GDIP::DrawThumbnail(&surface, ""), 0);

    PictureBox box;
    box.resize(300, 160);
    EXPECT_EQ(mAPI_GDIP::DrawThumbnail(box, "1_5"), 220);
    // After Shutdown nothing is drawn, although the file is still there.
    mAPI_GDIP::Shutdown();
    EXPECT_EQ(mAPI_GDIP::DrawThumbnail(&surface, "1_5"), 0);
}
