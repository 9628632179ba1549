// A LUT inside a look document: a group of value lines that carries the table bit for bit.
#pragma once

#include "engine/look/lut/CUl3DLUT.h"

#include <string>

class CUlXMLFile;

namespace Kestrine {

/// Appends the group; the caller writes the element around it.
void WriteLutXml(const CUl3DLUT& lut, CUlString& out, uint32_t indent);

/// Reads from the start tag of the enclosing element to its end. After null, which also stands for
/// a parse error, the reader is of no further use, and `why`, if given, says what is wrong, such
/// as "its LUT \"film\": a bound of its domain is not finite".
std::unique_ptr<CUl3DLUT> ReadLutXml(CUlXMLFile& xml, std::string* why = nullptr);

} // namespace Kestrine
