// Writes resource packs, and opens one for the length of a test.
#pragma once

#include "tests/support/Scratch.h"

#include <vector>

struct PackEntry
{
    std::string type;
    std::string name;
    std::string data;
};

std::string MakePack(const std::vector<PackEntry>& entries);
/// `rows` are the stored bytes: bottom row first, blue first.
std::string MakePackImage(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                          const std::string& rows);
/// One of Debian's DejaVu fonts, like "DejaVuSans-Bold".
std::string ReadFontFile(const std::string& name);

/// The process's pack for as long as it lives.
class TestPack
{
public:
    explicit TestPack(const std::string& bytes);
    ~TestPack();

    std::string Path() const { return mFolder / "pack"; }

    bool mOpened = false;

private:
    Testing::ScratchFolder mFolder;
};
