/*
 * Pins down the text helpers by exact input and output: conversion between UTF-8 and UTF-16,
 * escaping, case folding, numbers, translated strings and JSON. The tests are independent of each
 * other except that translations are set through static functions and outlast the call. Invalid
 * input is expected to give a defined result, not an error.
 */
#include "platform/core/Text.h"
#include "platform/core/Localizer.h"
#include "platform/core/Serialization.h"

#include <gtest/gtest.h>

using namespace vodurav;
using namespace vodurav::utility;

TEST(CoreText, ConvertsSequencesOfEveryLength)
{
    // The characters take 1, 2, 3 and 4 bytes. The last becomes a surrogate pair, so 10 bytes
    // match 5 units.
    EXPECT_EQ(UTF8to16("aé€😀"), u"aé€😀");
    EXPECT_EQ(UTF16to8(u"aé€😀"), "aé€😀");
    EXPECT_EQ(UTF16to8(std::u16string{u'a', 0xD83D, u'b'}), "a\uFFFDb");
}

TEST(CoreText, FileNamesThatAreNotUTF8SurviveTheRoundTrip)
{
    // Latin-1, a cut sequence, an overlong '/', an encoded surrogate, beyond U+10FFFF.
    for (const std::string name :
         {"caf\xE9.mov", "\xE2\x82", "\xC0\xAF", "\xED\xB2\x80", "\xF4\x90\x80\x80\xFF"}) {
        const std::u16string wide = UTF8to16(name);
        // Each undecodable byte becomes one unit of its own. Decoding "\xC0\xAF" to '/' would give
        // one unit, and the original two bytes could not be restored.
        EXPECT_EQ(wide.size(), name.size());
        EXPECT_EQ(UTF16to8(wide), name);
    }
}

TEST(CoreText, ControlCharactersAreEscapedAndAllElseKept)
{
    EXPECT_EQ(EscapeControls("C:\\clips\\caf\xC3\xA9.mov"), "C:\\clips\\caf\xC3\xA9.mov");
    EXPECT_EQ(EscapeControls(std::string("a\nb\rc\td\x1b[0m\x7f\x01", 13) + '\0'),
              "a\\nb\\rc\\td\\x1b[0m\\x7f\\x01\\x00");
}

TEST(CoreText, FoldsCaseAndWritesNumbers)
{
    // The multiplication sign lies among the Latin-1 capitals but is no letter, so it must stay.
    EXPECT_EQ(FoldCase(u".MP4 É×ΩЯ"), u".mp4 é×ωя");
    EXPECT_EQ(NumberToString(29.97003, true, 2), u"29.97");
    // With false, 6 counts significant digits: four before the point leave two after it.
    EXPECT_EQ(NumberToString(1234.5678, false, 6), u"1234.57");
}

TEST(Localizer, GivesTheTranslationOrTheDefaultWithItsLineBreaks)
{
    using config::Localizer;
    EXPECT_EQ(Localizer::Get("$$$/Test/Size=Size = ^0^n"), u"Size = ^0\r\n");
    EXPECT_EQ(Localizer::Get("6 channels (L=1)"), u"6 channels (L=1)");

    Localizer::SetTranslation("$$$/Test/Size", "Größe^n");
    EXPECT_EQ(Localizer::Get("$$$/Test/Size=Size"), u"Größe\r\n");
    // An empty translation counts as none, so the default text returns.
    Localizer::SetTranslation("$$$/Test/Size", "");
    EXPECT_EQ(Localizer::Get("$$$/Test/Size=Size"), u"Size");
}

TEST(Serialization, WritesNestedValuesOfEveryKind)
{
    using namespace serialization;
    Array pair;
    AppendToArray(pair, int64_t{-2});
    AppendToArray(pair, UINT64_MAX);
    Object object;
    AddToObject(object, "a", pair);
    AddToObject(object, "b", Array{});
    AddToObject(object, "c", false);
    AddToObject(object, "d", std::string("\"é"));
    EXPECT_EQ(GetJSONString(object, 0),
              uR"({"a":[-2,18446744073709551615],"b":[],"c":false,"d":"\"é"})");
}
