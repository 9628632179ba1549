#include "platform/client/server/DecoderTrouble.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace LobrinServer {
namespace {

/// Whether a line of a decoder's log tells of damage: errors, and the error concealment's account
/// of what it hid, which is given as information. Warnings are left out: some decoders warn of
/// their threads at every picture.
bool TellsOfConcealment(const char* format)
{
    return std::string_view(format).starts_with("concealing");
}

/// The HEVC decoder's line for a picture that differs from its hash.
bool TellsOfWrongHash(const char* format)
{
    return std::string_view(format).starts_with("mismatching checksum");
}

bool TellsOfTrouble(int level, const char* format)
{
    return level <= AV_LOG_ERROR || (level <= AV_LOG_INFO && TellsOfConcealment(format));
}

/// Each run's decoder carries its DecoderTrouble; every decoder thread copies it, and the packet
/// that it decodes, from the decoder that the run gives its packets.
void NoteDecoderTrouble(void* context, int level, const char* format, va_list arguments)
{
    if (context && format && TellsOfTrouble(level, format) &&
        *static_cast<const AVClass* const*>(context) == avcodec_get_class()) {
        const auto* decoder = static_cast<const AVCodecContext*>(context);
        if (decoder->opaque && decoder->codec && av_codec_is_decoder(decoder->codec)) {
            static_cast<DecoderTrouble*>(decoder->opaque)->Note(decoder->reordered_opaque, format);
        }
    }
    av_log_default_callback(context, level, format, arguments);
}

} // namespace

void DecoderTrouble::Listen()
{
    static std::once_flag listening;
    std::call_once(listening, [] { av_log_set_callback(NoteDecoderTrouble); });
}

void DecoderTrouble::Begin(int32_t cleanThrough, const std::vector<uint8_t>* disposable)
{
    mCleanThrough = cleanThrough;
    mFirst = -1;
    const std::lock_guard lines(mLinesLock);
    mDisposable = disposable;
    mTold.clear();
    mDisposableTroubled.clear();
    mWrongHashes.clear();
}

bool DecoderTrouble::HasAny() const
{
    const std::lock_guard lines(mLinesLock);
    return mFirst.load() >= 0 || !mDisposableTroubled.empty();
}

bool DecoderTrouble::Reaches(int32_t packet) const
{
    const int32_t first = mFirst.load();
    if (first >= 0 && first <= packet) {
        return true;
    }
    const std::lock_guard lines(mLinesLock);
    return std::ranges::find(mDisposableTroubled, packet) != mDisposableTroubled.end();
}

bool DecoderTrouble::HasWrongHash(int32_t packet) const
{
    const std::lock_guard lines(mLinesLock);
    return std::ranges::find(mWrongHashes, packet) != mWrongHashes.end();
}

void DecoderTrouble::Note(int64_t packet, const char* line)
{
    if (packet < 0 || packet > INT32_MAX || packet <= mCleanThrough.load()) {
        return;
    }
    {
        const std::lock_guard lines(mLinesLock);
        if (TellsOfWrongHash(line) &&
            std::ranges::find(mWrongHashes, int32_t(packet)) == mWrongHashes.end()) {
            mWrongHashes.push_back(int32_t(packet));
        }
        if (std::ranges::find(mHarmless, line) != mHarmless.end()) {
            return;
        }
        if (std::ranges::find(mTold, line) == mTold.end()) {
            mTold.push_back(line);
        }
        // Trouble in a picture that no other is decoded from stays with it.
        if (mDisposable && size_t(packet) < mDisposable->size() && (*mDisposable)[size_t(packet)]) {
            if (std::ranges::find(mDisposableTroubled, int32_t(packet)) ==
                mDisposableTroubled.end()) {
                mDisposableTroubled.push_back(int32_t(packet));
            }
            return;
        }
    }
    int32_t first = mFirst.load();
    while ((first < 0 || packet < first) && !mFirst.compare_exchange_weak(first, int32_t(packet))) {
    }
}

void DecoderTrouble::TakeAsHarmless()
{
    const std::lock_guard lines(mLinesLock);
    for (const char* line : mTold) {
        if (!TellsOfConcealment(line)) {
            mHarmless.push_back(line);
        }
    }
    mTold.clear();
}

} // namespace LobrinServer
