#include "engine/foundation/text/CUlString.h"
#include "engine/foundation/text/CommandLine.h"
#include "engine/foundation/time/CUlDateTime.h"
#include "tests/support/Scratch.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::Pointee;

CUlString WithSlashes(CUlString path)
{
    path.ReplaceChar('\\', '/');
    return path;
}

TEST(PathText, NormalisingNeverChangesWhatAPathMeans)
{
    const std::pair<CUlString, CUlString> cases[] = {{"C:/a/./b/../c", "C:/a/c"},
                                                     {"../a/b", "../a/b"},
                                                     {"/../a", "/a"},
                                                     {"a/../b", "b"},
                                                     {"C:/../a", "C:/a"},
                                                     {"C:a/../b", "C:b"},
                                                     {"a/../../b", "../b"},
                                                     {"./../a", "../a"},
                                                     {"../a/../../b", "../../b"},
                                                     {"a/././../b", "b"},
                                                     {"/a//../b", "/b"},
                                                     {"a/..//b", "b"},
                                                     {"a/../", "./"},
                                                     {"a/b../c", "a/b../c"},
                                                     {"//host/s/a/../b", "//host/s/b"}};
    for (auto [path, expected] : cases) {
        path.NormalizePath();
        EXPECT_FALSE(path.Contains('/'));
        EXPECT_EQ(WithSlashes(path), expected);
    }
}

TEST(PathText, RelativePaths)
{
    const struct
    {
        CUlString path, base;
        const char* expected; // Null when there is none.
    } cases[] = {{"C:\\a\\b\\c\\", "c:\\A\\x", "..\\b\\c"},
                 {"C:\\ab\\c", "C:\\a", "..\\ab\\c"},
                 {"C:\\a", "C:\\a\\", ""},
                 {"\\a", "\\a\\b\\c", "..\\.."},
                 {"\\a\\b", "\\x", "..\\a\\b"},
                 {"\\a\\b", "\\A", "..\\a\\b"},
                 {"\\\\h\\s\\a", "\\\\h\\s\\b", "..\\a"},
                 {"\\\\h\\s\\a", "\\\\h\\t", nullptr},
                 {"\\h\\s", "\\\\h\\s", nullptr},
                 {"C:\\a", "D:\\a", nullptr},
                 {"a", "\\a", nullptr}};
    for (const auto& c : cases) {
        CUlString path = c.path;
        EXPECT_EQ(path.MakeRelativePath(c.base), c.expected != nullptr) << c.path;
        EXPECT_EQ(path, c.expected ? c.expected : c.path);
    }
    EXPECT_TRUE(CUlString("C:\\Media\\Clip").IsPathInFolder("c:\\media"));
    EXPECT_FALSE(CUlString("C:\\Media\\Clip").IsPathInFolder("C:\\Med"));
}

TEST(PathText, ExtensionsAndFrameNumbers)
{
    CUlString path = "\\a.b\\clip";
    EXPECT_TRUE(path.AddDefaultExtension("look"));
    EXPECT_FALSE(path.AddDefaultExtension("cube"));
    EXPECT_EQ(path, "\\a.b\\clip.look");

    const struct
    {
        CUlString name, extension, pattern;
        uint32_t number;
    } cases[] = {{"clip.dpx.0001", ".dpx", "clip.dpx.%04i", 1},
                 {"clip.12", "", "clip.%i", 12},
                 {"0100_v.exr", ".exr", "%04i_v.exr", 100},
                 {"v2_10.exr", ".exr", "v2_%i.exr", 10},
                 {"clip", "", "clip", 0}};
    for (const auto& c : cases) {
        CUlString text;
        uint32_t number = 9;
        c.name.GetMediaExtension(text);
        EXPECT_EQ(text, c.extension);
        c.name.SplitFrameNumber(text, number);
        EXPECT_EQ(text, c.pattern);
        EXPECT_EQ(number, c.number);
    }
    path = "%04d_%015D_%016d_%d";
    path.ReplaceFramePatterns();
    EXPECT_EQ(path, "#_#_%016d_%d");
}

TEST(PathText, Sanitising)
{
    const struct
    {
        CUlString text, name, fileName, path;
    } cases[] = {{"C:\\x:y", "C__x_y", "C__x_y", "C:\\x_y"},
                 {"ä (1)", "____1_", "ä (1)", "ä (1)"},
                 {"a\x80/\xC3", "a___", "a_", "a_"}};
    for (const auto& c : cases) {
        CUlString name = c.text, fileName = c.text, path = c.text;
        name.SanitizeName('_');
        fileName.SanitizeFileName('_');
        path.SanitizePath('_');
        EXPECT_THAT((std::array{name, fileName, path}), ElementsAre(c.name, c.fileName, c.path));
        EXPECT_TRUE(name.IsValidName() && fileName.IsValidFileName() && path.IsValidPath());
        EXPECT_EQ(c.text.IsValidFileName(), c.text == c.fileName);
        EXPECT_EQ(c.text.IsValidPath(), c.text == c.path);
    }
    EXPECT_TRUE(CUlString("1:\\a").IsValidPath());
    EXPECT_TRUE(MakeTimeStampName().IsValidName());
}

TEST(PathText, EnvironmentValuesAreNotExpandedAgain)
{
    setenv("TOVALINE_TEST_TEXT", "%HOME%", 1);
    CUlString text = "a%TOVALINE_TEST_TEXT%b%TOVALINE_TEST_UNSET%c%%";
    text.ExpandEnvironmentVariables();
    EXPECT_EQ(text, "a%HOME%bc%%");
}

TEST(TextFile, LineEndsAreTranslatedOnlyWhenAsked)
{
    const Testing::ScratchFolder folder;
    const CUlString path = (folder / "ä b.txt").string();
    CUlString text = "a\nb";
    ASSERT_TRUE(text.SaveToFile(path, false));
    EXPECT_EQ(Testing::ReadFile(path.GetText()), "a\r\nb");
    EXPECT_TRUE(text.LoadFromFile(path, true) && text == "a\r\nb");
    EXPECT_TRUE(text.LoadFromFile(path, false) && text == "a\nb");
    ASSERT_TRUE(CUlString("\n").SaveToFile(path, true));
    EXPECT_EQ(Testing::ReadFile(path.GetText()), "\n");

    EXPECT_FALSE(text.LoadFromFile(path + "-missing", true));
    EXPECT_FALSE(text.LoadFromFile(folder.Path().string(), true));
    EXPECT_FALSE(text.SaveToFile(path + "/below-a-file", true));
    EXPECT_EQ(text, "a\nb");
}

TEST(DateText, IsUniversalTime)
{
    CUlDateTime time(0);
    EXPECT_TRUE(CUlString("2001-09-09 01:46:40").ToDateTime(time));
    EXPECT_FALSE(CUlString("soon").ToDateTime(time));
    EXPECT_EQ(time.GetTime(), 1000000000);
    EXPECT_EQ(CUlString::FromDateTime(time, false), "2001-09-09 01:46:40");
}

TEST(CommandLine, SplitsAndJoins)
{
    CUlStringList list;
    ParseCommandLine(list, "say  \"\"hi\"\" x\"a b\" \"open end");
    EXPECT_THAT(std::vector(list.begin(), list.end()),
                ElementsAre(Pointee(CUlString("say")), Pointee(CUlString("hi")),
                            Pointee(CUlString("x\"a b\"")), Pointee(CUlString("\"open end"))));

    const char16_t* argv[] = {u"C:\\Program Files\\ä.exe", u"x y", u"d\te", u"-v"};
    JoinCommandLine(list, 4, argv);
    const CUlStringList copy = list;
    list.RemoveAt(1);
    list.RemoveAt(9);
    CUlString line;
    FormatCommandLine(copy, line);
    EXPECT_EQ(line, "\"C:\\Program Files\\ä.exe\" \"x y\" \"d\te\" -v");
    FormatArguments(list, line);
    EXPECT_EQ(line, "\"d\te\" -v");

    const char* narrow[] = {"prog", "a b", "-o"};
    JoinCommandLine(list, 3, narrow);
    CUlStringList assigned;
    assigned = list;
    FormatCommandLine(assigned, line);
    EXPECT_EQ(line, "prog \"a b\" -o");
}

} // namespace
