#include "demo.h"

#include "osldb.h"

#include <cstdio>

// PLACEHOLDER: creates the database like `create` but fills no demo data yet; the demo generator
// replaces this file.
int RunDemo(const QStringList& args) {
    if (args.isEmpty()) {
        std::fputs("usage: osldb demo DB.mdb [--scale N]\n", stderr);
        return 2;
    }
    int rc = osldb::RunCreate(args.front());
    if (rc == 0) std::fputs("demo data are not filled yet: the database holds only its fixed rows\n", stdout);
    return rc;
}

// PLACEHOLDER: fills nothing.
void FillDemo(dao::Database&, int) {}
