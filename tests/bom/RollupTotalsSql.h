#pragma once
// One recursive SQL statement that gives the bill-of-material totals of the models: rows of
// (type, model, PartID, total) for own items (2, kits included), purchased components (3, 4) and
// materials of assemblies (5) and of parts (7). Every path from a model down the assembly links
// counts, with the product of the link amounts on it. Shared by the roll-up test and benchmark.
// The parts' class is asked per part (EXISTS): joined, the file's planner would start from the
// class table's index on its group and read every part of the database.
//
// RecursiveTotalsServerSql gives the same rows in the shape a PostgreSQL server plans by the keys:
// it guesses the tree a thousand times its size, and joined to it, hashes whole line tables; each
// section as a subquery per assembly of the tree (LATERAL, kept whole by OFFSET 0) reads the lines
// of that assembly by their index.

#include <QString>
#include <QStringList>
#include <QVector>

namespace rollupsql {

// The models and every assembly below them, with the product of the link amounts on each path.
inline QString Tree(const QVector<qint64>& models)
{
    QStringList ids;
    for (qint64 m : models)
        ids << QString::number(m);
    return QStringLiteral("WITH RECURSIVE Tree(Model, AssmID, Mult) AS ("
                          "SELECT ID, ID, CAST(1 AS DOUBLE PRECISION) FROM DSI WHERE ID IN (%1) "
                          "UNION ALL SELECT T.Model, S.PartID, T.Mult * S.Amount FROM Tree T "
                          "INNER JOIN SpecDSI S ON S.AssmID = T.AssmID INNER JOIN DSI D ON D.ID = S.PartID "
                          "INNER JOIN ClassDSI C ON C.ID = D.ClassID WHERE C.clGroup = 'Сборка') ")
        .arg(ids.join(QLatin1Char(',')));
}

// Factor of a material line: the material's unit over the line's; a line without a unit is in the
// material's own.
inline QString Factor()
{
    return QStringLiteral("(CASE WHEN L.MU IS NULL OR L.MU = '' OR L.MU = Mt.MU THEN 1.0 ELSE "
                          "(SELECT muK FROM MU WHERE muName = Mt.MU) / (SELECT muK FROM MU WHERE muName = L.MU) END)");
}

} // namespace rollupsql

inline QString RecursiveTotalsSql(const QVector<qint64>& models)
{
    const QString factor = rollupsql::Factor();
    return rollupsql::Tree(models) +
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

inline QString RecursiveTotalsServerSql(const QVector<qint64>& models)
{
    // one section: its type, the lines of the assembly T.AssmID as (PartID, Q), the total of Q
    auto section = [](int type, const QString& lines) {
        return QStringLiteral("SELECT %1, T.Model, X.PartID, SUM(T.Mult * X.Q) FROM Tree T CROSS JOIN LATERAL "
                              "(SELECT %2 OFFSET 0) X GROUP BY T.Model, X.PartID")
            .arg(type)
            .arg(lines);
    };
    const QString factor = rollupsql::Factor();
    return rollupsql::Tree(models) +
           section(2, QStringLiteral("S.PartID, S.Amount AS Q FROM SpecDSI S INNER JOIN DSI D ON D.ID = S.PartID "
                                     "INNER JOIN ClassDSI C ON C.ID = D.ClassID WHERE S.AssmID = T.AssmID "
                                     "AND C.clGroup <> 'Документация' AND (C.clGroup <> 'Сборка' OR C.clName = '_Kit')")) +
           QStringLiteral(" UNION ALL ") +
           section(3, QStringLiteral("L.PartID, L.Amount AS Q FROM SpcK L WHERE L.AssmID = T.AssmID")) +
           QStringLiteral(" UNION ALL ") +
           section(4, QStringLiteral("L.PartID, 1 AS Q FROM SpcR L WHERE L.AssmID = T.AssmID")) +
           QStringLiteral(" UNION ALL ") +
           section(5, QStringLiteral("L.PartID, L.Amount * ") + factor +
                          QStringLiteral(" AS Q FROM SpcM L INNER JOIN D28M R ON R.ID = L.PartID "
                                         "INNER JOIN Material Mt ON Mt.ID = R.PKIID WHERE L.AssmID = T.AssmID")) +
           QStringLiteral(" UNION ALL ") +
           section(7, QStringLiteral("L.PartID, S.Amount * L.Amount * ") + factor +
                          QStringLiteral(" AS Q FROM SpecDSI S INNER JOIN DSI D ON D.ID = S.PartID "
                                         "INNER JOIN SpcC L ON L.AssmID = S.PartID INNER JOIN D28M R ON R.ID = L.PartID "
                                         "INNER JOIN Material Mt ON Mt.ID = R.PKIID WHERE S.AssmID = T.AssmID "
                                         "AND EXISTS (SELECT 1 FROM ClassDSI C WHERE C.ID = D.ClassID "
                                         "AND C.clGroup = 'Деталь')"));
}
