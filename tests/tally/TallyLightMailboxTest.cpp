#include "tally/TallyLightMailbox.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// A flood of statuses from another thread wakes the receiver once while nothing is taken, and
// the receiver then finds the newest; after a take the next status wakes it again.
TEST(TallyLightMailbox, AFloodWaitsAsTheNewestStatusWithOneWakeUp) {
    TallyLightMailbox box;
    std::atomic<int> wakeUps{0};
    std::thread sender([&] {
        for (int i = 0; i < 100000; ++i) {
            if (box.Put({std::to_string(i), "", "", ""}, 7)) {
                ++wakeUps;
            }
        }
    });
    sender.join();
    EXPECT_EQ(wakeUps, 1);
    const auto letter = box.Take();
    ASSERT_TRUE(letter);
    EXPECT_EQ(letter->status.PvwVideoStatus, "99999");
    EXPECT_EQ(letter->tag, 7U);
    EXPECT_FALSE(box.Take());
    EXPECT_TRUE(box.Put({"", "", "ON", ""}, 8));
}
