// A resource pack: one file with named images, fonts and blocks of data (docs/formats.md). The
// table is read at once, and each resource when it is first asked for.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/threads/CUlMutex.h"

class CUlFont;
class CUlSimpleFrameBuffer;

/// Any thread may ask for resources. Names ignore case. Images and fonts belong to the pack, and
/// are null when they are missing or cannot be read.
class CUlResourceFile
{
public:
    static constexpr const char* kDefaultFont = "DejaVuSans";

    /// A file that cannot be read gives an empty pack.
    explicit CUlResourceFile(const CUlString& path);
    ~CUlResourceFile();

    const CUlString& GetPath() const { return mPath; }
    bool HasResources() const;

    /// RGBA, with the image "NAME@2X", if there is one, as its high-resolution companion.
    CUlSimpleFrameBuffer* GetImage(const CUlString& name);
    /// The image "_notfound" stands in for a missing one.
    CUlSimpleFrameBuffer* GetImageOrNotFound(const CUlString& name);
    /// The default font stands in for a missing one.
    CUlFont* GetFont(const CUlString& name);

    /// 0 when the block is missing.
    uint32_t GetDataSize(const CUlString& name) const;
    /// The first `count` bytes of a block; false when it has fewer.
    bool ReadData(void* buffer, uint32_t count, const CUlString& name) const;

private:
    struct SResource;

    void ReadTable();
    /// Null when the name is taken.
    SResource* AddResource(std::string_view type, std::string_view name, uint64_t offset);

    CUlString mPath;
    CUlDeletingIndex<SResource> mFonts;
    CUlDeletingIndex<SResource> mImages;
    CUlDeletingIndex<SResource> mData;
    CUlMutex mMutex; ///< guards loading
};

// The process's pack. Opening another or closing it ends the life of its images and fonts, so
// neither may happen while anyone uses them.

/// Null while none is open.
CUlResourceFile* GetResourcePack();
/// True when the pack holds resources. The path of the open pack keeps that pack.
bool OpenResourcePack(const CUlString& path);
void CloseResourcePack();
