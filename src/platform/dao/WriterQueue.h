#pragma once
// The writers of one database file served in the order they come. SQLite's own busy handler polls
// with growing sleeps, so that a writer that has waited long loses the file again and again to ones
// that came later. Around each write transaction a client therefore takes an exclusive lock on the
// lock file beside the database ("DB.mdb-lock"), waiting in the queue the system keeps of such
// locks; it lets go when the transaction ends. SQLite's lock still keeps the writers apart: the
// queue only gives the order, so a client that cannot use the lock file writes as before.

#include <QString>

namespace dao::detail {

// The lock file of a database.
QString WriterLockPath(const QString& dbPath);

class WriterQueue {
public:
    explicit WriterQueue(QString dbPath) : m_dbPath(std::move(dbPath)) {}
    ~WriterQueue();
    WriterQueue(const WriterQueue&) = delete;
    WriterQueue& operator=(const WriterQueue&) = delete;

    // Waits for this client's turn at most timeoutMs: false when it did not come in that time. True
    // at once when already inside, or when the lock file cannot be used.
    bool enter(int timeoutMs);
    void leave() noexcept;
    bool inside() const { return m_inside; }

private:
    void open();
    QString m_dbPath;
    int m_fd = -1;
    bool m_opened = false;
    bool m_inside = false;
};

} // namespace dao::detail
