#include "startup/ProgramState.h"

QString g_UserName;
int g_RightsMask = 0;
