#pragma once
// The technology tests write their Russian texts as UTF-8 literals.

#include <QString>

inline QString Q(const char* s) { return QString::fromUtf8(s); }
