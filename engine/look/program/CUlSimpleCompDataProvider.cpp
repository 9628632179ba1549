/*
 * Keeps what a render asks for by name. The setters fill one index for each kind of item, and the
 * getters look there and hand out borrowed pointers. Frames go in directly or through a frame
 * source, which delivers them at once or later; WaitForPendingFrames has to run before
 * GetFrameBuffer can find the late ones. Entries from the source go back to it, and shared objects
 * are released, when they leave their index or when the provider is destroyed.
 */
#include "engine/look/program/CUlSimpleCompDataProvider.h"

#include "engine/framebuffer/CUlFrameBuffer.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/mask/framing/CUlFloatingWindow.h"
#include "engine/mask/framing/CUlPanAndScan.h"

#include <thread>

using namespace Kestrine;

namespace {

// Goes on when a free name gets an item or a taken name gets null. The other two cases return
// false with the index untouched.
template <class T>
bool Register(CUlIndex<T>& index, const CUlString& name, T* item)
{
    const bool isTaken = index.Find(name) != nullptr;
    return isTaken != (item != nullptr) && index.Set(name, item);
}

template <class T>
bool RegisterShared(CUlIndex<T>& index, const CUlString& name, T* item)
{
    // Looked up first, as a removal takes the item out of the index. Register accepts null just
    // for a taken name, so `before` is not null at the Release.
    T* before = index.Find(name);
    if (!Register(index, name, item))
        return false;
    if (item)
        item->AddRef();
    else
        before->Release();
    return true;
}

// Leaves the released pointers in the index, so nothing may use them afterwards; the destructor is
// its caller.
template <class T>
void ReleaseAll(const CUlIndex<T>& index)
{
    for (const auto& entry : index)
        entry.item->Release();
}

const CUlFrameCacheEntry* WaitForFrame(IUlFrameSource& source, const CUlString& name)
{
    constexpr std::chrono::milliseconds kPollInterval(1);
    CUlString unwanted;
    // Asks again about every millisecond until there is an entry or a failure, with no limit on
    // the time.
    for (bool failed = false;; std::this_thread::sleep_for(kPollInterval)) {
        const CUlFrameCacheEntry* entry =
            source.FetchFrame(name, INT32_MAX, failed, unwanted, nullptr);
        if (entry || failed)
            return entry;
    }
}

/// Makes a property give way to the next caller's, as the frame stays in the source's cache.
bool Weaken(CUlPropertyList& properties, const char* name)
{
    CUlValue* value = properties.Find(name);
    if (value)
        value->SetWeak();
    return value != nullptr;
}

void ApplyProperties(CUlFrameBuffer& frame, const CUlPropertyList& properties)
{
    frame.GetProperties().Merge(properties, true);
    if (Weaken(frame.GetProperties(), "Internal.AspectRatioCorrection"))
        frame.ReadPixelAspectProperty();
    Weaken(frame.GetProperties(), "Internal.RenderSize");
}

} // namespace

CUlSimpleCompDataProvider::CUlSimpleCompDataProvider(IUlFrameSource* frameSource)
    : mFrameSource(frameSource)
{}

CUlSimpleCompDataProvider::~CUlSimpleCompDataProvider()
{
    // Entries come in through the source alone, so without one this loop has nothing to do and the
    // null pointer is not used.
    for (const auto& entry : mCachedFrames)
        mFrameSource->ReleaseFrame(entry.item);
    ReleaseAll(mGradings);
    ReleaseAll(mMasks);
    ReleaseAll(mPanAndScans);
    ReleaseAll(mFloatingWindows);
}

// Takes over the hold on `entry`. What is left over goes back to the source: the replaced entry
// after success, or the new one if the index refuses it.
bool CUlSimpleCompDataProvider::KeepCachedFrame(const CUlString& name,
                                                const CUlFrameCacheEntry* entry)
{
    const CUlFrameCacheEntry* replaced = mCachedFrames.Find(name);
    const bool kept = mCachedFrames.Set(name, entry);
    if (const CUlFrameCacheEntry* spare = kept ? replaced : entry)
        mFrameSource->ReleaseFrame(spare);
    return kept;
}

bool CUlSimpleCompDataProvider::AddFrameBuffer(const CUlString& name, const CUlFrameBuffer* frame,
                                               const CUlPropertyList* properties)
{
    if (!mFrameSource)
        return mInputFrames.Set(name, frame);
    if (const CUlFrameCacheEntry* entry = mFrameSource->RequestFrame(name, frame, properties))
        return KeepCachedFrame(name, entry);
    // The frame is still on its way, so true means just that it was asked for. The properties are
    // copied, as the caller's list may be gone by the time of the wait.
    mPendingNames.push_back(name);
    if (properties)
        mPendingProperties.Adopt(name, std::make_unique<CUlPropertyList>(*properties));
    return true;
}

void CUlSimpleCompDataProvider::WaitForPendingFrames()
{
    // The list is emptied first, so a second call does not wait for the same names again.
    for (const CUlString& name : std::exchange(mPendingNames, {})) {
        const auto properties = mPendingProperties.Detach(name);
        const CUlFrameCacheEntry* entry = WaitForFrame(*mFrameSource, name);
        // A failed frame arrives here as null and drops an older one of that name. The properties
        // are applied after the entry is kept, since a refused one has already been given back.
        if (KeepCachedFrame(name, entry) && entry && entry->mFrameBuffer && properties)
            ApplyProperties(*entry->mFrameBuffer, *properties);
    }
}

bool CUlSimpleCompDataProvider::SetGrading(const CUlString& name, CUlGradingParamStorage* grading)
{
    return RegisterShared(mGradings, name, grading);
}

bool CUlSimpleCompDataProvider::SetShadingMask(const CUlString& name, CUlShadingMask* mask)
{
    return RegisterShared(mMasks, name, mask);
}

bool CUlSimpleCompDataProvider::SetPanAndScan(const CUlString& name, CUlPanAndScan* panAndScan)
{
    return RegisterShared(mPanAndScans, name, panAndScan);
}

bool CUlSimpleCompDataProvider::SetFloatingWindow(const CUlString& name, CUlFloatingWindow* window)
{
    return RegisterShared(mFloatingWindows, name, window);
}

// Takes no reference, unlike the four setters above.
bool CUlSimpleCompDataProvider::SetLut(const CUlString& name, const CUl3DLUT* lut)
{
    return Register(mLuts, name, lut);
}

bool CUlSimpleCompDataProvider::SetVideoFrame(const CUlString& name, const VideoFrameRef* frame)
{
    return Register(mVideoFrames, name, frame);
}

CUlString CUlSimpleCompDataProvider::GetCompositingProgram(bool withSuffix, uint8_t variant) const
{
    // Any variant other than a filled 1 falls to 0, so no number reaches beyond the two programs.
    const CUlString& program = mPrograms[variant == 1 && !mPrograms[1].IsEmpty() ? 1 : 0];
    return withSuffix ? program + mProgramSuffix : program;
}

// Looks at the frames that were added directly, not at those from the frame source.
bool CUlSimpleCompDataProvider::HasMarkedInput() const
{
    return std::ranges::any_of(
        mInputFrames, [](const auto& entry) { return entry.item->GetCarriedValues().mMarked; });
}

const CUlFrameBuffer* CUlSimpleCompDataProvider::GetFrameBuffer(const CUlString& name) const
{
    if (const CUlFrameBuffer* input = mInputFrames.Find(name))
        return input;
    const CUlFrameCacheEntry* cached = mCachedFrames.Find(name);
    return cached ? cached->mFrameBuffer : nullptr;
}

const CUl3DLUT* CUlSimpleCompDataProvider::GetLut(const CUlString& name) const
{
    return mLuts.Find(name);
}

CUlGradingParamStorage* CUlSimpleCompDataProvider::GetGrading(const CUlString& name) const
{
    return mGradings.Find(name);
}

CUlShadingMask* CUlSimpleCompDataProvider::GetShadingMask(const CUlString& name) const
{
    return mMasks.Find(name);
}

CUlPanAndScan* CUlSimpleCompDataProvider::GetPanAndScan(const CUlString& name) const
{
    return mPanAndScans.Find(name);
}

CUlFloatingWindow* CUlSimpleCompDataProvider::GetFloatingWindow(const CUlString& name) const
{
    return mFloatingWindows.Find(name);
}

bool CUlSimpleCompDataProvider::HasGrading(const CUlGradingParamStorage* grading) const
{
    // Compares addresses, so a copy under the same name does not count.
    return std::ranges::any_of(mGradings, [&](const auto& entry) { return entry.item == grading; });
}

const IUlCompDataProvider::VideoFrameRef*
CUlSimpleCompDataProvider::GetVideoFrame(const CUlString& name) const
{
    return mVideoFrames.Find(name);
}
