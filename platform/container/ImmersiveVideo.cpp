/*
 * Reduces a movie's spherical metadata to a Sphere, a frame layout with two shares of the full
 * sphere, and turns the shares into whole degrees. FromFile picks the first enabled video track
 * and FromTrack asks its first sample description, then its 'uuid' atoms. The description wins
 * where both exist. An empty optional from any stage travels up unchanged and becomes the "not
 * spherical" result.
 */
#include "platform/container/ImmersiveVideo.h"

#include "platform/container/atoms/MediaFile.h"
#include "platform/container/reading/Readers.h"

#include <charconv>
#include <cmath>

namespace QT {
namespace {

constexpr uint32_t kFullCircle = 360;
constexpr uint32_t kPoleToPole = 180;
constexpr uint8_t kSphericalUuid[] = {0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93,
                                      0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};

struct Sphere
{
    SvIVFrameLayout layout = SvIVFrameLayout::Monoscopic;
    /// The shares of the whole sphere's width and height that the picture covers.
    double width = 1;
    double height = 1;
};

/// Two bounds, each the share cut off at one edge in 0.32 fixed point.
double ReadShareLeft(ByteReader& bounds)
{
    const double first = bounds.U32();
    const double second = bounds.U32();
    // The sum is made in double, so two large bounds cannot wrap as 32-bit integers would. Bounds
    // of 0x40000000 each cut off a quarter, which leaves 0.5. Bounds that add up to more than the
    // whole give a negative share, which Degrees clamps.
    return 1 - std::ldexp(first + second, -32);
}

std::optional<Sphere> FromDescription(Bytes extensions)
{
    const auto equi =
        FindAtom(extensions, {MakeFourCC("sv3d"), MakeFourCC("proj"), MakeFourCC("equi")});
    if (!equi)
        return std::nullopt;
    Sphere sphere;
    ByteReader bounds(*equi);
    bounds.Version();
    // The atom stores the pair for the height before the pair for the width, so these two calls
    // must keep their order. A body that is cut short reads as zero bounds, hence as a full share.
    sphere.height = ReadShareLeft(bounds);
    sphere.width = ReadShareLeft(bounds);

    ByteReader stereo = OpenAtom(extensions, {MakeFourCC("st3d")});
    stereo.Version();
    // A mode above SideBySide is ignored and leaves the layout Monoscopic.
    if (const auto mode = SvIVFrameLayout{stereo.U8()}; mode <= SvIVFrameLayout::SideBySide)
        sphere.layout = mode;
    return sphere;
}

// Returns the first word inside the element as a view into `xml`, which must outlive it. A missing
// element and an empty one both give an empty view.
std::string_view ElementText(std::string_view xml, std::string_view name)
{
    const std::string tag = "<GSpherical:" + std::string(name) + ">";
    const size_t start = xml.find(tag);
    if (start == xml.npos)
        return {};
    // When only white space follows the tag the search gives npos, and removing more than the view
    // holds would be undefined.
    xml.remove_prefix(std::min(xml.find_first_not_of(" \t\r\n", start + tag.size()), xml.size()));
    return xml.substr(0, xml.find_first_of("< \t\r\n"));
}

double Share(std::string_view xml, std::string_view partName, std::string_view wholeName)
{
    const auto number = [&](std::string_view name) {
        const std::string_view text = ElementText(xml, name);
        uint32_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return static_cast<double>(value);
    };
    // Text that is missing or does not start with a number leaves 0, and then the picture counts
    // as covering the whole. A part of 2880 in a whole of 5760 gives 0.5.
    return number(partName) > 0 && number(wholeName) > 0 ? number(partName) / number(wholeName) : 1;
}

std::optional<Sphere> FromXml(std::string_view xml)
{
    if (ElementText(xml, "Spherical") != "true" ||
        ElementText(xml, "ProjectionType") != "equirectangular")
        return std::nullopt;
    const std::string_view mode = ElementText(xml, "StereoMode");
    return Sphere{mode == "top-bottom"   ? SvIVFrameLayout::OverUnder
                  : mode == "left-right" ? SvIVFrameLayout::SideBySide
                                         : SvIVFrameLayout::Monoscopic,
                  Share(xml, "CroppedAreaImageWidthPixels", "FullPanoWidthPixels"),
                  Share(xml, "CroppedAreaImageHeightPixels", "FullPanoHeightPixels")};
}

std::optional<Sphere> FromTrack(const TrackData& track)
{
    if (const auto sphere = FromDescription(track.DescriptionAt(0).extensions))
        return sphere;
    AtomWalker walker(track.atoms);
    while (const auto atom = walker.Next()) {
        ByteReader body(atom->body);
        // Take moves the reader past the identifier, so Rest is the XML alone. The first match
        // settles the answer, even when its XML describes no sphere.
        if (atom->type == MakeFourCC("uuid") &&
            std::ranges::equal(body.Take(sizeof kSphericalUuid), kSphericalUuid))
            return FromXml(std::string(body.Rest().begin(), body.Rest().end()));
    }
    return std::nullopt;
}

std::optional<Sphere> FromFile(const std::u16string& path)
{
    MovieData movie;
    if (ReadMovie(ToFilePath(path), movie) < 0)
        return std::nullopt;
    const auto video = std::ranges::find_if(movie.tracks, [](const TrackData& track) {
        return track.mediaType == MakeFourCC("vide") && track.isEnabled;
    });
    return video == movie.tracks.end() ? std::nullopt : FromTrack(*video);
}

uint32_t Degrees(double share, uint32_t whole)
{
    // Clamping comes first because a negative value would wrap in the unsigned result. A share of
    // 0.5 gives 180 of 360 degrees.
    return static_cast<uint32_t>(std::lround(std::clamp(share, 0.0, 1.0) * whole));
}

} // namespace
} // namespace QT

bool FindImmersiveVideoMetadataInQTFile(const std::u16string& path, SvIVProjectionType& projection,
                                        SvIVFrameLayout& layout, uint32_t& horizontalView,
                                        uint32_t& verticalView)
{
    const auto sphere = QT::FromFile(path);
    projection = sphere ? SvIVProjectionType::Equirectangular : SvIVProjectionType::None;
    layout = sphere ? sphere->layout : SvIVFrameLayout::Monoscopic;
    horizontalView = sphere ? QT::Degrees(sphere->width, QT::kFullCircle) : 0;
    verticalView = sphere ? QT::Degrees(sphere->height, QT::kPoleToPole) : 0;
    return sphere.has_value();
}
