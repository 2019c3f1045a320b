/*
 * Runs the program's main window: a tree on the left with an information box below it, a list on
 * the right, and a bar of task panels along the bottom. The constructor loads everything in one
 * fixed order, creating the controls before wiring them to shared images, rights and the tree's
 * first fill. Menu commands open windows through SubsystemCalls, and openInSlot then ties each
 * window to its check mark and panel until it is hidden. Layout follows two sizes, m_treeWidth and
 * m_bottomHeight, changed by the splitters or by fitting to the texts. Closing runs once, guarded
 * by m_closing, and takes the shared state down before the program ends.
 */
#include "mainwindow/frmMain.h"
#include "specedit/mSpcEdit2.h"

#include "controls/ListWindow.h"
#include "controls/PictureBox.h"
#include "controls/cSystemHook.h"
#include "controls/mImageLists.h"
#include "controls/mThumbnail.h"
#include "history/HistoryCalls.h"
#include "controls/StatusBar.h"
#include "startup/AssmCalls.h"
#include "startup/Services.h"
#include "mainwindow/SubsystemCalls.h"
#include "mainwindow/mDragDrop.h"
#include "mainwindow/mSign.h"
#include "platform/dao/Rights.h"
#include "platform/ui/Ui.h"
#include "mainwindow/WindowPlacement.h"
#include "specedit/mMain_Sign.h"
#include "startup/ProgramState.h"
#include "startup/frmDel_Ins_Usr.h"
#include "startup/frmViewData.h"
#include "startup/mAssmInfo.h"
#include "startup/mMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>

namespace {

// Guarded pointers: they turn null when the window is destroyed, so Instance() and MenuUser_Click
// can test them at any time.
QPointer<frmMain> s_instance;
QPointer<frmDel_Ins_Usr> s_users;

// Twips per pixel of the screen (15 at 96 dots per inch).
double TwipsPerPixel(const QWidget* w)
{
    // A twip is 1/1440 inch, so 96 dots per inch give 15 and 120 give 12. A screen that reports no
    // resolution is taken as 96, which also avoids a division by zero.
    const int dpi = w->logicalDpiX();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

// Runs a handler and shows what it raised, so that a failing command never ends the program.
template <class F>
void Guarded(F&& f)
{
    // A handler must throw something derived from std::exception for its text to reach the box.
    try {
        f();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
}

// The position plus one is the panel number the menu handlers pass to openInSlot: "Д28" stands
// third and is panel 3 in MenuChange_Click. Reordering the captions means changing those numbers
// too.
const char* const kTaskPanels[10] = {"Компоненты", "Классы", "Д28", "Производители", "Поставщики",
                                     "История Сп", "История П/У", "История Д28", "История К", "Гр.Спец"};

} // namespace

frmMain* frmMain::Instance() { return s_instance.data(); }

// Gives nullptr as soon as closing has begun, although the object still exists. Callers that need
// a working list or tree should ask here and not through Instance().
frmMain* frmMain::Serving()
{
    frmMain* m = s_instance.data();
    return m && !m->m_closing ? m : nullptr;
}

void frmMain::StampNoticed(qint64 ID)
{
    // The information box names the last editor: the user's own change shows at once.
    if (ID == m_infoID)
        ShowSpcInfo(ID, true);
}

void frmMain::ShowMainWindow()
{
    // The constructor runs Form_Load, which enters the window in colForms on the way. An absent
    // entry is therefore the sign of a broken load, since a constructor has no result to return.
    auto* w = new frmMain();
    if (!Ctl().colForms.Contains(w)) {
        w->deleteLater(); // the loading failed and the program is ending
        return;
    }
    w->show();
}

frmMain::frmMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    // Closing must not delete the object: closeEvent runs the whole shutdown on it, and the
    // destructor still has work to do afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Set before Form_Load, so that code called during loading already finds the window through
    // Instance().
    s_instance = this;
    Form_Load();
}

frmMain::~frmMain()
{
    // Taken out of colForms before the shutdown, so that nothing walking that collection meets a
    // window whose destructor is already running.
    Ctl().colForms.Remove(this);
    // A window deleted without having been closed is shut down here; after a normal close
    // m_closing is set and the steps are not run twice.
    if (!m_closing)
        Form_QueryUnload();
    // Cleared only when it is still this window's tree, so that another tree registered meanwhile
    // stays in place.
    if (Ses().TV == TV)
        Ses().TV = nullptr;
    // The child widgets go while this is still a frmMain: the lists' last events reach this window's
    // filters and list handler, which would otherwise run on a destroyed window.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QWidget* frmMain::hwndLV() const { return LV ? LV->hWnd() : nullptr; }

QAction* frmMain::item(const std::map<int, QAction*>& m, int i)
{
    // Uses find because operator[] would insert a null entry for an unknown index; such an index
    // gives nullptr instead.
    const auto it = m.find(i);
    return it == m.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- loading

void frmMain::buildControls()
{
    // Creates what needs neither the list nor the tree. Several of these widgets are only parked
    // on the client area: Form_Load moves the two small status bars and the editors to their real
    // parents once those exist.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    PicInfo = new PictureBox(client);
    PicInfo->setObjectName(QStringLiteral("PicInfo"));
    PicInfo->AutoRedraw(true);

    SplitV1 = new QFrame(client);
    SplitV1->setObjectName(QStringLiteral("SplitV1"));
    SplitV1->setCursor(Qt::SplitHCursor);
    SplitH1 = new QFrame(client);
    SplitH1->setObjectName(QStringLiteral("SplitH1"));
    SplitH1->setCursor(Qt::SplitVCursor);
    // The splitters are plain frames without mouse handling of their own; eventFilter receives
    // their mouse events and drags them.
    for (QWidget* s : {SplitV1, SplitH1}) {
        static_cast<QFrame*>(s)->setFrameShape(QFrame::Panel);
        static_cast<QFrame*>(s)->setFrameShadow(QFrame::Raised);
        s->installEventFilter(this);
    }

    StBarTV = new StatusBar(client);
    StBarTV->setObjectName(QStringLiteral("StBarTV"));
    // The first two panels have no caption because they show icons, which Form_Load sets after the
    // shared image list has been created. Panel numbers count from 1 in the order of these calls.
    StBarTV->AddPanel(QString(), QStringLiteral("Утвержденные спецификации"), StatusBar::sbrInset, 20);
    StBarTV->AddPanel(QString(), QStringLiteral("Разрабатываемые спецификации"), StatusBar::sbrInset, 20);
    StBarTV->AddPanel(QStringLiteral("Сборки"), QStringLiteral("Дерево сборок"), StatusBar::sbrInset, 50);
    StBarTV->AddPanel(QStringLiteral("Изделия"), QStringLiteral("Дерево изделий"), StatusBar::sbrRaised, 55);
    StBarTV->AddPanel(QStringLiteral("Детали"), QString(), StatusBar::sbrRaised, 50);

    StBarLV = new StatusBar(client);
    StBarLV->setObjectName(QStringLiteral("StBarLV"));
    StBarLV->AddPanel(QStringLiteral("Сп"), QStringLiteral("Спецификация"), StatusBar::sbrInset, 30);
    StBarLV->AddPanel(QStringLiteral("BOM"), QStringLiteral("Сквозная спецификация"), StatusBar::sbrRaised, 35);
    StBarLV->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 10);
    StBarLV->AddPanel(QStringLiteral("ДСИ"), QStringLiteral("Детали собственного изготовления"), StatusBar::sbrInset, 35);
    StBarLV->AddPanel(QStringLiteral("ПКИ"), QStringLiteral("Покупные изделия"), StatusBar::sbrInset, 35);
    StBarLV->AddPanel(QStringLiteral("Материалы"), QString(), StatusBar::sbrInset, 70);
    StBarLV->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 0, true);

    StBarForm = new StatusBar(client);
    StBarForm->setObjectName(QStringLiteral("StBarForm"));
    // Form_Load reads this height into m_taskBarHeight, and the whole layout reckons the bottom
    // edge from it.
    StBarForm->setFixedHeight(20);
    for (const char* caption : kTaskPanels)
        StBarForm->AddPanel(QString::fromUtf8(caption), QString(), StatusBar::sbrRaised, 90);

    tbEdit = new QLineEdit(client);
    tbEdit->setObjectName(QStringLiteral("tbEdit"));
    tbEditML = new QPlainTextEdit(client);
    tbEditML->setObjectName(QStringLiteral("tbEditML"));
    cbEdit0 = new QComboBox(client);
    cbEdit0->setObjectName(QStringLiteral("cbEdit0"));
    cbEdit0->setEditable(true);
    cbEdit2 = new QComboBox(client);
    cbEdit2->setObjectName(QStringLiteral("cbEdit2"));
    for (QWidget* e : std::initializer_list<QWidget*>{tbEdit, tbEditML, cbEdit0, cbEdit2})
        e->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // In milliseconds: new messages are looked for once a minute.
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    Timer1->start();

    connect(StBarForm, &StatusBar::PanelClick, this, [this](int p) { StBarForm_PanelClick(p); });
    connect(StBarForm, &StatusBar::MouseUp, this,
            [this](int b, int s, int x, int y) { StBarForm_MouseUp(b, s, x, y); });
    connect(StBarTV, &StatusBar::PanelClick, this, [this](int p) { Guarded([&] { StBarTV_PanelClick(p); }); });
}

QAction* frmMain::addItem(QMenu* menu, std::map<int, QAction*>& m, int index, const QString& caption,
                          void (frmMain::*handler)(int))
{
    // Every entry is stored under the number given, separators included, so that applyRights can
    // hide a separator together with the item below it. A separator is never connected, so its
    // handler argument has no effect.
    QAction* a = nullptr;
    if (caption == QLatin1String("-")) {
        a = menu->addSeparator();
    } else {
        a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, handler, index] { Guarded([&] { (this->*handler)(index); }); });
    }
    m[index] = a;
    return a;
}

void frmMain::buildMenus()
{
    // The item numbers are a contract: the click handlers switch on them and applyRights addresses
    // items by them. A new item needs a number of its own within its map, or it replaces the entry
    // already there.
    QMenuBar* bar = menuBar();
    RefBook = bar->addMenu(QStringLiteral("Таблицы"));
    addItem(RefBook, m_menuRefBook, 1, QStringLiteral("Компоненты"), &frmMain::MenuRefBook_Click);
    addItem(RefBook, m_menuRefBook, 2, QStringLiteral("Классы"), &frmMain::MenuRefBook_Click);
    // A submenu of the first menu, yet with its own map and handler, so its numbering starts again
    // at 1.
    Change = RefBook->addMenu(QStringLiteral("Замены"));
    addItem(Change, m_menuChange, 1, QStringLiteral("Д28"), &frmMain::MenuChange_Click);
    addItem(Change, m_menuChange, 2, QStringLiteral("Производители"), &frmMain::MenuChange_Click);
    addItem(Change, m_menuChange, 3, QStringLiteral("Поставщики"), &frmMain::MenuChange_Click);

    History = bar->addMenu(QStringLiteral("История"));
    addItem(History, m_menuHistory, 1, QStringLiteral("Изменения состава спецификаций"), &frmMain::MenuHistory_Click);
    addItem(History, m_menuHistory, 2, QStringLiteral("Изменения статуса спецификаций"), &frmMain::MenuHistory_Click);
    addItem(History, m_menuHistory, 3, QStringLiteral("Изменения компонентов"), &frmMain::MenuHistory_Click);
    addItem(History, m_menuHistory, 4, QStringLiteral("-"), &frmMain::MenuHistory_Click);
    addItem(History, m_menuHistory, 5, QStringLiteral("Изменения Д28"), &frmMain::MenuHistory_Click);
    addItem(History, m_menuHistory, 6, QStringLiteral("-"), &frmMain::MenuHistory_Click);
    addItem(History, m_menuHistory, 7, QStringLiteral("Сообщения"), &frmMain::MenuHistory_Click);

    Tools = bar->addMenu(QStringLiteral("Инструменты"));
    addItem(Tools, m_menuTools, 1, QStringLiteral("Закачать спецификацию"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 2, QStringLiteral("Закачать Кит"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 3, QStringLiteral("Обновить  ExtID"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 4, QStringLiteral("Показать ExtID"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 5, QStringLiteral("-"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 6, QStringLiteral("Окно для заметок"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 7, QStringLiteral("Дерево состава"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 8, QStringLiteral("Список сборок"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 9, QStringLiteral("-"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 10, QStringLiteral("ДСИ по кооперации"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 11, QStringLiteral("-"), &frmMain::MenuTools_Click);
    addItem(Tools, m_menuTools, 12, QStringLiteral("Проверить подсборки"), &frmMain::MenuTools_Click);

    mTechnolog = bar->addMenu(QStringLiteral("Технолог"));
    addItem(mTechnolog, m_menuTech, 1, QStringLiteral("Таблица плотностей"), &frmMain::MenuTech_Click);
    MenuAdmin = bar->addMenu(QStringLiteral("Администратор"));
    addItem(MenuAdmin, m_menuUser, 1, QStringLiteral("Пользователи"), &frmMain::MenuUser_Click);

    // Popups only: never on the menu bar.
    MenuTV = new QMenu(QStringLiteral("Дерево"), this);
    // Both popups are created empty here, with the window as parent so that they go with it.
    MenuTV->setObjectName(QStringLiteral("MenuTV"));
    ContexMenutLv = new QMenu(QStringLiteral("Context"), this);
    ContexMenutLv->setObjectName(QStringLiteral("ContexMenutLv"));

    for (auto* m : {&m_menuRefBook, &m_menuChange, &m_menuHistory, &m_menuTools, &m_menuTech})
        for (auto& [i, a] : *m)
            if (!a->isSeparator())
                a->setCheckable(true);
    // Items that run a command rather than open a window carry no check mark.
    for (int i : {1, 2, 3, 4, 10, 12})
        MenuTools(i)->setCheckable(false);
    // Designed hidden.
    mTechnolog->menuAction()->setVisible(false);
    MenuAdmin->menuAction()->setVisible(false);
}

void frmMain::applyRights()
{
    // Needs the finished menus, since it reaches items by number. Disabled items stay in sight,
    // while those set invisible disappear from the menu.
    const int r = Ses().UserRights;
    const bool admin = rights::IsAdmin(r);
    const bool bit9 = rights::EditsSpecs(r);
    // Item 6 is the separator above item 7; both follow the same condition, so no separator is
    // left hanging at the menu's end. Items 11 and 12 of the tools menu are paired likewise.
    MenuHistory(6)->setVisible(Ses().Msg.Enabled);
    MenuHistory(7)->setVisible(Ses().Msg.Enabled);
    MenuTools(1)->setEnabled(bit9);
    MenuTools(2)->setEnabled(bit9);
    MenuTools(3)->setEnabled(admin);
    MenuTools(4)->setVisible(rights::Has(r, rights::kExtIDPrices));
    MenuTools(6)->setEnabled(bit9);
    MenuTools(7)->setVisible(false);
    MenuTools(11)->setVisible(admin);
    MenuTools(12)->setVisible(admin);
    // Undoes the hiding done in buildMenus for users who hold the right.
    mTechnolog->menuAction()->setVisible(rights::HasTechnologBit(r));
    MenuAdmin->menuAction()->setVisible(admin);
}

void frmMain::Form_Load()
{
    try {
        // The first sizes of the tree and the bottom strip, the controls and the menus.
        m_treeWidth = 200;
        m_bottomHeight = 125;
        // Controls and menus come first: the list and tree are created inside the client area, and
        // applyRights further down needs the menu items.
        buildControls();
        buildMenus();
        m_taskBarHeight = StBarForm->height();
        QWidget* client = centralWidget();

        // The list.
        LV = new cListView(this);
        LV->Create(client, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 40, 5, 200, 150, 0, 16, true, 0);
        LV->SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
        InitLVColumns();

        // The tree.
        TV = new cTreeView(this);
        TV->Create(client,
                   TV::TVS_HASBUTTONS | TV::TVS_HASLINES | TV::TVS_LINESATROOT | TV::TVS_SHOWSELALWAYS
                       | TV::TVS_TRACKSELECT | TV::TVS_SINGLEEXPAND | TV::TVS_INFOTIP,
                   0, 0, 20, 20, 15, 16, TV::WS_EX_CLIENTEDGE);
        // The tree is shared through the program state; whoever destroys it must clear this
        // pointer too, as Form_QueryUnload and the destructor do.
        Ses().TV = TV;
        connect(TV, &cTreeView::SelChanged, this,
                [this](int n, int o, int a) { Guarded([&] { TV_SelChanged(n, o, a); }); });
        // The last argument is taken by reference, so a value the handler writes gets back to the
        // tree.
        connect(TV, &cTreeView::Expanding, this, [this](int h, int a, int& c) { TV_Expanding(h, a, c); });
        connect(TV, &cTreeView::InfoTip, this, [this](int h, QString& t) { TV_InfoTip(h, t); });
        connect(TV, &cTreeView::MouseDown, this,
                [this](int b, int x, int y, int s) { TV_MouseDown(b, x, y, s); });
        connect(TV, &cTreeView::MouseMove, this, [this](int x, int y, int s) { TV_MouseMove(x, y, s); });

        // The shared image lists.
        mImageList::CreateSharedImageLists();
        // The list and the tree draw from one image list owned by neither, hence the share style
        // given to Create. Form_QueryUnload destroys it once, after both controls are gone.
        LV->ImageList(LVSIL_SMALL, Ctl().hImageList);
        TV->ImageList(TV::TVSIL_NORMAL, Ctl().hImageList);
        StBarTV->PanelPicture(1, mImageList::GetIcon(Ctl().hImageList, 4));
        StBarTV->PanelPicture(2, mImageList::GetIcon(Ctl().hImageList, 2));

        // The status bars go into the containers, the editors onto the list's surface.
        StBarTV->setParent(TV->Parent());
        StBarTV->show();
        StBarLV->setParent(LV->hWnd_Parent());
        StBarLV->show();
        for (QWidget* e : std::initializer_list<QWidget*>{tbEdit, tbEditML, cbEdit0, cbEdit2}) {
            // As children of the viewport the editors take positions in the list's own coordinates
            // and are clipped to its surface.
            e->setParent(LV->Viewport());
            e->hide();
        }
        connect(StBarLV, &StatusBar::PanelClick, this, [this](int p) { Guarded([&] { StBarLV_PanelClick(p); }); });

        // The status label.
        StatusLabel = new QLabel(client);
        StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
        StatusLabel->setGeometry(0, 1, 80, 20);
        StatusLabel->show();

        // The menus the user's rights allow; the other subsystems' reach into this window.
        applyRights();

        // Window slots and collections.
        for (auto& slot : Ctl().FormHwnd)
            slot = nullptr;
        // These collections belong to the program state and not to the window, so they are emptied
        // before this window enters itself.
        Ses().colComposit.Clear();
        Ses().colUseComp.Clear();
        Ses().colD28.Clear();
        Ctl().colLV.Clear();
        // The key is made from the list's view; Form_QueryUnload builds the same key to remove the
        // entry and so has to do it before the list is destroyed.
        Ctl().colLV.Add(ObjectKey(LV->hWnd()), LV);
        Ctl().colForms.Add(this);

        // Column roles and the edit right.
        LV->ColIndPN(6);
        LV->ColIndKN(7);
        LV->FitColumnToText(6);
        LV->FitColumnToText(7); // the names, purchased components' above all
        LV->UseRoomForCutTexts(); // a maximised window's room goes to the texts cut
        LV->ColIndTYP(1);
        LV->ColIndGRP(2);
        LV->ColIndCLS(3);
        LV->ColIndLink(11);
        // The same right that enables items 1, 2 and 6 of the tools menu decides whether the
        // list's cells may be edited.
        LV->PossibleEdit(rights::EditsSpecs(Ses().UserRights));

        // Cursors.
        Ses().hCurDefault = QCursor(Qt::ArrowCursor);
        Ses().hCurWait = QCursor(Qt::WaitCursor);
        Ses().hCurNoDrop = mImageList::NoDropCursor();
        Ses().hCurEdit = QCursor(Qt::PointingHandCursor);
        Ses().hCurDragCopy = mImageList::DragCopyCursor();
        Ses().hCurCurrent = Ses().hCurDefault;

        // 14000 x 8000 twips, laid out before the tree is filled: the first class listed reads only
        // the rows its list shows at this size (the window opens hidden, so no resize event lays it
        // out before it shows).
        const double tpp = TwipsPerPixel(this);
        // At 96 dots per inch this is 933 by 533 pixels: 14000 / 15 = 933.3 and 8000 / 15 = 533.3,
        // the added half rounding to the nearest pixel.
        resize(int(14000 / tpp + 0.5), int(8000 / tpp + 0.5));
        // A hidden window does not pass a new size on to its central widget by itself. Activating
        // the layout does so now; without it layoutWindow would read the old client size.
        if (QLayout* l = layout())
            l->activate();
        layoutWindow();

        // The tree, filled in its start-up mode.
        m_currTVmode = 3;
        // Up only while this first fill runs, so that the code filling the tree can tell it from
        // later fills.
        m_startFill = true;
        FillTV();
        m_startFill = false;
        // The list lays its first rows out at its size while the window is still hidden: a class
        // longer than the list shows has its scroll bar from the first layout, so the list's surface
        // is sized once, when the window shows.
        if (QTreeView* view = LV->hWnd())
            view->doItemsLayout();

        // The list's raw events.
        HookFrm::HookMain(LV->hWnd(), this);

        // The input tracker of drag and drop, only for users with rights.
        if (rights::HasAnyRight(Ses().UserRights)) {
            // SH stays null for a user without rights, so other code must test it before use, as
            // Form_QueryUnload does.
            SH = new cSystemHook(this);
            SH->SetHook();
        }
        // Signing and drag and drop.
        mSign::Attach(*this);
        mDragDrop::Attach(*this);

        // The task panels stay hidden until a window takes one.
        for (int p = 1; p <= StBarForm->PanelCount(); ++p)
            StBarForm->PanelVisible(p, false);

        // Windows without a place of their own open inside this window's area.
        m_placement = new WindowPlacement(this);

        // After the ten task panels, a last one fills the rest of the bar: where the program
        // wrote a file for the user.
        StBarForm->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 0, true);
        // The handler outlives this call, so it holds a guarded pointer: a text that arrives when
        // the bar is gone is dropped.
        ui::SetStatusHandler([bar = QPointer<StatusBar>(StBarForm)](const QString& text) {
            if (bar)
                bar->PanelText(kNoticePanel, text);
        });

        // The list's sections as their panels stand; the list holds components.
        ReadSectionFlags();
        LV->HasComp(true);

        // The first look for messages happens at once instead of a minute later with the first
        // tick of Timer1.
        SubsystemCalls::CheckNewMessages();

        // The picture services of the thumbnails.
        mAPI_GDIP::Startup();
    } catch (const std::exception& e) {
        // Any failure except error 53 ends the program; an exception that is not an osl::Error has
        // no number and ends it too. After error 53 the window stays, without the steps that
        // followed the failing one.
        const osl::Error* err = dynamic_cast<const osl::Error*>(&e);
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("FrmMain:Load"));
        if (!err || err->number() != 53) {
            // Set before CloseApp, so that a close event coming back from it does not start
            // Form_QueryUnload as well.
            m_closing = true;
            mMain::CloseApp(0);
        }
    }
}

// ---------------------------------------------------------------- activation and layout

bool frmMain::event(QEvent* e)
{
    // Both branches only add to the event; the base class still handles it afterwards.
    if (e->type() == QEvent::WindowActivate) {
        AssmCalls::BringWindowToFront(this);
    } else if (e->type() == QEvent::WindowDeactivate) {
        EndLVCedit(true);
    }
    return QMainWindow::event(e);
}

void frmMain::changeEvent(QEvent* e) { QMainWindow::changeEvent(e); }

void frmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

// 10000 twips, which is 667 pixels at 96 dots per inch.
int frmMain::MinimumWindowWidth() const { return int(10000 / TwipsPerPixel(this) + 0.5); }

void frmMain::Form_Resize()
{
    if (isMinimized() || m_closing)
        return;
    // Widening the window raises another resize event, and that one does the layout; laying out
    // here as well would use a size about to change.
    if (width() < MinimumWindowWidth()) {
        resize(MinimumWindowWidth(), height());
        return;
    }
    layoutWindow();
}

void frmMain::layoutWindow()
{
    try {
        QWidget* client = centralWidget();
        // A resize can arrive while the window is still being built, before the list and the tree
        // exist.
        if (!client || !LV || !TV)
            return;
        const int W = client->width();
        const int H = client->height();
        const int t = qRound(m_treeWidth);
        const int b = qRound(m_bottomHeight);
        const int s = m_taskBarHeight;
        // Worked through for H = 500, t = 200, b = 125, s = 20: the tree spans 0 to 379, its
        // panels cover the last 20 pixels of that, the splitter takes 379 to 383, the information
        // box 383 to 480 and the task bar 480 to 500. The list starts at x = 204, right after the
        // vertical splitter.
        SplitV1->setGeometry(t, 0, 4, H);
        SplitH1->setGeometry(0, H - b + 4, t, 4);
        // The sizes are held at zero or more, because a small window or a wide left column would
        // make the differences negative.
        LV->Move(t + 4, 0, std::max(0, W - t - 4), std::max(0, H - s));
        TV->Move(0, 0, t, std::max(0, H - b + 4));
        StBarTV->setGeometry(2, H - b - 16, std::max(0, t - 2), 20);
        // Placed in the coordinates of the list's container, which begins at t + 4, whereas the
        // status label below uses those of the client area.
        StBarLV->setGeometry(2, H - s - 16, std::max(0, W - t - 102), 16);
        StatusLabel->setGeometry(W - 100, H - s - 16, 100, 15);
        // The label is a sibling of the list's container and lies over its lower right corner, so
        // it must be on top to be seen.
        StatusLabel->raise();
        PicInfo->setGeometry(0, H - b + 8, t, std::max(0, b - s - 8));
        StBarForm->setGeometry(0, H - s, W, s);
        StatusLabel->setText(m_statusLabelText);
        ShowSpcInfo(m_currentSpcID, false);
    } catch (...) {
        // a failed layout leaves the window as it was
    }
}

void frmMain::fitLeftColumn()
{
    // The tree's panels and the information box's card are read whole at the window's font: the
    // left column widens to them (never beyond half the window) and the box grows to its lines,
    // until the user sets the sizes by the splitters.
    QWidget* client = centralWidget();
    // m_fittingLeft stops a second fit from starting inside the layoutWindow call below, should
    // that call lead back here.
    if (m_fittingLeft || !TextsShownWhole() || !client || !StBarTV || !PicInfo)
        return;
    const int W = client->width();
    const int H = client->height();
    bool changed = false;
    if (!m_treeWidthByUser) {
        // The card's last line, the note, runs as long as it is written: the column is not sized for it.
        const std::vector<int>& lines = PicInfo->PrintedWidths();
        // The test i + 1 < size leaves out the last line and also copes with an empty vector,
        // where size - 1 would wrap round to a huge number.
        int card = 0;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            card = std::max(card, lines[i]);
        // With panels 230 wide, a card of 260 and W = 933 the need is max(232, 264) = 264, below
        // the limit of 466, so a column of 200 grows to 264. It never shrinks here, which keeps
        // the width steady when a narrower card follows.
        const int need = std::min(std::max(StBarTV->NaturalWidth() + 2, card + 4), W / 2);
        if (need > m_treeWidth) {
            m_treeWidth = float(need);
            changed = true;
        }
    }
    if (!m_bottomHeightByUser) {
        // The box begins 8 pixels below the strip's top and ends at the task bar. With a bar of 20
        // and text ending at 110 the need is 20 + 8 + 110 + 2 = 140, limited so that at least 50
        // pixels remain above.
        const int need = std::min(m_taskBarHeight + 8 + PicInfo->CurrentY() + 2, H - 50);
        if (need > m_bottomHeight) {
            m_bottomHeight = float(need);
            changed = true;
        }
    }
    if (!changed)
        return;
    m_fittingLeft = true;
    layoutWindow();
    m_fittingLeft = false;
}

// ---------------------------------------------------------------- splitters

bool frmMain::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == SplitV1 || watched == SplitH1) {
        const bool vertical = watched == SplitV1;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPointF p = me->position();
            // A move event names no button of its own, so the buttons held down are passed
            // instead. That is why the move handlers test a bit while the press and release
            // handlers compare with 1.
            const int button = e->type() == QEvent::MouseMove ? cSystemHook::ButtonsOf(me->buttons())
                                                               : cSystemHook::ButtonOf(me->button());
            if (e->type() == QEvent::MouseButtonPress)
                vertical ? SplitV1_MouseDown(button, float(p.x())) : SplitH1_MouseDown(button, float(p.y()));
            else if (e->type() == QEvent::MouseMove)
                vertical ? SplitV1_MouseMove(button, float(p.x())) : SplitH1_MouseMove(button, float(p.y()));
            else
                vertical ? SplitV1_MouseUp(button) : SplitH1_MouseUp(button);
            // The mouse event is used up here; other events of the splitters go on to the frames
            // as usual.
            return true;
        }
        default:
            break;
        }
        return false;
    }
    // Only a hide made by the program counts. One that comes from the window system, such as
    // minimising, is spontaneous and leaves the check mark and panel, since the window is still
    // open.
    if (e->type() == QEvent::Hide && !e->spontaneous() && !m_closing) {
        for (auto& f : m_followed) {
            if (f.window == watched) {
                if (f.menuItem)
                    f.menuItem->setChecked(false);
                if (f.panel > 0)
                    SetTaskPanelVisible(f.panel, false);
            }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void frmMain::SplitV1_MouseDown(int Button, float X)
{
    if (Button == 1) {
        // Kept in the splitter's own coordinates: the place where it was gripped, which the move
        // handler tries to hold under the pointer.
        m_grabX = X;
        m_dragging = true;
    }
}

void frmMain::SplitH1_MouseDown(int Button, float Y)
{
    if (Button == 1) {
        m_grabY = Y;
        m_dragging = true;
    }
}

void frmMain::SplitV1_MouseUp(int Button)
{
    if (Button == 1)
        m_dragging = false;
}

void frmMain::SplitH1_MouseUp(int Button)
{
    if (Button == 1)
        m_dragging = false;
}

void frmMain::SplitV1_MouseMove(int Button, float X)
{
    // The splitter moves along with the pointer, so after each layout the pointer is back at the
    // grip and there is nothing to do.
    if (!m_dragging || X == m_grabX)
        return;
    if (Button & 1) {
        const int W = centralWidget()->width();
        // From now on fitLeftColumn leaves the width alone, even when a longer text would need
        // more room.
        m_treeWidthByUser = true;
        // Gripped at 2 and reported at 7, the column grows by 5; the splitter then moves by 5 too,
        // and the next event starts from 2 again. Adding the difference to the width is right only
        // because of that.
        m_treeWidth += X - m_grabX;
        if (m_treeWidth < 100) {
            m_treeWidth = 100;
            return;
        }
        if (m_treeWidth > W - 4) {
            m_treeWidth = float(W - 4);
            return;
        }
    }
    layoutWindow();
}

void frmMain::SplitH1_MouseMove(int Button, float Y)
{
    if (!m_dragging || Y == m_grabY)
        return;
    if (Button & 1) {
        const int H = centralWidget()->height();
        m_bottomHeightByUser = true;
        // Subtracted because the strip grows as the splitter goes up: gripped at 2 and reported at
        // -8, a height of 125 becomes 135.
        m_bottomHeight -= Y - m_grabY;
        // At this limit the information box has height zero, as layoutWindow gives it the strip's
        // height less the bar and 8.
        if (m_bottomHeight < m_taskBarHeight + 8) {
            m_bottomHeight = float(m_taskBarHeight + 8);
            return;
        }
        if (m_bottomHeight > H - 50) {
            m_bottomHeight = float(H - 50);
            return;
        }
    }
    layoutWindow();
}

// ---------------------------------------------------------------- menus

void frmMain::openInSlot(QAction* MenuItem, int Panel, QWidget* Window)
{
    // Clicking a checkable item has already toggled its mark, so when no window came the mark is
    // taken off again. The panel is left to the caller.
    if (!Window) {
        if (MenuItem)
            MenuItem->setChecked(false);
        return;
    }
    // Set outright rather than left to the click, which would clear the mark when the window was
    // already open. Commands without a mark are passed over.
    if (MenuItem && MenuItem->isCheckable())
        MenuItem->setChecked(true);
    if (Panel > 0)
        SetTaskPanelVisible(Panel, true);
    FollowWindow(Window, MenuItem, Panel);
}

void frmMain::FollowWindow(QWidget* Window, QAction* MenuItem, int Panel)
{
    if (!Window)
        return;
    // One entry per window: opening it again only renews its item and panel, and the filter is
    // installed just once, with the new entry.
    for (auto& f : m_followed) {
        if (f.window == Window) {
            f.menuItem = MenuItem;
            f.panel = Panel;
            return;
        }
    }
    m_followed.push_back(Followed{Window, MenuItem, Panel});
    Window->installEventFilter(this);
}

void frmMain::MenuRefBook_Click(int Index)
{
    if (Index == 1)
        openInSlot(MenuRefBook(1), 1, SubsystemCalls::ShowRefBookComp());
    else if (Index == 2)
        openInSlot(MenuRefBook(2), 2, SubsystemCalls::ShowRefBookClass());
}

void frmMain::MenuChange_Click(int Index)
{
    // Menu numbers and panel numbers differ here: items 1 to 3 go with panels 3 to 5, after the
    // two of the reference books.
    if (Index == 1)
        openInSlot(MenuChange(1), 3, SubsystemCalls::ShowRefBookD28());
    else if (Index == 2)
        openInSlot(MenuChange(2), 4, SubsystemCalls::ShowRefBookMnf());
    else if (Index == 3)
        openInSlot(MenuChange(3), 5, SubsystemCalls::ShowRefBookSupp());
}

void frmMain::MenuHistory_Click(int Index)
{
    // The panels do not follow the menu's order: item 3 has panel 9 and item 5 has panel 8,
    // matching kTaskPanels. Item 7 has no panel, and the separators 4 and 6 end in the default.
    int panel = 0;
    switch (Index) {
    case 1: panel = 6; break;
    case 2: panel = 7; break;
    case 3: panel = 9; break;
    case 5: panel = 8; break;
    case 7: panel = 0; break;
    default: return;
    }
    // The panel shows before the window loads: a history window may report on the bar at once.
    MenuHistory(Index)->setChecked(true);
    if (panel > 0)
        SetTaskPanelVisible(panel, true);
    QWidget* w = SubsystemCalls::ShowHistory(Index);
    // Takes back the panel shown in advance. openInSlot clears only the check mark when there is
    // no window.
    if (!w && panel > 0)
        SetTaskPanelVisible(panel, false);
    openInSlot(MenuHistory(Index), panel, w);
}

void frmMain::MenuTools_Click(int Index)
{
    // Three kinds of command meet here: item 1 has a panel but no mark, items 6 to 8 have a mark
    // but no panel, and the others just run and leave nothing to follow.
    switch (Index) {
    case 1:
        openInSlot(nullptr, 10, SubsystemCalls::ShowSpcUpload());
        break;
    case 2:
        SubsystemCalls::ShowLoadKit();
        break;
    case 3:
        SubsystemCalls::LoadExtID();
        break;
    case 4:
        SubsystemCalls::ShowExtID();
        break;
    case 6: {
        frmViewData* w = frmViewData::Load();
        ListWindow::ShowActive(w);
        openInSlot(MenuTools(6), 0, w);
        break;
    }
    case 7:
        openInSlot(MenuTools(7), 0, SubsystemCalls::ShowAssmTree());
        break;
    case 8:
        openInSlot(MenuTools(8), 0, SubsystemCalls::ShowAssmList());
        break;
    case 10:
        SubsystemCalls::ShowDPK();
        break;
    case 12:
        mMain::RefreshSubAssmFlags();
        break;
    default:
        break;
    }
}

void frmMain::MenuTech_Click(int Index)
{
    if (Index == 1)
        openInSlot(MenuTech(1), 0, SubsystemCalls::ShowRefBookDensity());
}

void frmMain::MenuUser_Click(int Index)
{
    // The right is tested again at the click, so the command does not depend on the menu being
    // hidden.
    if (Index != 1 || !rights::IsAdmin(Ses().UserRights))
        return;
    // One window is kept and used again; it is created anew only after having been destroyed. Its
    // lists are filled at every opening, so they show the present users.
    if (!s_users)
        s_users = new frmDel_Ins_Usr();
    s_users->FillLists();
    ListWindow::ShowActive(s_users);
}

// ---------------------------------------------------------------- task bar

void frmMain::CheckAssmListMenu(bool Checked)
{
    if (QAction* a = MenuTools(8))
        a->setChecked(Checked);
}

void frmMain::SetTaskPanelVisible(int Panel, bool Visible)
{
    if (StBarForm)
        StBarForm->PanelVisible(Panel, Visible);
}

void frmMain::SetTaskPanelText(int Panel, const QString& Text)
{
    if (StBarForm)
        StBarForm->PanelText(Panel, Text);
}

void frmMain::StBarForm_PanelClick(int Panel)
{
    // Only notes the panel and sinks it. The window comes forward on release, in
    // StBarForm_MouseUp, which does not say which panel was meant and so relies on this number.
    m_pressedTaskPanel = Panel;
    StBarForm->PanelBevel(Panel, StatusBar::sbrInset);
}

void frmMain::StBarForm_MouseUp(int, int, int, int)
{
    const int p = m_pressedTaskPanel;
    // Zero means that no panel press is pending, for instance when the button went down on an
    // empty part of the bar.
    if (p <= 0)
        return;
    m_pressedTaskPanel = 0;
    StBarForm->PanelBevel(p, StatusBar::sbrRaised);
    // Panel numbers double as window slots: panel 3 brings forward the window in FormHwnd[3]. A
    // number beyond the slots, or a slot whose window is gone, does nothing.
    if (p < int(Ctl().FormHwnd.size())) {
        if (QWidget* w = Ctl().FormHwnd[size_t(p)].data()) {
            w->raise();
            w->activateWindow();
        }
    }
}

// ---------------------------------------------------------------- timer

void frmMain::Timer1_Timer() { SubsystemCalls::CheckNewMessages(); }

// ---------------------------------------------------------------- closing

void frmMain::closeEvent(QCloseEvent* e)
{
    // The close is always accepted; nothing here can refuse it. If m_closing is already set, the
    // shutdown has been started elsewhere and is not repeated.
    e->accept();
    if (!m_closing)
        Form_QueryUnload();
}

void frmMain::Form_QueryUnload()
{
    // Raised first, because what follows sends events back to this window: from here on resizing
    // is ignored, hidden windows no longer touch menus or panels, and Serving() gives nullptr.
    m_closing = true;
    dropClassListRest();
    // Status texts sent during the rest of the shutdown must no longer reach this window's bar.
    ui::SetStatusHandler({});
    if (Timer1)
        Timer1->stop();
    // The input tracker.
    if (SH) {
        // The hook is removed before its object is deleted, and the pointer cleared so that later
        // tests see that there is none.
        SH->RemoveHook();
        delete SH;
        SH = nullptr;
    }
    // Tree, then list.
    if (TV)
        TV->Destroy();
    // Cleared right after the tree is destroyed, so that other code does not reach it through the
    // program state.
    Ses().TV = nullptr;
    if (LV) {
        Ctl().colLV.Remove(ObjectKey(LV->hWnd()));
        LV->Destroy();
    }
    // The small image list; the large one lives on.
    if (Ctl().hImageList) {
        // Destroyed only now that the tree and the list drawing from it are gone; the null that
        // follows keeps it from being destroyed twice.
        mImageList::DestroyImageList(Ctl().hImageList);
        Ctl().hImageList = nullptr;
    }
    // Every window, last opened first, then the database and the workspace.
    mMain::CloseApp(0);
    // Form_Unload.
    if (Ctl().GdipStarted)
        mAPI_GDIP::Shutdown();
    // Sent last, when the windows and shared resources have been dealt with, so a receiver must
    // not expect a working list or tree.
    emit Closed();
}
