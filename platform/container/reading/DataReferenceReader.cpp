// Reads the alias and URL records by which a track names the files of its samples, and looks for
// those files. Only local files are ever named.
#include "platform/container/atoms/MediaFile.h"
#include "platform/container/atoms/StoredText.h"
#include "platform/container/reading/Readers.h"

#include <charconv>

namespace QT {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSelfReferenceFlag = 1;
constexpr size_t kSmallestReference = 12;
constexpr size_t kLongestPath = 4096;

enum AliasField : int16_t
{
    kEndOfFields = -1,
    kColonPath = 2, ///< "Volume:folder:name"
    kPosixPath = 18,
    kMountPoint = 19,
};

struct Alias
{
    std::string name;
    /// From the movie up to the folder that it shares with the target, and from there down.
    int16_t levelsUp = 0;
    int16_t levelsDown = 0;
    std::string path; ///< from the root of the volume
    std::string mountPoint;
};

std::string FromColonPath(std::string path)
{
    path.erase(0, path.find(':'));
    std::ranges::replace(path, ':', '/');
    return path;
}

Alias ReadAlias(ByteReader reader)
{
    Alias alias;
    reader.Skip(50); // creator, size, version, kind, the volume, the folder's number
    alias.name = DecodeStoredText(reader.PascalText(64));
    reader.Skip(16); // the file's number, date, type and creator
    alias.levelsUp = reader.I16();
    alias.levelsDown = reader.I16();
    reader.Skip(16); // attributes of the volume, reserved

    for (int16_t field = reader.I16(); reader.Ok() && field != kEndOfFields; field = reader.I16()) {
        const uint16_t length = reader.U16();
        const std::string text = DecodeStoredText(reader.Take(length));
        reader.Skip(length % 2);
        if (text.size() > kLongestPath)
            continue;
        if (field == kPosixPath)
            alias.path = text;
        else if (field == kColonPath && alias.path.empty())
            alias.path = FromColonPath(text);
        else if (field == kMountPoint)
            alias.mountPoint = text;
    }
    return alias;
}

/// The relative place comes first: it still holds after a whole project has been copied.
std::vector<fs::path> PlacesOf(const Alias& alias, const fs::path& folder)
{
    const fs::path stored = fs::path(alias.path.empty() ? alias.name : alias.path).relative_path();
    std::vector<fs::path> places;
    if (alias.levelsUp > 0 && alias.levelsDown > 0) {
        fs::path place = folder.lexically_normal();
        if (!place.has_filename())
            place = place.parent_path();
        for (int level = 1; level < alias.levelsUp && place.has_relative_path(); ++level)
            place = place.parent_path();
        const auto depth = std::distance(stored.begin(), stored.end());
        const auto skipped = std::max<ptrdiff_t>(depth - alias.levelsDown, 0);
        for (auto part = std::next(stored.begin(), skipped); part != stored.end(); ++part)
            place /= *part;
        places.push_back(place);
    }
    if (!alias.path.empty())
        places.push_back(fs::path("/") / alias.mountPoint / stored);
    places.push_back(folder / stored.filename());
    return places;
}

std::string DecodePercents(std::string_view text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t byte = 0;
        const char* digits = text.data() + i + 1;
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2 && byte != 0) {
            decoded += static_cast<char>(byte);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::vector<fs::path> PlacesOfUrl(std::string_view url, const fs::path& folder)
{
    for (const std::string_view scheme : {"file://localhost/", "file:///", "file:/"}) {
        if (url.starts_with(scheme)) {
            url.remove_prefix(scheme.size() - 1);
            break;
        }
    }
    const bool namesHostOrScheme = url.starts_with("//") || url.find(':') < url.find('/');
    if (url.size() > kLongestPath || namesHostOrScheme)
        return {};
    const fs::path path = DecodePercents(url);
    return {folder / path, folder / path.filename()};
}

DataReference ReadDataReference(const Atom& entry, const fs::path& folder)
{
    ByteReader reader(entry.body);
    if (reader.Flags() & kSelfReferenceFlag)
        return {};

    std::vector<fs::path> places;
    if (entry.type == MakeFourCC("alis")) {
        places = PlacesOf(ReadAlias(reader), folder);
    } else if (entry.type == MakeFourCC("url ")) {
        const std::string url = DecodeStoredText(reader.Rest());
        if (url.empty())
            return {};
        places = PlacesOfUrl(url, folder);
    }
    if (places.empty())
        return {.isLocal = false};
    const auto found = std::ranges::find_if(places, IsRegularFile);
    return {false, (found != places.end() ? *found : places.front()).lexically_normal()};
}

} // namespace

std::vector<DataReference> ReadDataReferences(Bytes dref, const fs::path& folder)
{
    ByteReader reader(dref);
    reader.Version();
    // A description names its reference by a 16-bit number.
    const size_t count = std::min<size_t>(reader.Count(kSmallestReference), UINT16_MAX);

    std::vector<DataReference> references;
    AtomWalker walker(reader.Rest());
    for (auto entry = walker.Next(); entry && references.size() < count; entry = walker.Next())
        references.push_back(ReadDataReference(*entry, folder));
    return references;
}

} // namespace QT
