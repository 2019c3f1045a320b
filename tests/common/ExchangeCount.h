#pragma once
// Counts what a database sends while the counter lives: the statements the file steps (SQLite's
// trace) or the round trips a server link waits for (a batch counts once).

#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"

#include <sqlite3.h>

class ExchangeCount {
public:
    explicit ExchangeCount(dao::Database& db)
        : h_(db.handle()), link_(h_ ? nullptr : dao::pg::LinkOf(db)), before_(link_ ? link_->exchanges() : 0)
    {
        if (h_)
            sqlite3_trace_v2(
                h_, SQLITE_TRACE_STMT,
                [](unsigned, void* n, void*, void*) {
                    ++*static_cast<int*>(n);
                    return 0;
                },
                &n_);
    }
    ~ExchangeCount() { stop(); }
    ExchangeCount(const ExchangeCount&) = delete;
    ExchangeCount& operator=(const ExchangeCount&) = delete;

    bool onServer() const { return link_ != nullptr; }
    // Stops counting (the trace is taken off the file's handle) and gives the count.
    int stop()
    {
        if (h_ && tracing_) {
            sqlite3_trace_v2(h_, 0, nullptr, nullptr);
            tracing_ = false;
        }
        if (link_ && tracing_) {
            n_ = link_->exchanges() - before_;
            tracing_ = false;
        }
        return n_;
    }

private:
    sqlite3* h_;
    dao::pg::Link* link_;
    int before_;
    int n_ = 0;
    bool tracing_ = true;
};
