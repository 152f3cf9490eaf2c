#include "tally/TallyMessageGate.h"

#include "PeerUtil.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the gate handed to its reader, from whichever thread.
class ReadLog {
public:
    TallyMessageGate::Reader Reader() {
        return [this](std::string_view payload) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_read.emplace_back(payload);
        };
    }
    std::vector<std::string> Read() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_read;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_read;
};

} // namespace

// A burst is read up to its size; with a read an hour apart after it (none comes free during
// the test) the rest are held back, and the one kept last is not read once the gate is gone.
TEST(TallyMessageGate, AFloodWithinOneWindowReadsOnlyItsBudget) {
    ReadLog log;
    {
        TallyMessageGate gate(log.Reader(), 2, 1h);
        for (int i = 0; i < 100000; ++i) {
            gate.Offer(std::to_string(i));
        }
        EXPECT_EQ(gate.HeldBack(), 99998UL);
    }
    EXPECT_EQ(log.Read(), (std::vector<std::string>{"0", "1"}));
}

// Past the burst the newest message waits for the next free read and is read then, so the
// lights end on the last state sent; the ones it replaced are never read.
TEST(TallyMessageGate, TheNewestHeldBackMessageIsReadWhenTheWindowEnds) {
    ReadLog log;
    TallyMessageGate gate(log.Reader(), 2, 500ms);
    for (const char* payload : {"a", "b", "c", "d", "e"}) {
        gate.Offer(payload);
    }
    ASSERT_TRUE(zeltest::WaitUntil([&] { return log.Read().size() >= 3; }, 10s));
    EXPECT_EQ(log.Read(), (std::vector<std::string>{"a", "b", "e"}));
    EXPECT_EQ(gate.HeldBack(), 3UL);

    // Reads come free again as time goes by.
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            gate.Offer("f");
            return log.Read().back() == "f";
        },
        10s));
}
