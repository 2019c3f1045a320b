/*
 * Fills combo boxes from catalogue queries and looks up single items or classes by component type.
 * A query filler checks the combo, takes its SQL from the session state or builds it around a
 * table name, opens a snapshot and passes the rows to ComboFill, which clears the list, adds and
 * measures entries and finally sets the drop-down width. Values to search for are bound as
 * parameters, while table and column names are joined into the statement text. The per-type SQL
 * texts in the session must be loaded first, because an empty one raises error 3131.
 */
#include "startup/mAPI_Lookups.h"

#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyle>

namespace mAPI {

namespace {

// Finish stores the width under this key and DroppedWidth reads it back, so both must use the same
// name.
const char kDroppedWidthProperty[] = "oslDroppedWidth";

// Null-safe text of a returned column.
QString Text(const QVariant& v) { return mMain::NzStr(v); }

bool IsStar(const QString& s) { return s == QLatin1String("*"); }

// Collects the entries of one fill and measures them for the drop-down width.
class ComboFill {
public:
    // Construction already empties the combo. The fillers open their recordset before creating
    // this object, so a query that throws leaves the former entries in place.
    explicit ComboFill(QComboBox* combo) : m_combo(combo), m_fm(combo->font())
    {
        m_combo->clear();
    }
    // The star is not measured: a list holding only "*" keeps m_widest at 0, and Finish then
    // applies the plain width rule.
    void AddStar() { m_combo->addItem(QStringLiteral("*")); }
    void Add(const QString& text)
    {
        m_combo->addItem(text);
        m_widest = qMax(m_widest, m_fm.horizontalAdvance(text));
    }
    int Count() const { return m_combo->count(); }
    // Gives the first exact match. Fillers that select a text clamp the -1 to 0, so their result 0
    // can also mean "not found", even for an empty list.
    int IndexOf(const QString& text) const
    {
        for (int i = 0; i < m_combo->count(); ++i)
            if (m_combo->itemText(i) == text)
                return i;
        return -1;
    }
    // The width rule, but never narrower than the widest entry needs in the combo's own font
    // (the rule's 85 % was made for a measure in the wider system font and would cut entries here).
    void Finish()
    {
        // With a combo 400 wide and a widest entry of 200 the rule gives 340, which normally
        // exceeds what the entry needs. With a combo 100 wide it gives only 170, and the entry's
        // own need takes over.
        int width = DropDownWidth(m_combo->width(), m_widest);
        if (m_widest > 0) {
            const QStyle* st = m_combo->style();
            // Room for a vertical scroll bar is reserved whether or not the list is long enough to
            // show one; frame and focus margins count once for each side.
            const int need = m_widest + st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_combo) +
                             2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_combo) +
                             2 * st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_combo) + 8;
            width = qMax(width, need);
        }
        m_combo->view()->setMinimumWidth(width);
        m_combo->setProperty(kDroppedWidthProperty, width);
    }

private:
    QComboBox* m_combo;
    QFontMetrics m_fm;
    int m_widest = 0;
};

// Called first in the fillers, so a null combo raises error 91 before any query runs.
QComboBox* Require(QComboBox* combo)
{
    if (!combo)
        throw osl::RuntimeError(91);
    return combo;
}

// The filter on class (winning) or group of the item query; appends a bound parameter.
QString ClassFilter(const QString& Group, const QString& Class, QVariantList& params)
{
    // An empty class and "*" both fall through to the group test. The value is appended together
    // with its "?", so callers must put this condition ahead of others that carry parameters.
    if (!Class.isEmpty() && !IsStar(Class)) {
        params << Class;
        return QStringLiteral("ClsItem.clName = ?");
    }
    if (!Group.isEmpty() && !IsStar(Group)) {
        params << Group;
        return QStringLiteral("ClsItem.clGroup = ?");
    }
    // No filter: params is untouched and the caller adds no condition for it.
    return QString();
}

// Folds types 0 and 1 into 2, then checks the range before indexing the array: type 1 reads
// sqlItem[2], type 8 raises 3131. Callers append " WHERE ..." directly, so the stored text must
// end before any WHERE and use the aliases Item and ClsItem.
QString ItemSql(int type)
{
    if (type >= 0 && type <= 2)
        type = 2;
    if (type < 0 || type > 7 || Ses().sqlItem[type].isEmpty())
        throw osl::RuntimeError(3131);
    return Ses().sqlItem[type];
}

// Accepts a letter or underscore followed by letters, digits or underscores: "Part1" passes,
// "1Part" and "a b" do not. Identifiers cannot be bound as parameters, hence this check.
bool IsPlainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Fills the combo with Column of the rows of Sql, a Null left out, after a "*" when Star: -1 when
// Sql finds no row, else how many entries it gave.
int FillWithColumn(QComboBox* Combo, const QString& Sql, const QVariantList& Params, const QString& Column,
                   bool Star)
{
    dao::Recordset rs = Db().OpenRecordset(Sql, Params, dao::dbOpenSnapshot);
    ComboFill fill(Combo);
    if (Star)
        fill.AddStar();
    // Must be read before the loop, which always ends at Eof. It separates "no rows" (-1) from
    // "rows, but all Null" (0). The star is not counted: three rows with one Null and a star
    // return 2 while the combo holds 3 entries.
    const bool empty = rs.Eof();
    int count = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant v = rs.Fields(Column);
        if (dao::IsNull(v))
            continue;
        fill.Add(v.toString());
        ++count;
    }
    rs.Close();
    fill.Finish();
    return empty ? -1 : count;
}

} // namespace

int DropDownWidth(int ComboWidth, int WidestEntry)
{
    // The product is computed in 64 bits so that a large width cannot overflow. Halves go to the
    // even neighbour: 10 gives 850, so 8 remainder 50 stays 8; 30 gives 2550, so 25 remainder 50
    // becomes 26.
    const long long base = qMax(ComboWidth, WidestEntry);
    const long long x = base * 85;
    long long q = x / 100;
    const long long r = x % 100;
    if (r > 50 || (r == 50 && (q % 2) != 0))
        ++q;
    return static_cast<int>(q);
}

int DroppedWidth(const QComboBox* Combo)
{
    // A property that was never set converts to 0, the same answer as for a null combo.
    return Combo ? Combo->property(kDroppedWidthProperty).toInt() : 0;
}

int FillComboPN(int ComponentType, QComboBox* Combo, const QString& Group, const QString& Class,
                bool Star, bool SysRows, const QString& MUGroup)
{
    Require(Combo);
    QVariantList params;
    QStringList where;
    // Parameters are positional, so the class filter is added first and MUGroup last, in the order
    // of their conditions. Class "A" with unit group "m" binds A, then m.
    const QString cls = ClassFilter(Group, Class, params);
    if (!cls.isEmpty())
        where << cls;
    where << QStringLiteral("Item.PartNumb <> '-'");
    if (!SysRows)
        where << QStringLiteral("Item.PartNumb <> '<>'");
    // The alias MU must exist in the type's item query, so the condition is added only when a unit
    // group is asked for.
    if (!MUGroup.isEmpty()) {
        where << QStringLiteral("MU.muGroup = ?");
        params << MUGroup;
    }
    const QString sql = ItemSql(ComponentType) + QStringLiteral(" WHERE ") +
                        where.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY Item.PartNumb");
    return FillWithColumn(Combo, sql, params, QStringLiteral("PartNumb"), Star);
}

int FillComboKN(int ComponentType, QComboBox* Combo, const QString& Group, const QString& Class,
                bool Star)
{
    Require(Combo);
    QVariantList params;
    const QString cls = ClassFilter(Group, Class, params);
    QString sql = ItemSql(ComponentType);
    if (!cls.isEmpty())
        sql += QStringLiteral(" WHERE ") + cls;
    return FillWithColumn(Combo, sql, params, QStringLiteral("KodName"), Star);
}

int FillComboClass(int ComponentType, QComboBox* Combo, const QString& Group, const QString& SelText,
                   bool All)
{
    Require(Combo);
    const QString table = mMain::ClassTableOfType(ComponentType);
    if (table.isEmpty())
        throw osl::RuntimeError(3131);
    QVariantList params;
    QStringList where;
    // An empty group selects classes without one, stored either as '' or as Null; "*" adds no
    // condition; another text is bound as a parameter.
    if (Group.isEmpty()) {
        where << QStringLiteral("(clGroup = '' OR clGroup Is Null)");
    } else if (!IsStar(Group)) {
        where << QStringLiteral("clGroup = ?");
        params << Group;
    }
    // A group row is one whose clName equals its clGroup. The Null test is needed because
    // comparing with Null is not true and would drop the classes without a group.
    if (!All)
        where << QStringLiteral("(clName <> clGroup OR clGroup Is Null)");
    QString sql = QStringLiteral("SELECT clName FROM ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY clName");
    dao::Recordset rs = Db().OpenRecordset(sql, params, dao::dbOpenSnapshot);

    ComboFill fill(Combo);
    if (All)
        fill.AddStar();
    for (; !rs.Eof(); rs.MoveNext()) {
        // Trimming comes before the "<>" test and before the entry is stored, so SelText must be
        // trimmed as well to be found.
        const QString name = Text(rs.Fields(0)).trimmed();
        if (name == QLatin1String("<>") && !rights::IsAdmin(Ses().UserRights))
            continue;
        fill.Add(name);
    }
    rs.Close();
    fill.Finish();
    // With All the star is entry 0, so an unknown SelText falls back to "*".
    return qMax(0, fill.IndexOf(SelText));
}

int FillComboGroup(int ComponentType, QComboBox* Combo, const QString& SelText, bool Star)
{
    Require(Combo);
    int type = ComponentType;
    if (type == 0 || type == 1)
        type = 2;
    if (type < 0 || type > 7 || Ses().sqlClassGroups[type].isEmpty())
        throw osl::RuntimeError(3131);
    dao::Recordset rs = Db().OpenRecordset(Ses().sqlClassGroups[type], {}, dao::dbOpenSnapshot);

    ComboFill fill(Combo);
    if (Star)
        fill.AddStar();
    // Taken before the rights filter: rows that are all hidden from the user still count as rows,
    // and the result is then 0, not -1.
    const bool empty = rs.Eof();
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString group = Text(rs.Fields(0));
        if (group == QLatin1String("<>") && !rights::IsAdmin(Ses().UserRights))
            continue;
        fill.Add(group);
    }
    rs.Close();
    fill.Finish();
    if (empty)
        return Star ? 0 : -1;
    return qMax(0, fill.IndexOf(SelText));
}

int FillComboAuthor(QComboBox* Combo, const QString& SelText, bool Star)
{
    Require(Combo);
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT DISTINCT Author FROM DSI"), {},
                                           dao::dbOpenSnapshot);
    ComboFill fill(Combo);
    if (Star)
        fill.AddStar();
    for (; !rs.Eof(); rs.MoveNext()) {
        // Text turns Null into an empty string, so the one test below drops both Null and empty
        // authors.
        const QString author = Text(rs.Fields(0));
        if (!author.isEmpty())
            fill.Add(author);
    }
    rs.Close();
    fill.Finish();
    return qMax(0, fill.IndexOf(SelText));
}

int FillComboDistinct(QComboBox* Combo, const QString& Table, const QString& Column,
                      const QString& SelText, bool Star, bool SysRows)
{
    Require(Combo);
    // Names go into the statement: only the program's own plain names are taken.
    if (!IsPlainName(Table) || !IsPlainName(Column))
        throw osl::RuntimeError(dao::errItemNotFound);
    // Both names are substituted in one pass: DSI and Author give "SELECT DISTINCT Author FROM DSI
    // ORDER BY Author".
    const QString sql = QStringLiteral("SELECT DISTINCT %2 FROM %1 ORDER BY %2")
                            .arg(Table, Column);
    dao::Recordset rs = Db().OpenRecordset(sql, {}, dao::dbOpenSnapshot);

    ComboFill fill(Combo);
    if (Star)
        fill.AddStar();
    const bool empty = rs.Eof();
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant v = rs.Fields(0);
        if (dao::IsNull(v))
            continue;
        const QString text = mMain::ValueText(v);
        if (text == QLatin1String("<>") && !SysRows)
            continue;
        fill.Add(text);
    }
    rs.Close();
    fill.Finish();
    // Returns -1 even when a star was added, unlike FillComboGroup, which returns 0 in that case.
    if (empty)
        return -1;
    return qMax(0, fill.IndexOf(SelText));
}

void FillComboFromArray(QComboBox* Combo, const QStringList& Items)
{
    Require(Combo);
    ComboFill fill(Combo);
    for (const QString& item : Items)
        fill.Add(item);
    fill.Finish();
}

QString GetClassGroup(int ComponentType, const QString& ClassName)
{
    const QString table = mMain::ClassTableOfType(ComponentType);
    if (table.isEmpty())
        throw osl::RuntimeError(3131);
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT clGroup FROM ") + table +
                                               QStringLiteral(" WHERE clName = ?"),
                                           {ClassName}, dao::dbOpenSnapshot);
    // Stays empty when the class is missing and also when its clGroup is Null or empty; the caller
    // cannot tell these apart.
    QString group;
    if (!rs.Eof())
        group = Text(rs.Fields(0));
    rs.Close();
    return group;
}

qint64 FindItemID(int ComponentType, const QString& Column, const QString& Value, bool Details,
                  qint64* ClassID, QString* OtherName)
{
    // Column becomes part of the statement text, so only these two names are let through; Value is
    // bound.
    const bool byPN = Column == QLatin1String("PartNumb");
    if (!byPN && Column != QLatin1String("KodName"))
        throw osl::RuntimeError(dao::errItemNotFound);
    QStringList tables;
    if (ComponentType == -1) {
        tables << QStringLiteral("PKIK") << QStringLiteral("PKIR");
        if (byPN)
            tables << QStringLiteral("DSI");
    } else {
        tables << mMain::ItemTableOfType(ComponentType);
    }
    const QString other = byPN ? QStringLiteral("KodName") : QStringLiteral("PartNumb");
    // The first table with a match ends the search, so for type -1 a part number in both PKIK and
    // DSI yields the PKIK row. The ID alone does not tell which table it came from.
    for (const QString& table : tables) {
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, Column),
                                               {Value}, dao::dbOpenSnapshot);
        if (rs.Eof()) {
            rs.Close();
            continue;
        }
        const qint64 id = rs.Fields(QStringLiteral("ID")).toLongLong();
        // The outputs are written only on a hit and only with Details; otherwise they keep the
        // caller's values. Either pointer may be null.
        if (Details) {
            if (ClassID)
                *ClassID = rs.Fields(QStringLiteral("ClassID")).toLongLong();
            if (OtherName)
                *OtherName = Text(rs.Fields(other));
        }
        rs.Close();
        return id;
    }
    return 0;
}

} // namespace mAPI
