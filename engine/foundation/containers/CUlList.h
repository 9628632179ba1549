// A doubly linked list of items. A node stays valid until it is removed.
#pragma once

#include "engine/foundation/containers/ContainerSupport.h"

#include <cstddef>
#include <iterator>

template <class T>
class CUlList
{
public:
    struct SNode
    {
        SNode* next;
        SNode* prev;
        T* item;
    };

    /// Yields the items. The current node must not be removed; GetNext allows that.
    struct SIterator
    {
        using iterator_category = std::input_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        T* operator*() const { return node->item; }
        SIterator& operator++()
        {
            node = node->next;
            return *this;
        }
        SIterator operator++(int) { return {std::exchange(node, node->next)}; }
        bool operator==(const SIterator&) const = default;

        SNode* node = nullptr;
    };

    CUlList() = default;
    CUlList(const CUlList& other) : CUlList()
    {
        for (T* item : other)
            AddTail(item);
    }
    CUlList(CUlList&& other) noexcept { Swap(other); }
    CUlList& operator=(CUlList other) noexcept
    {
        Swap(other);
        return *this;
    }
    virtual ~CUlList() { RemoveAll(); }

    uint32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    SNode* GetHeadNode() const { return mHead; }
    SNode* GetTailNode() const { return mTail; }
    /// The first or last item; null when the list is empty.
    T* GetHead() const { return mHead ? mHead->item : nullptr; }
    T* GetTail() const { return mTail ? mTail->item : nullptr; }
    /// The item at `position`, which moves on to the next node.
    static T* GetNext(SNode*& position) { return std::exchange(position, position->next)->item; }
    SIterator begin() const { return {mHead}; }
    SIterator end() const { return {}; }

    SNode* GetNodeAt(uint32_t index) const
    {
        SNode* node = mHead;
        for (; node && index > 0; --index)
            node = node->next;
        return node;
    }

    T* GetAt(uint32_t index, T* pastTheEnd = nullptr) const
    {
        return index < mCount ? GetNodeAt(index)->item : pastTheEnd;
    }

    /// The first node that holds the item, from `start` or from the head on.
    SNode* Find(const T* item, SNode* start = nullptr) const
    {
        SNode* node = start ? start : mHead;
        while (node && node->item != item)
            node = node->next;
        return node;
    }

    SNode* AddHead(T* item) { return LinkAfter(nullptr, NewNode(item)); }
    SNode* AddTail(T* item) { return LinkAfter(mTail, NewNode(item)); }
    /// A null node appends.
    SNode* InsertAfter(SNode* node, T* item)
    {
        return LinkAfter(node ? node : mTail, NewNode(item));
    }
    SNode* InsertBefore(SNode* node, T* item)
    {
        return LinkAfter(node ? node->prev : mTail, NewNode(item));
    }
    void MoveToHead(SNode* node) { LinkAfter(nullptr, Unlink(node)); }

    /// Frees the node and returns its item; null for a null node.
    T* RemoveNode(SNode* node)
    {
        if (!node)
            return nullptr;
        T* item = node->item;
        delete Unlink(node);
        --mCount;
        return item;
    }
    T* RemoveHead() { return RemoveNode(mHead); }
    T* RemoveTail() { return RemoveNode(mTail); }

    /// Leaves the items alive, also in a CUlDeletingList.
    void RemoveAll()
    {
        for (SNode* node = std::exchange(mHead, nullptr); node;)
            delete std::exchange(node, node->next);
        mTail = nullptr;
        mCount = 0;
    }

    void DeleteAll()
    {
        const CUlList doomed(std::move(*this));
        for (T* item : doomed)
            delete item;
    }

    void Swap(CUlList& other) noexcept
    {
        std::swap(mHead, other.mHead);
        std::swap(mTail, other.mTail);
        std::swap(mCount, other.mCount);
    }

private:
    SNode* NewNode(T* item)
    {
        auto* node = new SNode{nullptr, nullptr, item};
        ++mCount;
        return node;
    }

    /// A null `prev` makes the node the head.
    SNode* LinkAfter(SNode* prev, SNode* node)
    {
        node->prev = prev;
        node->next = std::exchange(prev ? prev->next : mHead, node);
        (node->next ? node->next->prev : mTail) = node;
        return node;
    }

    SNode* Unlink(SNode* node)
    {
        (node->prev ? node->prev->next : mHead) = node->next;
        (node->next ? node->next->prev : mTail) = node->prev;
        return node;
    }

    SNode* mHead = nullptr;
    SNode* mTail = nullptr;
    uint32_t mCount = 0;
};

template <class T>
using CUlDeletingList = CUlDeletingContainer<CUlList<T>>;
