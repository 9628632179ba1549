/*
 * Checks that a LUT survives being written to XML and read back, and that the process-wide
 * LutCache shares tables between LUTs without letting one user disturb another. The XML tests
 * build a group as text, read it with Read and compare entries or the text written again. The
 * cache tests write small files, load them under a set budget and tell sharing from copying by
 * table addresses, IsShared and the total of cached bytes. Budget and cache are global, so the
 * fixture sets them before each test and empties them afterwards.
 */
#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/xml/CUlXMLFile.h"
#include "engine/look/lut/LutCache.h"
#include "engine/look/lut/LutXml.h"
#include "engine/settings/global/CUlGlobalSettings.h"
#include "tests/engine/look/lut/LutFixtures.h"
#include "tests/support/Scratch.h"

#include <thread>

using namespace Kestrine;
using namespace LutFixtures;

namespace {

// An entry takes 16 bytes, that is four floats.
constexpr uint64_t kCubeBytes = 16 * kCubeSize * kCubeSize * kCubeSize;

std::string Written(const CUl3DLUT& lut, uint32_t indent = 0)
{
    CUlString text;
    WriteLutXml(lut, text, indent);
    return text.GetText();
}

std::unique_ptr<CUl3DLUT> Read(const std::string& group)
{
    CUlXMLFile xml;
    bool isEndTag = false;
    xml.Open("<lut>" + group + "</lut>", false);
    xml.NextTag(isEndTag);
    auto lut = ReadLutXml(xml);
    // A successful read must have consumed the closing tag of the enclosing element, so that a
    // caller can go on behind it. A refused group may stop anywhere.
    EXPECT_TRUE(!lut || xml.GetDepth() == 0);
    return lut;
}

// The data holds 32 hexadecimal digits for each of the two entries. The damaged groups below are
// made from this text, so a change here must keep the pieces that they replace.
const std::string kCurveGroup = "  <is3d>\"0\"</is3d>\n"
                                "  <size>\"2\"</size>\n"
                                "  <min>\"-0.5,0,0\"</min>\n"
                                "  <max>\"1,1,1\"</max>\n"
                                "  <data>\"000000000000003F000000C00000803F"
                                "0000803F0000803F0000803F0000803F\"</data>\n";

TEST(LutXml, WritesTheTableAsHexadecimalFloats)
{
    EXPECT_EQ(Written(Parse("LUT_1D_SIZE 2\nDOMAIN_MIN -.5 0 0\n0 .5 -2\n1 1 1"), 2), kCurveGroup);
}

TEST(LutXml, RestoresACubeWithItsShaperAndName)
{
    CUl3DLUT lut = Parse(IntegerMesh("0 16 64 256 1023"));
    // The name holds markup characters and a literal entity, so escaping too little or unescaping
    // twice would change it.
    lut.SetName("12\" <R&D> &amp;");
    // An unknown element ahead of the group is skipped with its content. Its inner size of 9 must
    // not be taken for the size of the table.
    const auto read = Read("<new><size>9</size></new>" + Written(lut));
    ASSERT_TRUE(read && read->GetSubLut());
    EXPECT_EQ(read->GetName(), lut.GetName());
    EXPECT_EQ(Entries(*read), Entries(lut));
    EXPECT_EQ(Entries(*read->GetSubLut()), Entries(*lut.GetSubLut()));
    EXPECT_EQ(Written(*read), Written(lut));
}

TEST(LutXml, RefusesADamagedGroup)
{
    const std::string subLut = "<sublut>" + kCurveGroup + "</sublut>";
    // The intact group with one inner table must be readable, so that the refusals below come from
    // the damage.
    ASSERT_TRUE(Read(kCurveGroup + subLut));
    std::string endless;
    for (int i = 0; i < 100'000; ++i)
        endless += "<sublut>";
    // The data is cut to an odd number of digits or given a digit that is not hexadecimal. A size
    // of 1 is refused although its data has the right length. The inner table may occur once and
    // not empty, and the endless nesting must end in a refusal and not in a stack overflow.
    const std::string groups[] = {
        Replaced(kCurveGroup, "3F\"", "3\""),
        Replaced(kCurveGroup, "3F\"", "3G\""),
        Replaced(kCurveGroup, "\"0\"", "\"maybe\""),
        Replaced(kCurveGroup, "1,1,1", "1,1"),
        Replaced(kCurveGroup, "</size>", "</wrong>"),
        "<size>1</size><data>0000803F0000803F0000803F0000803F</data>",
        "<is3d>1</is3d><size>257</size>",
        kCurveGroup + subLut + subLut,
        kCurveGroup + "<sublut></sublut>",
        endless,
    };
    for (const std::string& group : groups)
        EXPECT_EQ(Read(group), nullptr) << "group " << &group - groups;
}

class CachedLuts : public testing::Test
{
protected:
    // There is room for exactly two cubes, which the tests on eviction count on.
    void SetUp() override { LutCache::SetCacheBudget(2 * kCubeBytes); }
    void TearDown() override
    {
        // Tables still in use stay counted at a budget of 0, so a total of 0 also shows that the
        // test left no user of a cached table behind.
        LutCache::SetCacheBudget(0);
        EXPECT_EQ(LutCache::GetTotalBytes(), 0u);
    }

    CUlString Write(const char* name, const std::string& text = KeywordCube())
    {
        Testing::WriteFile(mFolder / name, text);
        return FromNativePath((mFolder / name).string());
    }

    // A failed load shows as a size of 0 in the returned LUT, since the result of LoadFromFile is
    // not passed on.
    static CUl3DLUT Load(const CUlString& path, bool upsample = false,
                         ELutKind kind = ELutKind::Any)
    {
        CUl3DLUT lut;
        lut.LoadFromFile(path, upsample, kind);
        return lut;
    }

    Testing::ScratchFolder mFolder;
};

TEST_F(CachedLuts, AreFoundByNameInTheLutFolders)
{
    CUlGlobalSettings& settings = CUlGlobalSettings::Instance();
    // The settings are shared by the whole process, so the folder is put back at the end.
    const CUlString before = settings.GetFirstLutFolder();
    Write("film/Warm.zqr", BinaryRecord());
    settings.SetFirstLutFolder(FromNativePath(mFolder.Path().string()));
    // The search ignores case and extension and goes into subfolders: warm.cube finds
    // film/Warm.zqr.
    const CUl3DLUT lut = Load("warm.cube");
    EXPECT_EQ(lut.GetSize(), kCubeSize);
    EXPECT_TRUE(lut.GetName().EndsWith("Warm.zqr", true));
    EXPECT_EQ(Load("cold.cube").GetSize(), 0u);
    settings.SetFirstLutFolder(before);
}

TEST_F(CachedLuts, ShareATableWhileTheBudgetAllows)
{
    const CUlString a = Write("a.cube"), b = Write("A.cube"), c = Write("c.cube");
    // The LUT itself is gone after this line, but the cache keeps its table, so the address cannot
    // be reused and stays fit for comparison.
    const float* tableOfA = Load(a).GetTable();
    EXPECT_NE(Load(b).GetTable(), tableOfA);
    // With a and b the budget is used up. The newcomer gets a table of its own and pushes nothing
    // out, as the next line confirms.
    EXPECT_FALSE(Load(c).IsShared());
    EXPECT_EQ(Load(a).GetTable(), tableOfA);

    LutCache::SetCacheBudget(kCubeBytes); // b is the less recently used
    EXPECT_FALSE(Load(b).IsShared());
    CUl3DLUT user = Load(a);
    EXPECT_EQ(user.GetTable(), tableOfA);
    // Asking for the hash must not detach the LUT from the shared table, which the total below
    // would show.
    user.GetHash();

    LutCache::SetCacheBudget(0);
    CUl3DLUT copy = user;
    user.Clear();
    // The copy still uses the table, so it stays counted despite the budget of 0. Renaming the
    // copy gives it a table of its own, and with its last user gone the shared one is dropped.
    EXPECT_EQ(LutCache::GetTotalBytes(), kCubeBytes);
    copy.SetName("renamed");
    EXPECT_EQ(LutCache::GetTotalBytes(), 0u);
    EXPECT_EQ(Entries(copy), Entries(Parse(KeywordCube())));
}

TEST_F(CachedLuts, AChangedFileIsReadAgainAndTheOldTableStaysValid)
{
    const CUlString path = Write("a.cube");
    const CUl3DLUT old = Load(path);
    Write("a.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1");
    // Two writes in quick succession could carry the same file time, so the time is moved on by an
    // hour to make the change certain to be seen.
    last_write_time(mFolder / "a.cube",
                    last_write_time(mFolder / "a.cube") + std::chrono::hours(1));

    EXPECT_EQ(Load(path).GetSize(), 2u);
    // Two entries of 16 bytes: the old cube has left the count although a LUT still holds it.
    EXPECT_EQ(LutCache::GetTotalBytes(), 32u);
    LutCache::PurgeCache();
    EXPECT_EQ(LutCache::GetTotalBytes(), 0u);
    EXPECT_EQ(Entries(old), Entries(Parse(KeywordCube())));
    EXPECT_TRUE(Load(path).IsShared());
}

TEST_F(CachedLuts, AHitStillHeedsTheCallersWishes)
{
    const CUlString path = Write("a.lut", TenBitCube(true));
    ASSERT_TRUE(Load(path).IsShared());
    // The entry was stored by a plain load. Upsampling and the wanted kind must be applied on a
    // hit as well, so the cube grows to 8 or is refused as not 1D.
    EXPECT_EQ(Load(path, true).GetSize(), 8u);
    EXPECT_EQ(Load(path, false, ELutKind::Only1D).GetSize(), 0u);
}

TEST_F(CachedLuts, AGroupSharesATableThroughItsHashLine)
{
    const std::string group =
        Written(Parse(KeywordCube())) + "<sublut>" + kCurveGroup + "</sublut>";
    {
        // This LUT must be gone before the cache is purged below, hence the inner block.
        const auto first = Read(group);
        const std::string hashLine = fmt::format("<hash>{}</hash>", first->GetHashText().View());
        EXPECT_TRUE(first->IsShared());
        // A second reading of the full text keeps its own table, while the hash line alone leads
        // to the stored one.
        EXPECT_FALSE(Read(group)->IsShared());
        EXPECT_EQ(Read(hashLine)->GetTable(), first->GetTable());
        // An unknown hash is no failure when the data follows it.
        EXPECT_EQ(Read("<hash>00</hash>" + kCurveGroup)->GetSize(), 2u);
    }
    LutCache::PurgeCache(); // the cube's entry is the last user of the shaper's
    EXPECT_EQ(LutCache::GetTotalBytes(), 0u);
}

using CachedLutsOnThreads = CachedLuts;

TEST_F(CachedLutsOnThreads, StayIntactWhileOthersLoadAndEvict)
{
    const std::array paths{Write("a.cube"), Write("b.cube"), Write("c.cube")};
    const std::vector<float> expected = Entries(Parse(KeywordCube()));
    // Declared after the paths and the expected entries, so the threads are joined before what
    // they refer to is destroyed.
    std::vector<std::jthread> threads;
    for (size_t thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (size_t round = 0; round < 60; ++round) {
                CUl3DLUT lut = Load(paths[(thread + round) % paths.size()]);
                // The budget cycles through none, one and two cubes, so entries are evicted while
                // other threads load them.
                LutCache::SetCacheBudget(round % 3 * kCubeBytes);
                EXPECT_EQ(Entries(lut), expected);
                // Writing must first detach the LUT. If the 5 landed in a shared table, another
                // thread would find it among its entries.
                lut.EditTable()[0] = 5;
            }
        });
    }
}

} // namespace
