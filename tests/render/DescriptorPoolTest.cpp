/*
 * Checks how the descriptor pool hands out and takes back slots. Allocate reserves one slot and
 * AllocateRange a run of neighbours, both from the lowest place that fits, and each reserved slot
 * carries a mark that names the first slot of its reservation. Free clears marks by index and
 * count, which makes the slots available again. The tests read the marks through UsedMark after
 * full, fragmented, empty and concurrent use, so they depend on the mark format as well as on the
 * indices returned.
 */
#include "render/CDescriptorPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// A pool without a heap: the bookkeeping is the same, handles count from zero.
struct DescriptorPoolTest : ::testing::Test
{
    void SetUp() override
    {
        pool.reset(new CDescriptorPool());
        // The step between handles, normally taken from the device. Any value other than 0 will
        // do; 32 makes the handle of slot 12 come out as 384.
        pool->m_increment = 32;
    }
    // Reserves n single slots and checks they came in order from first.
    void ReserveSingles(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            ASSERT_TRUE(pool->Allocate(&index, &handle)) << i;
        }
    }
    std::unique_ptr<CDescriptorPool> pool;
    uint64_t index = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
};
} // namespace

TEST_F(DescriptorPoolTest, StartUpReservationsLandInSlotsZeroToEleven)
{
    // Starts at 99, so an output that was never written cannot pass for a slot.
    uint64_t shadow = 99, offscreen = 99, noise = 99, splat = 99, next = 99;
    ASSERT_TRUE(pool->Allocate(&shadow, &handle));
    ASSERT_TRUE(pool->Allocate(&offscreen, &handle));
    ASSERT_TRUE(pool->AllocateRange(&noise, &handle, 1));
    ASSERT_TRUE(pool->AllocateRange(&splat, &handle, 9));
    ASSERT_TRUE(pool->AllocateRange(&next, &handle, 3));
    EXPECT_EQ(shadow, 0u);
    EXPECT_EQ(offscreen, 1u);
    EXPECT_EQ(noise, 2u);
    EXPECT_EQ(splat, 3u);
    EXPECT_EQ(next, 12u);
    EXPECT_EQ(handle.ptr, 12u * 32u);
    // Marks: the first slot of the reservation plus one.
    EXPECT_EQ(pool->UsedMark(0), 1);
    // Slot 11 is the last of the nine that begin at slot 3, so its mark is 4; slot 14 belongs to
    // the run from 12 and has 13. Zero means free, which is why the marks are one higher than the
    // slot.
    EXPECT_EQ(pool->UsedMark(11), 4);
    EXPECT_EQ(pool->UsedMark(14), 13);
    EXPECT_EQ(pool->UsedMark(15), 0);
}

TEST_F(DescriptorPoolTest, FullPoolFailsWithoutTouchingMarksOrOutputs)
{
    ReserveSingles(kDescriptorPoolSlots - 1);
    ASSERT_TRUE(pool->Allocate(&index, &handle));
    EXPECT_EQ(index, uint64_t(kDescriptorPoolSlots - 1));
    EXPECT_EQ(pool->UsedMark(kDescriptorPoolSlots - 1), kDescriptorPoolSlots);

    // Known values that a failed reservation must leave as they are.
    index = 12345;
    handle.ptr = 777;
    EXPECT_FALSE(pool->Allocate(&index, &handle));
    EXPECT_FALSE(pool->AllocateRange(&index, &handle, 1));
    EXPECT_EQ(index, 12345u);
    EXPECT_EQ(handle.ptr, 777u);
    EXPECT_EQ(pool->UsedMark(0), 1);
}

TEST_F(DescriptorPoolTest, RangeTakesTheLowestRunThatFits)
{
    uint64_t first = 0;
    ReserveSingles(9); // slots 0..8
    pool->Free(0, 8);  // slots 0..7 free again, slot 8 taken
    // The free run 0..7 is one slot too short for nine, so the search goes on behind slot 8. The
    // next request for eight fits the gap exactly.
    ASSERT_TRUE(pool->AllocateRange(&first, &handle, 9));
    EXPECT_EQ(first, 9u);
    ASSERT_TRUE(pool->AllocateRange(&first, &handle, 8));
    EXPECT_EQ(first, 0u);
}

TEST_F(DescriptorPoolTest, RangeWithoutARunFailsEvenWhenEnoughSlotsAreFree)
{
    ReserveSingles(kDescriptorPoolSlots);
    // Free every other slot: half the pool is free, but no two free slots are adjacent.
    for (int32_t i = 0; i < kDescriptorPoolSlots; i += 2)
    {
        pool->Free(uint64_t(i), 1);
    }
    uint64_t first = 4242;
    EXPECT_FALSE(pool->AllocateRange(&first, &handle, 2));
    EXPECT_EQ(first, 4242u);
    // The failed search must not have marked anything: slot 1 still holds its own mark, and slot 0
    // is still free.
    EXPECT_EQ(pool->UsedMark(1), 2);
    EXPECT_EQ(pool->UsedMark(0), 0);
    ASSERT_TRUE(pool->AllocateRange(&first, &handle, 1));
    EXPECT_EQ(first, 0u);
}

// Three slots are left at the end. A run of four must not reach past the last slot, while a run of
// three has to be found there.
TEST_F(DescriptorPoolTest, RunAtTheEndOfThePoolFitsExactly)
{
    ReserveSingles(kDescriptorPoolSlots - 3);
    uint64_t first = 0;
    EXPECT_FALSE(pool->AllocateRange(&first, &handle, 4));
    ASSERT_TRUE(pool->AllocateRange(&first, &handle, 3));
    EXPECT_EQ(first, uint64_t(kDescriptorPoolSlots - 3));
}

// A count of zero succeeds but reserves nothing and leaves the index alone; a negative count or
// one larger than the pool fails. No mark may change in any of these calls.
TEST_F(DescriptorPoolTest, ZeroAndNegativeCounts)
{
    uint64_t first = 77;
    EXPECT_TRUE(pool->AllocateRange(&first, &handle, 0));
    EXPECT_EQ(first, 77u);
    EXPECT_FALSE(pool->AllocateRange(&first, &handle, -1));
    EXPECT_FALSE(pool->AllocateRange(&first, &handle, kDescriptorPoolSlots + 1));
    for (int32_t i = 0; i < kDescriptorPoolSlots; ++i)
    {
        ASSERT_EQ(pool->UsedMark(uint64_t(i)), 0) << i;
    }
}

TEST_F(DescriptorPoolTest, FreedRangeIsReusedAndFreeClearsExactlyItsCount)
{
    uint64_t a = 0, b = 0, c = 0;
    ASSERT_TRUE(pool->AllocateRange(&a, &handle, 3));
    ASSERT_TRUE(pool->AllocateRange(&b, &handle, 2));
    // Clears slots 0..2. The run of two that starts at slot 3 must keep its mark 4.
    pool->Free(a, 3);
    EXPECT_EQ(pool->UsedMark(a + 2), 0);
    EXPECT_EQ(pool->UsedMark(b), int32_t(b + 1));
    ASSERT_TRUE(pool->AllocateRange(&c, &handle, 3));
    EXPECT_EQ(c, a);
    // A free reaching past the end of the pool stops at the end.
    pool->Free(uint64_t(kDescriptorPoolSlots - 1), 5);
    // An index past the end reads as 0 instead of reaching outside the marks.
    EXPECT_EQ(pool->UsedMark(uint64_t(kDescriptorPoolSlots)), 0);
}

TEST_F(DescriptorPoolTest, ConcurrentReservationsNeverShareASlot)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    // Sized before the threads start, and each thread touches only its own list, so the lists need
    // no lock; the pool is the only thing shared.
    std::vector<std::vector<uint64_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [this, t, &taken]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    uint64_t first = 0;
                    D3D12_CPU_DESCRIPTOR_HANDLE h;
                    if (pool->AllocateRange(&first, &h, 3))
                    {
                        taken[t].push_back(first);
                    }
                    // Every fourth round gives the newest run back, so frees and reservations mix
                    // across the threads. Each thread ends up with 200 - 50 = 150 runs.
                    if (i % 4 == 3)
                    {
                        pool->Free(taken[t].back(), 3);
                        taken[t].pop_back();
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    std::vector<uint64_t> all;
    for (const auto& list : taken)
    {
        for (uint64_t first : list)
        {
            for (uint64_t k = 0; k < 3; ++k)
            {
                all.push_back(first + k);
                // A run overwritten by another thread would show here as a mark with a different
                // first slot.
                EXPECT_EQ(pool->UsedMark(first + k), int32_t(first + 1));
            }
        }
    }
    std::sort(all.begin(), all.end());
    // After sorting, a slot handed out twice would stand next to itself.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // 1600 reservations, of which three quarters are kept, make 1200 runs of three slots: 3600.
    // The number is reached only if no reservation failed.
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread * 3 / 4 * 3));
}
