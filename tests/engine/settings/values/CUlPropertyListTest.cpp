/*
 * Checks a value that holds a text or a double, and the list of such values: merging by rank,
 * selecting by prefix, checksums and XML. Weak marks a value before it goes into a list, and Read
 * turns a text into a list or an error, so most tests build a list, change it and compare what it
 * then holds. Names are looked up without regard to case, but keep the spelling they were set
 * with. The last test merges two lists into each other from two threads.
 */
#include "engine/settings/values/CUlPropertyList.h"

#include "engine/foundation/errors/CUlError.h"
#include "engine/foundation/xml/CUlXMLFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>

namespace {

// Takes its value by copy, so a braced temporary can be marked and passed straight on to SetValue.
CUlValue Weak(CUlValue value, bool weak = true)
{
    value.SetWeak(weak);
    return value;
}

std::unique_ptr<CUlPropertyList> Read(const CUlString& text,
                                      std::unique_ptr<CUlError>* error = nullptr)
{
    // The parser ends with this call, so the list and the error have to stand on their own.
    CUlXMLFile xml;
    xml.Open(text, false);
    return CUlPropertyList::ReadXml(xml, error);
}

TEST(Value, HoldsADoubleExactlyUntilItIsGivenAText)
{
    // Seven decimals are more than the text form keeps: the dump below rounds to 0.12346, so an
    // equal double shows that the number was not rebuilt from its text.
    CUlValue value("a", 0.1234567);
    value.SetDefault("2.5");
    value.SetWeak();

    CUlValue copy("b", value);
    EXPECT_EQ(copy.GetDouble(), 0.1234567);
    EXPECT_TRUE(copy.IsWeak());
    EXPECT_EQ(copy.Dump(), "Name=\"b\" Value=\"0.12346\" IsDouble=1 dValue=0.123457 | "
                           "Default=\"2.5\" IsDefaultDouble=1 dDefault=2.5");
    copy.SetInt(3);
    EXPECT_EQ(copy.GetDouble(), 3);
    // Takes over the content but not the name, which stays "b".
    copy.SetValue(value);
    EXPECT_EQ(copy.GetDouble(), 0.1234567);
    EXPECT_EQ(copy.GetName(), "b");

    // A literal converts to bool by a built-in conversion, which C++ prefers to one into a string
    // class; that constructor would give "1".
    EXPECT_EQ(CUlValue("c", "text").GetString(), "text"); // not taken for a flag
    // At five decimals this rounds to zero, and the trailing zeros and the point are dropped.
    EXPECT_EQ(CUlValue("c", 0.000001).GetString(), "0");

    const uint8_t bytes[] = {0x0A, 0xFF, 0x00, 0x7B};
    // Values near the limits show a detour through a wrong type: 200 must not become a character,
    // and 4000000000 does not fit int32_t.
    const std::pair<CUlValue, const char*> constructed[] = {
        {CUlValue("d"), ""},
        {CUlValue("d", CUlString("some text")), "some text"},
        {CUlValue("d", IntPair{-3, 40}), "-3,40"},
        {CUlValue("d", IntQuad{1, -2, 3, 2147483647}), "1,-2,3,2147483647"},
        {CUlValue("d", uint8_t{200}), "200"},
        {CUlValue("d", int32_t{-7}), "-7"},
        {CUlValue("d", uint32_t{4000000000u}), "4000000000"},
        {CUlValue("d", uint64_t{18446744073709551615u}), "18446744073709551615"},
        {CUlValue("d", true), "1"},
        {CUlValue("d", bytes, 4), "0AFF007B"},
        {CUlValue("d", bytes, 0), ""}};
    for (const auto& [value, text] : constructed) {
        EXPECT_EQ(value.GetName(), "d");
        EXPECT_EQ(value.GetString(), text);
        // Integers and flags are held as text; being built from a double is what makes a value a
        // double.
        EXPECT_FALSE(value.IsDouble()) << text;
    }
}

TEST(PropertyList, MergesByRank)
{
    // A strong value beats a weak one whatever override says. Between equals, override decides:
    // two weak values give "ours" without it and "theirs" with it.
    const struct
    {
        bool oursIsWeak, theirsIsWeak, override;
        const char* winner;
    } cases[] = {{true, false, false, "theirs"}, {true, true, false, "ours"},
                 {true, false, true, "theirs"},  {true, true, true, "theirs"},
                 {false, false, false, "ours"},  {false, true, false, "ours"},
                 {false, false, true, "theirs"}, {false, true, true, "ours"}};
    for (const auto& test : cases) {
        CUlPropertyList ours;
        ours.SetValue(Weak({"Both", "ours"}, test.oursIsWeak));
        CUlPropertyList theirs;
        theirs.SetValue(Weak({"BOTH", "theirs"}, test.theirsIsWeak));
        // Weak, yet Merge adds it because nothing competes with it. MergeExisting leaves it out,
        // hence the count of 1 below.
        theirs.SetValue(Weak({"New", 7}));

        // Copied before Merge changes ours, so both kinds of merge start from the same list.
        CUlPropertyList existing(ours);
        existing.MergeExisting(theirs, test.override);
        ours.Merge(theirs, test.override);
        EXPECT_EQ(ours.GetString("both"), test.winner);
        EXPECT_EQ(ours.GetInt("New"), 7);
        EXPECT_EQ(ours.GetUInt("new"), 7u);
        EXPECT_EQ(ours.GetUInt("missing"), 0u);
        EXPECT_EQ(existing.GetString("both"), test.winner);
        EXPECT_EQ(existing.GetCount(), 1u);
    }
}

TEST(PropertyList, PrefixesSelectWithoutRegardToCase)
{
    CUlPropertyList list;
    list.SetValue({"src.A", 1});
    list.SetValue({"Other", 2});
    // If it were not removed, it would sort before "Other" and turn up in the part that excludes
    // the prefix.
    list.SetValue({"Blank", ""});
    list.RemoveEmptyValues();
    list.SetWeak("SRC.");
    // Merging a list into itself has to end and leave names and weak marks as they were.
    list.Merge(list, true);
    EXPECT_TRUE(list.Find("src.A")->IsWeak());
    EXPECT_FALSE(list.Find("Other")->IsWeak());

    for (const bool exclude : {false, true}) {
        CUlPropertyList part;
        part.Merge(list, false, "Src.", exclude);
        EXPECT_EQ(part.GetNameAt(0), exclude ? "Other" : "src.A");
        EXPECT_EQ(part.GetNameAt(1), "");
    }
}

TEST(PropertyList, TheChecksumFollowsEveryChange)
{
    // zlib inverts the CRC-32 at the end; the ~ undoes that, as the list's checksum goes without
    // the final inversion.
    const auto reference = [](std::string_view bytes) {
        return ~uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    };
    CUlPropertyList list;
    list.SetValue({"Scale", 1.5});
    list.SetValue({"Name", "Main"});
    // Names and values are run together without separators, in name order: Name comes before Scale
    // below although it was set later.
    EXPECT_EQ(list.GetChecksum("sc"), reference("Scale1.5"));
    EXPECT_EQ(list.GetChecksum(""), reference("NameMainScale1.5"));
    list.Remove("name");
    EXPECT_EQ(list.GetChecksum(""), reference("Scale1.5"));
    // This changes the value behind the list's back, through the pointer from Find, so a checksum
    // remembered by the list would be out of date.
    list.Find("Scale")->SetInt(2);
    EXPECT_EQ(list.GetChecksum(""), reference("Scale2"));
}

TEST(PropertyList, RoundTripsThroughXml)
{
    CUlPropertyList list;
    list.SetValue(Weak({"Camera", "A&B"}));
    CUlString text;
    list.WriteXml(text, 2);
    EXPECT_EQ(text, "  <property>\n"
                    "    <name>\"Camera\"</name>\n"
                    "    <value>\"A&amp;B\"</value>\n"
                    "    <weak>\"1\"</weak>\n"
                    "  </property>\n");

    // The value holds a literal "&amp;", which must come back as those five characters: escaped
    // again on writing and unescaped just once on reading.
    list.SetValue({"<\"odd\">", "two\nlines &amp; \"quotes\""});
    list.SetValue({"Start", CUlTimeCode(1, 2, 3, 4, 25, false)});
    // An empty value does not survive the round trip: four are set, three are read.
    list.SetValue({"Dropped", ""});
    text.Empty();
    list.WriteXml(text, 0);
    const auto read = Read(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetCount(), 3u);
    EXPECT_TRUE(read->Find("Camera")->IsWeak());
    EXPECT_FALSE(read->Find("Start")->IsWeak());
    EXPECT_EQ(read->GetString("<\"odd\">"), "two\nlines &amp; \"quotes\"");
    // 01:02:03 is 3723 seconds; at 25 frames a second, plus 4 frames, that makes 93079.
    EXPECT_EQ(read->GetTimeCode("Start").GetFrameCount(), 3723 * 25 + 4);
}

TEST(PropertyList, AnUnknownTagFailsTheReading)
{
    std::unique_ptr<CUlError> error;
    EXPECT_FALSE(Read("<property>\n<comment>x</comment></property>", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetMessage(), "Unknown tag in property definition");
    EXPECT_EQ(error->GetLine(), 2u);

    EXPECT_FALSE(Read("<properties></properties>", &error));
    EXPECT_EQ(error->GetMessage(), "Unknown tag in property list definition");
}

TEST(PropertyListThreads, TwoListsCanBeMergedIntoEachOther)
{
    CUlPropertyList a;
    CUlPropertyList b;
    // Each thread changes its own list while reading the other's. If Merge held one list's lock
    // while waiting for the other's, both threads could wait for good.
    const auto fillAndMerge = [](CUlPropertyList& ours, CUlPropertyList& theirs, const char* name) {
        for (int32_t i = 0; i < 2000; ++i) {
            ours.SetValue({name, i});
            ours.Merge(theirs, false);
        }
    };
    std::thread other([&] { fillAndMerge(a, b, "a"); });
    fillAndMerge(b, a, "b");
    other.join();
    // Without override, an older copy of "a" coming back from b does not replace a's own value, so
    // each list ends with its last number, 1999.
    EXPECT_EQ(a.GetInt("a") + b.GetInt("b"), 2 * 1999);
}

} // namespace
