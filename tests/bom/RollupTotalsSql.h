#pragma once
// One recursive SQL statement that gives the bill-of-material totals of the models: rows of
// (type, model, PartID, total) for own items (2, kits included), purchased components (3, 4) and
// materials of assemblies (5) and of parts (7). Every path from a model down the assembly links
// counts, with the product of the link amounts on it. Shared by the roll-up test and benchmark.
// The parts' class is asked per part (EXISTS): joined, the file's planner would start from the
// class table's index on its group and read every part of the database.

#include <QString>
#include <QStringList>
#include <QVector>

inline QString RecursiveTotalsSql(const QVector<qint64>& models)
{
    QStringList ids;
    for (qint64 m : models)
        ids << QString::number(m);
    // Factor of a material line: the material's unit over the line's; a line without a unit is in
    // the material's own.
    const QString factor = QStringLiteral(
        "(CASE WHEN L.MU IS NULL OR L.MU = '' OR L.MU = Mt.MU THEN 1.0 ELSE "
        "(SELECT muK FROM MU WHERE muName = Mt.MU) / (SELECT muK FROM MU WHERE muName = L.MU) END)");
    return
        QStringLiteral("WITH RECURSIVE Tree(Model, AssmID, Mult) AS ("
                       "SELECT ID, ID, CAST(1 AS DOUBLE PRECISION) FROM DSI WHERE ID IN (%1) "
                       "UNION ALL SELECT T.Model, S.PartID, T.Mult * S.Amount FROM Tree T "
                       "INNER JOIN SpecDSI S ON S.AssmID = T.AssmID INNER JOIN DSI D ON D.ID = S.PartID "
                       "INNER JOIN ClassDSI C ON C.ID = D.ClassID WHERE C.clGroup = 'Сборка') ")
            .arg(ids.join(QLatin1Char(','))) +
        QStringLiteral(
            "SELECT 2 AS Ty, T.Model AS Mo, S.PartID AS Pa, SUM(T.Mult * S.Amount) AS Qt FROM Tree T "
            "INNER JOIN SpecDSI S ON S.AssmID = T.AssmID INNER JOIN DSI D ON D.ID = S.PartID "
            "INNER JOIN ClassDSI C ON C.ID = D.ClassID WHERE C.clGroup <> 'Документация' "
            "AND (C.clGroup <> 'Сборка' OR C.clName = '_Kit') GROUP BY T.Model, S.PartID "
            "UNION ALL SELECT 3, T.Model, L.PartID, SUM(T.Mult * L.Amount) FROM Tree T "
            "INNER JOIN SpcK L ON L.AssmID = T.AssmID GROUP BY T.Model, L.PartID "
            "UNION ALL SELECT 4, T.Model, L.PartID, SUM(T.Mult) FROM Tree T "
            "INNER JOIN SpcR L ON L.AssmID = T.AssmID GROUP BY T.Model, L.PartID "
            "UNION ALL SELECT 5, T.Model, L.PartID, SUM(T.Mult * L.Amount * ") +
        factor +
        QStringLiteral(") FROM Tree T INNER JOIN SpcM L ON L.AssmID = T.AssmID "
                       "INNER JOIN D28M R ON R.ID = L.PartID INNER JOIN Material Mt ON Mt.ID = R.PKIID "
                       "GROUP BY T.Model, L.PartID "
                       "UNION ALL SELECT 7, T.Model, L.PartID, SUM(T.Mult * S.Amount * L.Amount * ") +
        factor +
        QStringLiteral(") FROM Tree T INNER JOIN SpecDSI S ON S.AssmID = T.AssmID "
                       "INNER JOIN DSI D ON D.ID = S.PartID "
                       "INNER JOIN SpcC L ON L.AssmID = S.PartID INNER JOIN D28M R ON R.ID = L.PartID "
                       "INNER JOIN Material Mt ON Mt.ID = R.PKIID WHERE EXISTS (SELECT 1 FROM ClassDSI C "
                       "WHERE C.ID = D.ClassID AND C.clGroup = 'Деталь') "
                       "GROUP BY T.Model, L.PartID");
}
