#pragma once
// Values kept by key up to a bound, the whole table emptied when a value would pass it: what a list
// keeps per text (widths, glyphs, pixels) is found again at the next paint or fill, and texts never
// seen again cannot grow it without end. A value costs 1 unless its cost is given (an image's
// bytes).

#include <QHash>

#include <utility>

template <class Key, class Value>
class KeptTable {
public:
    explicit KeptTable(qsizetype bound) : m_bound(bound) {}

    // The value kept for the key; null when none is.
    const Value* find(const Key& key) const
    {
        const auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? nullptr : &*it;
    }
    // Keeps the value of a key not kept yet.
    const Value& keep(Key key, Value value, qsizetype cost = 1)
    {
        if (m_cost + cost > m_bound)
            clear();
        m_cost += cost;
        return *m_values.insert(std::move(key), std::move(value));
    }
    void clear()
    {
        m_values.clear();
        m_cost = 0;
    }
    qsizetype cost() const { return m_cost; }
    qsizetype bound() const { return m_bound; }

private:
    QHash<Key, Value> m_values;
    qsizetype m_bound;
    qsizetype m_cost = 0;
};
