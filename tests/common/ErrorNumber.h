#pragma once
// The error number a call fails with, 0 when it does not fail.

#include "platform/dao/dao.h"

template <class F> int ErrorNumberOf(F&& f)
{
    try {
        f();
    } catch (const osl::Error& e) {
        return e.number();
    }
    return 0;
}
