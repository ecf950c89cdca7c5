#include "base/SpscRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// What a script of steps leaves: each step pushes (a value >= 0, or a group
// of them) or pops (-1), and the ring's contents are read out at the end.
struct Case {
    const char* name;
    size_t capacity;
    std::vector<std::vector<int>> steps; // {-1}: pop; {a, b, ...}: pushAll
    std::vector<int> refused;            // indexes of pushes refused as full
    std::vector<int> left;
};

TEST(SpscRing, KeepsOrderRefusesWhatDoesNotFitAndWrapsAround)
{
    const Case cases[] = {
        {"empty", 4, {}, {}, {}},
        {"in order", 4, {{1}, {2}, {3}}, {}, {1, 2, 3}},
        {"full refuses, keeps the old", 4, {{1}, {2}, {3}, {4}, {5}}, {4}, {1, 2, 3, 4}},
        {"a group that does not fit is refused whole", 4, {{1}, {2}, {3}, {4, 5}}, {3}, {1, 2, 3}},
        {"a group that fits arrives whole", 4, {{1}, {2, 3, 4}}, {}, {1, 2, 3, 4}},
        {"wraps around", 4, {{1}, {2}, {3}, {-1}, {-1}, {4}, {5}, {6}}, {}, {3, 4, 5, 6}},
        {"pop on empty is harmless", 2, {{-1}, {7}}, {}, {7}},
        {"capacity rounds up to a power of two", 3, {{1}, {2}, {3}, {4}, {5}}, {4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpscRing<int> ring(c.capacity);
        std::vector<int> refused;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            if (step.size() == 1 && step[0] < 0) {
                int dropped = 0;
                ring.pop(dropped);
            } else if (!ring.pushAll(step.data(), step.size())) {
                refused.push_back(static_cast<int>(i));
            }
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(ring.size(), c.left.size());
        std::vector<int> left;
        for (int v = 0; ring.pop(v);)
            left.push_back(v);
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(ring.empty());
    }
}

TEST(SpscRing, PeekDropAndClearLeaveTheRestInPlace)
{
    SpscRing<int> ring(8);
    const int values[] = {10, 20, 30, 40};
    ASSERT_TRUE(ring.pushAll(values, 4));
    int v = 0;
    ASSERT_TRUE(ring.peekAt(2, v));
    EXPECT_EQ(v, 30);
    EXPECT_FALSE(ring.peekAt(4, v));
    ring.drop(3);
    ASSERT_TRUE(ring.peek(v));
    EXPECT_EQ(v, 40);
    ring.drop(5); // more than there are
    EXPECT_TRUE(ring.empty());
    ASSERT_TRUE(ring.pushAll(values, 4));
    ring.clear();
    EXPECT_FALSE(ring.pop(v));
    EXPECT_TRUE(ring.push(50)); // the room is back
    ASSERT_TRUE(ring.pop(v));
    EXPECT_EQ(v, 50);
}

// One thread writes a counting sequence in groups, the other reads it: every
// record arrives once, in order, with its group whole. Run under the race
// detector, it also proves the ordering of the positions.
TEST(SpscRing, TwoThreadsHandOverEveryRecordInOrder)
{
    struct Record {
        uint32_t value;
        uint32_t check; // ~value: a torn record shows
    };
    SpscRing<Record> ring(64);
    constexpr uint32_t total = 200000;
    std::thread producer([&] {
        uint32_t next = 0;
        while (next < total) {
            Record group[3];
            const uint32_t n = std::min<uint32_t>(3, total - next);
            for (uint32_t i = 0; i < n; ++i)
                group[i] = {next + i, ~(next + i)};
            if (ring.pushAll(group, n))
                next += n;
            else
                std::this_thread::yield();
        }
    });
    uint32_t expected = 0;
    bool inOrder = true;
    while (expected < total) {
        Record r{};
        if (!ring.pop(r)) {
            std::this_thread::yield();
            continue;
        }
        if (r.value != expected || r.check != ~expected)
            inOrder = false;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(ring.empty());
}

} // namespace
