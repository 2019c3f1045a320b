#pragma once
// A text collected from many pieces: the buffer grows by whole steps, so that a long text is not
// copied again at every append.

#include <QString>
#include <QtGlobal>

class StringConcat {
public:
    StringConcat() = default;
    ~StringConcat() { m_buffer.clear(); }

    // Growth step in characters; may be set before the first Add.
    qint64 lngAllocSize = 4000;

    // Appends a text; an empty one changes nothing.
    void Add(const QString& strAddString);
    StringConcat& operator<<(const QString& s) { Add(s); return *this; }
    // The text collected so far.
    QString GetStr() const { return m_buffer.left(qsizetype(m_used)); }

    qint64 lngAllocated() const { return m_allocated; }
    qint64 lngUsed() const { return m_used; }

private:
    QString m_buffer;
    qint64 m_allocated = 0;
    qint64 m_used = 0;
};
