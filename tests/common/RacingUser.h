#pragma once
// Another user on a connection of its own, in the middle of a window's step: it has begun its
// transaction and re-read what it is about to change (its check passed), and writes next. Meanwhile
// the busy timeout is short, so that a step of this user that waits for the other's gives up soon
// (3260). Rolled back at the end when the test did not let it write.

#include "common/TestDb.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <memory>

class RacingUser {
public:
    // `check`: the other's re-read, run inside its transaction.
    RacingUser(TestDb& t, const QString& check) : db_(t.open())
    {
        dao::DBEngine::SetBusyTimeout(200);
        dao::detail::BeginTransaction(*db_);
        seen_ = db_->OpenRecordset(check).Fields(0);
    }
    ~RacingUser()
    {
        if (db_ && dao::detail::TransactionDepth(*db_) > 0)
            dao::detail::RollbackTransaction(*db_);
        if (db_)
            db_->Close();
        dao::DBEngine::SetBusyTimeout(5000);
    }
    RacingUser(const RacingUser&) = delete;
    RacingUser& operator=(const RacingUser&) = delete;

    const QVariant& seen() const { return seen_; }
    // The other's write, committed.
    void write(const QString& sql)
    {
        db_->Execute(sql);
        dao::detail::CommitTransaction(*db_);
    }

private:
    std::shared_ptr<dao::Database> db_;
    QVariant seen_;
};
