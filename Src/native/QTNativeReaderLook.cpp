// The camera look that a movie may carry, as an effect for the host to apply.
#include "Src/native/QTNativeReader.h"
#include "Src/native/look/CameraLook.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/variant.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <span>

namespace {

constexpr std::string_view kBurnedInKey = "com.arri.camera.LookFileBurnedIn";
constexpr std::string_view kLutKey = "com.arri.camera.look.lut3d_with_cdl";
constexpr const char* kEffectMatchName = "NQ.OSTL Kestrine";
/// What is copied before its pages go back.
constexpr size_t kHandOverPiece = size_t{16} << 20;

/// Copies the document into the host's buffer and lets it go, its pages going back to the system
/// as the copy proceeds: the host's buffer is as large as the document, and the two together
/// would double the peak of a large cube's look. The document is not read again once copied.
void HandOver(CUlString& text, uint8_t* to)
{
    const std::span<const char> from = text.View();
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(from.data());
    uintptr_t released = (start + page - 1) / page * page;
    for (size_t done = 0; done < from.size(); done += kHandOverPiece) {
        const size_t count = std::min(kHandOverPiece, from.size() - done);
        std::memcpy(to + done, from.data() + done, count);
        const uintptr_t copied = (start + done + count) / page * page;
        if (copied > released) {
            ::madvise(reinterpret_cast<void*>(released), copied - released, MADV_DONTNEED);
            released = copied;
        }
    }
    text = CUlString();
}

/// The item's bytes, whatever type its writer gave it: a look is a look by its bytes alone.
std::span<const uint8_t> ItemBytes(const QT::MetadataValue& value)
{
    if (const auto* bytes = boost::get<TV::BinaryData>(&value)) {
        return bytes->GetBytes();
    }
    const std::string& text = *boost::get<std::string>(&value);
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

/// The flag is text up to a terminator, if its writer put one, in any type.
bool SaysBurnedIn(std::span<const uint8_t> flag)
{
    const auto end = std::ranges::find(flag, 0);
    const std::string_view text(reinterpret_cast<const char*>(flag.data()),
                                size_t(end - flag.begin()));
    return boost::algorithm::iequals(text, "Yes", std::locale::classic());
}

} // namespace

ImportResult QTNativeReader::GetSourceSettingsEffect(int32_t index,
                                                     SourceSettingsRecord& record) const
{
    if (index != 0) {
        return ImportResult::OtherError;
    }
    // A cube of 254 points makes a document of some 500 MiB, made once for the two calls.
    try {
        return OfferCameraLook(record);
    } catch (const std::bad_alloc&) {
        return ImportResult::OutOfMemory;
    }
}

ImportResult QTNativeReader::OfferCameraLook(SourceSettingsRecord& record) const
{
    QT::MetadataValue burnedIn;
    QT::MetadataValue lut;
    if (!mMovie->GetMetadataValue(kBurnedInKey, burnedIn) ||
        !mMovie->GetMetadataValue(kLutKey, lut)) {
        return ImportResult::Ok;
    }
    if (SaysBurnedIn(ItemBytes(burnedIn))) {
        return ImportResult::Unsupported;
    }

    // The host asks for the size and then for the text. The size is told without the look where
    // its length can be, so that a host that only asks whether there is one does not wait for a
    // large cube's document; else the look is made for the first question and given up after the
    // second, as that document takes hundreds of MiB.
    const vodurav::threads::RecursiveMutex::ScopedLock lock(mLock);
    if (!record.data && mCameraLook.IsEmpty()) {
        if (const std::optional<size_t> size = MeasureCameraLook(ItemBytes(lut))) {
            if (*size > 0) {
                record.dataSize = uint32_t(*size);
            }
            return ImportResult::Ok;
        }
    }
    if (mCameraLook.IsEmpty()) {
        mCameraLook = ConvertCameraLook(ItemBytes(lut));
    }
    if (mCameraLook.IsEmpty()) {
        return ImportResult::Ok;
    }
    if (!record.data) {
        record.dataSize = mCameraLook.GetLength();
        return ImportResult::Ok;
    }
    // The host's buffer has the size that it was told; nothing is written past it.
    if (record.dataSize < mCameraLook.GetLength()) {
        record.dataSize = mCameraLook.GetLength();
        return ImportResult::OtherError;
    }
    HostString matchName{};
    mSuites.strings->FromUTF8(kEffectMatchName, &matchName);
    record.matchName = matchName;
    HandOver(mCameraLook, static_cast<uint8_t*>(record.data));
    return ImportResult::Ok;
}
