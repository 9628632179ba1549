// The look document, the <Grading> element and the ".look" file.
#include "engine/look/grading/KnownLuts.h"
#include "tests/engine/look/grading/GradingFixtures.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <random>
#include <ranges>

using namespace GradingFixtures;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// The layout is the one the writer produces, down to the indentation, the name written twice and
// the newline at the end, because the tests compare written text with it byte by byte. Values
// stand in quotes inside their elements, and a quote or "<" within a value is escaped. A change to
// the order or form of what is written has to be repeated here.
constexpr std::string_view kDocument = R"(<Kestrine>
  <name>"Day &quot;one&quot;"</name>
  <guid>"0123ABCD-0000-1000-8000-00AA00BB00CC"</guid>
  <version>"2"</version>
  <name>"Day &quot;one&quot;"</name>
  <keyframe>
    <time>"1.5"</time>
    <tween>"0"</tween>
    <easein>"0.25"</easein>
    <easeout>"3"</easeout>
    <selectedlayer>"0"</selectedlayer>
    <shader>
      <name>"Vignette"</name>
      <customname>"a&lt;b"</customname>
      <visible>"0"</visible>
      <lockedvisible>"1"</lockedvisible>
      <opacity>"0.5"</opacity>
      <mask>"1"</mask>
      <vectormask>"2"</vectormask>
      <linked>"0"</linked>
      <shadermask>
        <name>""</name>
        <midpoint>"40"</midpoint>
        <roundness>"-5"</roundness>
        <feather>"60"</feather>
      </shadermask>
      <parameters>
        <Vignette>"D0.5"</Vignette>
      </parameters>
    </shader>
  </keyframe>
  <properties>
    <property>
      <name>"Scene"</name>
      <value>"12"</value>
    </property>
  </properties>
</Kestrine>
)";

std::string Wrapped(std::string_view children)
{
    return fmt::format("<Kestrine>{}</Kestrine>", children);
}

// Two layers with their names unquoted and no time, which the reader accepts as well as the quoted
// form. The tests for faults append to this text, so that a refusal comes from what was appended
// and not from a lack of layers.
constexpr const char* kKeyframe = "<keyframe><shader><name>A</name></shader>"
                                  "<shader><name>B</name></shader></keyframe>";

// The cube's values are the same whatever the name, so two looks made here differ in their LUT's
// name but share its hash. The tests of known LUTs rest on that.
std::unique_ptr<CGrading> FromCube(const CUlString& name)
{
    const std::string cube = CubeText(0.75);
    return CGrading::CreateFromLut(cube.data(), cube.size(), name);
}

// Writes the look afresh, reads the text and expects the second look to write the same. The cached
// texts are cleared first, as otherwise the text of an earlier load or write could be returned and
// edits made since would be missed. The result is null if the text can't be read; the comparison
// then fails against "", but the caller still has to check before using the pointer.
std::unique_ptr<CGrading> Reloaded(CGrading& look)
{
    look.ClearCachedTexts();
    const std::string text = look.GetLookXml();
    auto reloaded = CGrading::ReadLookXml(text);
    EXPECT_EQ(reloaded ? reloaded->GetLookXml() : "", text);
    return reloaded;
}

// Steps onto the first tag, since the readers called with the result expect the file to stand at
// their own element. The text must therefore begin with that element, apart from white space.
CUlXMLFile OpenedAtRoot(const CUlString& text)
{
    CUlXMLFile xml;
    xml.Open(text, false);
    bool isEndTag = false;
    xml.NextTag(isEndTag);
    return xml;
}

TEST(LookXml, ADocumentIsReadAndWrittenAsItStands)
{
    const auto look = CGrading::ReadLookXml(kDocument);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->mGrading->GetName(), "Day \"one\"");
    const Key& key = *look->mGrading->GetCurrentKey();
    EXPECT_THAT((std::array{key.GetTime(), key.GetEaseIn(), key.GetEaseOut()}),
                ElementsAre(1.5, 0.25, 3));
    const Layer& layer = *key.GetShader(0);
    EXPECT_EQ(layer.GetCustomName(), "a<b");
    EXPECT_TRUE(layer.HasMask() && layer.IsLockedVisible() && !layer.IsVisible());
    EXPECT_EQ(layer.GetShadingMask()->mParameters.roundness, -5);
    EXPECT_EQ(look->GetLookXml(), kDocument);
    // The return value is the length of the document in bytes, its final newline included.
    EXPECT_EQ(look->WriteLookXml(), int32_t(kDocument.size()));

    // An edit made directly on mGrading doesn't discard the text kept from loading, so the look
    // still answers with the document it was read from. A copy doesn't take that text over: it
    // writes its own, with the new name, and has a GUID of its own. Code that edits this way must
    // call ClearCachedTexts before it relies on the text.
    look->mGrading->SetName("edited");
    EXPECT_EQ(look->GetLookXml(), kDocument);
    CGrading copy(*look);
    EXPECT_THAT(copy.GetLookXml(), HasSubstr("edited"));
    EXPECT_NE(copy.GetGuid(), look->GetGuid());
}

TEST(LookXml, WhatIsLeftOutOrUnreadableTakesItsDefault)
{
    // Element names match in any case, as <KEYFRAME> shows, and an unknown element is skipped with
    // all it contains. Of the four shaders, the one called ULVARA.ColorSpace and the one without a
    // name are dropped, A stays, and the group that is opened but not closed gets an end titled
    // "Untitled".
    const auto look = CGrading::ReadLookXml(Wrapped(R"(<other><deep>1</deep></other><guid>x</guid>
        <KEYFRAME><time>7</time><easein>4</easein><selectedlayer>9</selectedlayer>
          <shader><name>ULVARA.ColorSpace</name></shader><shader><visible>1</visible></shader>
          <shader><name>A</name><linked>1</linked><mask>3</mask><opacity>1e300</opacity></shader>
          <shader><name>__GroupBegin</name></shader></KEYFRAME>)"));
    ASSERT_TRUE(look);
    EXPECT_EQ(look->mVersion, 1u);
    // The GUID "x" can't be read, and the look has a non-null one in its place instead of being
    // refused.
    EXPECT_NE(look->GetGuid(), CUlGuid());
    ASSERT_EQ(look->mGrading->GetKeyCount(), 1u);
    const Key& key = look->mGrading->GetKey(0);
    EXPECT_EQ(Outline(key), "A ( )Untitled");
    // An ease-in of 4 and a selected layer of 9 both come out as 1, and the absent tween counts as
    // on.
    EXPECT_TRUE(key.GetTween() && key.GetEaseIn() == 1 && key.GetSelectedLayer() == 1);
    // A was written as linked and with mask 3, but it is the first layer left and the document
    // holds no mask data, so neither flag survives.
    EXPECT_FALSE(key.GetShader(0)->IsLinked() || key.GetShader(0)->HasMask());
}

TEST(LookXml, ABadDocumentGivesNothingAndChangesNothing)
{
    const std::string mask = fmt::format("<mask><data>{}</data></mask>", kMovingMaskXml);
    std::vector<std::string> texts = {fmt::format("<look>{}</look>", kKeyframe),
                                      Wrapped("<name>a</name>")};
    for (const std::string& fault : std::vector<std::string>{
             "<keyframe></keyframe>", "<keyframe><shader></shader></keyframe>",
             "<keyframe><base></base></keyframe>", "<lut><size>2</size></lut>", "<a></b>",
             "<properties></properties><properties></properties>", mask + mask,
             "<mask><data><contour><point><outer>1,2</outer></point></contour></data></mask>"})
        texts.push_back(Wrapped(kKeyframe + fault));
    // Cuts the document after every possible byte, beginning with the empty text. The bound leaves
    // out the last two lengths: without its final newline the document is still complete, so the
    // longest text tried lacks the ">" of the closing root tag.
    for (size_t length = 0; length < kDocument.size() - 1; ++length)
        texts.emplace_back(kDocument.substr(0, length));

    const auto look = MakeDefaultLook();
    const std::string before = look->GetLookXml();
    for (const std::string& text : texts)
        EXPECT_FALSE(CGrading::ReadLookXml(text, *look)) << text;
    // Without this the look could answer with the text it kept before the failed reads, and a
    // grading changed halfway through one of them would go unnoticed.
    look->ClearCachedTexts();
    EXPECT_EQ(look->GetLookXml(), before);

    // Asking first makes the look work out its map from parameters to layers. The document read
    // next has a single Vignette layer, so the LUT parameter must then have no layer; an answer of
    // 2 would mean that the old map outlived the grading it was made for.
    EXPECT_EQ(look->GetParameterLayer(kParamLut), 2u);
    EXPECT_TRUE(CGrading::ReadLookXml(kDocument, *look));
    EXPECT_EQ(look->GetLookXml(), kDocument);
    EXPECT_EQ(look->GetParameterLayer(kParamLut), kNoIndex);
}

TEST(LookXml, EitherKindOfLookSaysWhyItIsRefused)
{
    // The root element decides which reader is used and how the reason begins: "a look document"
    // for <Kestrine>, "a look file" for <look>, and "holds no look" for the rest.
    const std::string key = kKeyframe;
    // A 2-point cube of zeros, eight entries of 32 digits, and the same one digit short.
    const std::string lut = "<lut><filename>\"x\"</filename><is3d>\"1\"</is3d><size>\"2\"</size>"
                            "<data>\"" +
                            std::string(256, '0') + "\"</data>";
    // Takes off nine characters, the last zero and the eight of the closing quote and </data>,
    // then puts those eight back. That leaves 255 digits where 2 * 2 * 2 * 32 = 256 are needed.
    const std::string shortLut = lut.substr(0, lut.size() - 9) + "\"</data>";
    // Neither LUT text has its closing </lut>, so a case can add a bad bound or a second size
    // before closing it. The size "two" follows a valid "2", and it is the later one that is
    // judged. Reasons are compared in full, so a change of wording in a reader shows up here.
    const std::pair<std::string, std::string> cases[] = {
        {"<svg><rect>\"1\"</rect></svg>", "holds no look: its root element is <svg>, where a "
                                          "look document has <Kestrine> and a look file <look>"},
        {"<!-- nothing -->", "holds no look: it holds no XML element"},
        {"1 2 3", "holds no look: it is not XML (line 1: Expected <)"},
        {Wrapped("<name>a</name>"), "a look document, it holds no keyframe"},
        {Wrapped(key + "<keyframe></keyframe>"),
         "a look document, line 1: Empty <keyframe> tag in grading definition"},
        {Wrapped(key + shortLut + "</lut>"), "a look document, its LUT \"x\": a 2-point cube "
                                             "takes 256 hexadecimal digits, but its data holds "
                                             "255"},
        {Wrapped(key + lut + "<min>\"0,0,1e39\"</min></lut>"),
         "a look document, its LUT \"x\": a bound of its domain is not finite"},
        {Wrapped(key + lut + "<size>\"two\"</size></lut>"),
         "a look document, its LUT \"x\": its size \"two\" is not a whole number"},
        {Wrapped(key + "<properties></properties><properties></properties>"),
         "a look document, line 1: it holds a second <properties>"},
        {Wrapped(key + "<a></b>"),
         "a look document, line 1: Unexpected end tag at root level: </b>"},
        // What follows the root is refused at its line, whatever it is.
        {Wrapped(key) + "\n<!-- -->\njunk", "a look document, line 3: it holds more after its "
                                            "root element ends"},
        {Wrapped(key) + Wrapped(key), "a look document, line 1: it holds more after its root "
                                      "element ends"},
        {Wrapped(key) + "</Kestrine>", "a look document, line 1: it holds more after its root "
                                       "element ends"},
        {"<look><shaders></shaders></look>\n\n<look>",
         "a look file, line 3: The look file holds more after its root element ends"},
        {"<look></look>", "a look file, line 1: The look file's root element holds nothing"},
        {"<look><shaders><shader></shader></shaders></look>",
         "a look file, line 1: A <shader> element holds no layer that can be read"},
        {"<look><shaders><base></base></shaders></look>",
         "a look file, Backwards compatibility with older ULCPs is currently not implemented."},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        std::string said;
        // The reason is optional: the calls further down leave the pointer out.
        EXPECT_FALSE(CGrading::ReadLookOfEitherKind(text, "a.look", &said));
        EXPECT_EQ(said, why);
    }
    // A look file with a root of another name is still one when asked for as such.
    EXPECT_TRUE(CGrading::CreateFromLookText("<svg><shaders></shaders></svg>", "a.look"));
    // The same text is refused here, because this function has nothing but the root's name to tell
    // the two kinds apart.
    EXPECT_FALSE(CGrading::ReadLookOfEitherKind("<svg><shaders></shaders></svg>", "a.look"));

    // White space, comments and a declaration after the root are no more.
    for (const char* after : {"", "\n", " \r\n\t<!-- the end -->\n", "<?x?><!---->"}) {
        // Each tail is tried on both kinds, since the two readers check separately for what
        // follows the root and word their refusals differently.
        SCOPED_TRACE(after);
        EXPECT_TRUE(CGrading::ReadLookOfEitherKind(Wrapped(key) + after, "a.look"));
        EXPECT_TRUE(CGrading::ReadLookOfEitherKind(
            std::string("<look><shaders></shaders></look>") + after, "a.look"));
    }

    // Each kind, valid and empty, reads as itself.
    const auto file = CGrading::ReadLookOfEitherKind("<look><shaders></shaders></look>", "a.look");
    ASSERT_TRUE(file);
    // A look file without layers still gives a preset: an empty group titled with the file's name,
    // between two Linearize layers.
    EXPECT_EQ(Preset(*file), "Linearize ( )a.look Linearize");
    const auto document = CGrading::ReadLookOfEitherKind(kDocument, "a.look");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetLookXml(), kDocument);
}

TEST(LookXml, TheOlderMaskElementServesAllLayersOfASingleKey)
{
    // The mask stands beside the keyframe here, not inside a shader as in kDocument.
    const std::string children =
        fmt::format("<mask><name>Sky</name><data>{}</data></mask>{}", kMovingMaskXml, kKeyframe);
    const auto look = Reloaded(*CGrading::ReadLookXml(Wrapped(children)));
    const Layer& second = *look->mGrading->GetKey(0).GetShader(1);
    // The second layer is marked as linked and still finds the mask by its name. Because the look
    // went through Reloaded, this also holds for the form in which the mask is written today, not
    // just for the older element.
    EXPECT_TRUE(second.IsLinked());
    EXPECT_EQ(second.GetShadingMask()->GetData().mName, "Sky");

    // The second keyframe has a time and no layers, which is enough for it to be read; a wholly
    // empty one would be refused. With two keys, the moving mask no longer makes the first key's
    // mask an animated one.
    const auto animated =
        CGrading::ReadLookXml(Wrapped(children + "<keyframe><time>1</time></keyframe>"));
    EXPECT_FALSE(animated->mGrading->GetKey(0).HasAnimatedMask());
}

TEST(LookXml, MarkersCarryWhatTheBypassTestNeeds)
{
    // Both named layers get the same values, so any difference between the two summaries comes
    // from the layer's name. The placeholder at the end is not written, and the outline after
    // reloading shows just the other two.
    const auto look = CGrading::Create(2, MakeKey("Wheels Unheard __RiVodezPlaceholder"));
    for (uint32_t index : {0, 1}) {
        Layer& layer = *look->mGrading->EditKey(0).EditShader(index);
        layer.SetNumber("same", 0.5, "0.50");
        layer.SetNumber("noop", 3, "N1");
        layer.SetNumber("moved", 1.0 / 3, "0");
        layer.SetText("word", "Dark \"sky\"", "Dark \"sky\"");
        layer.SetNumber("GrayOut", 1);
    }
    const auto reloaded = Reloaded(*look);
    ASSERT_TRUE(reloaded);
    // Gives each value as value/default. The map sorts by name, so the order is moved, noop, same,
    // word, whatever order the layer keeps them in. GrayOut would sort first, and its absence from
    // the expected text shows that it is not written.
    const auto summary = [&](uint32_t index) {
        std::map<std::string, std::string> values;
        for (const auto& entry : reloaded->mGrading->GetKey(0).GetShader(index)->GetValues())
            values[entry.name.GetText()] =
                (entry.item->GetString() + '/' + entry.item->GetDefault()).GetText();
        return fmt::format("{}", fmt::join(values | std::views::values, " "));
    };
    EXPECT_EQ(Outline(reloaded->mGrading->GetKey(0)), "Wheels Unheard");
    // For Wheels, a default equal to the value comes back as a number, "0.50" as 0.5, and the
    // default "N1" comes back as "N". The default that differs from the value is dropped, as is
    // that of the text. Numbers are written with five decimals at most here, so a third becomes
    // 0.33333.
    EXPECT_EQ(summary(0), "0.33333/ 3/N 0.5/0.5 Dark \"sky\"/");
    // On Unheard no default comes back at all, though the values do.
    EXPECT_EQ(summary(1), "0.33333/ 3/ 0.5/ Dark \"sky\"/");
}

TEST(LookXml, ALutBecomesThePresetAndTheOnlyLayerWithAnEffect)
{
    EXPECT_FALSE(CGrading::CreateFromLut("no LUT", 6, {}));
    const auto made = FromCube({});
    const Testing::ScratchFolder folder;
    // An independent parser judges whether the text is well-formed, as our own reader might accept
    // what our writer gets wrong. The test needs xmllint to be installed.
    Testing::WriteFile(folder / "look.xml", made->GetLookXml());
    EXPECT_EQ(Testing::RunTool({"xmllint", "--noout", folder / "look.xml"}).exitCode, 0);

    const auto reloaded = Reloaded(*made);
    for (const CGrading* look : {made.get(), reloaded.get()}) {
        EXPECT_EQ(Outline(look->mGrading->GetKey(0)),
                  "( ( LUT Linearize BasicCorrection2 )Basic Correction "
                  "( ( Linearize LUT Linearize )Preset LookAdjustments Sharpness )Look "
                  "( ToneCurves HueSatCurve )Curves ( Wheels )Wheels ( SecondaryLayer )Secondaries "
                  "( Vignette HighlightRecovery )Effects )Solvane Color");
        // Collects the LUT name of every layer that is neither a group marker nor bypassed. A
        // layer without a LUT would add an entry too, so the comparison with a single name also
        // proves that no other layer has an effect.
        std::vector<CUlString> effective;
        for (const Layer& layer : look->mGrading->GetKey(0).GetShaders())
            if (!IsGroupMarker(layer) && !layer.IsBypassed(false))
                effective.push_back(layer.FindText("LUT"));
        ASSERT_EQ(look->GetLuts().GetCount(), 1u);
        const CUl3DLUT& lut = *look->GetLuts().GetHead();
        // The LUT was made without a name, so it is called after its hash, and that name must be
        // the one the layer refers to, before and after reloading.
        EXPECT_EQ(lut.GetName(), "LUT: " + lut.GetHashText());
        EXPECT_THAT(effective, ElementsAre(lut.GetName()));
    }
}

TEST(LookXml, ALutsNameComesBackAsTheSameText)
{
    // Names that could be taken for something else: "D65" has the shape of the value "D0.5" in
    // kDocument, "007" would lose its zeros as a number, "N1" looks like a marked default, and the
    // last one needs its quotes escaped.
    for (const char* name : {"D65", "007", "N1", "the \"good\" one"}) {
        const auto look = Reloaded(*FromCube(name));
        ASSERT_TRUE(look && look->GetLuts().GetCount() == 1) << name;
        // Layer 9 is the LUT inside the preset group: the two group openings, the first three
        // layers and their end take 0 to 5, two more openings 6 and 7, and a Linearize 8.
        EXPECT_EQ(look->mGrading->GetKey(0).GetShader(9)->FindText("LUT"), name);
    }
}

TEST(LookXml, AKnownLutTravelsByItsNameAlone)
{
    const auto unknown = FromCube("C:\\elsewhere\\Stock.cube");
    // The list is shared by the whole process, so it is emptied again below, before the checks, to
    // keep it from changing what later tests write. Both texts have to be made while it is set.
    SetKnownLuts({{"stock.cube", unknown->GetLuts().GetHead()->GetHash()}});
    const std::string byDigest = FromCube("mine")->GetLookXml();
    const std::string byName = unknown->GetLookXml();
    SetKnownLuts({});
    // "mine" is not in the list, but its table has the listed hash, so the listed name is written
    // in place of its own.
    EXPECT_THAT(byDigest, HasSubstr("<LUT>\"stock.cube\""));
    // Here the folder is removed from the path and the look's own spelling of the file name stays.
    EXPECT_THAT(byName, HasSubstr("<LUT>\"Stock.cube\""));
    // Case matters in this search: <LUT> is the layer's parameter, which must be there, and <lut>
    // is the element holding the table, which must not.
    EXPECT_THAT(byDigest + byName, Not(HasSubstr("<lut>")));
}

// For a host that asks only whether there is a look, without the cube.
TEST(LookXml, TheLengthOfACubesDocumentIsToldWithoutTheCube)
{
    // The seed is fixed so that a failure can be repeated. The values reach below 0 and above 1
    // because the length may depend on the size of the cube and on nothing in its contents.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.5f, 1.5f);
    // The sizes include steps from one digit to two and to three, since the size is written in the
    // document and its digits count towards the length.
    for (const uint32_t size : {2u, 3u, 9u, 10u, 100u}) {
        SCOPED_TRACE(size);
        // The binary record that the importer makes of a camera's cube: "ZQR3", the size, three
        // dimensions, no cipher, the domain 0 to 1 and the float triples.
        std::string record = "ZQR3";
        // Appends the bytes of a number as they lie in memory, so the type passed in decides how
        // many are written. The words must stay uint32_t and the bounds float: a plain 3.0 would
        // add eight bytes and shift all that follows.
        const auto put = [&](auto number) {
            record.append(reinterpret_cast<const char*>(&number), sizeof number);
        };
        for (const uint32_t word : {size, 3u, 0u})
            put(word);
        for (const float bound : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f})
            put(bound);
        // For size 2 this adds 24 floats, 96 bytes after the 40 of the header.
        for (uint64_t i = 0; i < uint64_t{size} * size * size * 3; ++i)
            put(value(random));
        const auto look = CGrading::CreateFromLut(record.data(), record.size(), "");
        ASSERT_TRUE(look);
        // The name given was empty, so the document holds a name made from the hash; a longer or
        // shorter name would change the length.
        EXPECT_EQ(CGrading::MeasureLookXmlOfCube(size), look->TakeLookXml().View().size());
    }
    // Sizes 1 and 257 get no length at all, rather than 0.
    EXPECT_EQ(CGrading::MeasureLookXmlOfCube(1), std::nullopt);
    EXPECT_EQ(CGrading::MeasureLookXmlOfCube(257), std::nullopt);
    // A known LUT travels without its table, and only the table tells whether it is one.
    SetKnownLuts({{"stock.cube", {}}});
    // One entry in the list is enough to withhold the answer, even one with an empty hash, because
    // a size can't rule out that the cube is listed.
    EXPECT_EQ(CGrading::MeasureLookXmlOfCube(17), std::nullopt);
    SetKnownLuts({});
}

TEST(GradingXml, AGradingIsWrittenOnlyIfItHasAnEffect)
{
    const auto key = MakeKey("Wheels Effect");
    key->SetSelectedLayer(1);
    CUlString text;
    key->WriteXML(text, 2);
    EXPECT_TRUE(text.StartsWith("  <Grading>\n    <selectedlayer>\"1\"</selectedlayer>\n", true));
    CUlXMLFile xml = OpenedAtRoot(text);
    // CreateFromXML returns a bare pointer, which the Ref takes over so that the key is released
    // at the end of the test.
    const auto read = Key::Ref::Adopt(static_cast<Key*>(key->CreateFromXML(xml)));
    EXPECT_EQ(Outline(*read), "Wheels Effect");
    EXPECT_EQ(read->GetSelectedLayer(), 1u);

    // Emptied so that the check below sees just what the second write adds. With the Effect layer
    // hidden, the Wheels layer without values is not enough to have the grading written.
    text.Empty();
    key->SetLayerVisible(1, false);
    key->WriteXML(text, 2);
    EXPECT_EQ(text, "");
}

TEST(GradingXml, ReadersSayWhatWasWrong)
{
    std::unique_ptr<CUlError> error;
    CUlXMLFile xml = OpenedAtRoot("\n\n<keyframe></keyframe>");
    EXPECT_FALSE(CUlGradingAnimation().ReadKeyframeXml(xml, error));
    EXPECT_EQ(error->GetMessage(), "Empty <keyframe> tag in grading definition");
    // Two line breaks come before the tag, and lines are counted from 1.
    EXPECT_EQ(error->GetLine(), 3u);

    uint32_t lutSize = 0;
    EXPECT_FALSE(
        Key().ReadLookText("<a><shaders><base></base></shaders></a>", lutSize, false, &error));
    EXPECT_EQ(error->GetMessage(),
              "Backwards compatibility with older ULCPs is currently not implemented.");
}

TEST(GradingXml, AKeyOfMoreLayersThanTheLimitIsRefusedWithItsLine)
{
    // Each layer on a line of its own, after the line of the opening tags.
    const auto layers = [](uint32_t count) {
        // Every layer starts with a line break, so layer n stands on line n + 1 of the document.
        std::string text;
        for (uint32_t i = 0; i < count; ++i)
            text += "\n<shader><name>\"Linearize\"</name></shader>";
        return text;
    };
    constexpr uint32_t kLimit = CUlGradingParamStorage::kMaxLayers;
    // The limit itself must pass and one more must fail. The count far beyond must report the same
    // line as that, which shows that reading stops at the first layer too many.
    for (const uint32_t count : {kLimit, kLimit + 1, 100'000u}) {
        SCOPED_TRACE(count);
        const bool fits = count <= kLimit;
        std::string why;
        const auto look =
            CGrading::ReadLookXml(Wrapped("<keyframe>" + layers(count) + "\n</keyframe>"), &why);
        ASSERT_EQ(look != nullptr, fits);
        if (fits) {
            EXPECT_EQ(look->mGrading->GetKey(0).GetShaderCount(), count);
            EXPECT_EQ(why, "");
            continue;
        }
        EXPECT_EQ(why, fmt::format("a look document, line {}: a key holds more than 1024 layers, "
                                   "the most that is read",
                                   kLimit + 2));
        const auto file = CGrading::CreateFromLookText(
            "<look><shaders>" + layers(count) + "</shaders></look>", "many.look", nullptr, &why);
        EXPECT_EQ(file, nullptr);
        EXPECT_THAT(
            why, HasSubstr(fmt::format("a look file, line {}: a key holds more than", kLimit + 2)));
    }
    // The keys of a look hold at most kMaxLookLayers in all, refused at the first layer beyond.
    constexpr uint32_t kInAll = CUlGradingParamStorage::kMaxLookLayers;
    // The loop below fills the total with full keys, 128 of 1024 layers, which works only if the
    // division leaves no remainder.
    static_assert(kInAll % kLimit == 0);
    for (const uint32_t beyond : {0u, 1u}) {
        std::string keys;
        for (uint32_t key = 0; key < kInAll / kLimit; ++key)
            keys += fmt::format("<keyframe><time>{}</time>{}</keyframe>", key, layers(kLimit));
        // The extra key has a time of its own, so it can't coincide with one of the others. It
        // comes last in the text though first in time, and the layers are counted in the order of
        // the text. Without a layer it is still accepted, hence one key more than the full ones.
        keys += fmt::format("<keyframe><time>-1</time>{}</keyframe>", layers(beyond));
        std::string why;
        const auto look = CGrading::ReadLookXml(Wrapped(keys), &why);
        if (beyond == 0) {
            ASSERT_TRUE(look) << why;
            EXPECT_EQ(look->mGrading->GetKeyCount(), kInAll / kLimit + 1);
            continue;
        }
        EXPECT_EQ(look, nullptr);
        EXPECT_EQ(why,
                  fmt::format("a look document, line {}: the look's keys hold more than 131072 "
                              "layers in all, the most that is read",
                              kInAll + 2));
    }
    // A look file is no look document, and the reader says so.
    std::string why;
    EXPECT_EQ(CGrading::ReadLookXml("<look></look>", &why), nullptr);
    EXPECT_EQ(why, "a look document, its root element is <look>, not <Kestrine>");
}

TEST(LookFile, AnExportHoldsTheKeyInForceWithItsMaskAtThatTime)
{
    const auto look = CGrading::Create(2, MakeKey("A"));
    look->mGrading->EditKey(0).EditShader(0)->SetShadingMask(MakeMovingMask().Get());
    look->mGrading->PutKey(MakeKey("B ULVARA.ColorSpace", 10));
    // Key A is in force at time 2, and its moving mask is written as it stands at that moment,
    // with a single value placed at time 0.
    EXPECT_THAT(look->GetLookExportXml(2), HasSubstr("value:3,2@0"));
    // The document and the export are asked for in turn, to show that the look doesn't return one
    // in place of the other.
    EXPECT_THAT(look->GetLookXml(), testing::StartsWith("<Kestrine>"));
    EXPECT_THAT(look->GetLookExportXml(2),
                testing::StartsWith("<?xml version=\"1.0\" ?>\n<look>\n  <shaders>\n    <shader>"));

    const CUlString text = look->GetLookExportXml(10);
    // Starts as true so that the false expected below must have been set by the reader.
    bool complete = true;
    // Key B is in force at time 10. Its ColorSpace layer is not among the preset's layers, and the
    // group is titled with the last part of the path.
    EXPECT_EQ(Preset(*CGrading::CreateFromLookText(text, "/a/warm.look", &complete)),
              "Linearize ( B )warm.look Linearize");
    EXPECT_FALSE(complete);
    const auto whole =
        CGrading::CreateFromLookText(MakeDefaultLook()->GetLookExportXml(0), "a.look", &complete);
    // The export of a default look is taken as a whole grading: its 27 layers are used as they
    // are, not placed as a preset inside another default grading.
    EXPECT_TRUE(complete && whole->mGrading->GetKey(0).GetShaderCount() == 27);
    EXPECT_FALSE(CGrading::CreateFromLookText(text.Left(200), {}));
    EXPECT_FALSE(CGrading::CreateFromLookText("<look></look>", {}));

    // A mask beside the shaders serves all the layers of the look.
    std::string masked = CGrading::Create(2, MakeKey("A B"))->GetLookExportXml(0);
    // The 7 is the length of "<look>\n", so the mask becomes the first child of the root, ahead of
    // the shaders.
    masked.insert(masked.find("<look>\n") + 7, fmt::format("<mask>{}</mask>\n", kMovingMaskXml));
    const auto withMask = CGrading::CreateFromLookText(masked.c_str(), "m.look");
    ASSERT_TRUE(withMask);
    const Key& key = withMask->mGrading->GetKey(0);
    std::vector<const CUlShadingMask*> masks;
    // The reader puts layers of its own around the two, so these are picked out by name.
    for (const Layer& layer : key.GetShaders())
        if (layer.GetShaderName() == "A" || layer.GetShaderName() == "B")
            masks.push_back(layer.GetShadingMask());
    ASSERT_EQ(masks.size(), 2u);
    // Both layers must point to one and the same mask, not to equal copies, and it must still
    // move.
    EXPECT_TRUE(masks[0] && masks[0] == masks[1] && masks[0]->IsAnimated());
}

TEST(LookFile, ABakedLutIsWrittenSoThatTheLutReaderLoadsIt)
{
    std::vector<float> triples(3 * 3 * 3 * 3);
    // There are 81 values, so they run evenly from 0 to 80 / 80 = 1, and each one is different,
    // which would reveal a wrong order.
    for (size_t i = 0; i < triples.size(); ++i)
        triples[i] = i / 80.0f;
    CUlString text;
    MakeKey("ULVARA.ColorSpace")->WriteLookExport(text, MakeMovingMask().Get(), {3, triples});
    // Floats are written as hexadecimal bytes, the lowest first: 1 / 80 = 0.0125 is 3C4CCCCD and
    // appears as CDCC4C3C. In the same way the final 1 appears as 0000803F.
    EXPECT_THAT(text.GetText(), HasSubstr("  <LUT>\n    <size>\"3\"</size>\n    <data>\"\n"
                                          "      00000000CDCC4C3C"));
    EXPECT_THAT(text.GetText(),
                testing::EndsWith("\n      0000803F\"\n    </data>\n  </LUT>\n</look>\n"));

    const auto look = CGrading::CreateFromLut(text.GetText(), text.GetLength(), {});
    ASSERT_TRUE(look);
    // The table keeps four floats per entry where the export has three, so the second float of
    // entry 5 is at 21 in the one and at 16 in the other. Both are 16 / 80 = 0.2.
    EXPECT_EQ(look->GetLuts().GetHead()->GetTable()[4 * 5 + 1], triples[3 * 5 + 1]);
    Key key;
    uint32_t lutSize = 0;
    // The same text also reads as a look file, giving the size of its LUT and the mask passed to
    // the export.
    EXPECT_TRUE(key.ReadLookText(text, lutSize, true));
    EXPECT_EQ(lutSize, 3u);
    EXPECT_FALSE(key.GetShader(0)->GetShadingMask()->IsEmpty());
}

} // namespace
