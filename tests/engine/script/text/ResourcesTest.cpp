/*
 * Checks how a resource pack is read, from lookup by name and image conversion to damaged bytes,
 * and how the style manager follows the open pack and its settings. The pack tests build their
 * bytes in memory and hand them to TestPack, which writes them to a file and opens it as the
 * process's pack. Lookups then go through GetResourcePack. The style manager takes its fonts from
 * the same pack, so opening another one changes them.
 */
#include "engine/script/text/fonts/CUlFont.h"
#include "engine/script/text/resources/CUlResourceFile.h"
#include "engine/script/text/resources/CUlStyleManager.h"
#include "engine/settings/global/CUlGlobalSettings.h"
#include "tests/engine/script/text/TestPack.h"

#include <gtest/gtest.h>

namespace {

std::string RowOf(const CUlSimpleFrameBuffer& image, uint32_t y)
{
    // The length is given explicitly, as pixel bytes may contain zeros.
    return {reinterpret_cast<const char*>(image.GetConstRows()[y]), image.GetWidth() * 4};
}

TEST(ResourcePack, ImagesBecomeRGBAAndFindTheirCompanions)
{
    // The stored ghijkl is the second row, hence the top of the image, and turns from blue first
    // into ihg and lkj with an alpha of 0xFF added. The two dots pad a row of 6 bytes to 8. At
    // four bytes a pixel the stored alpha is kept: efgh becomes gfeh.
    const TestPack pack(MakePack({{"JPEG", "Icon", MakePackImage(2, 2, 0x103, "abcdef..ghijkl..")},
                                  {"SBMP", "icon@2x", MakePackImage(1, 2, 4, "abcdefgh")},
                                  {"SBMP", "_notfound", MakePackImage(1, 1, 4, "none")}}));
    CUlResourceFile& resources = *GetResourcePack();
    const CUlSimpleFrameBuffer& icon = *resources.GetImageOrNotFound("ICON");
    EXPECT_EQ(RowOf(icon, 0), "ihg\xFFlkj\xFF");
    // The literal is split because f, e and d are hexadecimal digits and would otherwise be read
    // as part of the escape.
    EXPECT_EQ(RowOf(icon, 1), "cba\xFF"
                              "fed\xFF");
    EXPECT_EQ(icon.GetChannelOrder(), ChannelOrder::RGB);
    EXPECT_EQ(icon.GetProperties().GetString("Internal.FromResources"), "1");
    EXPECT_FALSE(icon.IsHighResolution());

    const CUlSimpleFrameBuffer* large = icon.GetHighResolutionCompanion();
    ASSERT_EQ(large, resources.GetImage("Icon@2X"));
    EXPECT_TRUE(large->IsHighResolution());
    EXPECT_EQ(RowOf(*large, 0), "gfeh");
    EXPECT_EQ(resources.GetImage("other"), nullptr);
    EXPECT_EQ(RowOf(*resources.GetImageOrNotFound("other"), 0), "none");
    EXPECT_EQ(resources.GetFont("Icon"), nullptr);
}

TEST(ResourcePack, ABlockEndsWhereTheNextEntryBegins)
{
    const std::string longName(32, 'n');
    // The first four bytes of a block don't count towards its size: 9 bytes give 5, and a block of
    // 2 gives 0. The first entry of a name wins regardless of case, yet the dropped one still
    // marks where A ends. The name of 32 characters is found by its first 31.
    const TestPack pack(MakePack({{"DATA", "A", "....first"},
                                  {"TEXT", "a", "....dropped"},
                                  {"DATA", "Short", ".."},
                                  {"DATA", longName, "....last"}}));
    const CUlResourceFile& resources = *GetResourcePack();
    EXPECT_EQ(resources.GetDataSize("a"), 5u);
    EXPECT_EQ(resources.GetDataSize("Short"), 0u);
    EXPECT_EQ(resources.GetDataSize(longName.substr(1)), 4u);
    EXPECT_EQ(resources.GetDataSize("missing"), 0u);
    char buffer[8] = "";
    // The size asked for must match exactly, and a missing entry fails even for a size of 0.
    EXPECT_FALSE(resources.ReadData(buffer, 6, "A"));
    EXPECT_FALSE(resources.ReadData(buffer, 0, "missing"));
    EXPECT_TRUE(resources.ReadData(buffer, 5, "A"));
    EXPECT_STREQ(buffer, "first");
}

TEST(ResourcePack, DamageIsContained)
{
    const std::string sound = MakePack({{"DATA", "A", "....aa"}, {"DATA", "B", "....bbb"}});
    const auto patched = [&](size_t at, const char* bytes) {
        return std::string(sound).replace(at, strlen(bytes), bytes);
    };
    // In turn: a wrong first letter, 101 in place of 100, 11 bytes of a 12 byte header, 51 bytes
    // where the first entry ends at 52, and a table without entries.
    for (const std::string& bytes : {patched(0, "X"), patched(4, "\x65"), sound.substr(0, 11),
                                     sound.substr(0, 51), MakePack({})}) {
        const TestPack pack(bytes);
        EXPECT_FALSE(pack.mOpened);
        EXPECT_FALSE(OpenResourcePack(pack.Path()));
    }

    // The header takes 12 bytes, the first entry 40, and the second's type and name 36.
    constexpr size_t kSecondOffset = 88;
    // The whole pack has 105 bytes, with A at 92 and B at 98. If B starts at 1, A would end before
    // its start and gets 0, while B runs to the end: 105 - 1 - 4 = 100. If B lies past the end, A
    // takes the rest: 105 - 92 - 4 = 9.
    const std::tuple<std::string, uint32_t, uint32_t> sizes[] = {
        {sound.substr(0, 60), 0, 0},
        {patched(kSecondOffset, "\x01"), 0, sound.size() - 5},
        {patched(kSecondOffset, "\xFF\xFF\xFF\xFF"), 9, 0}};
    for (const auto& [bytes, first, second] : sizes) {
        const TestPack pack(bytes);
        EXPECT_EQ(GetResourcePack()->GetDataSize("A"), first);
        EXPECT_EQ(GetResourcePack()->GetDataSize("B"), second);
    }

    // In turn: one byte too few, two bytes per pixel, a width whose product with 4 wraps round to
    // 4 in 32 bits and so matches the data, a width of zero, a claim of 10.8 billion bytes, and a
    // header cut short.
    for (const std::string& data :
         {MakePackImage(2, 1, 4, "1234567"), MakePackImage(1, 1, 2, "1234"),
          MakePackImage(0x40000001, 1, 4, "1234"), MakePackImage(0, 0xFFFFFFFF, 4, ""),
          MakePackImage(60000, 60000, 3, "1234"), std::string("short")}) {
        const TestPack pack(MakePack({{"FONT", "F", "no font"}, {"SBMP", "I", data}}));
        EXPECT_EQ(GetResourcePack()->GetImage("I"), nullptr);
        EXPECT_EQ(GetResourcePack()->GetFont("F"), nullptr);
    }
}

TEST(StyleManager, ItsFontsAreThoseOfTheOpenPack)
{
    const CUlStyleManager& styles = CUlStyleManager::Instance();
    EXPECT_EQ(styles.GetRegularFont(), nullptr);
    const TestPack first(MakePack({{"FONT", "DejaVuSans", ReadFontFile("DejaVuSans")},
                                   {"FONT", "DejaVuSans-Bold", ReadFontFile("DejaVuSans-Bold")}}));
    CUlFont* regular = styles.GetRegularFont();
    // Opening the same path again must leave the fonts alive, since regular is used after it.
    EXPECT_TRUE(OpenResourcePack(first.Path()));
    EXPECT_EQ(styles.GetObliqueFont(), regular);
    const int32_t width = regular->MeasureText("illicit", 20).x;
    EXPECT_GT(styles.GetBoldFont()->MeasureText("illicit", 20).x, width);

    const TestPack second(MakePack({{"FONT", "DejaVuSans", ReadFontFile("DejaVuSansMono")}}));
    EXPECT_GT(styles.GetRegularFont()->MeasureText("illicit", 20).x, width);
    // Both destructors close once more after this, so closing has to work with no pack open.
    CloseResourcePack();
    EXPECT_EQ(styles.GetBoldFont(), nullptr);
}

TEST(StyleManager, ReadsItsSettingsAndTellsOfChanges)
{
    struct Listener : IUlStyleAwareObject
    {
        void OnStyleChanged(uint32_t code) override { codes.push_back(code); }
        std::vector<uint32_t> codes;
    } listener;
    const Testing::ScratchFolder folder;
    const Kestrine::CUlGlobalSettings settings(folder.Path().string() + "\\",
                                               folder.Path().string() + "\\");
    settings.GetUserSettings().SetDouble("ColorTransforms.PrinterLights.PointsPerFStop.Blue", 12);
    settings.GetUserSettings().SetDouble("ColorTransforms.PrinterLights.CodeValuesPerFStop.Green",
                                         93);
    CUlStyleManager styles(settings.GetUserSettings());
    EXPECT_EQ(styles.GetPointsPerFStop(5, false), 12);
    EXPECT_EQ(styles.GetPointsPerFStop(1, true), 88);

    CUlSimpleFrameBuffer* first = nullptr;
    CUlSimpleFrameBuffer* second = nullptr;
    const auto creates = [&](uint8_t variant) {
        bool created = false;
        EXPECT_TRUE(styles.GetColorWheelBitmaps({1, 2, 6, 5}, variant, first, second, created));
        return created;
    };
    EXPECT_TRUE(creates(0));
    EXPECT_NE(first, second);
    EXPECT_EQ(second->GetExtent(), (CUlRect{0, 0, 5, 3}));
    EXPECT_TRUE(creates(1));

    styles.Register(&listener);
    // Red points up from the start, so this changes nothing: no code is sent, and the bitmaps of
    // variant 0 are still kept beside those of variant 1. The change to false sends 258 and makes
    // new bitmaps necessary.
    styles.SetRedPointsUp(true);
    EXPECT_FALSE(creates(0));
    styles.SetRedPointsUp(false);
    EXPECT_TRUE(creates(0));
    styles.NotifyLutsChanged();
    styles.Unregister(&listener);
    styles.Unregister(&listener);
    styles.NotifyLutsChanged();
    EXPECT_EQ(listener.codes, (std::vector<uint32_t>{258, 260}));
}

} // namespace
