// Saving and loading stores.
#include "engine/foundation/xml/CUlXMLFile.h"
#include "engine/foundation/xml/IUlXMLObject.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/settings/storage/CUlStorageSubLevel.h"
#include "engine/settings/storage/CUlStorageXMLFile.h"
#include "tests/support/Scratch.h"

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <csignal>

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

CUlString Repeated(const char* text, int count)
{
    CUlString result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

// Two stores on one file: one saves and the other loads, so what the second returns can only have
// come from the file. The folder and the path are declared before the stores that are built from
// them.
class SettingsFile : public testing::Test
{
protected:
    Testing::ScratchFolder mFolder;
    const fs::path mPath = mFolder / "my settings.xml";
    CUlStorageXMLFile mStore{mPath.string(), "values", true};
    CUlStorageXMLFile mLoaded{mPath.string(), "values", true};
};

TEST_F(SettingsFile, EveryTypeSurvives)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    // White space at both ends, markup, an entity and two kinds of line end must all come back
    // unchanged, with "&amp;" still five characters.
    const char* const text = " <é> &amp;\nline\r\nend ";
    mStore.SetUInt("N.UInt", 4294967295u);
    mStore.SetInt("N.Int", INT32_MIN);
    mStore.SetByte("N.Byte", 200);
    mStore.SetUInt64("N.UInt64", UINT64_MAX - 1);
    mStore.SetDouble("N.Double", -0.1234567);
    mStore.SetBool("Bool", true);
    mStore.SetColor("Colour.Opaque", 0xFF030201);
    mStore.SetColor("Colour.Clear", 0xFE030201);
    mStore.SetString("_Text-1", text);
    mStore.SetIntPair("Pair", {-1, 2});
    mStore.SetIntQuad("Quad", {1, -2, 3, -4});
    mStore.SetTimeCode("Time", CUlTimeCode(1, 2, 3, 4, 30, true, true));
    mStore.SetBinary("Bytes", bytes, 3);
    // Twice, so that anything that a save adds would show.
    ASSERT_TRUE(mStore.Save(false) && mStore.Load() && mStore.Save(false) && mLoaded.Load());

    EXPECT_EQ(mLoaded.GetUInt("N.UInt", 0), 4294967295u);
    EXPECT_EQ(mLoaded.GetInt("N.Int", 0), INT32_MIN);
    EXPECT_EQ(mLoaded.GetByte("N.Byte", 0), 200);
    EXPECT_EQ(mLoaded.GetUInt64("N.UInt64", 0), UINT64_MAX - 1);
    // The file holds the rounded number, so the digits that the first store had in memory before
    // saving are gone.
    EXPECT_EQ(mLoaded.GetDouble("N.Double", 0), -0.12346);
    EXPECT_TRUE(mLoaded.GetBool("Bool", false));
    EXPECT_EQ(mLoaded.GetColor("Colour.Opaque", 0), 0xFF030201);
    EXPECT_EQ(mLoaded.GetColor("Colour.Clear", 0), 0xFE030201);
    EXPECT_EQ(mLoaded.GetString("_Text-1", ""), text);
    EXPECT_THAT(mLoaded.GetIntPair("Pair", {}), ElementsAre(-1, 2));
    EXPECT_THAT(mLoaded.GetIntQuad("Quad", {}), ElementsAre(1, -2, 3, -4));
    EXPECT_EQ(mLoaded.GetTimeCode("Time", {}), CUlTimeCode(1, 2, 3, 4, 30, true, true));
    uint8_t read[4] = {};
    EXPECT_EQ(mLoaded.GetBinarySize("Bytes"), 3u);
    // The buffer is one byte longer than the value, and the rest is filled with the given byte.
    // The value begins with a zero byte, which must not end it.
    EXPECT_TRUE(mLoaded.GetBinary("Bytes", read, 4, 0xEE));
    EXPECT_THAT(read, ElementsAre(0x00, 0xAB, 0x7F, 0xEE));
}

TEST_F(SettingsFile, HasTheExpectedBytes)
{
    // An element holds either a text or children, so this text gives way once the name has values
    // below it.
    mStore.SetText("Application", "hidden by its children");
    mStore.SetDouble("Application.Scale", 1.5);
    // The empty part between the two dots adds no level: the value is saved as "Name" directly
    // below "Application".
    mStore.SetText("Application..Name", "Main");
    mStore.SetText("Application.Empty", "");
    // Left out of the file without making the save fail, unlike the entries of the test on what
    // could not be loaded.
    mStore.SetText("Application.0", "not saved");
    // The line feed within a value is written as it is, although the lines of the file itself end
    // with a carriage return and a line feed.
    mStore.SetText("Note", "a\nb");
    ASSERT_TRUE(mStore.Save(false));
    // Siblings are ordered by the CRC-32 of their upper-cased names, without its final inversion.
    EXPECT_EQ(Testing::ReadFile(mPath), "<?xml version=\"1.0\" ?>\r\n\r\n"
                                        "<values>\r\n"
                                        "  <Note>\"a\nb\"</Note>\r\n"
                                        "  <Application>\r\n"
                                        "    <Empty>\"\"</Empty>\r\n"
                                        "    <Name>\"Main\"</Name>\r\n"
                                        "    <Scale>\"1.5\"</Scale>\r\n"
                                        "  </Application>\r\n"
                                        "</values>\r\n");
}

TEST(SettingsText, CanBeSortedAndLeaveEmptyValuesOut)
{
    CUlString text = "replaced";
    CUlStorageXMLFile store(&text, "r", false);
    ASSERT_TRUE(store.Save(true));
    // A store without values writes only the declaration, with no root element, and replaces
    // whatever the text held.
    EXPECT_EQ(text, "<?xml version=\"1.0\" ?>\n\n");

    for (const char* name : {"Item10", "Item2", "b", "C"})
        store.SetInt(name, 1);
    store.SetText("Empty", "");
    ASSERT_TRUE(store.Save(true));
    // The order ignores case and compares digits as numbers, so "b" precedes "C" and "Item2"
    // precedes "Item10". The empty value does not appear.
    EXPECT_EQ(text, "<?xml version=\"1.0\" ?>\n\n<r>\n  <b>\"1\"</b>\n  <C>\"1\"</C>\n"
                    "  <Item2>\"1\"</Item2>\n  <Item10>\"1\"</Item10>\n</r>\n");
}

TEST_F(SettingsFile, AnEntryThatCouldNotBeLoadedIsLeftOutAndReported)
{
    // Each entry has one thing that the loader would reject: quotes within a value, a name with a
    // space, with a letter outside ASCII or with a dash at its start, no name at all, and a path
    // of 256 levels.
    const std::pair<CUlString, const char*> entries[] = {
        {"Bad", "say \"hi\""}, {"two words", "x"}, {"Bäd.Child", "x"},
        {"-a", "x"},           {"", "x"},          {Repeated("a.", 255) + "a", "x"}};
    // 254 repeated parts and a last one make 255 levels, the deepest path that still loads. One
    // level more is among the bad entries.
    const CUlString deepest = Repeated("b.", 254) + "b";
    for (const auto& [path, text] : entries) {
        mStore.RemoveAll();
        mStore.SetInt(deepest, 1);
        mStore.SetText(path, text);
        // A false result does not mean that nothing was written: the file is there, loads without
        // an error and holds the good entry.
        EXPECT_FALSE(mStore.Save(false)) << path;
        EXPECT_TRUE(mLoaded.Load()) << path;
        EXPECT_EQ(mLoaded.GetValueCount(), 1u);
        EXPECT_EQ(mLoaded.GetInt(deepest, 0), 1);
    }
}

TEST_F(SettingsFile, AFailedWriteKeepsTheOldFile)
{
    mStore.SetInt("Old", 1);
    ASSERT_TRUE(mStore.Save(false));
    const std::string old = Testing::ReadFile(mPath);
    mStore.SetString("Long", CUlString('x', 10000));

    // As on a full disk, the first bytes are written and the others refused.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. An ordinary process may raise it again up to the hard limit,
    // but could not bring back a hard limit once lowered.
    const rlimit small{1000, limit.rlim_max};
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the store can handle.
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = mStore.Save(false);
    // The limit counts for the whole process, so it is lifted before the checks, which may write
    // output of their own.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, handler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(Testing::ReadFile(mPath), old);
    // The settings file must be the only entry left, so a failed save may not leave a partial file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(mFolder.Path()), {}), 1);
    EXPECT_FALSE(CUlStorageXMLFile((mFolder / "no/folder.xml").string(), "r", true).Save(false));
}

TEST_F(SettingsFile, SavingKeepsALinkAndThePermissions)
{
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    Testing::WriteFile(mFolder / "real.xml", "old");
    fs::permissions(mFolder / "real.xml", ownerOnly);
    fs::create_symlink("real.xml", mPath);
    ASSERT_TRUE(mStore.Save(false));
    EXPECT_TRUE(fs::is_symlink(mPath));
    // The new content has to arrive in the file behind the link. Putting a new file in place of
    // the link would leave "old" here.
    EXPECT_NE(Testing::ReadFile(mFolder / "real.xml"), "old");
    // Asking for the status follows the link, so these are the permissions of the real file, which
    // a newly made one would not have by itself.
    EXPECT_EQ(fs::status(mPath).permissions(), ownerOnly);

    // A link to nothing yet stays a link too, its file made where it leads; a loop is not saved.
    fs::remove(mPath);
    fs::create_directory(mFolder / "elsewhere");
    fs::create_symlink("elsewhere/made.xml", mPath);
    ASSERT_TRUE(mStore.Save(false));
    EXPECT_TRUE(fs::is_symlink(mPath));
    EXPECT_EQ(Testing::ReadFile(mFolder / "elsewhere/made.xml"),
              Testing::ReadFile(mFolder / "real.xml"));
    fs::remove(mPath);
    // The two links lead to each other, so there is no file at the end. The save must give up and
    // leave both in place.
    fs::create_symlink("loop.xml", mPath);
    fs::create_symlink(mPath.filename(), mFolder / "loop.xml");
    EXPECT_FALSE(mStore.Save(false));
    EXPECT_TRUE(fs::is_symlink(mPath));
    EXPECT_TRUE(fs::is_symlink(mFolder / "loop.xml"));
}

TEST_F(SettingsFile, AMissingOrEmptyFileLeavesTheValues)
{
    mStore.SetInt("a", 1);
    // A file that is missing or has no bytes is a failure and leaves the store alone, so the value
    // from above is still there.
    EXPECT_FALSE(mStore.Load());
    Testing::WriteFile(mPath, "");
    EXPECT_FALSE(mStore.Load());
    EXPECT_EQ(mStore.GetValueCount(), 1u);

    // A declaration without a root element is a valid, empty document. It loads and, unlike an
    // empty file, clears the store.
    Testing::WriteFile(mPath, "<?xml version=\"1.0\" ?>");
    EXPECT_TRUE(mStore.Load());
    EXPECT_EQ(mStore.GetValueCount(), 0u);
}

TEST(SettingsText, TheGrammarDecidesWhatLoads)
{
    // Names ignore case, attributes are skipped, and the last of two equal names wins. Plain text
    // loses its leading spaces but not its trailing ones, while quoted text is taken as it stands,
    // entities included. Only a root with the store's name counts. The last case must be refused
    // without using up the stack.
    const struct
    {
        CUlString text;
        bool loads;
        const char* value; ///< of "a", which also survives an error after it
    } cases[] = {
        {"<!-- c --><R id=\"1\">< a x><!-- c -->  1 2 \n</A ></r><?end", true, "1 2 \n"},
        {"<r><a> \"<b>&lt;\" \n</a></r>", true, "<b>&lt;"},
        {"<r><a>1</a><A>2</A></r>", true, "2"},
        {"<r><a></a></r>", true, "none"},
        {"<q><a>1</a></q><r>2</r><rr><a>3</a></rr>", true, "none"},
        {"<r><a>1</a></r></r>", false, "1"},
        {"<r><a>1</a>text</r>", false, "1"},
        {"<r><a>1</a><b/></r>", false, "1"},
        {"<r><a>1</ab></r>", false, "1"},
        {"<r><a>\"1\"2</a></r>", false, "1"},
        {"<r><a>\"1\"\"</a></r>", false, "1"},
        {"<r><a>\"1</a></r>", false, "none"},
        {"<r><1>1</1></r>", false, "none"},
        {"<r><a", false, "none"},
        {"text", false, "none"},
        {Repeated("<r>", 100000) + Repeated("</r>", 100000), false, "none"},
    };
    for (const auto& test : cases) {
        // Names the case in a failure message. It is cut to 60 characters because the deepest text
        // has 700000.
        SCOPED_TRACE(test.text.Left(60));
        CUlString text = test.text;
        CUlStorageXMLFile store(&text, "r", true);
        EXPECT_EQ(store.Load(), test.loads);
        EXPECT_EQ(store.GetString("a", "none"), test.value);
    }
}

// Hands itself out as the object that it reads.
struct SNote : IUlXMLObject, IUlXMLObjectFactory
{
    void WriteXML(CUlString& out, uint32_t indent) const override
    {
        CUlXMLWriter xml(out, indent);
        xml.Element("note", [&] { xml.Value("body.text", text); });
    }
    IUlXMLObject* Clone() const override { return nullptr; }
    // The notes live on the stack, so a release is counted instead of deleting anything. The
    // counts show who owned an object at the end.
    void Release() override { ++releases; }
    IUlXMLObject* CreateFromXML(CUlXMLFile& xml) override
    {
        ReadXMLChildren(xml, {{"body.text", [&] { text = xml.GetValue(); }}});
        // Returning null tells the store that no object could be made, which makes the load fail.
        return text.IsEmpty() ? nullptr : this;
    }

    CUlString text;
    int releases = 0;
};

TEST(SettingsText, ObjectsAreSavedAndRebuiltByTheirFactory)
{
    SNote replaced, written, read;
    written.text = "hello";
    {
        CUlString text;
        CUlStorageXMLFile store(&text, "r", true);
        store.AddXMLObject("Group.Note", &replaced);
        // Adding under a name in use releases the object that was there, which accounts for the
        // one release of the first note.
        store.AddXMLObject("Group.Note", &written);
        ASSERT_TRUE(store.Save(false));
        // Removing hands the object back to the caller without releasing it, so its count stays at
        // 0.
        EXPECT_EQ(store.RemoveXMLObject("group.note"), &written);

        // The factory is registered under the name of the element, not its path, and case does not
        // matter here either.
        store.SetXMLObjectFactory("NOTE", &read);
        ASSERT_TRUE(store.Load());
        EXPECT_EQ(store.FindXMLObject("Group.Note"), &read);
        EXPECT_EQ(read.text, "hello");
        EXPECT_EQ(store.GetValueCount(), 0u);

        // A view finds, adds and hands back objects below its name.
        CUlStorageSubLevel group(store, "group");
        EXPECT_EQ(group.FindXMLObject("NOTE"), &read);
        EXPECT_EQ(group.LookupXMLObject("Note"), &read);
        EXPECT_EQ(group.LookupXMLObject("Other"), nullptr);
        SNote other;
        EXPECT_TRUE(group.AddXMLObject("Other", &other));
        EXPECT_EQ(store.LookupXMLObject("Group.Other"), &other);
        EXPECT_EQ(group.RemoveXMLObject("other"), &other);
        EXPECT_EQ(store.FindXMLObject("Group.Other"), nullptr);
        EXPECT_EQ(other.releases, 0);

        // The factory is the same object for every load, so the old text has to go first.
        // Otherwise it would still be there after reading and the note would pass as complete.
        read.text.Empty();
        EXPECT_FALSE(store.LoadFromText("<r><note><other>1</other></note></r>"));
        EXPECT_FALSE(store.LoadFromText("<r><note><a b>1</a></note></r>"));
    }
    // Checked after the store is gone, so a release by its destructor is included. The object from
    // the factory was released exactly once, in spite of the two failed loads.
    EXPECT_THAT((std::array{replaced.releases, written.releases, read.releases}),
                ElementsAre(1, 0, 1));
}

} // namespace
