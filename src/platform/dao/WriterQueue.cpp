// The queue of the writers of a database file: an open-file-description lock (F_OFD_SETLKW) on the
// first byte of the lock file. Such locks belong to the opening, not to the process, so that two
// connections of one process queue like two processes; the system wakes the waiters in the order
// they came, and lets go of a crashed client's lock itself. The wait is bounded by a timer of the
// waiting thread whose signal interrupts it.
#include "platform/dao/WriterQueue.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace dao::detail {

namespace {

bool lockByte(int fd, short type, bool wait)
{
    struct flock f = {};
    f.l_type = type;
    f.l_whence = SEEK_SET;
    f.l_start = 0;
    f.l_len = 1;
    return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &f) == 0;
}

// The signal that ends a wait: its handler does nothing, and without SA_RESTART the wait returns EINTR.
int wakeSignal()
{
    static const int sig = [] {
        const int s = SIGRTMIN + 4;
        struct sigaction sa = {};
        sa.sa_handler = [](int) {};
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(s, &sa, nullptr);
        return s;
    }();
    return sig;
}

// A timer of the calling thread that sends it wakeSignal() when the wait is over, and again every
// 20 ms after that, in case the first came just before the wait began.
class ThreadTimer {
public:
    ThreadTimer()
    {
        struct sigevent ev = {};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = wakeSignal();
        ev.sigev_notify_thread_id = gettid();
        m_ok = timer_create(CLOCK_MONOTONIC, &ev, &m_id) == 0;
    }
    ~ThreadTimer()
    {
        if (m_ok)
            timer_delete(m_id);
    }
    bool ok() const { return m_ok; }
    void arm(int ms)
    {
        struct itimerspec t = {};
        t.it_value.tv_sec = ms / 1000;
        t.it_value.tv_nsec = long(ms % 1000) * 1000000L + 1;
        t.it_interval.tv_nsec = 20000000L;
        timer_settime(m_id, 0, &t, nullptr);
    }
    void disarm()
    {
        struct itimerspec t = {};
        timer_settime(m_id, 0, &t, nullptr);
    }

private:
    timer_t m_id{};
    bool m_ok = false;
};

long long nowMs()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

} // namespace

QString WriterLockPath(const QString& dbPath) { return dbPath + QStringLiteral("-lock"); }

WriterQueue::~WriterQueue()
{
    leave();
    if (m_fd >= 0)
        ::close(m_fd);
}

void WriterQueue::open()
{
    m_opened = true;
    const QString abs = QFileInfo(m_dbPath).absoluteFilePath();
    const QByteArray db = QFile::encodeName(abs);
    struct stat st;
    if (::stat(db.constData(), &st) != 0)
        return;
    const QByteArray path = QFile::encodeName(WriterLockPath(abs));
    // Whoever may write the database may write its lock file: it gets the database file's mode.
    const mode_t mode = st.st_mode & 0666;
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (m_fd >= 0)
        fchmod(m_fd, mode); // not narrowed by the umask
    else if (errno == EEXIST)
        m_fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
}

bool WriterQueue::enter(int timeoutMs)
{
    if (m_inside)
        return true;
    if (!m_opened)
        open();
    if (m_fd < 0)
        return true;
    if (lockByte(m_fd, F_WRLCK, false)) {
        m_inside = true;
        return true;
    }
    if (errno != EAGAIN && errno != EACCES)
        return true; // no such locks here (a file system without them): the engine's lock alone
    if (timeoutMs <= 0)
        return false;

    const long long deadline = nowMs() + timeoutMs;
    thread_local ThreadTimer timer;
    if (!timer.ok()) { // no timer: try again now and then until the time is up
        while (nowMs() < deadline) {
            usleep(2000);
            if (lockByte(m_fd, F_WRLCK, false))
                return m_inside = true;
        }
        return false;
    }
    sigset_t wake, old;
    sigemptyset(&wake);
    sigaddset(&wake, wakeSignal());
    pthread_sigmask(SIG_UNBLOCK, &wake, &old);
    timer.arm(timeoutMs);
    bool got = false, failed = false;
    for (;;) {
        if (lockByte(m_fd, F_WRLCK, true)) {
            got = true;
            break;
        }
        if (errno != EINTR) {
            failed = true;
            break;
        }
        if (nowMs() >= deadline)
            break;
    }
    timer.disarm();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (failed)
        return true; // the lock cannot be waited for: the engine's lock alone
    m_inside = got;
    return got;
}

void WriterQueue::leave() noexcept
{
    if (!m_inside)
        return;
    m_inside = false;
    lockByte(m_fd, F_UNLCK, false);
}

} // namespace dao::detail
