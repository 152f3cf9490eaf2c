// Whose a thread is shows in its name: the benchmark and a presenter's `top -H` tell the
// engine's CPU from the program's by it. The engine's own threads are named where they start,
// and the encoder's slice threads, started on whatever thread opens it, take the engine's name
// while that thread keeps its own.

#include "encode/CVideoEncoder.h"
#include "platform/ProgramThread.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <vector>

using namespace rtmpcastrel;

namespace {

std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* task = tasks ? readdir(tasks) : nullptr) {
        std::string name;
        std::getline(std::ifstream(std::string("/proc/self/task/") + task->d_name + "/comm"),
                     name);
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    if (tasks) {
        closedir(tasks);
    }
    return names;
}

std::string OwnName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

TEST(ThreadName, AProgramThreadCarriesItsNameTruncatedAsTheKernelKeepsIt) {
    std::string seen;
    StartProgramThread("eng-a-name-longer-than-fifteen", [&] { seen = OwnName(); }).join();
    EXPECT_EQ(seen, "eng-a-name-long");
}

TEST(ThreadName, TheEncodersSliceThreadsAreTheEnginesAndTheOpenerKeepsItsName) {
    // Two cores at least, so the encoder has slice threads of its own to name.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) < 2) {
        GTEST_SKIP() << "one core: the encoder has no threads of its own";
    }
    std::string opener;
    std::vector<std::string> names;
    StartProgramThread("caller", [&] {
        CVideoEncoder encoder;
        VideoEncoderSettings settings;
        settings.width = 1280;
        settings.height = 720;
        settings.fps = 30;
        settings.bitRate = 2500000;
        ASSERT_TRUE(encoder.Open(settings)) << encoder.Error();
        opener = OwnName();
        names = ThreadNames();
    }).join();
    EXPECT_EQ(opener, "caller");
    int encoding = 0;
    for (const std::string& name : names) {
        encoding += name == "eng-encode";
    }
    EXPECT_GE(encoding, 1) << "no thread of the encoder carries the engine's name";
}
