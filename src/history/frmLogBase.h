#pragma once
// The frame shared by the history windows: one read-only list of journal rows under two rows of
// filter boxes (the date range over column 1, value and pattern boxes over their columns), group
// labels over groups of columns, and, in most windows, a status bar whose panels choose the
// journal's tables. Each window gives its table, columns, boxes, labels, panels, query and rows.

#include "controls/mSubclass.h"
#include "history/mLogFilters.h"

#include <QByteArray>
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

namespace mMain {
class RowFields;
}
namespace dao {
class Row;
}

class QComboBox;
class QLabel;
class cListView;

// A status bar of fixed panels: text, tooltip, width, bevel (0 none, 1 inset = pressed,
// 2 raised = released) and visibility; a click on a panel raises PanelClick (panels from 1).
class LogStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit LogStatusBar(QWidget* parent = nullptr);
    // Width 0: the panel fills the rest (at least MinWidth).
    int AddPanel(const QString& Text, const QString& ToolTip, int Width, int Bevel, bool Visible = true,
                 bool Centred = false, int MinWidth = 0);
    int Count() const { return static_cast<int>(m_panels.size()); }
    int Bevel(int Panel) const;
    void SetBevel(int Panel, int Bevel);
    QString Text(int Panel) const;
    void SetText(int Panel, const QString& Text);
    bool Visible(int Panel) const;

signals:
    void PanelClick(int Panel);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct Panel {
        QLabel* label = nullptr;
        int width = 0;
        int minWidth = 0;
        int bevel = 2;
        bool visible = true;
    };
    void layoutPanels();
    void applyBevel(Panel& p);
    std::vector<Panel> m_panels;
};

class frmLogBase : public QWidget, public HookFrm::ListWndProcOwner {
    Q_OBJECT
public:
    ~frmLogBase() override;

    // ---- what the windows' Parts call by name
    virtual void FillLV(bool RefillFilterLists);
    // The query for the current conditions; empty Sql when nothing is to be read.
    virtual mLog::Cond MakeLogArray() const;
    virtual void RefillFilters() = 0;
    void PlaceFilters(int ScrollPos);
    void FitDateColumn();
    void ScrollBack();
    void SetFiltersEnabled(bool Enabled);
    bool LVWndProc(QWidget* hWnd, QEvent* e) override;

    // ---- controls (public for the windows' callers and tests)
    cListView* LV = nullptr;
    QComboBox* cbFilter(int Index) const;
    LogStatusBar* StBarLV = nullptr;

    // Events of the filter boxes and the status bar.
    void cbFilter_Click(int Index);
    void cbFilter_KeyDown(int Index, int KeyCode);
    // A filler reselected the box: its Click recomputes the condition without refilling the list.
    void Reselected(int Index);
    virtual void StBarLV_PanelClick(int Panel);

    // Conditions as they stand.
    const mLog::Cond& DateCond() const { return m_dateCond; }
    const mLog::Cond& BoxCond(int Index) const;
    QString TableCond() const { return m_tableCond; }

    int Slot() const { return m_slot; }

protected:
    explicit frmLogBase(QWidget* parent = nullptr);

    // ---- set up by each window before Load
    struct BoxDef {
        int Index = 0;
        bool Editable = false;
        QString Column;         // the column named in its condition, e.g. "AssmPN" or "LogSpc.Author"
        bool PrefixPattern = false; // a typed text T gives Column LIKE T + "*"
    };
    struct GroupDef {
        QString Text;
        int FirstCol = 0;
        int LastCol = 0;
    };
    enum class PanelRole { None, Toggle, Exclusive };
    struct PanelDef {
        PanelRole Role = PanelRole::None;
        int Code = 0;
    };

    QString m_formName;           // "frmLogSpc"
    QString m_table;              // "LogSpc"
    int m_slot = 0;
    int m_menuItem = 0;
    int m_taskPanel = 0;          // 0: none
    QString m_captions;           // comma-separated, column 0 first
    std::vector<int> m_widths;
    std::vector<BoxDef> m_boxDefs;
    std::vector<int> m_condOrder; // box indexes in the order their conditions join the query
    std::vector<GroupDef> m_groups;
    std::vector<PanelDef> m_panelDefs; // index 0 unused; panel n at n
    QString m_tableCondPrefix;    // " WHERE SpcTabl IN ("
    qint64 m_lastDay = -1;        // the day of m_lastDayText; -1: none yet in this fill
    QString m_lastDayText;

    // The frame's loading; WindowSteps runs as step 9 (caption, rights, first fill).
    void Load();
    virtual void WindowSteps() {}
    virtual void CreateStatusBar() {}
    // The statement before the table condition, and the ORDER BY clause. The statement is, unless a
    // window says otherwise, the rows of m_table with their actions' change types.
    virtual QString SelectText() const;
    virtual QString OrderBy() const = 0;
    // The WHERE keyword used when there is no table condition (windows without panels); empty for
    // windows whose query needs the table condition.
    virtual QString WhereWithoutTable() const { return QString(); }
    // One list row from a row read straight from the statement, its fields found through F.
    virtual void AddRow(const dao::Row& rs, mMain::RowFields& F) = 0;
    // Called when Enter or R asks for a refill of the list alone.
    virtual void RefillOnly() { FillLV(false); }
    // The date range was accepted (the frame then refills the filter lists and the list).
    virtual void DateRangeChanged();
    // Empty list and disabled boxes for no code, else enabled boxes and a refill.
    virtual void AfterPanels(bool AnyCode);
    void ComputeTableCond();

    void ShowLoadError(const std::exception& e);
    int AddListRow(const QString& Key, const QStringList& Cells);
    // mLog::DayText of a day, made once for a run of rows of the same day within a fill.
    QString DayOf(qint64 Day);

    // A list row made in UTF-8 from a row read straight from the statement, cell after cell, then
    // added as AddListRow adds its texts: no string is made for a text the statement holds.
    void BeginRowUtf8();
    // The field's text as NzStr reads it.
    void CellText(const dao::Row& rs, int i);
    // A whole-number field (a key): its digits, a Null empty.
    void CellWhole(const dao::Row& rs, int i);
    // Two fields' texts as CellText gives them, joined by Between.
    void CellJoined(const dao::Row& rs, int First, char Between, int Second);
    // DayOf's text.
    void CellDay(qint64 Day);
    // A time field read as its plain value: for a day number, the time of the local date and time it
    // is, as "HH:mm:ss" (Slow gives it from the date value where the day is not a plain one); any
    // other value as Slow reads it.
    void CellTime(const dao::Row& rs, int i, QString (*Slow)(const QVariant&));
    int AddListRowUtf8();
    // The rows the current conditions select, added to the (cleared) list, which then gets the focus.
    void ListRows();

    // More keys of the list, after Ctrl+Insert, Ctrl+A and R.
    virtual void ListKeyDownMore(int, int) {}
    // A filter box got the focus.
    virtual void FilterFocusIn(int) {}
    bool eventFilter(QObject* o, QEvent* e) override;
    void ListClick(int Item, int SubItem, int Button);
    void ListKeyDown(int KeyCode, int Shift);

    // A window left open past midnight offers the new day in its date boxes.
    void AddTodayToDates();
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    std::map<int, QComboBox*> m_cb;
    std::map<int, mLog::Cond> m_cond;
    std::vector<QLabel*> m_labels;
    mLog::Cond m_dateCond;
    QString m_tableCond;
    QString m_lastFromText, m_lastToText;
    std::vector<int> m_savedBevels;
    bool m_tracking = false;
    QPointer<QWidget> m_lvWindow;

private:
    void CreateBoxes();
    void DateClick(int Index);
    QByteArray& NextCell();
    // The field's text as NzStr reads it: the statement's bytes, or made in Buf.
    static QByteArrayView FieldText(const dao::Row& rs, int i, QByteArray& Buf);
    // Whether every local time of the day (a Jet day number) exists once: no clock change in it.
    bool PlainDay(qint64 Day);

    std::vector<QByteArray> m_cellBufs; // the made texts of the row being built, one per cell
    std::map<qint64, QByteArray> m_dayUtf8; // the day texts of this fill
    qint64 m_utf8Day = 0;
    QByteArrayView m_utf8DayText; // null: none yet in this fill
    std::vector<QByteArrayView> m_cells;
    QByteArray m_scratch;
    qint64 m_plainDay = 0;
    int m_plainDayKnown = -1; // -1 not yet, else whether m_plainDay is plain
};
