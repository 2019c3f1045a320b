#pragma once
// Another user on a connection of its own, in the middle of a window's step: it has begun its
// transaction and re-read what it is about to change (its check passed), and writes next. Meanwhile
// the busy timeout is short, so that a step of this user that waits for the other's gives up soon
// (3260). Rolled back at the end when the test did not let it write.

#include "common/TestDb.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QThread>

#include <memory>
#include <thread>

class RacingUser {
public:
    // `check`: the other's re-read, run inside its transaction.
    RacingUser(TestDb& t, const QString& check) : db_(t.open()), server_(dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")))
    {
        dao::DBEngine::SetBusyTimeout(200);
        dao::detail::BeginTransaction(*db_);
        seen_ = db_->OpenRecordset(check).Fields(0);
    }
    ~RacingUser()
    {
        if (writer_.joinable())
            writer_.join();
        if (db_ && dao::detail::TransactionDepth(*db_) > 0)
            dao::detail::RollbackTransaction(*db_);
        if (db_)
            db_->Close();
        dao::DBEngine::SetBusyTimeout(5000);
    }
    RacingUser(const RacingUser&) = delete;
    RacingUser& operator=(const RacingUser&) = delete;

    const QVariant& seen() const { return seen_; }
    bool onServer() const { return !server_.isEmpty(); }
    // The other's write, committed.
    void write(const QString& sql)
    {
        db_->Execute(sql);
        dao::detail::CommitTransaction(*db_);
    }

    // The other's write: 0 when committed, else the error number that refused it (rolled back at the end).
    int tryWrite(const QString& sql)
    {
        try {
            write(sql);
            return 0;
        } catch (const osl::Error& e) {
            return e.number();
        }
    }

    // On a server: the other's write, committed on a thread of its own once this user's step waits
    // for the other's transaction, so between what that step read before it began its own and its
    // write. The busy timeout is long enough for it. False on a file (nothing is started): there no
    // other connection can see that wait.
    bool writeOnceWaitedFor(const QString& sql)
    {
        if (server_.isEmpty())
            return false;
        dao::DBEngine::SetBusyTimeout(60000);
        writer_ = std::thread([this, sql] {
            dao::pg::Link watch(server_);
            // a row lock waited for in this database (other tests may run on the server): on the
            // other's transaction, or on the row's tuple behind it
            const QByteArray waiting = "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                       "WHERE NOT l.granted AND l.locktype IN ('transactionid', 'tuple') "
                                       "AND a.datname = current_database()";
            for (int i = 0; i < 30000 && watch.runOnce(waiting, {}).text(0, 0) == QLatin1String("0"); ++i)
                QThread::msleep(1);
            write(sql);
        });
        return true;
    }

private:
    std::shared_ptr<dao::Database> db_;
    QString server_;
    QVariant seen_;
    std::thread writer_;
};
