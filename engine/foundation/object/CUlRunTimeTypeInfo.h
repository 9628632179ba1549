// A class test by ids, which works through any base of a multiple-inheritance hierarchy.
//
// A class takes part like this:
//     static uint32_t GetClassId() { return ClassIdOf<CMine>(); }
//     CMine() { AddClassId(GetClassId()); }
#pragma once

#include <array>
#include <cstdint>
#include <span>

class CUlRunTimeTypeInfo
{
public:
    CUlRunTimeTypeInfo() { AddClassId(GetClassId()); }
    /// Takes over the ids, so copy an object only as the class that it is.
    CUlRunTimeTypeInfo(const CUlRunTimeTypeInfo&) = default;
    /// An object keeps its class.
    CUlRunTimeTypeInfo& operator=(const CUlRunTimeTypeInfo&) { return *this; }
    virtual ~CUlRunTimeTypeInfo() = default;

    static uint32_t GetClassId() { return ClassIdOf<CUlRunTimeTypeInfo>(); }
    bool IsKindOf(uint32_t classId) const;
    /// From the root to the most derived class that takes part.
    std::span<const uint32_t> GetClassIds() const { return {mClassIds.data(), mCount}; }

protected:
    /// Drawn on first use: ids differ between runs and must never be stored.
    template <class Class>
    static uint32_t ClassIdOf()
    {
        static const uint32_t id = DrawClassId();
        return id;
    }

    /// Does nothing when the id is there already, as it is in a copy.
    void AddClassId(uint32_t classId);

private:
    static constexpr uint32_t kMaxDepth = 8;

    static uint32_t DrawClassId();

    std::array<uint32_t, kMaxDepth> mClassIds{};
    uint32_t mCount = 0;
};
