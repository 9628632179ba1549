/*
 * Builds the bytes of a resource pack and keeps one open for the lifetime of an object.
 */
#include "tests/engine/script/text/TestPack.h"

#include "engine/script/text/resources/CUlResourceFile.h"

namespace {

std::string Word(size_t value)
{
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

} // namespace

std::string MakePack(const std::vector<PackEntry>& entries)
{
    std::string table = "ULRF" + Word(100) + Word(entries.size());
    std::string data;
    for (PackEntry entry : entries) {
        // Zeros fill the name field, or the name is cut. With a type of four characters an entry
        // has 4 + 32 + 4 = 40 bytes, on which the offsets rely.
        entry.name.resize(32);
        // Offsets count from the start of the file: with two entries the first is 12 + 80 = 92.
        table += entry.type + entry.name + Word(12 + 40 * entries.size() + data.size());
        data += entry.data;
    }
    return table + data;
}

std::string MakePackImage(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                          const std::string& rows)
{
    return Word(width) + Word(height) + Word(bytesPerPixel) + rows;
}

std::string ReadFontFile(const std::string& name)
{
    return Testing::ReadFile(DEJAVU_FOLDER "/" + name + ".ttf");
}

TestPack::TestPack(const std::string& bytes)
{
    Testing::WriteFile(Path(), bytes);
    mOpened = OpenResourcePack(Path());
}

TestPack::~TestPack()
{
    // This runs before mFolder is destroyed.
    CloseResourcePack();
}
