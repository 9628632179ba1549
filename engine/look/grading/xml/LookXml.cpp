// The look document, which carries a whole look with its LUTs, and the texts that a look keeps.
#include "engine/foundation/xml/XMLQuotes.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/lut/LutXml.h"

#include <fmt/format.h>

namespace Kestrine {
namespace {

constexpr const char* kRootElement = "Kestrine";
/// The first version had no element to say so.
constexpr uint32_t kUnstatedVersion = 1;
/// Room that a document's keys and the lines around its tables take, for a look of a few keys.
constexpr size_t kTextBesideTables = size_t{256} << 10;

bool IsLookDocument(const CUlString& text)
{
    return text.StartsWith("<Kestrine>", false);
}

struct SDocument
{
    uint32_t version = kUnstatedVersion;
    CUlGuid guid;
    CUlSharedRef<CUlGradingAnimation> grading = CUlGradingAnimation::CreateWithoutKeys();
    std::vector<std::unique_ptr<CUl3DLUT>> luts;
    std::unique_ptr<CUlPropertyList> properties;
    /// Older documents have one mask for all layers.
    CUlSharedRef<CUlShadingMask> mask;
    /// In all the keys read, those that a later key at the same time replaced among them.
    uint32_t layersRead = 0;
    /// In the document's order, put into the grading together once all are read.
    std::vector<CUlGradingAnimation::KeyRef> keys;
};

bool ReadMask(CUlXMLFile& xml, CUlSharedRef<CUlShadingMask>& mask, std::unique_ptr<CUlError>& error)
{
    CUlString name;
    const auto readData = [&] {
        mask = CUlShadingMask::ReadXML(xml, error);
        return !error;
    };
    if (!ReadXMLChildren(
            xml, {{"data", readData}, {"name", [&] { name = UnescapeXMLQuotes(xml.GetValue()); }}}))
        return false;
    if (mask && !name.IsEmpty())
        mask->MakeDataUnique().mName = name;
    return true;
}

/// What went wrong, for a person: a reader's error record, or else `cause` at the reader's line.
std::string Explain(const CUlXMLFile& xml, const std::unique_ptr<CUlError>& error,
                    std::string_view cause)
{
    if (error)
        return DescribeXMLError(*error);
    return fmt::format("line {}: {}", xml.GetLine(), cause);
}

bool ReadRootChildren(CUlXMLFile& xml, SDocument& document, std::string& why)
{
    std::unique_ptr<CUlError> error;
    const auto refuse = [&](std::string_view cause) {
        why = Explain(xml, error, cause);
        return false;
    };
    // A record that a reader left and went on is no cause of a later failure.
    const auto readKeyframe = [&] {
        error.reset();
        auto key = CUlGradingAnimation::ReadKeyXml(xml, error, &document.layersRead);
        if (!key)
            return refuse("a keyframe cannot be read");
        document.keys.push_back(std::move(key));
        return true;
    };
    const auto readLut = [&] {
        return document.luts.emplace_back(ReadLutXml(xml, &why)) != nullptr;
    };
    const auto readProperties = [&] {
        error.reset();
        if (document.properties)
            return refuse("it holds a second <properties>");
        return (document.properties = CUlPropertyList::ReadXml(xml)) ||
               refuse("its properties cannot be read");
    };
    const auto readMask = [&] {
        error.reset();
        if (document.mask)
            return refuse("it holds a second <mask>");
        return ReadMask(xml, document.mask, error) || refuse("its mask cannot be read");
    };
    if (!ReadXMLChildren(
            xml, {{"name", [&] { document.grading->SetName(UnescapeXMLQuotes(xml.GetValue())); }},
                  {"guid", [&] { document.guid.ParseGuid(UnescapeXMLQuotes(xml.GetValue())); }},
                  {"version", [&] { xml.GetValue().ToUInt(document.version); }},
                  {"keyframe", readKeyframe},
                  {"lut", readLut},
                  {"properties", readProperties},
                  {"mask", readMask}}))
        return false;
    document.grading->PutKeys(std::move(document.keys));
    return true;
}

bool ReadDocument(std::string_view text, SDocument& document, std::string& why)
{
    CUlXMLFile xml;
    xml.OpenView(text);
    try {
        bool isEndTag = false;
        xml.NextTag(isEndTag);
        if (!xml.IsTag(kRootElement)) {
            why = xml.IsEndOfFile() ? "it holds no element"
                                    : fmt::format("its root element is <{}>, not <{}>",
                                                  xml.GetTagName().View(), kRootElement);
            return false;
        }
        if (!ReadRootChildren(xml, document, why))
            return false;
        if (!xml.IsAtEndOfDocument()) {
            why = fmt::format("line {}: it holds more after its root element ends", xml.GetLine());
            return false;
        }
        if (document.grading->GetKeyCount() == 0) {
            why = "it holds no keyframe";
            return false;
        }
        return true;
    } catch (const CUlXMLParseError& error) {
        why = fmt::format("line {}: {}", error.GetLine(), error.GetMessage().View());
        return false;
    }
}

} // namespace

std::unique_ptr<CGrading> CGrading::ReadLookXml(std::string_view text, std::string* why)
{
    auto look = std::make_unique<CGrading>();
    return ReadLookXml(text, *look, why) ? std::move(look) : nullptr;
}

bool CGrading::ReadLookXml(std::string_view text, CGrading& look, std::string* why)
{
    SDocument document;
    document.guid.GenerateGuid();
    if (std::string cause; !ReadDocument(text, document, cause)) {
        if (why)
            *why = "a look document, " + cause;
        return false;
    }
    if (document.mask && !document.grading->IsAnimated())
        document.grading->EditKey(0).ShareMaskAmongLayers(document.mask.Get());

    look.mVersion = document.version;
    look.mGuid = document.guid;
    look.mGrading = document.grading;
    look.mProperties =
        document.properties ? std::move(document.properties) : std::make_unique<CUlPropertyList>();
    // A table that the look had under the same name would hide the document's.
    for (const auto& lut : document.luts)
        look.DeleteLut(look.FindLut(lut->GetName()));
    for (auto& lut : document.luts)
        look.mLuts.AddTail(lut.release());
    look.InvalidateParameterMap();
    look.ClearCachedTexts();
    return true;
}

int32_t CGrading::WriteLookXml()
{
    if (IsLookDocument(mLookText))
        return mLookText.GetLength();
    SyncLuts();

    // Room for the tables' text from the start: the document grows by doubling, and a copy into a
    // block twice as large would hold a large cube's text three times over at once.
    size_t tableText = 0;
    for (const CUl3DLUT* lut : mLuts)
        for (const CUl3DLUT* table = lut; table; table = table->GetSubLut())
            tableText += 2 * size_t{table->GetTableSize()};
    CUlString text(tableText + kTextBesideTables);
    CUlXMLWriter xml(text, 0);
    xml.Element(kRootElement, [&] {
        // The keyframed grading writes the name once more; stored documents have both.
        if (!mGrading->GetName().IsEmpty())
            xml.Value("name", EscapeXMLQuotes(mGrading->GetName()));
        xml.Value("guid", EscapeXMLQuotes(mGuid.FormatGuid()));
        xml.Value("version", mVersion);
        mGrading->WriteKeyframesXml(text, xml.GetIndent());
        for (const CUl3DLUT* lut : mLuts)
            xml.Element("lut", [&] { WriteLutXml(*lut, text, xml.GetIndent()); });
        if (mProperties)
            xml.Element("properties", [&] { mProperties->WriteXml(text, xml.GetIndent()); });
    });
    mLookText = std::move(text);
    return mLookText.GetLength();
}

const char* CGrading::GetLookXml()
{
    WriteLookXml();
    return mLookText.GetText();
}

CUlString CGrading::TakeLookXml()
{
    WriteLookXml();
    return std::exchange(mLookText, {});
}

int32_t CGrading::WriteSelfContainedLookXml()
{
    if (!IsLookDocument(mSelfContainedText)) {
        DropUnembeddedFiles();
        mLookText.Empty();
        WriteLookXml();
        mSelfContainedText = std::exchange(mLookText, {});
    }
    return mSelfContainedText.GetLength();
}

const char* CGrading::GetSelfContainedLookXml()
{
    WriteSelfContainedLookXml();
    return mSelfContainedText.GetText();
}

const char* CGrading::GetLookExportXml(double time)
{
    if (mLookText.IsEmpty() || IsLookDocument(mLookText) || time != mExportTime) {
        const CUlMutexGuard guard(mMutex);
        mGrading->EvaluateAt(time);
        CUlGradingParamStorage key(*mGrading->GetCurrentKey());
        SetMaskTime(key, time);
        key.WriteLookExport(mLookText, nullptr);
        mExportTime = time;
    }
    return mLookText.GetText();
}

void CGrading::ClearCachedTexts()
{
    mLookText.Empty();
    mSelfContainedText.Empty();
}

} // namespace Kestrine
