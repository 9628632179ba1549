// Gives an object an id that no other object of the process has, not even its copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

class CUlUniqueObject
{
public:
    CUlUniqueObject() = default;
    CUlUniqueObject(const CUlUniqueObject&) {}
    CUlUniqueObject& operator=(const CUlUniqueObject&) { return *this; }
    virtual ~CUlUniqueObject() = default;

    uint32_t GetID() const { return mID; }
    /// Takes a fresh id and returns it.
    virtual uint32_t RenewID() { return mID = sNextID++; }

protected:
    /// For objects that exchange their whole state.
    void SwapID(CUlUniqueObject& other) { std::swap(mID, other.mID); }

private:
    static inline std::atomic<uint32_t> sNextID = 1;

    uint32_t mID = sNextID++;
};
