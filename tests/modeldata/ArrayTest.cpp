/*
 * Checks an untyped growing array that copies elements of a fixed byte size into one buffer. Its
 * central rule is a zeroed place kept after the last element, so reading at index count gives
 * zeros once a buffer exists. That place counts towards the capacity, which is why growth comes
 * one element early, and adding, truncating and reserving must all preserve it.
 */
#include "modeldata/Array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(CArrayTest, NewArrayIsEmpty)
{
    CArray array(4);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.capacity, 100u);
    EXPECT_EQ(array.elementSize, 4u);
    // Index 0 equals the count here, yet it gives null, because the zero place exists only once
    // there is a buffer.
    EXPECT_EQ(array.GetAt(0), nullptr);
    EXPECT_EQ(array.data, nullptr); // no buffer until the first add
}

TEST(CArrayTest, GetAtAcceptsCountAndRejectsOutside)
{
    CArray array(4);
    int32_t value = 42;
    EXPECT_TRUE(array.Add(&value));
    ASSERT_NE(array.GetAt(0), nullptr);
    EXPECT_EQ(*array.At<int32_t>(0), 42);
    // The place after the last element exists and is zero.
    ASSERT_NE(array.GetAt(1), nullptr);
    EXPECT_EQ(*array.At<int32_t>(1), 0);
    EXPECT_EQ(array.GetAt(2), nullptr);
    EXPECT_EQ(array.GetAt(-1), nullptr);
}

TEST(CArrayTest, GrowsWhenOneShortOfFullAndKeepsElements)
{
    for (uint64_t size : {4u, 12u, 64u, 2048u})
    {
        SCOPED_TRACE(size);
        CArray array(size);
        std::vector<uint8_t> element(size);
        // 99 elements and the zero place fill the 100 places exactly. The next add needs 101, so
        // the capacity doubles to 200.
        for (int i = 0; i < 99; ++i)
        {
            memset(element.data(), i + 1, size);
            array.Add(element.data());
        }
        EXPECT_EQ(array.capacity, 100u);
        memset(element.data(), 100, size);
        array.Add(element.data());
        EXPECT_EQ(array.capacity, 200u);
        EXPECT_EQ(array.count, 100);
        for (int i = 0; i < 100; ++i)
        {
            const uint8_t* at = array.At<uint8_t>(i);
            ASSERT_EQ(at[0], i + 1);
            // The first and last bytes together show that whole elements moved to the new buffer
            // at the right spacing.
            ASSERT_EQ(at[size - 1], i + 1);
        }
        EXPECT_EQ(array.At<uint8_t>(100)[0], 0);
        // These 299 adds make 399 elements, which with the zero place just fit in 400.
        for (int i = 100; i < 399; ++i)
        {
            array.Add(element.data());
        }
        EXPECT_EQ(array.capacity, 400u);
    }
}

TEST(CArrayTest, NullAddressAppendsZeroElement)
{
    CArray array(8);
    // All bits are set so that a copy of the previous element could not pass for the zero element.
    uint64_t value = ~0ull;
    array.Add(&value);
    EXPECT_TRUE(array.Add(nullptr));
    EXPECT_EQ(array.count, 2);
    EXPECT_EQ(*array.At<uint64_t>(1), 0u);
}

TEST(CArrayTest, ResetStartsAgainWithSameElementSize)
{
    CArray array(12);
    float element[3] = {1, 2, 3};
    // 250 elements push the capacity to 400, so the return to 100 below is a real change.
    for (int i = 0; i < 250; ++i)
    {
        array.Add(element);
    }
    array.Reset();
    EXPECT_EQ(array.capacity, 100u);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.elementSize, 12u);
    EXPECT_EQ(array.GetAt(0), nullptr);
    array.Add(element);
    EXPECT_EQ(array.At<float>(0)[2], 3.0f);
}

TEST(CArrayTest, TruncateZeroFillsDroppedPlaces)
{
    CArray array(4);
    for (int32_t i = 1; i <= 5; ++i)
    {
        array.Add(&i);
    }
    EXPECT_FALSE(array.Truncate(6));
    EXPECT_FALSE(array.Truncate(-1));
    EXPECT_EQ(array.count, 5);
    EXPECT_TRUE(array.Truncate(2));
    EXPECT_EQ(array.count, 2);
    EXPECT_EQ(*array.At<int32_t>(1), 2);
    // This place held 3 before. It is now the one after the last element, so it must have been
    // cleared.
    EXPECT_EQ(*array.At<int32_t>(2), 0);
    EXPECT_EQ(array.GetAt(3), nullptr);
}

TEST(CArrayTest, PointerAtReadsStoredPointers)
{
    CArray array(sizeof(void*));
    int a = 1;
    int* pa = &a;
    // Add copies from an address, so storing a pointer means passing the address of the pointer.
    array.Add(&pa);
    EXPECT_EQ(array.PointerAt<int>(0), &a);
    // The zero place reads as a null pointer, the same answer as an index outside the array.
    EXPECT_EQ(array.PointerAt<int>(1), nullptr);
    EXPECT_EQ(array.PointerAt<int>(5), nullptr);
}

TEST(CArrayTest, ReserveEndsAsThePlainAddsWould)
{
    // Reserve takes the number of further elements. With one already present and the zero place,
    // 98 more still fit in 100, while 99 need 101 places and double it; 199 likewise passes 200.
    for (int64_t n : {0, 1, 98, 99, 100, 199, 200, 1000, 25600})
    {
        SCOPED_TRACE(n);
        CArray plain(12);
        CArray reserved(12);
        float element[3] = {1, 2, 3};
        reserved.Add(element);
        plain.Add(element);
        ASSERT_TRUE(reserved.Reserve(n));
        const uint64_t capacityAfterReserve = reserved.capacity;
        const uint8_t* bufferAfterReserve = reserved.data;
        for (int64_t i = 0; i < n; ++i)
        {
            element[0] = static_cast<float>(i);
            plain.Add(element);
            reserved.Add(element);
        }
        EXPECT_EQ(reserved.capacity, plain.capacity);
        EXPECT_EQ(reserved.capacity, capacityAfterReserve); // no growth after the reserve
        // An unchanged buffer means that addresses obtained after the reserve stay valid through
        // the promised adds.
        EXPECT_EQ(reserved.data, bufferAfterReserve);
        EXPECT_EQ(reserved.count, plain.count);
        // The elements and the zero place after them.
        EXPECT_EQ(memcmp(reserved.data, plain.data, (plain.count + 1) * 12), 0);
    }
    CArray array(4);
    EXPECT_FALSE(array.Reserve(-1));
}
