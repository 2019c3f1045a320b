#pragma once
// osldb demo: a new database filled with a realistic product, for trying the program and for
// benchmarks (--scale N multiplies the data).

#include <QStringList>

struct sqlite3;

// args: the words after "demo": DB.mdb [--scale N]. Returns the process exit code.
int RunDemo(const QStringList& args);

// Fills a freshly created database file (schema and system rows present) with demo data, inside one
// transaction of its own. scale >= 1.
void FillDemo(sqlite3* file, int scale);
