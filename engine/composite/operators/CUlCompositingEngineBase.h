// The part of a renderer that does not depend on its frames: the registry of its operators, which
// a grading leaves when it changes or dies, the LUT textures that its layers share, and what the
// core keeps. `Derived` is the engine.
#pragma once

#include "engine/composite/layers/LayerTextures.h"
#include "engine/composite/operators/CUlCompositeOperator.h"
#include "engine/composite/operators/CUlCompositingEngineCore.h"
#include "engine/composite/operators/CUlOperatorRegistry.h"
#include "engine/composite/program/CUlStackMachine.h"
#include "engine/foundation/object/CUlTypedNotify.h"

#include <mutex>

namespace Kestrine {

template <class Derived>
class CUlCompositingEngineBase : public CUlCompositingEngineCore, public CUlTypedNotify
{
public:
    using COperator = CUlCompositeOperator<Derived>;

    /// Loads a LUT into one of the layer's texture slots, counted from 1, sharing the texture with
    /// other layers of this engine. False for a LUT that does not load or a clash of targets.
    template <class Layer>
    bool BindLayerTexture(Layer& layer, uint32_t unit, uint32_t target, const CUlString& lutName)
    {
        if (unit < 1 || unit > Layer::kTextureSlots)
            return false;
        const std::lock_guard lock(mTextureMutex);
        auto texture = ShareLutTexture<typename Layer::TextureType>(mTextures, lutName, target);
        if (!texture)
            return false;
        layer.mTextures[unit - 1] = std::move(texture);
        return true;
    }

    /// Null when there is none under that name.
    COperator* FindOperator(std::string_view name) const { return mOperators.Find(name); }
    size_t GetOperatorCount() const { return mOperators.GetCount(); }

    // CUlTypedNotify: a grading that changes or dies loses its operator.

    void OnChanged(CUlRunTimeTypeInfo* object) override { OnDeleted(object); }
    void OnDeleted(CUlRunTimeTypeInfo* object) override { mOperators.OnGradingGone(object); }

protected:
    template <class, class>
    friend class CUlStackMachine;

    CUlCompositingEngineBase() = default;
    ~CUlCompositingEngineBase() = default;

    /// From here on other threads' notifications reach the registry: the engine calls it last
    /// in its constructor, and `StopListening` first in its destructor.
    void StartListening()
    {
        CUlShaderParamStorage::AddNotifyListener(this);
        // A constructor that throws runs no destructor: nothing else would take this one out.
        try {
            CUlGradingParamStorage::AddNotifyListener(this);
        } catch (...) {
            CUlShaderParamStorage::RemoveNotifyListener(this);
            throw;
        }
    }
    void StopListening()
    {
        CUlShaderParamStorage::RemoveNotifyListener(this);
        CUlGradingParamStorage::RemoveNotifyListener(this);
    }

    COperator* AddOperator(CUlGradingParamStorage* grading, uint32_t operandCount,
                           const CUlString& name)
    {
        return mOperators.Add(static_cast<Derived*>(this), grading, operandCount, name);
    }

    /// Named by the layers' textures, which leave it when they die: it outlives the operators.
    CUlLutTexture::Index mTextures;
    /// Layers may be built on more than one thread.
    std::mutex mTextureMutex;
    CUlOperatorRegistry<COperator> mOperators;
};

} // namespace Kestrine
