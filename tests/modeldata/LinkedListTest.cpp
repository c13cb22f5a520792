#include "modeldata/LinkedList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace
{
// A list of n nodes holding &values[0..n-1], its cursor on position cursor.
CLinkedList* MakeList(std::vector<int>& values, int cursor)
{
    CLinkedList* list = new CLinkedList();
    for (int& value : values)
    {
        list->Add(&value);
    }
    EXPECT_TRUE(list->Seek(cursor));
    return list;
}

// Walks the links both ways and checks them against count.
void ExpectConsistent(CLinkedList* list)
{
    int forward = 0;
    CListNode* previous = nullptr;
    for (CListNode* node = list->first; node; node = node->next)
    {
        EXPECT_EQ(node->prev, previous);
        previous = node;
        ++forward;
    }
    EXPECT_EQ(list->last, previous);
    EXPECT_EQ(forward, list->count);
    if (list->count > 0)
    {
        ASSERT_GE(list->cursorIndex, 1);
        ASSERT_LE(list->cursorIndex, list->count);
        EXPECT_EQ(list->GetAt(list->cursorIndex), list->cursor);
    }
    else
    {
        EXPECT_EQ(list->first, nullptr);
        EXPECT_EQ(list->cursor, nullptr);
        EXPECT_EQ(list->cursorIndex, 0);
    }
}
} // namespace

TEST(CLinkedListTest, OutOfRangeIndicesChangeNothing)
{
    std::vector<int> values{1, 2, 3};
    CLinkedList* list = MakeList(values, 2);
    for (int index : {0, 4, -1})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(list->GetAt(index), nullptr);
        EXPECT_FALSE(list->Seek(index));
        EXPECT_EQ(list->RemoveAt(index), nullptr);
        EXPECT_EQ(list->cursorIndex, 2);
        EXPECT_EQ(list->cursor->data, &values[1]);
        EXPECT_EQ(list->count, 3);
    }
    list->Destroy();
}

TEST(CLinkedListTest, GetAtDoesNotMoveCursor)
{
    std::vector<int> values{1, 2, 3, 4};
    CLinkedList* list = MakeList(values, 2);
    EXPECT_EQ(list->GetAt(4)->data, &values[3]);
    EXPECT_EQ(list->GetAt(1)->data, &values[0]);
    EXPECT_EQ(list->cursorIndex, 2);
    list->Destroy();
}

TEST(CLinkedListTest, RemoveAtKeepsCursorOnItsNode)
{
    struct Case
    {
        int size, cursor, remove;
        int cursorValue; // value of the node the cursor ends on
        int cursorIndex;
    };
    const Case cases[] = {
        {3, 3, 2, 3, 2}, // cursor after the removed node: same node, one place earlier
        {3, 3, 3, 2, 2}, // cursor on the removed last node: the new last node
        {3, 1, 2, 1, 1}, // cursor before the removed node: unchanged
        {3, 2, 2, 3, 2}, // cursor on a removed middle node: the node that took its place
        {3, 1, 1, 2, 1}, // cursor on the removed first node: the new first node
        {3, 2, 1, 2, 1}, {2, 2, 1, 2, 1}, {2, 1, 2, 1, 1}, {5, 4, 1, 4, 3}, {5, 2, 5, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.size << " nodes, cursor " << c.cursor << ", remove " << c.remove);
        std::vector<int> values;
        for (int i = 1; i <= c.size; ++i)
        {
            values.push_back(i);
        }
        CLinkedList* list = MakeList(values, c.cursor);
        EXPECT_EQ(list->RemoveAt(c.remove), &values[c.remove - 1]);
        EXPECT_EQ(list->count, c.size - 1);
        EXPECT_EQ(*static_cast<int*>(list->cursor->data), c.cursorValue);
        EXPECT_EQ(list->cursorIndex, c.cursorIndex);
        ExpectConsistent(list);
        list->Destroy();
    }
}

TEST(CLinkedListTest, RemovingOnlyNodeEmptiesList)
{
    int value = 7;
    int other = 8;
    CLinkedList* list = new CLinkedList();
    list->Add(&value);
    EXPECT_EQ(list->RemoveAt(1), &value);
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(list->last, nullptr);
    ExpectConsistent(list);
    CListNode* node = list->Add(&other);
    EXPECT_EQ(list->first, node);
    EXPECT_EQ(list->last, node);
    EXPECT_EQ(list->cursor, node);
    EXPECT_EQ(list->cursorIndex, 1);
    ExpectConsistent(list);
    list->Destroy();
}

TEST(CLinkedListTest, RemovingEveryNodeFromEitherEnd)
{
    for (bool fromFront : {true, false})
    {
        std::vector<int> values{1, 2, 3, 4};
        CLinkedList* list = MakeList(values, 3);
        while (list->count > 0)
        {
            int index = fromFront ? 1 : list->count;
            EXPECT_NE(list->RemoveAt(index), nullptr);
            ExpectConsistent(list);
        }
        list->Destroy();
    }
}

TEST(CLinkedListTest, DestroyLeavesDataIntact)
{
    // Blocks of their own on the heap, each filled with a pattern. Were Destroy to free what the list
    // holds, the heap would write its bookkeeping over the start of the freed blocks (and the frees
    // below would free them twice).
    constexpr int kBlocks = 8, kWords = 16;
    std::vector<uint32_t*> blocks;
    CLinkedList* list = new CLinkedList();
    for (int b = 0; b < kBlocks; ++b)
    {
        uint32_t* block = new uint32_t[kWords];
        for (int w = 0; w < kWords; ++w)
        {
            block[w] = 0xA5000000u + uint32_t(b * kWords + w);
        }
        blocks.push_back(block);
        list->Add(block);
    }
    list->Destroy();
    for (int b = 0; b < kBlocks; ++b)
    {
        for (int w = 0; w < kWords; ++w)
        {
            EXPECT_EQ(blocks[b][w], 0xA5000000u + uint32_t(b * kWords + w)) << "block " << b << " word " << w;
        }
        delete[] blocks[b];
    }
}

TEST(CLinkedListTest, IndexLoopsStepOncePerIndex)
{
    // The walks of the scene go over positions 1 to count by index; each call starts where the last one
    // ended, so a loop costs one step per index, whichever way it runs and wherever the cursor stands.
    const int n = 3000;
    std::vector<int> values(n);
    for (int cursor : {1, n / 2, n})
    {
        SCOPED_TRACE(cursor);
        CLinkedList* list = MakeList(values, cursor);
        int64_t before = list->StepCount();
        for (int i = 1; i <= n; ++i)
        {
            ASSERT_EQ(list->GetAt(i)->data, &values[i - 1]);
        }
        EXPECT_LE(list->StepCount() - before, 2 * n);
        before = list->StepCount();
        for (int i = n; i >= 1; --i)
        {
            ASSERT_EQ(list->GetAt(i)->data, &values[i - 1]);
        }
        EXPECT_LE(list->StepCount() - before, 2 * n);
        EXPECT_EQ(list->cursorIndex, cursor);
        list->Destroy();
    }
}

TEST(CLinkedListTest, RemovalLoopStaysLinear)
{
    // The unload passes: look at each entry by index and remove some of them on the way.
    const int n = 3000;
    std::vector<int> values(n);
    for (int i = 0; i < n; ++i)
    {
        values[i] = i;
    }
    CLinkedList* list = MakeList(values, 1);
    const int64_t before = list->StepCount();
    for (int k = 1; k <= list->GetCount();)
    {
        const int value = *static_cast<int*>(list->GetAt(k)->data);
        if (value % 3 != 0)
        {
            EXPECT_EQ(list->RemoveAt(k), &values[value]);
            continue;
        }
        ++k;
    }
    EXPECT_LE(list->StepCount() - before, 4 * n);
    ASSERT_EQ(list->count, n / 3);
    for (int k = 1; k <= list->count; ++k)
    {
        EXPECT_EQ(list->GetAt(k)->data, &values[(k - 1) * 3]);
    }
    ExpectConsistent(list);
    list->Destroy();
}

TEST(CLinkedListTest, MixedOperationsAgreeWithAPlainSequence)
{
    // Random appends, seeks, look-ups and removals against a vector of the same entries: the remembered
    // position never hands out a wrong node, and the cursor keeps the rules of Seek and RemoveAt.
    std::mt19937 random(12345);
    std::vector<int> values(4000);
    std::vector<int*> model;
    int next = 0;
    int modelCursor = 0; // 1-based, 0 when empty
    CLinkedList* list = new CLinkedList();
    for (int step = 0; step < 20000; ++step)
    {
        const int size = int(model.size());
        const int index = size > 0 ? int(random() % uint32_t(size)) + 1 : 1;
        switch (random() % 4)
        {
        case 0:
            if (next < int(values.size()))
            {
                list->Add(&values[next]);
                model.push_back(&values[next++]);
                modelCursor = modelCursor == 0 ? 1 : modelCursor;
            }
            break;
        case 1:
            EXPECT_EQ(list->Seek(index), size > 0);
            modelCursor = size > 0 ? index : modelCursor;
            break;
        case 2:
            if (size > 0)
            {
                ASSERT_EQ(list->GetAt(index)->data, model[index - 1]);
            }
            break;
        default:
            if (size > 0)
            {
                ASSERT_EQ(list->RemoveAt(index), model[index - 1]);
                model.erase(model.begin() + (index - 1));
                if (modelCursor > index || modelCursor == size)
                {
                    --modelCursor;
                }
            }
            break;
        }
        ASSERT_EQ(list->count, int(model.size()));
        ASSERT_EQ(list->cursorIndex, modelCursor);
        if (modelCursor > 0)
        {
            ASSERT_EQ(list->cursor->data, model[modelCursor - 1]);
        }
    }
    ExpectConsistent(list);
    list->Destroy();
}

TEST(CLinkedListTest, ConcurrentOperationsKeepTheListWhole)
{
    // Four threads append and remove at once; the list's lock keeps each operation whole.
    const int perThread = 2000;
    std::vector<int> values(4 * perThread);
    CLinkedList* list = new CLinkedList();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < perThread; ++i)
                {
                    list->Add(&values[t * perThread + i]);
                    if (i % 2 == 1)
                    {
                        list->RemoveAt(1);
                    }
                    list->GetAt(list->GetCount());
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(list->count, 4 * perThread / 2);
    ExpectConsistent(list);
    list->Destroy();
}
