// A data provider that the caller fills before a render. Names are compared without regard to case.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/look/program/IUlCompDataProvider.h"
#include "engine/look/program/IUlFrameSource.h"

#include <array>

/// It holds a reference to its gradings, masks, pan and scans and floating windows. Frames, LUTs
/// and the frame source are the caller's, and must outlive it. It takes no lock.
class CUlSimpleCompDataProvider : public IUlCompDataProvider
{
public:
    explicit CUlSimpleCompDataProvider(IUlFrameSource* frameSource = nullptr);
    CUlSimpleCompDataProvider(const CUlSimpleCompDataProvider&) = delete;
    CUlSimpleCompDataProvider& operator=(const CUlSimpleCompDataProvider&) = delete;
    ~CUlSimpleCompDataProvider() override;

    /// Replaces a frame of that name; null removes it. With a frame source the frame is asked of
    /// that, and if it comes later it gets a copy of the properties.
    bool AddFrameBuffer(const CUlString& name, const CUlFrameBuffer* frame,
                        const CUlPropertyList* properties = nullptr);

    // These add under a free name and never replace; null removes. False when nothing changed.

    bool SetGrading(const CUlString& name, Kestrine::CUlGradingParamStorage* grading);
    bool SetShadingMask(const CUlString& name, Kestrine::CUlShadingMask* mask);
    bool SetPanAndScan(const CUlString& name, CUlPanAndScan* panAndScan);
    bool SetFloatingWindow(const CUlString& name, CUlFloatingWindow* window);
    bool SetLut(const CUlString& name, const Kestrine::CUl3DLUT* lut);
    bool SetVideoFrame(const CUlString& name, const VideoFrameRef* frame);

    bool IsAvailable() const override { return true; }
    /// This provider has no framing and no complex transformations.
    CUlFraming* GetFraming() const override { return nullptr; }
    CUlComplexTransformation* GetComplexTransformation(const CUlString&) const override
    {
        return nullptr;
    }
    bool GetOptionFlag() const override { return false; }
    bool GetAuxiliaryFlag() const override { return false; }
    /// An empty variant 1 gives variant 0.
    CUlString GetCompositingProgram(bool withSuffix, uint8_t variant) const override;
    bool HasMarkedInput() const override;
    const CUlFrameBuffer* GetFrameBuffer(const CUlString& name) const override;
    const Kestrine::CUl3DLUT* GetLut(const CUlString& name) const override;
    Kestrine::CUlGradingParamStorage* GetGrading(const CUlString& name) const override;
    Kestrine::CUlShadingMask* GetShadingMask(const CUlString& name) const override;
    CUlPanAndScan* GetPanAndScan(const CUlString& name) const override;
    CUlFloatingWindow* GetFloatingWindow(const CUlString& name) const override;
    bool HasGrading(const Kestrine::CUlGradingParamStorage* grading) const override;
    CUlList<CUlSequenceNotes>& GetSequenceNotes() override { return mSequenceNotes; }
    const VideoFrameRef* GetVideoFrame(const CUlString& name) const override;
    /// Blocks until the source has delivered, or given up on, every frame that was asked of it.
    void WaitForPendingFrames() override;

    std::array<CUlString, 2> mPrograms;
    CUlString mProgramSuffix;

private:
    bool KeepCachedFrame(const CUlString& name, const CUlFrameCacheEntry* entry);

    CUlIndex<const CUlFrameBuffer> mInputFrames;
    CUlIndex<const CUlFrameCacheEntry> mCachedFrames;
    CUlIndex<const Kestrine::CUl3DLUT> mLuts;
    CUlIndex<Kestrine::CUlGradingParamStorage> mGradings;
    CUlIndex<Kestrine::CUlShadingMask> mMasks;
    CUlIndex<CUlPanAndScan> mPanAndScans;
    CUlIndex<CUlFloatingWindow> mFloatingWindows;
    CUlList<CUlSequenceNotes> mSequenceNotes;
    CUlIndex<const VideoFrameRef> mVideoFrames;

    IUlFrameSource* mFrameSource;
    std::vector<CUlString> mPendingNames;
    CUlDeletingIndex<CUlPropertyList> mPendingProperties;
};
