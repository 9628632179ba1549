// The camera look that a movie may carry, as an effect for the host to apply.
#include "Src/native/QTNativeReader.h"
#include "Src/native/look/CameraLook.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/variant.hpp>

namespace {

constexpr std::string_view kBurnedInKey = "com.arri.camera.LookFileBurnedIn";
constexpr std::string_view kLutKey = "com.arri.camera.look.lut3d_with_cdl";
constexpr const char* kEffectMatchName = "NQ.OSTL Kestrine";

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
    // A cube of 254 points makes a document of some 500 MiB, made anew for each of the two calls.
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
    const TV::BinaryData look = ConvertCameraLook(ItemBytes(lut));
    if (look.IsEmpty()) {
        return ImportResult::Ok;
    }
    if (!record.data) {
        record.dataSize = uint32_t(look.GetSize());
        return ImportResult::Ok;
    }
    // The host's buffer has the size that it was told; nothing is written past it.
    if (record.dataSize < look.GetSize()) {
        record.dataSize = uint32_t(look.GetSize());
        return ImportResult::OtherError;
    }
    HostString matchName{};
    mSuites.strings->FromUTF8(kEffectMatchName, &matchName);
    record.matchName = matchName;
    std::memcpy(record.data, look.GetData(), look.GetSize());
    return ImportResult::Ok;
}
