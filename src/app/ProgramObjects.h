#pragma once

#include "telemetry/CSystemMonitor.h"
#include "telemetry/CUsageReporter.h"

// The program-wide objects, created first thing in main() in a fixed order (the files folder
// and the display are known only then) and finished when main() returns.
class CProgramObjects {
public:
    CProgramObjects();
    ~CProgramObjects();

    CProgramObjects(const CProgramObjects&) = delete;
    CProgramObjects& operator=(const CProgramObjects&) = delete;

private:
    // The settings (files folder, ANSI code page), the base64 alphabet (a constant) and the
    // room information record: a member so that they exist before the members below.
    struct EarlyRecords {
        EarlyRecords();
    };

    // Created in this order before the constructor's body runs, destroyed in reverse order
    // after the destructor's body.
    EarlyRecords m_earlyRecords;
    CUsageReporter m_usageReporter; // waits up to 1000 ms for a post at exit
    CSystemMonitor m_systemMonitor; // sampling thread starts at once
};
