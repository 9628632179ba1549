#include "engine/foundation/log/CUlLog.h"
#include "engine/foundation/system/SettingsHooks.h"
#include "engine/foundation/text/CUlLocalization.h"
#include "tests/support/Scratch.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

class Localization : public testing::Test
{
protected:
    bool Load(std::string_view bytes)
    {
        Testing::WriteFile(mFolder / "texts", bytes);
        return mTexts.LoadTranslations((mFolder / "texts").string());
    }

    CUlString Expand(CUlString text)
    {
        mTexts.TranslateQuotedKeys(text);
        return text;
    }

    Testing::ScratchFolder mFolder;
    CUlLocalization mTexts;
};
using LocalizationThreads = Localization;

template <class Unit>
std::string ToBytes(const Unit* text, bool bigEndian)
{
    std::string bytes;
    for (; *text; ++text)
        for (size_t i = 0; i < sizeof(Unit); ++i)
            bytes += static_cast<char>(*text >> 8 * (bigEndian ? sizeof(Unit) - 1 - i : i));
    return bytes;
}

TEST_F(Localization, TheFirstDefaultServesAPathUntilAFileIsLoaded)
{
    EXPECT_EQ(mTexts.TranslateKeyString("no key=x"), "no key=x");
    EXPECT_EQ(mTexts.TranslateKeyString("$$$/A"), "$$$/A");
    EXPECT_EQ(mTexts.TranslateKeyString("$$$/A=one=1"), "one=1");
    EXPECT_EQ(mTexts.TranslateKeyString("$$$/a=two"), "one=1");

    ASSERT_TRUE(Load("# note\r\n$$$/A=old\n\n \"$$$/a=\\x41\\xZZ\\q\\t\\\"\\\\n\\\" \r\n"));
    EXPECT_FALSE(Load("abc"));
    EXPECT_EQ(mTexts.TranslateKeyString("$$$/A=one=1"), "Aq\t\"\\n\\");
}

TEST(LocaleFallback, FrenchAndSpanishHaveTheirOwnOthersGoToEnglish)
{
    const std::pair<const char*, const char*> cases[] = {{"fr_CA", "fr_FR"}, {"FR_ma", "fr_FR"},
                                                         {"es_mx", "es_ES"}, {"fr_FR", "en_US"},
                                                         {"de_DE", "en_US"}, {"", "en_US"}};
    for (const auto& [locale, fallback] : cases)
        EXPECT_EQ(GetFallbackLocale(locale), fallback) << locale;
}

TEST_F(Localization, ReadsEveryEncoding)
{
    const std::string files[] = {
        "\uFEFF$$$/A=ä\U0001F600", ToBytes(u"\uFEFF$$$/A=ä\U0001F600", false) + "!",
        ToBytes(u"\uFEFF$$$/A=ä\U0001F600", true), ToBytes(U"\uFEFF$$$/A=ä\U0001F600", false),
        ToBytes(U"\uFEFF$$$/A=ä\U0001F600", true)};
    for (const std::string& bytes : files) {
        ASSERT_TRUE(Load(bytes));
        EXPECT_EQ(mTexts.TranslateKeyString("$$$/A=x"), "ä\U0001F600");
    }
}

TEST_F(Localization, RefusesChangedOrAddedPlaceholdersAndLogsOnce)
{
    static struct : CUlLog
    {
        void WriteText(const char* line) override { text += line; }
        CUlString text;
    } log;
    const SettingsHooks previous = SetSettingsHooks({.getLog = []() -> CUlLog* { return &log; }});

    const struct
    {
        CUlString original, translation;
        bool accepted;
    } cases[] = {{"Frame %d of %d", "%D von %d", true},
                 {"%d of %s", "%d", true},
                 {"50 % done, %d", "50 % fertig, %d", true},
                 {"All", "100%", true},
                 {"%d of %d", "%s von %d", false},
                 {"%d", "%d %s", false},
                 {"None", "%n", false},
                 {"50 % done", "50 %s", false}};
    for (const auto& c : cases) {
        log.text.Empty();
        EXPECT_TRUE(Load("$$$/Key=" + c.translation));
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(mTexts.TranslateKeyString("$$$/Key=" + c.original),
                      c.accepted ? c.translation : c.original);
        EXPECT_EQ(log.text.Count('$'), c.accepted ? 0u : 3u) << c.translation;
        EXPECT_EQ(log.text.Contains("Format string mismatch in: $$$/Key"), !c.accepted);
    }
    SetSettingsHooks(previous);
}

TEST_F(Localization, ExpandsQuotedKeysWithoutLooping)
{
    ASSERT_TRUE(Load("$$$/Outer=<\"$$$/Inner=in\">\n$$$/Self=<\"$$$/Self=s\">\n"));
    EXPECT_EQ(Expand(R"(a "$$$/Q=\"q\"" "$$$/B=b\\" "$$$/Open=c)"), R"(a "q" b\\ "$$$/Open=c)");
    EXPECT_EQ(Expand(R"("$$$/Outer=o""$$$/Outer=o")"), "<in><in>");
    EXPECT_EQ(Expand(R"("$$$/Self=s")"), R"(<"$$$/Self=s">)");

    EXPECT_EQ(MakeLocalizedFileNameKey("\\a\\b.look"), R"("$$$/LocalizedFileNames/b.look=b.look")");
    EXPECT_EQ(MakeLocalizedFolderNameKey("\\a\\b"), R"("$$$/LocalizedFolderNames/b=b")");
    EXPECT_EQ(MakeLocalizedFileNameKey("\\a\\"), "");
}

TEST_F(Localization, KeysThatQuoteOneAnotherDoNotExplode)
{
    CUlString keys;
    for (int i = 0; i < 30; ++i)
        keys += "\"$$$/A=" + CUlString::FromInt(i) + '"';
    ASSERT_TRUE(Load("$$$/A=<" + keys + '>'));
    EXPECT_LT(Expand("\"$$$/A=x\"").GetLength(), 100 * keys.GetLength());
}

TEST_F(LocalizationThreads, LookupsSurviveReloads)
{
    std::jthread reader([this] {
        for (int i = 0; i < 2000; ++i)
            EXPECT_THAT(mTexts.TranslateKeyString("$$$/A=one"), testing::AnyOf("one", "eins"));
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(Load("$$$/A=eins"));
}

} // namespace
