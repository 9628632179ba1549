/*
 * Checks the path functions on text, mostly as tables of calls and expected results. Results use
 * backslashes whichever separator came in, and conversion to the native form is a step of its own.
 * The project folder comes from a settings hook and the user's folders from the environment, so
 * those tests set both up before making their tables.
 */
#include "engine/foundation/files/Paths.h"
#include "engine/foundation/files/Folders.h"
#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/system/SettingsHooks.h"
#include "tests/support/Environment.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

namespace {

void ExpectResults(std::initializer_list<std::pair<CUlString, const char*>> cases)
{
    // A failure is reported at this place, so the case has to be told by its expected text.
    for (const auto& [result, expected] : cases)
        EXPECT_EQ(result, expected);
}

// The path is taken by value, so functions that change their argument can be used in a table.
CUlString Changed(void (*change)(CUlString&), CUlString path)
{
    change(path);
    return path;
}

TEST(Paths, Split)
{
    const auto split = [](const char* path) {
        CUlString drive, folder, name, extension;
        SplitPath(path, &drive, &folder, &name, &extension);
        return drive + "|" + folder + "|" + name + "|" + extension;
    };
    // The quotes are dropped and the extension starts at the last dot of the name; a dot in a
    // folder does not count. A name that starts with its only dot is all extension.
    ExpectResults({{split(R"("C:/a.b/c.d.e")"), R"(C:|\a.b\|c.d|.e)"},
                   {split("/a.b/c"), R"(|\a.b\|c|)"},
                   {split(".git"), "|||.git"},
                   {split(""), "|||"},
                   {ExtractFolder("name.txt"), ""},
                   {ExtractFolder("/name.txt"), R"(\)"},
                   {ExtractFolder(R"(\\srv\a\b)"), R"(\\srv\a\)"},
                   {ExtractFileName("/a/b.c"), "b.c"},
                   {ExtractFolderName(R"(\a\b.c\)"), "b.c"},
                   {GetParentFolder("/a/b/"), R"(\a\)"},
                   {GetParentFolder("a"), ""},
                   {Changed(StripNetworkPrefix, R"(\\\2|a||b:Office\x)"), R"(Office\x)"},
                   {Changed(StripNetworkPrefix, R"(\\a:b)"), R"(\\a:b)"}});
}

TEST(Paths, JoinWithoutInventingOrLosingARoot)
{
    // A dot before the extension is added when it is missing. An empty drive with a relative
    // folder must stay relative, while a leading slash in the name is kept as the root.
    ExpectResults({{MakePath("C:", R"(\a\b\)", "file", ".txt"), R"(C:\a\b\file.txt)"},
                   {MakePath("C:/x", "", R"(.\y)", "txt"), R"(C:\x\y.txt)"},
                   {MakePath("/x/", "/y", "/z", ""), R"(\x\y\z)"},
                   {MakePath("", "tmp", "*", ""), R"(tmp\*)"},
                   {MakePath("", "", "/a/b", "look"), R"(\a\b.look)"},
                   {MakePath("", "", ".//a", ""), "a"},
                   {MakePath("", "", "", ""), ""}});
}

TEST(Paths, Resolve)
{
    // Dots inside a longer name are harmless, but a part that is just one or two dots makes a path
    // count as not absolute, even behind a root.
    for (const char* path : {R"(d:\)", R"(\\server\share)", "/a", R"(\a..b\c)"})
        EXPECT_TRUE(IsAbsolutePath(path)) << path;
    for (const char* path : {R"(C:\a\..\b)", R"(\a\.\b)", "/a/..", "C:a", "a", ""})
        EXPECT_FALSE(IsAbsolutePath(path)) << path;

    // A rooted path takes over only the drive or server of the base, so the share is lost in the
    // fourth case. A tilde followed directly by a name is an ordinary file name.
    ExpectResults({{MakeAbsolutePath("sub", R"(C:\work)"), R"(C:\work\sub)"},
                   {MakeAbsolutePath("../x", "/a/b/"), R"(\a\x)"},
                   {MakeAbsolutePath("/a/../x..y", R"(\base)"), R"(\x..y)"},
                   {MakeAbsolutePath(R"(\tools)", R"(\\srv\share\x)"), R"(\\srv\tools)"},
                   {MakeAbsolutePath("~old.look", "/base"), R"(\base\~old.look)"},
                   {MakeAbsolutePath("a", ""), "a"}});
}

TEST(Paths, DrivesAndServersHaveNoNativeForm)
{
    // Bytes that are not valid UTF-8 pass through unchanged. In the last case the double slash
    // shrinks to one, or the result would look like a server path.
    ExpectResults({{ToNativePath("\\a b\\\xFF\xC3\xA9"), "/a b/\xFF\xC3\xA9"},
                   {ToNativePath(R"(C:\tmp)"), ""},
                   {ToNativePath(R"(\\tmp\x)"), ""},
                   {FromNativePath("//tmp/x"), R"(\tmp\x)"}});
}

TEST(Paths, FoldersInsideTheProjectBecomeRelative)
{
    const auto split = [](const char* path) {
        CUlString folder, name;
        SplitProjectRelativePath(path, folder, name);
        return folder + "|" + name;
    };
    const SettingsHooks previous =
        SetSettingsHooks({.getProjectFolder = [] { return CUlString(R"(C:\proj)"); }});
    // The comparison ignores case but must end at a separator, which is why project is not taken
    // to lie inside proj.
    ExpectResults({{split(R"(C:\proj\a.xml)"), ".|a.xml"},
                   {split(R"(c:\PROJ\sub\a.xml)"), R"(.\sub\|a.xml)"},
                   {split(R"(C:\project\a.xml)"), R"(C:\project\|a.xml)"}});
    // The hooks are shared by the process, so later tests would otherwise see this project folder.
    SetSettingsHooks(previous);
}

TEST(Folders, FollowXdgAndSwapWithTheirLabels)
{
    const Testing::ScratchFolder config;
    // The file sets the documents folder but no desktop, so the desktop falls back to the one
    // below HOME.
    Testing::WriteFile(config / "user-dirs.dirs",
                       "# a remark\nXDG_DOCUMENTS_DIR=\"$HOME/My Docs/\"\n");
    const Testing::ScopedVariable home("HOME", "/u"), configHome("XDG_CONFIG_HOME", config.Path());

    EXPECT_EQ(ToNativePath(GetSpecialFolderPath(SpecialFolder::ApplicationData)), config.Path());
    // This ties the test to the name and place of its executable.
    EXPECT_EQ(ToNativePath(GetApplicationFolder() + GetApplicationFileName()),
              Testing::BinFolder() / "test_foundation");
    // The tilde stands for the documents folder, not for HOME. A label counts only as the whole
    // first part, in any case, so Homework stays as it is and just the first desktop is replaced.
    ExpectResults({{MakeAbsolutePath("~", "/base"), R"(\u\My Docs)"},
                   {MakeAbsolutePath("~/luts", "/base"), R"(\u\My Docs\luts\)"},
                   {Changed(ResolveDesktopEntry, R"(desktop\Desktop)"), R"(\u\Desktop\Desktop)"},
                   {Changed(ResolveHomeEntry, R"(Home\a)"), R"(\u\My Docs\a)"},
                   {Changed(ResolveHomeEntry, R"(~\a)"), R"(\u\My Docs\a)"},
                   {Changed(ResolveHomeEntry, R"(Homework\a)"), R"(Homework\a)"},
                   {Changed(MakeDesktopEntry, R"(\u\Desktop\a)"), R"(Desktop\a)"},
                   {Changed(MakeHomeEntry, R"(\u\My Docs)"), "Home"},
                   {Changed(MakeHomeEntry, R"(~\a)"), R"(Home\a)"}});
}

} // namespace
