#pragma once

#include "publish/IRtmpPublishManager.h"

#include <functional>
#include <string>
#include <vector>

// Creates publish engines. The engine lives in libRtmpCastrel.so, looked for in ../lib beside
// the program first, then on the system's library path; the library stays loaded for the rest
// of the process. Without it there is no engine: Create answers null and one line on standard
// error says why. Any thread.
class CEngineLoader {
public:
    using Factory = std::function<IRtmpPublishManager*(IRtmpPublishManagerNotify*)>;

    CEngineLoader() = delete;

    static IRtmpPublishManager* Create(IRtmpPublishManagerNotify* notify);
    // Tests: engines come from `factory` instead of the library; an empty factory restores
    // the library.
    static void SetFactory(Factory factory);

    // The first candidate that loads and exports the factory gives it; null when none does,
    // with every candidate's failure in `failures`.
    static CreateRtmpPublishManagerFn LoadFactory(const std::vector<std::string>& candidates,
                                                  std::string& failures);
    static std::vector<std::string> LibraryCandidates();
};
