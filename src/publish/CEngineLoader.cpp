/*
 * Hands out publish engines from one of two sources: a factory set through SetFactory, which wins
 * while it is non-empty, or a function found in the shared library. Create chooses the source
 * under g_lock but calls it unlocked. The library search waits for the first Create that has no
 * set factory, and its result is kept, even a null one.
 */
#include "publish/CEngineLoader.h"

#include "platform/AppPaths.h"
#include "platform/SharedLibrary.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kEngineLibrary = "libRtmpCastrel.so";

std::mutex g_lock;
CEngineLoader::Factory g_factory;
CreateRtmpPublishManagerFn g_create = nullptr;
bool g_loadTried = false;

void AddFailure(std::string& failures, const std::string& what) {
    failures += (failures.empty() ? "" : "; ") + what;
}

// Called with g_lock held; the library is looked for once per process.
CreateRtmpPublishManagerFn LibraryFactory() {
    if (!g_loadTried) {
        // Set before the search, so a failed one is neither repeated nor reported again.
        g_loadTried = true;
        std::string failures;
        g_create = CEngineLoader::LoadFactory(CEngineLoader::LibraryCandidates(), failures);
        if (g_create == nullptr) {
            std::fprintf(stderr, "zelcast: no publish engine, broadcasting is off (%s)\n",
                         failures.c_str());
        }
    }
    return g_create;
}

} // namespace

std::vector<std::string> CEngineLoader::LibraryCandidates() {
    return {ProgramDir() + "/../lib/" + kEngineLibrary,
            InstalledEngineDir() + "/" + kEngineLibrary, kEngineLibrary};
}

CreateRtmpPublishManagerFn CEngineLoader::LoadFactory(const std::vector<std::string>& candidates,
                                                      std::string& failures) {
    // Failures of earlier candidates stay in the text even when a later one succeeds.
    for (const std::string& path : candidates) {
        std::string failure;
        if (void* symbol = LoadLibrarySymbol(path, kCreateRtmpPublishManagerSymbol, failure)) {
            return reinterpret_cast<CreateRtmpPublishManagerFn>(symbol);
        }
        AddFailure(failures, failure);
    }
    return nullptr;
}

IRtmpPublishManager* CEngineLoader::Create(IRtmpPublishManagerNotify* notify) {
    std::unique_lock lock(g_lock);
    if (g_factory) {
        // The copy stays valid if SetFactory replaces g_factory meanwhile, and running it unlocked
        // lets a factory call back into this class without deadlocking on g_lock.
        Factory factory = g_factory;
        lock.unlock();
        return factory(notify);
    }
    CreateRtmpPublishManagerFn create = LibraryFactory();
    lock.unlock();
    return create != nullptr ? create(notify) : nullptr;
}

void CEngineLoader::SetFactory(Factory factory) {
    std::lock_guard lock(g_lock);
    g_factory = std::move(factory);
}
