#pragma once
// Keyed collections of live objects (open windows, registered lists), in the order they were added.
// Entries hold guarded pointers: an object that is destroyed without removing itself simply
// disappears from the collection instead of leaving a dangling entry.

#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>
#include <vector>

// The key of an object in the collections: the decimal text of its address, standing in for the
// window handle by which windows find one another.
inline QString ObjectKey(const QObject* obj)
{
    return QString::number(reinterpret_cast<quintptr>(obj));
}

template <class T>
class ObjectCollection {
public:
    // Adds obj under key; an entry with the same key is replaced (moved to the end).
    void Add(const QString& key, T* obj)
    {
        Remove(key);
        items_.push_back(Entry{key, QPointer<QObject>(obj), obj});
    }
    void Add(T* obj) { Add(ObjectKey(obj), obj); }

    void Remove(const QString& key)
    {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->key == key) {
                items_.erase(it);
                return;
            }
        }
    }
    void Remove(const QObject* obj) { Remove(ObjectKey(obj)); }

    // nullptr when the key is missing or its object is gone.
    T* Item(const QString& key) const
    {
        for (const auto& e : items_)
            if (e.key == key)
                return e.guard ? e.object : nullptr;
        return nullptr;
    }
    bool Contains(const QString& key) const { return Item(key) != nullptr; }
    bool Contains(const QObject* obj) const { return Contains(ObjectKey(obj)); }

    // The live objects, first added first.
    std::vector<T*> Items() const
    {
        std::vector<T*> out;
        for (const auto& e : items_)
            if (e.guard)
                out.push_back(e.object);
        return out;
    }
    int Count() const { return static_cast<int>(Items().size()); }
    void Clear() { items_.clear(); }

private:
    // The guard tells whether the object still lives; the typed pointer is read only then.
    struct Entry {
        QString key;
        QPointer<QObject> guard;
        T* object;
    };
    std::vector<Entry> items_;
};
