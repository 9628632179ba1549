/*
 * Runs the engine-wide settings object against scratch folders and judges it by what it returns,
 * what it logs and which files it leaves behind. Most tests write files first and then start an
 * engine on an install and a user folder. They read the results back once the engine is gone,
 * because its end saves the user settings. One test goes through a loadable module instead, and
 * the last one uses the instance that the whole process shares. Starting an engine also changes
 * the processor information of the process, so the fixture puts that back after each test.
 */
#include "engine/settings/global/CUlGlobalSettings.h"

#include "engine/foundation/cpu/CUlCPUInfo.h"
#include "engine/foundation/files/NativePath.h"
#include "engine/settings/global/DataFileKey.h"
#include "tests/support/Scratch.h"

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <thread>

namespace {

namespace fs = std::filesystem;
using Kestrine::CUlGlobalSettings;
using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pointwise;
using Testing::ReadFile;
using Testing::WriteFile;

// Gives each test its own pair of folders and as many engines on them as it starts. Engines
// started in turn on the same folders meet the files of their predecessors, as successive runs of
// a program would.
class GlobalSettings : public testing::Test
{
protected:
    // The body runs before the members are destroyed, so the copy is still there to restore.
    // Without this, the features chosen in one test would stay in force for the tests after it.
    ~GlobalSettings() override { GetCPUInfo() = mProcessor; }

    // The braces build the engine directly in the caller's object. A call whose result is dropped
    // is a whole run: the engine starts and, at the end of that statement, saves and goes away.
    CUlGlobalSettings Start() const { return {mInstall.string(), mUser.string()}; }

    // Every file in these tests holds a word that tells which one it is.
    static std::string OpenLut(CUlGlobalSettings& settings, const char* name)
    {
        CUlString path;
        settings.FindLUTFile(path, name);
        // This text stays when the load fails, so a lookup without a hit reads as "not found"
        // instead of as an empty file.
        CUlString content = "not found";
        content.LoadFromFile(path, true);
        return content.GetText();
    }

    // Copied when the fixture is made, thus before an engine of the test can change the original.
    const CUlCPUInfo mProcessor = GetCPUInfo();
    Testing::ScratchFolder mFolder;
    const fs::path mInstall = mFolder / "install";
    // The space in the name makes every path below it prove that spaces are handled. Nothing
    // creates this folder here, so a test may put a plain file in its place.
    const fs::path mUser = mFolder / "the user";
};

using GlobalSettingsThreads = GlobalSettings;

TEST(GlobalSettingsModule, AFreshHomeGetsALogAndUnloadingSaves)
{
    const Testing::ScratchFolder home;
    // Both variables must be set before the module is loaded, since its settings look for the
    // user's folders at their first use.
    setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
    const fs::path user = home / "Tovaline/Kestrine/1.0";
    for (const uint32_t run : {1u, 2u}) {
        void* module = dlopen((Testing::BinFolder() / "settings_test_module.so").c_str(), RTLD_NOW);
        ASSERT_TRUE(module) << dlerror();
        // The function returns 0 if the project folder did not arrive through the hook, which
        // matches neither run. Otherwise it returns the stored count plus one: 1 on a fresh home,
        // and 2 only if the first unloading has saved.
        EXPECT_EQ(reinterpret_cast<uint32_t (*)()>(dlsym(module, "CountThisRun"))(), run);
        // Unloading destroys the module's settings object, which saves. The log and the settings
        // file are complete only after this.
        dlclose(module);

        const CUlString log = ReadFile(user / "logs/Kestrine.log");
        for (const char* line :
             {"Loading user settings from ", "through the hook", "Last object UID: 0x"})
            EXPECT_TRUE(log.Contains(line)) << log;
        // The second run must not show the message of the first, so this also checks that each run
        // begins a new log.
        EXPECT_EQ(log.Contains("Failed to load user settings, using default values."), run == 1);
        EXPECT_FALSE(log.Contains("Failed to to save"));
        EXPECT_FALSE(fs::exists(user / "settings/User_Settings.xml.unreadable"));
    }
    Testing::RedirectUserFolders();
    // Each run adds 1000 to the node that it loaded: 0 becomes 1000, is saved, and becomes 2000 in
    // the second run.
    EXPECT_THAT(ReadFile(user / "settings/User_Settings.xml"),
                HasSubstr("<NodeID>\"2000\"</NodeID>"));
}

// A file in the way stops every user, whereas permissions would not stop root.
TEST_F(GlobalSettings, FoldersThatCannotBeWrittenAreNoFailure)
{
    WriteFile(mUser, "in the way");
    {
        // The inner block ends the engine, along with its own attempt to save, before the file in
        // the way is removed.
        CUlGlobalSettings settings = Start();
        EXPECT_EQ(settings.GetUserSettings().GetOrCreateInt("a", 3), 3);
        EXPECT_FALSE(settings.SaveUserSettings());
    }
    fs::remove(mUser);
    // Now only the settings folder is blocked. The log folder can be made, so the failure at the
    // engine's end has a place to be reported.
    WriteFile(mUser / "settings", "in the way");
    Start();
    EXPECT_THAT(ReadFile(mUser / "logs/Kestrine.log"),
                HasSubstr("Failed to to save user settings. Probably no write permissions."));
}

TEST_F(GlobalSettings, ABrokenFileGivesDefaultsAndATextCanStandInForIt)
{
    const char* const broken = "<values><a>1</a><b>";
    WriteFile(mUser / "settings/User_Settings.xml", broken);
    CUlGlobalSettings settings = Start();
    // The value "a" is complete before the text breaks off, yet it is dropped too: a broken file
    // gives the defaults, not half of its values.
    EXPECT_EQ(settings.GetUserSettings().GetValueCount(), 0u);

    CUlString text = "<values><a>2</a></values>";
    EXPECT_TRUE(settings.LoadUserSettings(&text));
    EXPECT_TRUE(settings.SaveUserSettings(&text));
    EXPECT_TRUE(text.Contains("<a>\"2\"</a>"));
    // With no text given the file is read again, and it is still the broken one, because loading
    // and saving through a text have not touched it.
    EXPECT_FALSE(settings.LoadUserSettings());

    // Saving the defaults would otherwise lose what the user could still mend by hand.
    EXPECT_TRUE(settings.SaveUserSettings());
    EXPECT_EQ(ReadFile(mUser / "settings/User_Settings.xml.unreadable"), broken);
}

TEST_F(GlobalSettings, EveryUnreadableFileIsKept)
{
    const fs::path settings = mUser / "settings/User_Settings.xml";
    const std::vector<std::string> broken = {"<values><a>1</a>", "<values><b>", "<values"};
    // Every engine replaces the file when it ends, so the next broken text has to be written anew.
    // The first copy has no number and the following ones count from 2.
    for (const std::string& text : broken) {
        WriteFile(settings, text);
        Start();
    }
    EXPECT_EQ(ReadFile(mUser / "settings/User_Settings.xml.unreadable"), broken[0]);
    EXPECT_EQ(ReadFile(mUser / "settings/User_Settings.xml.unreadable.2"), broken[1]);
    EXPECT_EQ(ReadFile(mUser / "settings/User_Settings.xml.unreadable.3"), broken[2]);
    EXPECT_THAT(ReadFile(mUser / "logs/Kestrine.log"), HasSubstr("Kept the unreadable file as "));
}

// A file that stays as it was, since it cannot be replaced or a second engine of the process finds
// it, is kept once, however often it is found.
TEST_F(GlobalSettings, AnUnreadableFileThatStaysIsKeptOnce)
{
    const fs::path settings = mUser / "settings/User_Settings.xml";
    const std::string broken = "<values><a>1</a>";
    // Three rounds with two engines each find the same content six times, and one copy must come
    // of it. Both engines are alive together, so the second starts before the first can save over
    // the file.
    for (int run = 0; run < 3; ++run) {
        WriteFile(settings, broken);
        const CUlGlobalSettings first = Start();
        const CUlGlobalSettings second = Start();
    }
    EXPECT_EQ(ReadFile(mUser / "settings/User_Settings.xml.unreadable"), broken);
    EXPECT_FALSE(fs::exists(mUser / "settings/User_Settings.xml.unreadable.2"));
    EXPECT_THAT(ReadFile(mUser / "logs/Kestrine.log"),
                HasSubstr("The unreadable file is kept already as "));

    // Another content still gets a copy of its own, and an empty file is no copy of it.
    WriteFile(mUser / "settings/User_Settings.xml.unreadable.2", "");
    WriteFile(settings, broken + "<b>");
    Start();
    EXPECT_EQ(ReadFile(mUser / "settings/User_Settings.xml.unreadable.3"), broken + "<b>");
}

// A folder in the way takes a name as a file does; with no name left, the file is not saved over.
TEST_F(GlobalSettings, AnUnreadableFileThatCannotBeCopiedIsNotSavedOver)
{
    const fs::path settings = mUser / "settings/User_Settings.xml";
    fs::create_directories(mUser / "settings/User_Settings.xml.unreadable");
    WriteFile(settings, "<values><a>1</a>");
    Start();
    EXPECT_EQ(ReadFile(mUser / "settings/User_Settings.xml.unreadable.2"), "<values><a>1</a>");

    // With the folder and the copy from above, every name up to 1000 is now taken. The copy under
    // number 2 holds another content, so it does not count as a copy of the new text.
    for (int number = 3; number <= 1000; ++number)
        fs::create_directories(mUser /
                               ("settings/User_Settings.xml.unreadable." + std::to_string(number)));
    WriteFile(settings, "<values><b>");
    {
        CUlGlobalSettings started = Start();
        // The new value gives the engine something to save when it ends, so an unchanged file
        // shows that saving was held back.
        started.GetUserSettings().SetInt("c", 3);
    }
    EXPECT_EQ(ReadFile(settings), "<values><b>");
    EXPECT_THAT(
        ReadFile(mUser / "logs/Kestrine.log"),
        HasSubstr("Could not keep a copy of the unreadable file, so it is not saved over."));
}

TEST_F(GlobalSettings, TheUserChoosesTheProcessorFeatures)
{
    WriteFile(mUser / "settings/User_Settings.xml",
              "<values><System><CPU><Features>SSE2 SSE4.2</Features></CPU></System></values>");
    Start();
    // Starts with every feature off. Comparing whole sets therefore also fails if a feature that
    // the user did not name remains enabled.
    CUlCPUFeatureSet expected{};
    expected[CUlCPUFeature::SSE2] = true;
    EXPECT_EQ(GetCPUInfo().mEnabledA, expected);
    EXPECT_EQ(GetCPUInfo().mEnabledB, expected);
}

TEST_F(GlobalSettings, TheUsersFilesComeBeforeTheInstalledOnes)
{
    for (const char* file : {"settings/Crop.mrqz", "scripts/both.txt", "settings/burn-in/u.burnin"})
        WriteFile(mUser / file, "user");
    // The last two files are decoys for the burn-in list: one has another extension, and the other
    // lies in a folder whose own name ends in the right one.
    for (const char* file : {"settings/Crop.mrqz", "scripts/both.txt", "scripts/sub/one.txt",
                             "settings/burn-in/i.burnin", "settings/burn-in/other.txt",
                             "settings/burn-in/folder.burnin/deep.burnin"})
        WriteFile(mInstall / file, "installed");
    CUlGlobalSettings settings = Start();

    EXPECT_EQ(ToNativePath(settings.mCropPresets), mUser / "settings/Crop.mrqz");
    // This file exists in neither folder, in which case the installed path is the answer.
    EXPECT_EQ(ToNativePath(settings.mDefaultLook), mInstall / "settings/Default.look");

    CUlString path;
    settings.FindScriptFile(path, "both.txt");
    EXPECT_EQ(ToNativePath(path), mUser / "scripts/both.txt");
    settings.FindScriptFile(path, "sub/one.txt");
    EXPECT_EQ(ToNativePath(path), mInstall / "scripts/sub/one.txt");
    // A script found nowhere gives back the name as it was asked for, without a folder.
    settings.FindScriptFile(path, "none.txt");
    EXPECT_EQ(path, "none.txt");

    const std::vector<CUlString> burnIns = settings.GetBurnInFiles();
    ASSERT_EQ(burnIns.size(), 2u);
    EXPECT_EQ(ToNativePath(burnIns[0]), mUser / "settings/burn-in/u.burnin");
    // The list is gathered once and kept, so a file that arrives later does not show up in this
    // engine.
    WriteFile(mUser / "settings/burn-in/late.burnin", "user");
    EXPECT_EQ(settings.GetBurnInFiles(), burnIns);
}

TEST_F(GlobalSettings, SpecificStereoRulesComeFirst)
{
    // Mixes line ends, blank lines, a lone word, a tab and trailing spaces. A rule is split at its
    // first run of white space, so "a  b c" becomes "a" and "b c", and lines without a second part
    // are skipped.
    WriteFile(mInstall / "settings/StereoNaming.mrqz", "L R\r\n\r\nalone\n \n_L\t_R \na  b c");
    const CUlGlobalSettings settings = Start();
    std::vector<CUlString> rules;
    for (const auto& rule : settings.mStereoNamings)
        rules.push_back(rule.mFirst + "|" + rule.mSecond);
    // "_L" moves ahead of "L" although it comes later in the file, since a name with "_L" in it
    // would match the plain "L" as well. The other two keep their order.
    EXPECT_THAT(rules, ElementsAre("_L|_R", "L|R", "a|b c"));
}

TEST_F(GlobalSettings, LutsAreFoundByNameAnywhereBelowTheirFolders)
{
    const fs::path chosen = mFolder / "My LUTs";
    WriteFile(chosen / "film stock/é/A.cube", "chosen");
    WriteFile(mUser / "Kestrine/LUTs/a.cube", "user");
    WriteFile(mUser / "Kestrine/LUTs/B.cube", "user");
    WriteFile(mInstall / "Kestrine/LUTs/B.cube", "installed");
    WriteFile(mInstall / "Kestrine/LUTs/Print.zqr", "installed");
    // Two links in a cycle would double the work at every level.
    fs::create_directory_symlink(chosen, chosen / "film stock/back");
    fs::create_directory_symlink(".", chosen / "again");

    CUlGlobalSettings settings = Start();
    settings.GetUserSettings().SetString("ColorTransforms.LUTPath1",
                                         fs::relative(mInstall).string());
    settings.GetUserSettings().SetString("ColorTransforms.LUTPath2", chosen.string());
    // The same name lies in the user's folder as "a.cube". The chosen folder wins, and upper and
    // lower case make no difference.
    EXPECT_EQ(OpenLut(settings, "a.CUBE"), "chosen");
    EXPECT_EQ(OpenLut(settings, "b.cube"), "user");
    // Only "Print.zqr" exists, so a look-up table is also found when it is stored under this other
    // extension.
    EXPECT_EQ(OpenLut(settings, "print.Cube"), "installed");
    // Names present in several folders are listed once, in the spelling of the file that wins:
    // "A.cube", not "a.cube".
    EXPECT_THAT(settings.GetLutFiles(), ElementsAre("A.cube", "B.cube", "Print.zqr"));

    CUlString path;
    // With no hit, the result is the asked name in backslash form, behind the given folder if
    // there is one.
    settings.FindLUTFile(path, "sub/None.cube", "D:\\Looks");
    EXPECT_EQ(path, "D:\\Looks\\sub\\None.cube");
    settings.FindLUTFile(path, "sub/None.cube");
    EXPECT_EQ(path, "sub\\None.cube");

    WriteFile(chosen / "Late", "late");
    EXPECT_EQ(OpenLut(settings, "late"), "not found");
    settings.ClearLutIndex();
    EXPECT_EQ(OpenLut(settings, "late"), "late");

    // Nothing clears the index here, so changing the folder must do it. The user's "B.cube" drops
    // out and the installed one takes its place.
    settings.SetFirstLutFolder((mFolder / "elsewhere").string());
    EXPECT_EQ(OpenLut(settings, "b.cube"), "installed");
}

TEST_F(GlobalSettingsThreads, LookupsBearTheIndexBeingCleared)
{
    WriteFile(mUser / "Kestrine/LUTs/a.cube", "user");
    CUlGlobalSettings settings = Start();
    // Each thread clears the index after each of its lookups, so the other one keeps meeting an
    // index that is missing or just being rebuilt. A lookup must still find the file every time.
    const auto work = [&] {
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(OpenLut(settings, "a.cube"), "user");
            settings.ClearLutIndex();
        }
    };
    std::thread other(work);
    work();
    other.join();
}

TEST_F(GlobalSettings, TheMatrixFollowsTheChosenCoefficients)
{
    CUlGlobalSettings settings = Start();
    // As JFIF gives it.
    const std::array bt601{1.0,       0.0,      1.402, -0.701, 1.0, -0.344136,
                           -0.714136, 0.529136, 1.0,   1.772,  0.0, -0.886};
    // Three rows of four: the factors of Y, Cb and Cr, then an offset that centres the chroma at
    // 0.5. In the first row that is -1.402 / 2 = -0.701, in the second (0.344136 + 0.714136) / 2 =
    // 0.529136.
    EXPECT_THAT(settings.GetYUVToRGBMatrix(), Pointwise(DoubleNear(1e-6), bt601));
    settings.GetUserSettings().SetUInt("ColorTransforms.YUV.Coefficients", 7);
    EXPECT_THAT(settings.GetYUVCoefficients(), ElementsAre(0.3f, 0.59f, 0.11f));
}

TEST_F(GlobalSettings, TheProjectFolderChangesOnlyForAnotherPath)
{
    CUlGlobalSettings settings = Start();
    EXPECT_TRUE(settings.SetProjectPath("/films/One"));
    // Case, the kind of slash and a slash at the end do not make another path, so the folder keeps
    // its first spelling. The setting still takes the new text exactly as given.
    EXPECT_FALSE(settings.SetProjectPath("/films/one\\"));
    EXPECT_EQ(settings.GetProjectFolder(), "\\films\\One");
    EXPECT_EQ(settings.GetUserSettings().GetString("Timeline.ProjectPath", ""), "/films/one\\");
}

TEST(DataFileKey, FollowsTheSeedSetting)
{
    const auto unset = GetDataFileKey();
    CUlStorage& settings = CUlGlobalSettings::Instance().GetUserSettings();
    settings.SetUInt("System.Cipher.KeySeed", 1234);
    EXPECT_NE(GetDataFileKey(), unset);
    // Zero means the same as no seed. It also leaves the shared instance with the key that it had
    // before this test.
    settings.SetUInt("System.Cipher.KeySeed", 0);
    EXPECT_EQ(GetDataFileKey(), unset);
}

} // namespace
