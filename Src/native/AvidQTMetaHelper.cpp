/*
 * Reads the numbers that describe a track's flavour once, on construction, and answers later
 * questions from the stored results. Which atoms are needed depends on the codec code; for a code
 * that is not handled, the data stays incomplete. Each question but GotAllData passes through
 * RequireData first, so callers ask GotAllData before any other. Only the comparison of sample
 * descriptions goes back to the track.
 */
#include "Src/native/AvidQTMetaHelper.h"

#include "Src/native/CodecFamilies.h"
#include "platform/codec/DNxHD.h"
#include "platform/container/atoms/ByteReader.h"
#include "platform/core/Assertions.h"

#include <optional>

namespace {

/// A big-endian 32-bit number in the payload of an atom.
struct Field
{
    FourCC atom;
    size_t offset;
};

constexpr Field kCompressionId{MakeFourCC("ARES"), 8};
constexpr Field kFieldHeight{MakeFourCC("ARES"), 16};
constexpr Field kFieldCount{MakeFourCC("ARES"), 20};
constexpr Field kHighResolutionCompressionId{MakeFourCC("ADHR"), 4};

// The result of the atom's lookup is not looked at: the reader's state after the read decides. A
// payload must reach four bytes past the offset, so the field count at 20 needs 24 bytes.
std::optional<uint32_t> ReadField(const QT::IQTTrackRef& track, Field field,
                                  uint32_t description = 0)
{
    TV::BinaryData payload;
    track->GetExtensionAtom(description, field.atom, payload);
    QT::ByteReader reader(payload.GetBytes());
    reader.Skip(field.offset);
    const uint32_t value = reader.U32();
    return reader.Ok() ? std::optional(value) : std::nullopt;
}

// Asks only whether the atom is there; its content is not examined.
bool HasAtom(const QT::IQTTrackRef& track, const char (&name)[5])
{
    TV::BinaryData payload;
    return !KVL::Failed(track->GetExtensionAtom(0, MakeFourCC(name), payload));
}

} // namespace

AvidQTMetaHelper::AvidQTMetaHelper(QT::IQTTrackRef track) : mTrack(std::move(track))
{
    // The parameter has been moved from by now, so everything here reads through mTrack.
    const FourCC codec = mTrack->GetCodecType(0);
    if (IsOneOf(codec, "AVdn", "AVmp")) {
        const auto fieldCount = ReadField(mTrack, kFieldCount);
        // The field count lies furthest into its atom, so a payload long enough for it also holds
        // the compression ID and the field height. The zeros put in below for those two thus never
        // stand behind complete data.
        mGotAllData = fieldCount && HasAtom(mTrack, "ACLR") && HasAtom(mTrack, "APRG");
        mCompressionId = ReadField(mTrack, kCompressionId).value_or(0);
        const int64_t fieldHeight = ReadField(mTrack, kFieldHeight).value_or(0);
        // An absent count compares unequal to 2. A track 1080 high has fields if the field height
        // is 540, but not if it is 1080. The height is held in 64 bits so that doubling any 32-bit
        // value cannot overflow.
        mHasFields = fieldCount == 2u && mTrack->GetHeight(0) == 2 * fieldHeight;
    } else if (IsOneOf(codec, "AVdh")) {
        const auto id = ReadField(mTrack, kHighResolutionCompressionId);
        mGotAllData = id && HasAtom(mTrack, "ACLR");
        mCompressionId = id.value_or(0);
    }
}

uint32_t AvidQTMetaHelper::GetDNxHDCompressionID() const
{
    RequireData(__func__);
    return mCompressionId;
}

bool AvidQTMetaHelper::GetIsRGB() const
{
    RequireData(__func__);
    return Varnel::IsRGBFlavor(mCompressionId);
}

bool AvidQTMetaHelper::GetIsDeep() const
{
    RequireData(__func__);
    return Varnel::IsDeepDNxHDFlavor(mCompressionId);
}

bool AvidQTMetaHelper::GetHasFields() const
{
    RequireData(__func__);
    return mHasFields;
}

bool AvidQTMetaHelper::GetAllImageDescriptionsIdentical() const
{
    RequireData(__func__);
    // Starts at 1, as the ID compared against comes from description 0. A description whose ID
    // cannot be read counts as agreeing, and a track with a single description passes.
    for (uint32_t index = 1; index < mTrack->GetSampleDescriptionCount(); ++index) {
        if (ReadField(mTrack, kCompressionId, index).value_or(mCompressionId) != mCompressionId) {
            return false;
        }
    }
    return true;
}

void AvidQTMetaHelper::RequireData(std::string_view operation) const
{
    if (!mGotAllData) {
        vodurav::debug::BreakAfterContractDialog("mGotAllData", "AvidQTMetaHelper", operation);
        vodurav::config::ThrowError(0, vodurav::config::kInputContractViolation);
    }
}
