/*
 * Each hook is a ListHook object parented to the list, and its non-empty object name marks it as
 * active. Hook replaces an existing filter with a new one, hookOf finds the active one among the
 * list's children, and detach retires it, whether called by Unhook or by the filter itself.
 */
#include "controls/mSubclass.h"

#include "controls/cSystemHook.h"

#include <QAbstractScrollArea>
#include <QDebug>
#include <QEvent>
#include <QWidget>

#include <exception>

namespace HookFrm {

namespace {

// The filter of one list; a child of the list, so it goes with it.
class ListHook : public QObject {
public:
    ListHook(QWidget* list, QObject* owner, ListWndProcOwner* handler)
        : QObject(list), m_list(list), m_owner(owner), m_handler(handler)
    {
        setObjectName(QStringLiteral("ObjectPointer"));
        attach();
    }

    void attach()
    {
        m_list->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(m_list.data())) {
            m_viewport = area->viewport();
            if (m_viewport)
                m_viewport->installEventFilter(this);
        }
    }

    void detach()
    {
        if (m_list)
            m_list->removeEventFilter(this);
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        // Without a handler, eventFilter passes on whatever still arrives before the deletion.
        m_handler = nullptr;
        setObjectName(QString()); // no longer found while it waits for deletion
        // Deletion is deferred because detach can run inside this object's own eventFilter.
        deleteLater();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!m_handler)
            return false;
        // m_handler is a raw pointer into the owner, so the guarded m_owner must be checked before
        // every call through it.
        if (!m_owner) {
            // the owning window is gone: the list handles its events alone from now on
            detach();
            return false;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        // Qt does not support exceptions leaving an event handler, so they stop here.
        try {
            return m_handler->LVWndProc(w, e);
        } catch (const std::exception& ex) {
            qWarning("list handler failed, events go straight to the list from now on: %s", ex.what());
        } catch (...) {
            qWarning("list handler failed, events go straight to the list from now on");
        }
        detach();
        return false;
    }

private:
    QPointer<QWidget> m_list;
    QPointer<QWidget> m_viewport;
    QPointer<QObject> m_owner;
    ListWndProcOwner* m_handler;
};

ListHook* hookOf(const QWidget* list)
{
    if (!list)
        return nullptr;
    for (QObject* c : list->children()) {
        // ListHook has no Q_OBJECT macro, so qobject_cast cannot be used to find it.
        if (auto* h = dynamic_cast<ListHook*>(c); h && !h->objectName().isEmpty())
            return h;
    }
    return nullptr;
}

} // namespace

bool Hook(QWidget* hWndList, QObject* owner)
{
    if (!hWndList || !owner)
        return false;
    auto* handler = dynamic_cast<ListWndProcOwner*>(owner);
    if (!handler)
        return false;
    // Otherwise two filters would pass the same event to handlers.
    Unhook(hWndList);
    // The list owns the new filter as its parent, so the pointer is not kept.
    new ListHook(hWndList, owner, handler);
    return true;
}

void Unhook(QWidget* hWndList)
{
    if (ListHook* h = hookOf(hWndList))
        h->detach();
}

bool IsHooked(const QWidget* hWndList) { return hookOf(hWndList) != nullptr; }

} // namespace HookFrm
