#include "engine/script/catalogue/CUlShaderManager.h"
#include "tests/engine/script/Encipher.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

namespace {

using Testing::WriteFile;

class Catalogue : public testing::Test
{
protected:
    CUlShaderManager Scan() { return CUlShaderManager(mFolder.Path().string()); }

    Testing::ScratchFolder mFolder;
};

TEST_F(Catalogue, IndexesTheSubfoldersInTheOrderOfTheirNames)
{
    for (const char* path :
         {"legacy/Twice.ultp", "BASE/twice.ultp", "BASE/Only.v2.ULTP", "Solvane Color/Wheels.ultp",
          "Root.ultp", "BASE/deeper/Deep.ultp", "BASE/Folder.ultp/file", "BASE/Notes.txt"})
        WriteFile(mFolder / path, path);
    CUlShaderManager catalogue = Scan();
    ASSERT_EQ(catalogue.GetTemplateCount(), 3u);

    CUlShaderTemplate& twice = *catalogue.FindTemplate("TWICE");
    EXPECT_EQ(twice.GetText(), "legacy/Twice.ultp");
    EXPECT_EQ(twice.GetGroup(), "legacy");
    EXPECT_TRUE(twice.IsLegacy() && !twice.IsBase());
    const CUlShaderTemplate* only = catalogue.FindTemplate("only.v2");
    EXPECT_TRUE(only && only->IsBase() && !only->IsLegacy());
    EXPECT_TRUE(catalogue.FindTemplate("Wheels")->IsLegacy());

    std::filesystem::remove_all(mFolder.Path());
    catalogue.Scan();
    EXPECT_EQ(catalogue.FindTemplate("Wheels"), nullptr);
}

TEST_F(Catalogue, ProgramsAreAlwaysTheAfpFiles)
{
    WriteFile(mFolder / "A/Both.afp", "ULFP" + Encipher("program"));
    WriteFile(mFolder / "A/Both.nfp", "other");
    WriteFile(mFolder / "B/Both.nfp", "other");
    WriteFile(mFolder / "B/Alone.nfp", "other");
    const CUlShaderManager catalogue = Scan();
    ASSERT_EQ(catalogue.GetShaderCount(), 2u);
    EXPECT_EQ(catalogue.FindShader("both")->GetText(), "program");
    EXPECT_TRUE(catalogue.FindShader("alone")->GetPath().EndsWith("B\\Alone.afp", true));
    EXPECT_EQ(catalogue.FindTemplate("both"), nullptr);
}

TEST_F(Catalogue, ReadsPlainAndEncipheredFiles)
{
    const std::string text = "<slider name=Amount default=0.25>\r\n";
    const std::pair<std::string, std::string> cases[] = {
        {text, text},
        {"ULTP" + Encipher(text), text},
        {"ULTP" + Encipher("sixteen  letters"), "sixteen  letters"},
        {"ULTP" + Encipher(text) + "x", ""},
        {"ULTP", "ULTP"},
        {"ULFP and more", "ULFP and more"},
        {std::string("one\0two", 7), "one"}};
    for (const auto& [bytes, expected] : cases) {
        WriteFile(mFolder / "A/T.ultp", bytes);
        EXPECT_EQ(Scan().FindTemplate("T")->GetText(), expected);
    }
}

TEST_F(Catalogue, KeepsATextUntilItIsClearedButRetriesAFailure)
{
    WriteFile(mFolder / "A/T.ultp", "ULTP damaged");
    CUlShaderManager catalogue = Scan();
    CUlShaderTemplate& entry = *catalogue.FindTemplate("T");
    EXPECT_EQ(entry.GetText(), "");
    for (const char* text : {"first", "second"}) {
        WriteFile(mFolder / "A/T.ultp", text);
        EXPECT_EQ(entry.GetText(), "first");
    }
    catalogue.ClearTexts();
    EXPECT_EQ(entry.GetText(), "second");
}

TEST(CatalogueThreads, ShareTheFirstCallersCatalogueWhileTextsAreCleared)
{
    const Testing::ScratchFolder folder;
    const std::string text(5000, 't');
    WriteFile(folder / "A/T.ultp", text);
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            CUlShaderManager& catalogue = CUlShaderManager::GetInstance(folder.Path().string());
            for (int round = 0; round < 50; ++round) {
                EXPECT_EQ(CUlShaderManager::GetInstance("elsewhere").FindTemplate("T")->GetText(),
                          text);
                catalogue.ClearTexts();
            }
        });
    }
}

} // namespace
