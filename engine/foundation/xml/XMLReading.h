// The loop over an element's children that every XML reader uses, and its error records.
//
//     return ReadXMLChildren(xml, {{"name", [&] { mName = xml.GetValue(); }},
//                                  {"size", [&] { return xml.GetValue().ToUInt(mSize); }}});
//
// A malformed document throws CUlXMLParseError through these functions.
#pragma once

#include "engine/foundation/errors/CUlError.h"
#include "engine/foundation/xml/CUlXMLFile.h"

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

/// Handles the child on whose start tag the reader stands. It may read into the child, to its end,
/// or not at all. It returns false to fail the reading, or nothing when it cannot fail.
class CUlXMLHandler
{
public:
    template <std::invocable Handle>
    CUlXMLHandler(Handle handle)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Handle>>)
            mHandle = [handle] {
                handle();
                return true;
            };
        else
            mHandle = handle;
    }

    bool operator()() const { return mHandle(); }

private:
    std::function<bool()> mHandle;
};

struct SXMLChild
{
    std::string_view name; ///< Compared without case.
    CUlXMLHandler handler;
};

/// Calls the handler for each child of the innermost open element, then reads that element's end
/// tag. On a document just opened, the children are its root elements. False, at once, when the
/// handler fails.
bool ForEachXMLChild(CUlXMLFile& xml, const CUlXMLHandler& handler);

/// ForEachXMLChild with a handler for each known name. Other children go to `unknown`, or are
/// passed over.
bool ReadXMLChildren(CUlXMLFile& xml, std::initializer_list<SXMLChild> children);
bool ReadXMLChildren(CUlXMLFile& xml, std::initializer_list<SXMLChild> children,
                     const CUlXMLHandler& unknown);

/// An error at the reader's position, with the translation of `key` as its message.
std::unique_ptr<CUlError> MakeXMLError(const CUlXMLFile& xml, const CUlString& key);

/// The record of an exception that the reader threw.
std::unique_ptr<CUlError> MakeXMLError(const CUlXMLFile& xml, const CUlXMLParseError& error);

/// A record's message for a person, after "line N: " when it has a line.
std::string DescribeXMLError(const CUlError& error);
