// At what resolution, precision and quality a frame is to be rendered or loaded, with its text
// form, like "2,max16f[W50%],best".
#pragma once

#include "engine/foundation/geometry/CUlResampleDefinition.h"
#include "engine/framebuffer/format/CUlFastDataType.h"

#include <optional>

struct FrameBufferRenderKey
{
    enum class Precision : uint32_t
    {
        NotGiven,
        Int8,
        MaxFloat16,
        Float32,
        Transparent,
    };

    enum class Quality : uint32_t
    {
        Draft,
        Normal,
        Better,
        Best,
    };

    static constexpr uint32_t kMaxLevel = 3;

    FrameBufferRenderKey() = default;
    /// A level above kMaxLevel becomes 0. Errors in the scale's text go unreported.
    FrameBufferRenderKey(uint32_t proxyLevel, Precision samplePrecision, CUlString scaleText,
                         Quality renderQuality, bool isDirty);

    /// Empty when the text does not start with a level.
    static std::optional<FrameBufferRenderKey> Parse(CUlString text);
    void ToString(CUlString& text) const;

    /// Replaces the scale by the one that the level stands for.
    void SetScaleFromLevel();
    /// The sample type to use for a picture whose own type is `requested`.
    CUlFastDataType GetFastDataType(CUlFastDataType requested) const;

    uint32_t level = 0; ///< The frame is 1 / 2^level of its full size.
    Precision precision = Precision::NotGiven;
    CUlResampleDefinition scale; ///< On top of the level.
    Quality quality = Quality::Normal;
    bool dirty = false; ///< The frame is to be rendered again.
};
