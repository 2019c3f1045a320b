/*
 * Tracks the current session: a new Session takes over and its destruction brings back the
 * previous one. Ses() and Db() throw error 91 instead of returning nothing.
 */
#include "startup/ProgramState.h"
#include "startup/StopWatch.h"
#include "controls/cListView.h"
#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "startup/SpcTypes.h"

#include <QWidget>

namespace {
Session* current = nullptr;
}

Session::Session()
    : copyComp_(std::make_unique<ComponentInfo>()),
      rsAssmLinks_(std::make_unique<dao::Recordset>()),
      previous_(current),
      rsAssmLinks(*rsAssmLinks_),
      CopyComp(*copyComp_)
{
    current = this;
}

Session::~Session()
{
    // A session destroyed while a newer one is current leaves that one in place.
    if (current == this)
        current = previous_;
}

Session& Ses()
{
    if (!current)
        throw osl::Error(91, QStringLiteral("Программа не запущена: нет текущего сеанса"));
    return *current;
}

dao::Database& Db()
{
    Session& s = Ses();
    if (!s.DB)
        throw osl::Error(91, QStringLiteral("Нет открытой базы данных"));
    return *s.DB;
}
