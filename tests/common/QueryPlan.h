#pragma once
// How the file plans the statements a piece of the program runs: the statements it steps (with
// their parameters written in) and each one's EXPLAIN QUERY PLAN, with the aliases of the plan's
// steps named by their tables.

#include "platform/dao/dao.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <utility>

// The statements the file steps while `work` runs, as SQLite runs them (parameters expanded).
template <class Work>
QStringList StepsOnFile(sqlite3* h, Work&& work)
{
    QStringList sqls;
    sqlite3_trace_v2(
        h, SQLITE_TRACE_STMT,
        [](unsigned, void* out, void* p, void*) {
            char* x = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
            static_cast<QStringList*>(out)->push_back(QString::fromUtf8(x));
            sqlite3_free(x);
            return 0;
        },
        &sqls);
    std::forward<Work>(work)();
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    return sqls;
}

// The rows the file's statements give while `work` runs.
template <class Work>
int RowsOnFile(sqlite3* h, Work&& work)
{
    int rows = 0;
    sqlite3_trace_v2(
        h, SQLITE_TRACE_ROW,
        [](unsigned, void* n, void*, void*) {
            ++*static_cast<int*>(n);
            return 0;
        },
        &rows);
    std::forward<Work>(work)();
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    return rows;
}

// One step of a plan: its text ("SEARCH SpcP USING INTEGER PRIMARY KEY (rowid=?)"), its verb
// ("SEARCH", "SCAN", …) and the table it reads (the alias looked up in the statement), if any.
struct PlanStep {
    QString text, verb, table;
};

// The plan of `sql` on the file; a statement that does not prepare fails the test and gives none.
inline std::vector<PlanStep> PlanOnFile(sqlite3* h, const QString& sql)
{
    std::vector<PlanStep> plan;
    sqlite3_stmt* st = nullptr;
    const QByteArray explain = "EXPLAIN QUERY PLAN " + sql.toUtf8();
    if (sqlite3_prepare_v2(h, explain.constData(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(h) << "\n" << sql.toStdString();
        sqlite3_finalize(st);
        return plan;
    }
    static const QRegularExpression alias(QStringLiteral(R"((\w+)\s+AS\s+(\w+))"), QRegularExpression::CaseInsensitiveOption);
    while (sqlite3_step(st) == SQLITE_ROW) {
        PlanStep step;
        step.text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        step.verb = step.text.section(u' ', 0, 0);
        if (step.verb == QLatin1String("SCAN") || step.verb == QLatin1String("SEARCH")) {
            step.table = step.text.section(u' ', 1, 1);
            for (auto it = alias.globalMatch(sql); it.hasNext();) {
                const auto m = it.next();
                if (m.captured(2).compare(step.table, Qt::CaseInsensitive) == 0)
                    step.table = m.captured(1);
            }
        }
        plan.push_back(std::move(step));
    }
    sqlite3_finalize(st);
    return plan;
}

inline QString PlanText(const std::vector<PlanStep>& plan)
{
    QStringList lines;
    for (const PlanStep& s : plan)
        lines << s.text;
    return lines.join(u'\n');
}

// The statements' plans on the file, checked for reading the lines of specifications by their key:
// every step a SEARCH, none by the class-group index, each line table (a match of LineTables) by
// (AssmID=?) and, with OthersByKey, every other table by its primary key. Gives how many statements
// read each line table.
inline std::map<QString, int> LineTableReadsOnFile(sqlite3* h, const QStringList& Sqls,
                                                   const QRegularExpression& LineTables, bool OthersByKey)
{
    std::map<QString, int> reads;
    for (const QString& sql : Sqls) {
        const std::vector<PlanStep> plan = PlanOnFile(h, sql);
        for (const PlanStep& step : plan) {
            const std::string why = step.text.toStdString() + "\n" + sql.toStdString() + "\n" + PlanText(plan).toStdString();
            if (step.table.isEmpty())
                continue;
            EXPECT_EQ(step.verb, QStringLiteral("SEARCH")) << why;
            EXPECT_FALSE(step.text.contains(QStringLiteral("_clGroup"))) << why;
            if (LineTables.match(step.table).hasMatch()) {
                ++reads[step.table];
                EXPECT_TRUE(step.text.contains(QStringLiteral("(AssmID=?)"))) << why;
            } else if (OthersByKey) {
                EXPECT_TRUE(step.text.contains(QStringLiteral("PRIMARY KEY"))) << why;
            }
        }
    }
    return reads;
}
