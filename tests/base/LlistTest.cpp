/*
 * Checks how Llist keeps storage, element count and cursor in step, by calling its methods and
 * then reading its fields directly. A list is empty at top -1; otherwise top is the index of the
 * last element, so capacity can exceed top + 1. Append and an at() within range set the cursor,
 * next() advances it, and removeAt(-1) acts on the element it points to.
 */
#include "base/Llist.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

template <typename T> std::vector<T> contents(const Llist<T>& list)
{
    return {list.begin(), list.end()};
}

Llist<std::string> listOf(std::initializer_list<const char*> values, bool keepOrder = true)
{
    // From capacity 0 with step 1, capacity ends equal to the number of values; the capacity
    // checks below rely on this.
    Llist<std::string> list(0, 1, keepOrder);
    for (const char* v : values)
        list.append(v);
    return list;
}

using Strings = std::vector<std::string>;

TEST(Llist, NewListIsEmptyAndAnswersTheFallback)
{
    Llist<std::string> texts;
    Llist<int> numbers;
    EXPECT_EQ(texts.top, -1);
    EXPECT_EQ(texts.capacity, 0);
    EXPECT_EQ(texts.items, nullptr);
    EXPECT_EQ(texts.at(0), "");
    EXPECT_EQ(numbers.at(0), 0);
    EXPECT_EQ(texts.cursor, -1);
    EXPECT_EQ(numbers.cursor, -1);
}

TEST(Llist, ConstructorRaisesAStepBelowOne)
{
    EXPECT_EQ(Llist<int>(0, 0, true).growthStep, 1);
    EXPECT_EQ(Llist<int>(0, -5, true).growthStep, 1);
    Llist<int> sized(4, 3, false);
    EXPECT_EQ(sized.capacity, 4);
    EXPECT_EQ(sized.top, -1);
    EXPECT_EQ(sized.growthStep, 3);
    EXPECT_FALSE(sized.keepOrder);
}

TEST(Llist, AppendGrowsByTheStepAndMovesTheCursor)
{
    Llist<std::string> list = listOf({"a", "b", "c"});
    EXPECT_EQ(list.capacity, 3);
    EXPECT_EQ(list.top, 2);
    EXPECT_EQ(list.cursor, 2);
    EXPECT_EQ(contents(list), (Strings{"a", "b", "c"}));

    // The first append takes capacity from 0 to 4 and the fifth from 4 to 8, while top reaches
    // only 4.
    Llist<int> stepped(0, 4, true);
    for (int i = 0; i < 5; ++i)
        stepped.append(i);
    EXPECT_EQ(stepped.capacity, 8);
    EXPECT_EQ(stepped.top, 4);
}

struct RemoveCase {
    const char* name;
    bool keepOrder;
    int32_t at;     // index given to at() first, -1 for none
    // Here -1 means the element at the cursor; -2 or an index past top removes nothing.
    int32_t remove; // index given to removeAt
    Strings expected;
};

void PrintTo(const RemoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class LlistRemove : public testing::TestWithParam<RemoveCase> {};

TEST_P(LlistRemove, LeavesTheExpectedElements)
{
    const RemoveCase& c = GetParam();
    // The appends leave the cursor on "c" at index 2, so removing at -1 takes "c" unless at() has
    // moved the cursor.
    Llist<std::string> list = listOf({"a", "b", "c"}, c.keepOrder);
    if (c.at >= 0)
        list.at(c.at);
    list.removeAt(c.remove);
    EXPECT_EQ(contents(list), c.expected);
}

// Without keepOrder the last element moves into the gap, so removing index 0 of a, b, c gives c,
// b; with it the rest shift down.
INSTANTIATE_TEST_SUITE_P(Cases, LlistRemove,
                         testing::Values(RemoveCase{"firstKeepingOrder", true, -1, 0, {"b", "c"}},
                                         RemoveCase{"firstLastFillsHole", false, -1, 0, {"c", "b"}},
                                         RemoveCase{"lastLastFillsHole", false, -1, 2, {"a", "b"}},
                                         RemoveCase{"middleKeepingOrder", true, -1, 1, {"a", "c"}},
                                         RemoveCase{"cursorAfterAt", true, 1, -1, {"a", "c"}},
                                         RemoveCase{"cursorAfterAppend", true, -1, -1, {"a", "b"}},
                                         RemoveCase{"pastTheEnd", true, -1, 3, {"a", "b", "c"}},
                                         RemoveCase{"belowMinusOne", true, -1, -2, {"a", "b", "c"}}),
                         [](const testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

TEST(Llist, RemovingTheOnlyElementReleasesTheStorage)
{
    Llist<std::string> list = listOf({"a"});
    list.removeAt(0);
    EXPECT_EQ(list.top, -1);
    // An emptied list gives up its array altogether, although the one slot left free would not be
    // more than the step.
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.items, nullptr);
}

TEST(Llist, RemovalShrinksOnlyWhenMoreThanAStepWouldBeFree)
{
    Llist<int> list(5, 1, true);
    for (int i = 0; i < 5; ++i)
        list.append(i);
    // Four elements in five slots leave one free, not more than the step of 1, so capacity stays.
    // After the second removal two would be free, so it drops to 3.
    list.removeAt(0);
    EXPECT_EQ(list.capacity, 5);
    EXPECT_EQ(list.top, 3);
    list.removeAt(0);
    EXPECT_EQ(list.capacity, 3);
    EXPECT_EQ(contents(list), (std::vector<int>{2, 3, 4}));
}

TEST(Llist, AtOutOfRangeLeavesTheCursorAndSharesTheFallback)
{
    Llist<std::string> list = listOf({"a", "b"});
    list.at(0);
    EXPECT_EQ(list.at(5), "");
    EXPECT_EQ(list.at(-1), "");
    EXPECT_EQ(list.cursor, 0);

    // A write through an out-of-range reference changes what later
    // out-of-range reads answer, and copies carry it.
    list.at(7) = "changed";
    EXPECT_EQ(list.at(9), "changed");
    Llist<std::string> copy(list);
    EXPECT_EQ(copy.at(-3), "changed");
    EXPECT_EQ(contents(copy), (Strings{"a", "b"}));
}

TEST(Llist, NextWalksFromMinusOneAndStopsAtTop)
{
    Llist<std::string> list = listOf({"a", "b"});
    // The appends left the cursor on the last element; a walk has to start one before the first.
    list.cursor = -1;
    std::vector<bool> results;
    Strings seen;
    for (int i = 0; i < 3; ++i) {
        results.push_back(list.next());
        if (results.back())
            seen.push_back(list.at(list.cursor));
    }
    EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(seen, (Strings{"a", "b"}));
    EXPECT_EQ(list.cursor, 1);

    Llist<int> empty;
    EXPECT_FALSE(empty.next());
    EXPECT_EQ(empty.cursor, -1);
}

TEST(Llist, AppendAllGrowsByTheOtherCapacity)
{
    Llist<std::string> target = listOf({"a", "b", "c"});
    Llist<std::string> source(4, 1, true);
    source.append("d").append("e");
    target.appendAll(source);
    // Growth is by the source's capacity, not by its two elements: 3 + 4 = 7, of which five slots
    // are used.
    EXPECT_EQ(target.capacity, 7);
    EXPECT_EQ(target.top, 4);
    EXPECT_EQ(target.cursor, 4);
    EXPECT_EQ(contents(target), (Strings{"a", "b", "c", "d", "e"}));
}

TEST(Llist, AppendAllOfItselfDoublesTheElements)
{
    Llist<std::string> list = listOf({"a", "b"});
    // Source and target are one object, so growing it must neither lose nor extend what is still
    // to be copied: two elements become four.
    list.appendAll(list);
    EXPECT_EQ(contents(list), (Strings{"a", "b", "a", "b"}));
    EXPECT_EQ(list.capacity, 4);
}

TEST(Llist, ResizeKeepsTheFirstElementsAndLeavesTheCursor)
{
    Llist<std::string> list = listOf({"a", "b", "c", "d", "e"});
    list.resize(2);
    EXPECT_EQ(contents(list), (Strings{"a", "b"}));
    EXPECT_EQ(list.capacity, 2);
    // The cursor still says 4 although top is now 1, so a caller has to set it again before using
    // it.
    EXPECT_EQ(list.cursor, 4);
    list.resize(6);
    EXPECT_EQ(contents(list), (Strings{"a", "b"}));
    EXPECT_EQ(list.capacity, 6);
    list.resize(0);
    EXPECT_EQ(list.top, -1);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.items, nullptr);
}

TEST(Llist, CopyIsDeepAndCursorIsNotCopied)
{
    Llist<std::string> source(0, 3, false);
    source.append("a").append("b");
    source.at(0);
    Llist<std::string> copy(source);
    EXPECT_EQ(copy.cursor, -1);
    EXPECT_EQ(copy.capacity, source.capacity);
    EXPECT_EQ(copy.growthStep, 3);
    EXPECT_FALSE(copy.keepOrder);
    copy.at(0) = "changed";
    EXPECT_EQ(source.at(0), "a");

    Llist<std::string> assigned = listOf({"x", "y", "z"});
    assigned.at(2);
    // Assignment replaces the elements but keeps the target's own cursor, 2, even though the new
    // top is 1.
    assigned = source;
    EXPECT_EQ(assigned.cursor, 2);
    EXPECT_EQ(contents(assigned), (Strings{"a", "b"}));

    Llist<std::string>& same = assigned;
    assigned = same;
    EXPECT_EQ(contents(assigned), (Strings{"a", "b"}));
}

// The timing targets are a list of pointers: out of range they answer null.
TEST(Llist, PointerListAnswersNullOutOfRange)
{
    int a = 1, b = 2;
    Llist<int*> pointers;
    pointers.append(&a).append(&b);
    pointers.removeAt(0);
    EXPECT_EQ(pointers.at(0), &b);
    EXPECT_EQ(pointers.at(1), nullptr);
}

} // namespace
