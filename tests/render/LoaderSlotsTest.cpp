/*
 * Checks the table that lends out a fixed number of loader slots. Take returns the lowest free
 * slot or kNoLoaderSlot when none is left, and GiveBack frees a slot for the next Take, from one
 * thread or from many at once.
 */
#include "render/CLoaderSlots.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

// Bookkeeping only: a table whose lists were never made. The GPU tests check the lists themselves.
TEST(LoaderSlotsTest, SixteenTakesThenNoneThenTheSlotGivenBack)
{
    CLoaderSlotTable table;
    for (int32_t i = 0; i < kLoaderSlotCount; ++i)
    {
        EXPECT_EQ(table.Take(), i);
    }
    EXPECT_EQ(table.Take(), kNoLoaderSlot);
    table.GiveBack(5);
    EXPECT_FALSE(table.IsTaken(5));
    EXPECT_EQ(table.Take(), 5);
    EXPECT_EQ(table.Take(), kNoLoaderSlot);
}

// Indices below and above the range and a slot that is still free are all ignored. Giving slot 0
// back twice frees it once: the next two takes get 0 and then 1, not 0 again.
TEST(LoaderSlotsTest, GivingBackWhatIsNotTakenChangesNothing)
{
    CLoaderSlotTable table;
    table.GiveBack(-1);
    table.GiveBack(kLoaderSlotCount);
    table.GiveBack(3);
    EXPECT_EQ(table.Take(), 0);
    table.GiveBack(0);
    table.GiveBack(0);
    EXPECT_EQ(table.Take(), 0);
    EXPECT_EQ(table.Take(), 1);
}

TEST(LoaderSlotsTest, ConcurrentTakesHandOutEachSlotOnce)
{
    CLoaderSlotTable table;
    // More threads than slots, so some must come away empty. Each writes only its own element.
    std::vector<int32_t> got(64, kNoLoaderSlot);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
    {
        threads.emplace_back([&table, &got, t] { got[t] = table.Take(); });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    std::set<int32_t> slots;
    int none = 0;
    for (int32_t slot : got)
    {
        if (slot == kNoLoaderSlot)
        {
            ++none;
        }
        else
        {
            // The insert reports false when the slot was already handed to another thread.
            EXPECT_TRUE(slots.insert(slot).second) << slot;
        }
    }
    EXPECT_EQ(slots.size(), size_t(kLoaderSlotCount));
    EXPECT_EQ(none, 64 - kLoaderSlotCount);
}
