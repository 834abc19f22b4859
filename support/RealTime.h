#pragma once

// A check whose outcome depends on the wall clock (a rate within a time, an
// upper bound on how long something takes, a share of the CPU) holds only
// on a machine that is not busy with other tests. Such a case starts with
// REAL_TIME_CHECK(): it runs from a CTest entry of its own, labelled
// "realtime", alone and never under the sanitizers (see tests/CMakeLists.txt),
// and skips everywhere else. A case that checks more than the clock checks
// the clock only when RealTimeRun() says so, and the rest everywhere.

#include <QTest>

inline bool RealTimeRun()
{
    return qEnvironmentVariableIsSet("LUMIPLEX_REAL_TIME");
}

#define REAL_TIME_CHECK()                                                                                       \
    do {                                                                                                        \
        if (!RealTimeRun())                                                                                     \
            QSKIP("a real-time check: it runs alone, from its own CTest entry (ctest -L realtime)");          \
    } while (false)
