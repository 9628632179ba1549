// Reads user data, which is named by four characters, and keyed metadata, which is named by text.
#include "platform/container/atoms/StoredText.h"
#include "platform/container/reading/Readers.h"

namespace QT {
namespace {

constexpr uint8_t kCopyrightSign = 0xA9; ///< opens the names of user-data items that hold text
constexpr uint32_t kUtf8Type = 1;

std::optional<KeyedItem> ReadItemData(Bytes item)
{
    ByteReader reader = OpenAtom(item, {MakeFourCC("data")});
    const uint32_t type = reader.U32();
    reader.Skip(4); // locale
    if (!reader.Ok())
        return std::nullopt;
    return KeyedItem{type == kUtf8Type, reader.Rest()};
}

std::vector<Bytes> ReadKeys(ByteReader reader)
{
    reader.Skip(8); // version, count
    std::vector<Bytes> keys;
    AtomWalker walker(reader.Rest());
    while (const auto key = walker.Next())
        keys.push_back(key->body);
    return keys;
}

void ReadMeta(ByteReader body, MovieData& movie)
{
    // MP4 files put a version word before the children, where others have the first child's size.
    if (ByteReader(body).U32() == 0)
        body.Version();
    const std::vector<Bytes> keys = ReadKeys(OpenAtom(body.Rest(), {MakeFourCC("keys")}));

    AtomWalker walker(OpenAtom(body.Rest(), {MakeFourCC("ilst")}).Rest());
    while (const auto atom = walker.Next()) {
        const auto item = ReadItemData(atom->body);
        if (item && keys.empty()) {
            movie.userData.emplace(atom->type, item->value);
        } else if (item && atom->type >= 1 && atom->type <= keys.size()) {
            const Bytes key = keys[atom->type - 1];
            movie.keyedItems.emplace(std::string(key.begin(), key.end()), *item);
        }
    }
}

void ReadUserData(ByteReader body, MovieData& movie)
{
    AtomWalker walker(body.Rest());
    while (const auto atom = walker.Next()) {
        if (atom->type == MakeFourCC("meta"))
            ReadMeta(ByteReader(atom->body), movie);
        else if (atom->type >> 24 == kCopyrightSign)
            movie.userData.emplace(atom->type, UserDataText(atom->body));
        else
            movie.userData.emplace(atom->type, atom->body);
    }
}

constexpr AtomReader<MovieData> kMetadataReaders[] = {
    {MakeFourCC("udta"), ReadUserData},
    {MakeFourCC("meta"), ReadMeta},
};

} // namespace

void ReadMetadata(Bytes atoms, MovieData& movie)
{
    ReadChildren(atoms, kMetadataReaders, movie);
}

} // namespace QT
