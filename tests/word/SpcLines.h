#pragma once
// The lines of a group of executions as text, to compare a group before and after a round trip
// through its document.

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"

#include <QStringList>

#include <map>
#include <vector>

inline // Each line of the executions, as text: execution, kind, position, name, designation, quantity,
// unit, note, designators. Positions of documents and kits are no part of the form.
QStringList SpcLines(const std::vector<qint64>& Executions)
{
    QStringList out;
    const auto nz = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
    const auto num = [](const QVariant& v) { return QString::number(v.toDouble(), 'g', 12); };
    for (size_t k = 0; k < Executions.size(); ++k) {
        const qint64 a = Executions[k];
        const auto add = [&](int kind, const QString& poz, const QString& name, const QString& pn, const QString& qty,
                             const QString& mu, const QString& note, const QString& refs) {
            out << QStringList{QString::number(k), QString::number(kind), poz, name, pn, qty, mu, note, refs}.join(u'|');
        };
        dao::Recordset own = Db().OpenRecordset(
            QStringLiteral("SELECT Cls.clGroup, Cls.clName, Item.KodName, Item.PartNumb, S.Amount, S.DescriptSpc, S.PozN "
              "FROM (SpecDSI AS S INNER JOIN DSI AS Item ON Item.ID = S.PartID) INNER JOIN ClassDSI AS Cls "
              "ON Cls.ID = Item.ClassID WHERE S.AssmID = ?"),
            {a});
        for (; !own.Eof(); own.MoveNext()) {
            const QString group = own.Fields(0).toString();
            const int kind = own.Fields(1).toString() == QStringLiteral("Комплект") ? 6
                             : group == QStringLiteral("Документация")              ? 0
                             : group == QStringLiteral("Сборка")                    ? 1
                                                                       : 2;
            add(kind, kind == 0 || kind == 6 ? QString() : own.Fields(6).toString(), own.Fields(2).toString(),
                own.Fields(3).toString(), kind == 0 ? QStringLiteral("1") : num(own.Fields(4)), QString(), nz(own.Fields(5)), QString());
        }
        dao::Recordset k3 = Db().OpenRecordset(
            QStringLiteral("SELECT P.PartNumb, S.Amount, S.DescriptSpc, S.PozN FROM (SpcK AS S INNER JOIN D28K AS D ON D.ID = S.PartID) "
              "INNER JOIN PKIK AS P ON P.ID = D.PKIID WHERE S.AssmID = ?"),
            {a});
        for (; !k3.Eof(); k3.MoveNext())
            add(3, k3.Fields(3).toString(), k3.Fields(0).toString(), QString(), num(k3.Fields(1)), QString(),
                nz(k3.Fields(2)), QString());
        std::map<std::pair<QString, QString>, QStringList> refs;  // (name, position) -> designators
        dao::Recordset k4 = Db().OpenRecordset(
            QStringLiteral("SELECT P.PartNumb, S.RefDes, S.PozN FROM (SpcR AS S INNER JOIN D28R AS D ON D.ID = S.PartID) "
              "INNER JOIN PKIR AS P ON P.ID = D.PKIID WHERE S.AssmID = ?"),
            {a});
        for (; !k4.Eof(); k4.MoveNext()) refs[{k4.Fields(0).toString(), k4.Fields(2).toString()}] << k4.Fields(1).toString();
        for (auto& [key, list] : refs) {
            list.sort();
            add(4, key.second, key.first, QString(), QString::number(list.size()), QString(), QString(), list.join(u','));
        }
        dao::Recordset k5 = Db().OpenRecordset(
            QStringLiteral("SELECT P.PartNumb, S.Amount, S.MU, S.DescriptSpc, S.PozN FROM (SpcM AS S INNER JOIN D28M AS D "
              "ON D.ID = S.PartID) INNER JOIN Material AS P ON P.ID = D.PKIID WHERE S.AssmID = ?"),
            {a});
        for (; !k5.Eof(); k5.MoveNext())
            add(5, k5.Fields(4).toString(), k5.Fields(0).toString(), QString(), num(k5.Fields(1)), k5.Fields(2).toString(),
                nz(k5.Fields(3)), QString());
    }
    out.sort();
    return out;
}

inline void DeleteLines(const std::vector<qint64>& Executions)
{
    for (qint64 a : Executions)
        for (const char* t : {"SpecDSI", "SpcK", "SpcR", "SpcM"})
            Db().Execute(QStringLiteral("DELETE FROM %1 WHERE AssmID = ?").arg(QLatin1String(t)), {a});
}

// A board of 108 lines: its documents, sub-assemblies, parts and kit, purchased components of both
// designers and materials, names as a real board's list gives them (Russian names, words wider than
// the 42 mm name cell, commas and dashes), notes that wrap in their 23 mm cell. The base and its
// execution 01, which holds every third line.
struct Board {
    qint64 base = 0, v01 = 0;
    std::vector<qint64> ownItems;  // the items of own lines (re-created by the upload)
};
