// A server database closed during the program's end, after the pool of idle connections is gone.
#include "DaoFixture.h"

#include <QDir>
#include <cstdlib>

namespace {

// Objects made before main, so destroyed after anything made later (the pool among them): the
// folder of the test's database, removed last, and the database closed at the end.
struct RemovedAtExit {
    QString dir;
    ~RemovedAtExit()
    {
        if (!dir.isEmpty())
            QDir(dir).removeRecursively();
    }
} g_folder;
std::shared_ptr<dao::Database> g_closedAtExit;

} // namespace

// The database is closed by the end of the program after the pool it gives its connection to: the
// connection is closed, not kept in the freed pool; the program ends cleanly (under the sanitizers
// too). The other order, the database closed first, is every other test's.
TEST_F(DaoTest, ADatabaseClosedAfterThePoolAtTheProgramsEndEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // the child's own database and folder: the parent's fixture cleans its own
            tmp.setAutoRemove(false);
            g_folder.dir = tmp.path();
            db->Execute("INSERT INTO Mnf (MnfName) VALUES ('at exit')");
            g_closedAtExit = std::move(db);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
