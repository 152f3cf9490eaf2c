#pragma once

#include "telemetry/CSystemMonitor.h"

// The program-wide objects, created first thing in main() in a fixed order (the files folder
// and the display are known only then) and finished when main() returns.
class CProgramObjects {
public:
    CProgramObjects();
    ~CProgramObjects();

    CProgramObjects(const CProgramObjects&) = delete;
    CProgramObjects& operator=(const CProgramObjects&) = delete;

private:
    // Created in this order before the constructor's body runs, destroyed in reverse order
    // after the destructor's body.
    CSystemMonitor m_systemMonitor; // sampling thread starts at once
};
