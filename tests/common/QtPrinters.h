#pragma once
// A failing comparison prints a text as the text, not as the codes of its characters.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
