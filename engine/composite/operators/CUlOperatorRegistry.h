// The operators that an engine keeps across renders, under the names that programs give them.
// Notifications come on the thread that changes or destroys a grading, which need not be the one
// that renders: registry edits and renders take turns under its lock.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Kestrine {

template <class Operator>
class CUlOperatorRegistry
{
public:
    /// Null when there is none under that name.
    Operator* Find(std::string_view name) const { return mIndex.Find(name); }
    size_t GetCount() const { return mOwned.size(); }
    std::recursive_mutex& GetLock() { return mLock; }

    /// A grading's operator keeps no name of its own: programs reach it under `name`. Null when
    /// memory runs out.
    template <class Engine>
    Operator* Add(Engine* engine, CUlGradingParamStorage* grading, uint32_t operandCount,
                  const CUlString& name)
    {
        auto op =
            std::make_unique<Operator>(engine, grading, operandCount, grading ? CUlString() : name);
        if (!mIndex.Set(name, op.get()))
            return nullptr;
        return mOwned.emplace_back(std::move(op)).get();
    }

    /// Drops every operator for which `drop(op, name)` holds.
    template <class Drop>
    void RemoveIf(Drop drop)
    {
        for (uint32_t i = 0; i < mIndex.GetCount();) {
            Operator* op = mIndex.GetAt(i);
            const CUlString name = *mIndex.GetNameAt(i);
            if (!drop(*op, name)) {
                ++i;
                continue;
            }
            mIndex.Set(name, nullptr);
            std::erase_if(mOwned, [op](const auto& owned) { return owned.get() == op; });
        }
    }

    /// The operators made from gradings that have a layer of this shader, compared as paths.
    void RemoveUsingShader(const CUlString& shaderName)
    {
        const std::lock_guard lock(mLock);
        RemoveIf([&](const Operator& op, const CUlString&) {
            if (!op.mGrading)
                return false;
            return std::ranges::any_of(op.mGrading->GetShaders(), [&](const auto& layer) {
                return layer.GetShaderName().Compare(shaderName, CUlString::ECompare::Path) == 0;
            });
        });
    }

    /// A grading that changes or dies loses its operators, under whatever name they were reached:
    /// they would run stale layers or read a grading that is gone.
    void OnGradingGone(CUlRunTimeTypeInfo* object)
    {
        if (!object || !object->IsKindOf(CUlGradingParamStorage::GetClassId()))
            return;
        const std::lock_guard lock(mLock);
        const auto* grading = static_cast<const CUlGradingParamStorage*>(object);
        RemoveIf(
            [grading](const Operator& op, const CUlString&) { return op.mGrading == grading; });
    }

    /// Drops what the render did not use, but the gradings' operators under "*grading" names and
    /// the built-ins, and clears the marks of the rest.
    void SweepUnused()
    {
        RemoveIf([](Operator& op, const CUlString& name) {
            if (op.mUsed || !op.mGrading || name.StartsWith("*grading", false)) {
                op.mUsed = false;
                return false;
            }
            return true;
        });
    }

    /// The engine empties its registry first when it dies: the layers hold what it owns.
    void Clear()
    {
        const std::lock_guard lock(mLock);
        mIndex = CUlIndex<Operator>();
        mOwned.clear();
    }

private:
    CUlIndex<Operator> mIndex;
    std::vector<std::unique_ptr<Operator>> mOwned;
    std::recursive_mutex mLock;
};

} // namespace Kestrine
