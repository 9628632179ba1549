// How a source picture is framed for output: cropped, resampled, given a pixel aspect and placed in
// an output size. None of it acts unless the framing is enabled.
#pragma once

#include "engine/foundation/geometry/CUlResampleDefinition.h"
#include "engine/foundation/object/CUlUndoData.h"
#include "engine/mask/framing/CUl2DTransform.h"

class CUlError;
class CUlXMLFile;

class CUlFraming : public CUlUndoableObject, public CUlUndoData
{
public:
    enum class EOutputFit : uint32_t
    {
        None,
        Fit,  // the whole picture shows
        Fill, // the whole output is covered
        Stretch
    };

    struct SOutputLayout
    {
        CUlRect content;
        CUlRect reference;
        /// The output, in the coordinates of the other two.
        CUlRect window;
    };

    CUlFraming() { AddClassId(GetTypeID()); }
    static uint32_t GetTypeID() { return ClassIdOf<CUlFraming>(); }
    void CopyFrom(const CUlFraming& other) { *this = other; }

    /// A pixel aspect that is given replaces the framing's own, and acts even when it is disabled.
    void ApplyToTransform(CUlPoint size, CUl2DTransform& transform,
                          const CUlVector2* pixelAspect) const;
    CUlPoint ApplyPixelAspect(CUlPoint size, const CUlVector2* pixelAspect) const;

    /// The size after the crop and the resample.
    CUlPoint GetResampledSize(CUlPoint size) const;
    CUlPoint GetOutputSize(CUlPoint size) const;
    CUlVector2 GetOutputFitScale(CUlPoint sourceSize, CUlPoint outputSize) const;
    /// Fits the reference to the output, and centres the content on it at the same scale.
    SOutputLayout GetOutputLayout(CUlPoint contentSize, CUlPoint referenceSize,
                                  CUlPoint outputSize) const;
    /// Of the crop, the resample and the pixel aspect, whether enabled or not.
    bool IsIdentity() const;

    void WriteXML(CUlString& out, uint32_t indent) const;
    /// From the start tag on. A bad value gives null and an error.
    static Kestrine::CUlSharedRef<CUlFraming> ReadXML(CUlXMLFile& xml,
                                                      std::unique_ptr<CUlError>& error);

    CUlUndoData* GetUndoData() override;
    void RestoreUndoData(CUlUndoData* record) override;
    uint32_t GetMemorySize() const override { return sizeof(*this); }

    CUlCropDefinition mCrop;
    CUlResampleDefinition mResample;
    CUlVector2 mPixelAspect{1, 1};
    EOutputFit mOutputFit = EOutputFit::None;
    CUlResampleDefinition mOutputSize;
    bool mEnabled = false;

private:
    CUlVector2 ChoosePixelAspect(const CUlVector2* given) const;
    CUlRect GetCropRect(CUlPoint size) const;
};
