// The camera look that a movie may carry, as an effect for the host to apply.
#include "Src/native/QTNativeReader.h"
#include "Src/native/look/CameraLook.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/variant.hpp>

namespace {

constexpr std::string_view kBurnedInKey = "com.arri.camera.LookFileBurnedIn";
constexpr std::string_view kLutKey = "com.arri.camera.look.lut3d_with_cdl";
constexpr const char* kEffectMatchName = "NQ.OSTL Kestrine";

} // namespace

ImportResult QTNativeReader::GetSourceSettingsEffect(int32_t index,
                                                     SourceSettingsRecord& record) const
{
    if (index != 0) {
        return ImportResult::OtherError;
    }
    QT::MetadataValue burnedIn;
    QT::MetadataValue lut;
    if (!mMovie->GetMetadataValue(kBurnedInKey, burnedIn) ||
        !mMovie->GetMetadataValue(kLutKey, lut)) {
        return ImportResult::Ok;
    }
    const auto& block = boost::get<TV::BinaryData>(lut);
    if (boost::algorithm::iequals(boost::get<std::string>(burnedIn), "Yes",
                                  std::locale::classic())) {
        return ImportResult::Unsupported;
    }

    const TV::BinaryData look = ConvertCameraLook(block);
    if (look.IsEmpty()) {
        return ImportResult::Ok;
    }
    if (!record.data) {
        record.dataSize = uint32_t(look.GetSize());
        return ImportResult::Ok;
    }
    HostString matchName{};
    mSuites.strings->FromUTF8(kEffectMatchName, &matchName);
    record.matchName = matchName;
    std::memcpy(record.data, look.GetData(), look.GetSize());
    return ImportResult::Ok;
}
