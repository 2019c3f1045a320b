#pragma once
// Program-wide state: the g_ variables shared by every subsystem.
// Append new fields in the section of their subsystem; keep this header light (no heavy includes).

#include <QString>

// ---- start-up, login and rights
extern QString g_UserName;
extern int g_RightsMask;      // -1 administrators, 0 no rights, otherwise the role group's mask
