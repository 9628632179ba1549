/*
 * Reads a pack's table of names and offsets when constructed, and the contents later, on request.
 * The getters find a name in one of three indexes, open the file anew and read at the stored
 * offset. Loaded images and fonts are kept for the life of the pack, while data blocks are read
 * again on each call. The indexes do not change after construction, so lookups take no lock; the
 * mutex covers the filling in of images and fonts.
 */
#include "engine/script/text/resources/CUlResourceFile.h"

#include "engine/foundation/files/CUlFile.h"
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"
#include "engine/script/text/fonts/CUlFont.h"

struct CUlResourceFile::SResource
{
    /// A block that would end before it begins is empty.
    void EndAt(uint64_t end)
    {
        // With the offset 104, an end of 180 gives 76 and an end of 100 gives 0, where a plain
        // subtraction would wrap around.
        size = end > offset ? std::min<uint64_t>(end - offset, UINT32_MAX) : 0;
    }

    uint64_t offset = 0;
    uint32_t size = 0;
    // Null until first loaded. A failed load leaves it null, so the next request tries again.
    std::unique_ptr<CUlSimpleFrameBuffer> image;
    std::unique_ptr<CUlFont> font;
};

namespace {

constexpr std::string_view kMagic = "ULRF";
constexpr uint32_t kVersion = 100;
/// Bytes at the front of a data block that are not part of it.
constexpr uint32_t kDataPrefixSize = 4;
constexpr const char* kHighResolutionSuffix = "@2X";

struct SPackHeader
{
    char magic[4];
    uint32_t version;
    uint32_t entryCount;
};

struct SPackEntry
{
    char type[4];
    char name[32];
    uint32_t offset;
};

struct SImageHeader
{
    uint32_t width;
    uint32_t height;
    uint8_t bytesPerPixel;
    uint8_t unused[3];
};

// Records are read from the file straight into these structs, so padding or a changed member would
// shift every field after it.
static_assert(sizeof(SPackHeader) == 12 && sizeof(SPackEntry) == 40 && sizeof(SImageHeader) == 12);

std::unique_ptr<CUlResourceFile> gPack;

template <class Record>
bool ReadRecord(CUlFile& file, Record& record)
{
    return file.Read(&record, sizeof record) == sizeof record;
}

bool OpenAt(CUlFile& file, const CUlString& path, uint64_t offset)
{
    return file.Open(path) && offset <= file.GetSize() && file.Seek(offset) == offset;
}

std::unique_ptr<CUlSimpleFrameBuffer> LoadImage(const CUlString& path, uint64_t offset)
{
    CUlFile file;
    SImageHeader header;
    if (!OpenAt(file, path, offset) || !ReadRecord(file, header))
        return nullptr;
    const uint64_t size =
        CUlSimpleFrameBuffer::ComputeImageSize(header.width, header.height, header.bytesPerPixel);
    CUlSimpleFrameBuffer stored;
    // The size is held against what is left of the file before memory is allocated, so a header
    // that claims too many pixels costs nothing.
    if (size == 0 || size > file.GetSize() - file.GetPosition() ||
        !stored.Allocate(header.width, header.height, header.bytesPerPixel, false) ||
        file.Read(stored.GetData(), size) != size)
        return nullptr;

    auto image = std::make_unique<CUlSimpleFrameBuffer>();
    if (!stored.CopyToRGBA(*image, 255))
        return nullptr;
    // The stored pixels are in BGR order, and the copy is labelled so before it is converted.
    image->SetChannelOrder(ChannelOrder::BGR);
    image->ConvertToRGBOrder();
    image->GetProperties().SetValue(CUlValue("Internal.FromResources", true));
    return image;
}

} // namespace

CUlResourceFile::CUlResourceFile(const CUlString& path) : mPath(path)
{
    ReadTable();
}

CUlResourceFile::~CUlResourceFile() = default;

void CUlResourceFile::ReadTable()
{
    CUlFile file;
    SPackHeader header;
    // On any mismatch the indexes stay empty, which HasResources reports as false.
    if (!file.Open(mPath) || !ReadRecord(file, header) ||
        std::string_view(header.magic, sizeof header.magic) != kMagic || header.version != kVersion)
        return;

    // Sizes are not stored: a resource ends where the next entry's begins.
    SResource* unmeasured = nullptr;
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        SPackEntry entry;
        // A table that is cut short keeps the entries read so far.
        if (!ReadRecord(file, entry))
            return;
        // The pointer is still good after more entries were added, because the index holds each
        // resource by unique_ptr. A data entry at 100 followed by one at 180 starts at 104 and
        // gets 76 bytes.
        if (unmeasured)
            unmeasured->EndAt(std::min<uint64_t>(entry.offset, file.GetSize()));
        // A name that fills all 32 bytes has no terminator, so its last byte is given up for one.
        entry.name[sizeof entry.name - 1] = '\0';
        unmeasured = AddResource({entry.type, sizeof entry.type}, entry.name, entry.offset);
    }
    if (unmeasured)
        unmeasured->EndAt(file.GetSize());
}

CUlResourceFile::SResource* CUlResourceFile::AddResource(std::string_view type,
                                                         std::string_view name, uint64_t offset)
{
    // "JPEG" entries hold raw pixels too.
    auto& index = type == "JPEG" || type == "SBMP" ? mImages : type == "FONT" ? mFonts : mData;
    // The first entry of a name wins. The null makes ReadTable measure nothing for the duplicate,
    // whose offset has already ended the entry before it.
    if (index.Find(name))
        return nullptr;
    SResource& resource = index.Adopt(name, std::make_unique<SResource>());
    resource.offset = offset + (&index == &mData ? kDataPrefixSize : 0);
    return &resource;
}

bool CUlResourceFile::HasResources() const
{
    return !mFonts.IsEmpty() || !mImages.IsEmpty() || !mData.IsEmpty();
}

CUlSimpleFrameBuffer* CUlResourceFile::GetImage(const CUlString& name)
{
    SResource* resource = mImages.Find(name);
    if (!resource)
        return nullptr;
    const CUlMutexGuard guard(mMutex);
    // Tested under the lock, so two threads do not load the same image twice.
    if (!resource->image && (resource->image = LoadImage(mPath, resource->offset))) {
        if (name.EndsWith(kHighResolutionSuffix, false))
            resource->image->SetHighResolution(true);
        else
            resource->image->SetHighResolutionCompanion(GetImage(name + kHighResolutionSuffix));
    }
    return resource->image.get();
}

CUlSimpleFrameBuffer* CUlResourceFile::GetImageOrNotFound(const CUlString& name)
{
    CUlSimpleFrameBuffer* image = GetImage(name);
    return image ? image : GetImage("_notfound");
}

CUlFont* CUlResourceFile::GetFont(const CUlString& name)
{
    SResource* resource = mFonts.Find(name);
    // The default replaces a name that is not in the table, not a font that fails to load.
    if (!resource && !(resource = mFonts.Find(kDefaultFont)))
        return nullptr;
    const CUlMutexGuard guard(mMutex);
    if (!resource->font) {
        CUlFile file;
        std::vector<uint8_t> bytes;
        // Only a complete read creates the font; a failed allocation or a short read gives null.
        if (OpenAt(file, mPath, resource->offset) &&
            TryToAllocate([&] { bytes.resize(resource->size); }) &&
            file.Read(bytes.data(), bytes.size()) == bytes.size())
            resource->font = CUlFont::CreateFromMemory(std::move(bytes));
    }
    return resource->font.get();
}

uint32_t CUlResourceFile::GetDataSize(const CUlString& name) const
{
    const SResource* resource = mData.Find(name);
    return resource ? resource->size : 0;
}

bool CUlResourceFile::ReadData(void* buffer, uint32_t count, const CUlString& name) const
{
    const SResource* resource = mData.Find(name);
    CUlFile file;
    return resource && resource->size >= count && OpenAt(file, mPath, resource->offset) &&
           file.Read(buffer, count) == count;
}

CUlResourceFile* GetResourcePack()
{
    return gPack.get();
}

bool OpenResourcePack(const CUlString& path)
{
    // An open pack without resources does not count, so asking for its path again retries the
    // file.
    const bool isOpen = gPack && gPack->HasResources() &&
                        gPack->GetPath().Compare(path, CUlString::ECompare::Path) == 0;
    // The old pack is replaced even if the new file cannot be read, and an empty pack is then
    // open.
    if (!isOpen)
        gPack = std::make_unique<CUlResourceFile>(path);
    return gPack->HasResources();
}

void CloseResourcePack()
{
    gPack.reset();
}
