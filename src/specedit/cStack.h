#pragma once
// The back stack of the composition window: the specifications the user walked down from, newest
// on top, as a singly linked chain. An item lives while something refers to it; popping the top
// drops it.

#include <QString>
#include <QtGlobal>

#include <memory>

class cStackItem {
public:
    qint64 ID = 0;
    QString PN;
    QString KN;
    int LVmode = 0;                         // the view the specification was shown in
    std::shared_ptr<cStackItem> NextItem;   // the item below; null at the bottom
};

class cStack {
public:
    void Push(qint64 ID, const QString& PN, const QString& KN, int LVM)
    {
        auto item = std::make_shared<cStackItem>();
        item->ID = ID;
        item->PN = PN;
        item->KN = KN;
        item->LVmode = LVM;
        item->NextItem = m_top;
        m_top = std::move(item);
    }
    // False when empty; else drops the top item.
    bool Pop()
    {
        if (!m_top)
            return false;
        m_top = m_top->NextItem;
        return true;
    }
    bool StackEmpty() const { return !m_top; }
    // The top item's values; the caller tests StackEmpty first.
    qint64 ID() const { return m_top->ID; }
    QString PN() const { return m_top->PN; }
    QString KN() const { return m_top->KN; }
    QString LVM() const { return QString::number(m_top->LVmode); }
    int Depth() const
    {
        int n = 0;
        for (auto p = m_top; p; p = p->NextItem)
            ++n;
        return n;
    }

private:
    std::shared_ptr<cStackItem> m_top;
};
