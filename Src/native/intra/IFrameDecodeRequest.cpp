/*
 * Reads one sample from a file and puts the resulting frame into the host's cache, in two steps.
 * InitiateIO finds the raw bytes in the cache or queues a read, and DoCPUProcessing then decodes
 * them or passes them through. mRawFrame carries the bytes from one step to the other, so the
 * order matters. Where a step fails, Fail puts a failure picture in the frame's place, except for
 * pass-through formats.
 */
#include "Src/native/intra/IFrameDecodeRequest.h"

#include "Src/frontend/HostSuites.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/SampleRange.h"
#include "platform/core/Trace.h"

namespace {

constexpr int kRequestFailed = -1;

/// Decoders read whole words, and so a little past a sample's end.
constexpr size_t kSpareBytes = 8;

/// The host's AVC-Intra decoder writes a header of its own in front of the sample.
constexpr uint8_t kAVCIntraHeaderRoom[48] = {};

vodurav::debug::TraceSite gTrace("IFDR", 10);

uintptr_t AsNumber(const void* address)
{
    return reinterpret_cast<uintptr_t>(address);
}

} // namespace

// The window is computed from mSetup, since the parameter has been moved from. Members are
// initialized in order of declaration, so mSetup must be declared before mWindow.
IFrameDecodeRequest::IFrameDecodeRequest(Setup setup)
    : mSetup(std::move(setup)),
      mWindow(mSetup.sample.offset, mSetup.sample.size, mSetup.file->GetSectorSize())
{}

IFrameDecodeRequest::~IFrameDecodeRequest()
{
    gTrace.Write("ifdr={} frame={} destruct!!", AsNumber(this), mSetup.frame);
    if (mRawFrame) {
        gTrace.Write("ifdr={} frame={} toss raw svpix = {}", AsNumber(this), mSetup.frame,
                     AsNumber(mRawFrame.Get()));
    }
}

void IFrameDecodeRequest::GetIdentifier(vodurav::utility::Guid& identifier) const
{
    identifier = mSetup.identifier;
}

int IFrameDecodeRequest::InitiateIO(const boost::function<void(int)>& completion)
{
    const size_t bufferSize = mWindow.length + kSpareBytes;
    mRawFrame = HostFrame::FindRawBuffer(mSetup.decoder->GetPoolID(), mSetup.frame);
    // A cached buffer is used only if its size matches to the byte; with any other size the sample
    // is read again.
    if (mRawFrame.GetBytes().size() == bufferSize) {
        gTrace.Write("ifdr={} raw frame={} found in cache! ", AsNumber(this), mSetup.frame);
        // The completion is not called on this path, nor when the request fails before it is
        // queued: the return value is the whole answer.
        return TV::kServedFromCache;
    }
    if (!IsSampleInFile(mSetup.path, mSetup.sample.offset, mSetup.sample.size)) {
        gTrace.Write("ifdr={} frame={} lies past the end of the file", AsNumber(this),
                     mSetup.frame);
        // Drops a cached buffer of the wrong size, so that DoCPUProcessing finds no frame instead
        // of unsuitable bytes.
        mRawFrame = {};
        return Fail(KVL::kFailure);
    }
    // The read fills mWindow.length bytes, and the 8 spare ones behind them are not part of it.
    mRawFrame = HostFrame::CreateRawBuffer(bufferSize, mSetup.file->GetSectorSize());
    if (!mRawFrame) {
        return Fail(KVL::kOutOfMemory);
    }
    gTrace.Write("ifdr={} frame={} read raw svpix ={}", AsNumber(this), mSetup.frame,
                 AsNumber(mRawFrame.Get()));

    // The queue keeps the request until the completion is called.
    const KVL::Status queued =
        mSetup.file->QueueReadRequest(mWindow.start, mWindow.length, mRawFrame.GetBytes().data(),
                                      [this, completion](KVL::Status status, size_t bytesRead) {
                                          completion(OnRawReadComplete(status, bytesRead));
                                      });
    if (KVL::Failed(queued)) {
        gTrace.Write("IO FAIL");
        return Fail(queued);
    }
    return KVL::kOk;
}

KVL::Status IFrameDecodeRequest::OnRawReadComplete(KVL::Status status, size_t bytesRead) const
{
    if (KVL::Failed(status)) {
        return Fail(status);
    }
    // A read shorter than the window is accepted as long as it covers the needed bytes.
    if (bytesRead < mWindow.needed) {
        return Fail(KVL::kFailure);
    }
    // Added after both checks, because InitiateIO takes a cached buffer of the right size without
    // looking at its content.
    GetHostSuite<SvPixCacheSuite>()->AddRawBuffer(mSetup.decoder->GetPoolID(), mRawFrame.Get(),
                                                  mSetup.frame);
    return status;
}

int IFrameDecodeRequest::DoCPUProcessing()
{
    if (!mRawFrame) {
        gTrace.Write("ifdr={} null raw svpix??", AsNumber(this));
        return Fail(kRequestFailed);
    }
    // The window can begin before the sample, so its first `skip` bytes are passed over. The view
    // also leaves out whatever follows the sample.
    const auto sample = mRawFrame.GetBytes().subspan(mWindow.skip, mSetup.sample.size);
    if (IsPassThroughFormat(mSetup.format.pixelFormat)) {
        return PassThrough(sample) ? KVL::kOk : kRequestFailed;
    }
    gTrace.Write("ifdr={} frame={} decode raw svpix ={}", AsNumber(this), mSetup.frame,
                 AsNumber(mRawFrame.Get()));
    // Ok here means that the decode has started. If it fails later, the decoder's completion marks
    // the frame, so Fail covers just the decodes that did not start.
    return mSetup.decoder->DecodeFrameToCache(sample, {mSetup.frame, mSetup.format})
               ? KVL::kOk
               : Fail(kRequestFailed);
}

// Hands back its argument, so that callers can report and return in one statement.
int IFrameDecodeRequest::Fail(int result) const
{
    // Samples handed over undecoded have no picture to stand for them.
    if (IsPassThroughFormat(mSetup.format.pixelFormat)) {
        return result;
    }
    // If even the failure picture cannot be made, the result code alone tells of the failure.
    if (const HostFrame failed = HostFrame::CreateFailed(mSetup.format, mSetup.aspect)) {
        GetHostSuite<SvPixCacheSuite>()->AddFrame(mSetup.decoder->GetPoolID(), 0, failed.Get(),
                                                  mSetup.frame, nullptr, 0);
    }
    return result;
}

bool IFrameDecodeRequest::PassThrough(std::span<const uint8_t> sample) const
{
    // A synchronous frame has the codec header for every codec; the host's decoders know both.
    std::span<const uint8_t> prefix;
    // For other codecs the prefix stays empty and the frame holds the sample alone.
    if (IsDNxHDCodec(mSetup.codec)) {
        prefix = mSetup.codecHeader.GetBytes();
    } else if (IsAVCIntraCodec(mSetup.codec)) {
        prefix = kAVCIntraHeaderRoom;
    }
    const HostFrame frame =
        HostFrame::CreatePassThrough(mSetup.format, mSetup.aspect, prefix, sample);
    // Stored under the request's identifier, not under pool ID and frame number as decoded frames
    // are. A negative answer from the cache counts as failure.
    return frame && GetHostSuite<SvPixCacheSuite>()->AddNamedFrame(
                        mSetup.identifier.AsUTF8String().c_str(), frame.Get()) >= 0;
}
