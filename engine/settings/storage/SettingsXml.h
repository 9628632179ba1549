// The dialect of settings files. It is XML in looks only: elements spell out the dotted path, every
// value stands in quotes and nothing is escaped. CUlXMLFile reads a different, stricter dialect.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <cstdint>
#include <string_view>

class CUlStorageXMLFile;
class CValueTreeNode;

inline constexpr const char* kSettingsXmlDeclaration = "<?xml version=\"1.0\" ?>\n\n";

/// How many elements may be open at once. Reading and writing recurse, so there has to be a limit.
inline constexpr uint32_t kDeepestSettingsElement = 256;

/// The length of the element name that the text begins with; 0 when it begins with none.
size_t MeasureSettingsName(std::string_view text, bool allowDots);

/// Adds the values of a whole document to the store, whose lock the caller holds. False at the
/// first syntax error.
bool ParseSettingsXml(CUlStorageXMLFile& store, std::string_view text);

/// Appends a node and its subtree. False when something was left out because it would have made
/// the text unreadable; names that begin with a digit are left out without that.
bool WriteSettingsNodeToText(const CValueTreeNode& node, CUlString& out, uint32_t indent,
                             bool writeEmptyValues, bool sorted);

/// Files end their lines with CR LF. Line feeds inside quotes belong to a value and stay.
CUlString WithFileLineEnds(const CUlString& text);
