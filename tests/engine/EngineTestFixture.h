#pragma once

// The fixture of the engine's integration tests: fresh peers for every case.

#include "EngineTestPeers.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace enginetest {

using namespace std::chrono_literals;

inline const std::vector<std::string> kLive = {"NetConnection.Connect.Success",
                                               "NetStream.Publish.Start",
                                               "NetConnection.Connect.Closed"};

inline bool LogHas(zeltest::ChildProcess& process, const std::string& text) {
    return process.Log().find(text) != std::string::npos;
}

inline long FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_peers = std::make_unique<EnginePeers>();
        ASSERT_TRUE(m_peers->Ready());
    }
    EnginePeers& Peers() { return *m_peers; }
    bool WaitPublishing(const std::string& stream) {
        return zeltest::WaitUntil([&] { return Peers().Rtmp().IsPublishing(stream); }, 20s);
    }

private:
    std::unique_ptr<EnginePeers> m_peers;
};

} // namespace enginetest
