#pragma once

// The fixture of the engine's integration tests: fresh peers for every case.

#include "EngineTestPeers.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace enginetest {

using namespace std::chrono_literals;

inline const std::vector<std::string> kLive = {
    "NetConnection.Connect.Success", "NetStream.Publish.Start", "NetConnection.Connect.Closed"};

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
        m_peers = std::make_unique<EnginePeers>(PatternRate());
        ASSERT_TRUE(m_peers->Ready());
    }
    virtual int PatternRate() const { return 10; }
    // Stops a tool that was started for longer than the case needs (it exits as at the end
    // of its time) and returns its exit status.
    static std::optional<int> StopTool(zeltest::ChildProcess& tool) {
        tool.Signal(SIGINT);
        return tool.WaitExit(30s);
    }
    EnginePeers& Peers() { return *m_peers; }
    bool WaitPublishing(const std::string& stream) {
        return zeltest::WaitUntil([&] { return Peers().Rtmp().IsPublishing(stream); }, 20s);
    }

private:
    std::unique_ptr<EnginePeers> m_peers;
};

// For the cases that need a screen that changes at every frame (a full bit rate).
class EngineBusyScreenTest : public EngineTest {
protected:
    int PatternRate() const override { return 30; }
};

} // namespace enginetest
