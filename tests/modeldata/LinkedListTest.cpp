#include "modeldata/LinkedList.h"

#include <gtest/gtest.h>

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
    std::vector<int> values{10, 20, 30};
    CLinkedList* list = MakeList(values, 1);
    list->Destroy();
    EXPECT_EQ(values[0] + values[1] + values[2], 60);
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
