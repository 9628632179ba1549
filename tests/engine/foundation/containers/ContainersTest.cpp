/*
 * Checks containers of raw pointers and a keyed array of numbers. Each scenario builds up state
 * call by call, so later expectations depend on the earlier steps. Four shared integers serve as
 * items and are compared by address. The last test runs one template over four deleting variants
 * and counts references to learn when their items are destroyed.
 */
#include "engine/foundation/containers/CUlCompactArray.h"
#include "engine/foundation/containers/CUlDeque.h"
#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/containers/CUlList.h"
#include "engine/foundation/containers/CUlSparseArray.h"

#include <gmock/gmock.h>

#include <memory>

namespace {

using testing::ElementsAre;

int a, b, c, d;

template <class Container>
std::vector<int*> Items(const Container& container)
{
    return {container.begin(), container.end()};
}

TEST(Index, KeepsHashOrderAndTheFirstSpelling)
{
    // The hash of "abc" is lower than the one that "plumless" and "buckeroo" share.
    static_assert(NameHash("plumless") == NameHash("buckeroo"));
    CUlIndex<int> index(2);
    index.Set("plumless", &a);
    index.Set("Buckeroo", &b);
    index.Set("abc", &c);
    // This differs from the second name in case alone, so it replaces b with d while the entry
    // keeps the spelling Buckeroo.
    index.Set("BUCKEROO", &d);
    // A null item for an unknown name adds no entry.
    index.Set("absent", nullptr);
    std::vector<CUlString> names;
    for (const auto& entry : index)
        names.push_back(entry.name);
    EXPECT_THAT(names, ElementsAre("abc", "plumless", "Buckeroo"));
    EXPECT_EQ(index.Find("buckeroo"), &d);
    EXPECT_EQ(index.GetNameAt(3), nullptr);

    // A null item for a known name removes its entry, so d moves from position 2 to 1.
    index.Set("PLUMLESS", nullptr);
    EXPECT_EQ(index.Find("plumless"), nullptr);
    EXPECT_EQ(index.GetAt(1), &d);

    CUlIndex<int, true> exact;
    exact.Set("Name", &a);
    exact.Set("NAME", &b);
    EXPECT_EQ(exact.Find("Name"), &a);
    EXPECT_EQ(exact.Find("name"), nullptr);
}

TEST(SparseArray, SearchesInEveryMode)
{
    CUlSparseArray<void> array;
    EXPECT_EQ(array.Search(0, ESearchMode::LastNotGreater), kNoIndex);
    for (int64_t key : {20, -10, 5, 7})
        array.SetValue(key, 1);
    // Zero removes the key, which leaves -10, 5 and 20 at indices 0, 1 and 2. For key 6, the next
    // greater key is then 20 at index 2 and the last smaller one is 5 at index 1.
    array.SetValue(7, 0);
    array.SetValue(5, 99);
    EXPECT_EQ(array.GetValue(5), 99u);
    EXPECT_EQ(array.GetValue(7), 0u);

    // Equal, FirstGreater, FirstNotLess, LastLess, LastNotGreater.
    const std::pair<int64_t, std::array<int32_t, 5>> cases[] = {{-11, {-1, 0, 0, -1, -1}},
                                                                {-10, {0, 1, 0, -1, 0}},
                                                                {6, {-1, 2, 2, 1, 1}},
                                                                {20, {2, -1, 2, 1, 2}},
                                                                {21, {-1, -1, -1, 2, 2}}};
    // The column number is cast to the mode, so the columns must follow the order of the
    // enumerators.
    for (const auto& [key, expected] : cases)
        for (size_t mode = 0; mode < expected.size(); ++mode)
            EXPECT_EQ(int32_t(array.Search(key, ESearchMode(mode))), expected[mode]) << key;
}

TEST(List, StaysLinkedInBothDirections)
{
    CUlList<int> list;
    auto* nodeB = list.AddTail(&b);
    list.AddHead(&a);
    list.InsertAfter(nullptr, &d);
    list.InsertAfter(nodeB, &c);
    // Now the order is d, a, b, c. Taking b out and putting it back before the tail gives the same
    // order again.
    list.MoveToHead(list.Find(&d));
    EXPECT_EQ(list.RemoveNode(nodeB), &b);
    list.InsertBefore(list.GetTailNode(), &b);
    EXPECT_THAT(Items(CUlList(list)), ElementsAre(&d, &a, &b, &c));
    // The search starts at b, behind a, and does not wrap round.
    EXPECT_EQ(list.Find(&a, list.GetNodeAt(2)), nullptr);
    EXPECT_EQ(list.GetAt(4, &a), &a);

    // Emptying from the tail follows the backward links, which the forward walk above does not
    // test.
    for (int* expected : {&c, &b, &a, &d})
        EXPECT_EQ(list.RemoveTail(), expected);
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CompactArray, HasNoGapsAndGrowsInSteps)
{
    CUlCompactArray<int> array(3);
    EXPECT_EQ(array.Pop(), nullptr);
    EXPECT_EQ(array.Append(&a), 0);
    // Setting at the count appends, so the steps give a b, then c a b, then c d b.
    EXPECT_TRUE(array.SetAt(1, &b) && array.InsertAt(0, &c) && array.SetAt(1, &d));
    // The count is 3, so index 4 would leave a gap.
    EXPECT_FALSE(array.SetAt(4, &a));
    EXPECT_EQ(array.Append(&a), 3);
    EXPECT_EQ(array.GetCapacity(), 6u);
    EXPECT_EQ(array.RemoveAt(array.GetIndexOf(&d)), &d);
    EXPECT_THAT(Items(array), ElementsAre(&c, &b, &a));
}

TEST(Deque, WindowGrowsBothWays)
{
    CUlDeque<int> deque;
    deque.Set(1000, &a);
    // The window now spans 998 to 1000, with null at 999, and the next append lands on 1001.
    deque.Set(998, &b);
    deque.Append(&c);
    EXPECT_THAT(Items(deque), ElementsAre(&b, nullptr, &a, &c));
    EXPECT_EQ(deque.GetAt(1001), &c);
    EXPECT_EQ(deque.GetAt(0), nullptr);
    EXPECT_EQ(deque.Pop(), &c);
    deque.RemoveAll();
    deque.Append(&d);
    EXPECT_EQ(deque.GetAt(0), &d);
}

using Item = std::shared_ptr<int>;

template <class Container, class Add>
void ExpectOwnership(Add add)
{
    const Item token = std::make_shared<int>();
    {
        Container first, second;
        add(first, new Item(token));
        add(second, new Item(token));
        // The item that first held must be deleted here, not merely swapped into second. That
        // leaves the token and one copy, hence a count of 2.
        first = std::move(second);
        EXPECT_EQ(token.use_count(), 2);
        const Container third(std::move(first));
        EXPECT_EQ(third.GetCount(), 1u);
    }
    // A leaked item would keep this count above 1.
    EXPECT_EQ(token.use_count(), 1);
}

TEST(DeletingContainers, DeleteEachItemOnce)
{
    ExpectOwnership<CUlDeletingIndex<Item>>([](auto& to, Item* item) { to.Set("x", item); });
    ExpectOwnership<CUlDeletingList<Item>>([](auto& to, Item* item) { to.AddTail(item); });
    ExpectOwnership<CUlDeletingCompactArray<Item>>([](auto& to, Item* item) { to.Append(item); });
    ExpectOwnership<CUlDeletingDeque<Item>>([](auto& to, Item* item) { to.Set(5, item); });
}

} // namespace
