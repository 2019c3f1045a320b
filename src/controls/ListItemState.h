#pragma once
// Item state bits and default colours of the list control, for callers that do not need its data.

#include <QtGlobal>

// Item state bits, as the list keeps them per row.
constexpr quint32 LVIS_FOCUSED = 0x1;
constexpr quint32 LVIS_SELECTED = 0x2;
constexpr quint32 LVIS_CUT = 0x4;
constexpr quint32 LVIS_DROPHILITED = 0x8;
constexpr quint32 LVIS_STATEIMAGEMASK = 0xF000;

constexpr int kWhite = 0xFFFFFF;
constexpr int kBlack = 0;
