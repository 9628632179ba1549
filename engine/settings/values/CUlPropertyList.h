// A thread-safe set of named values: the metadata that travels with a frame, a look or a render
// job. Names and prefixes are compared without regard to case; an empty prefix matches every name.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/threads/CUlMutex.h"
#include "engine/settings/values/CUlValue.h"

#include <memory>
#include <vector>

class CUlError;
class CUlXMLFile;

/// Values stand in the order of their names' hashes. A pointer or reference into the list is good
/// until its value is replaced or removed.
class CUlPropertyList
{
public:
    CUlPropertyList() = default;
    CUlPropertyList(const CUlPropertyList& other);
    CUlPropertyList& operator=(const CUlPropertyList&) = delete;

    /// Stores the value under its own name, in place of any other of that name.
    void SetValue(CUlValue value);
    void Remove(const CUlString& name);
    void RemoveEmptyValues();
    void RemoveAll();
    /// Makes the values with this prefix weak.
    void SetWeak(const CUlString& prefix);

    /// Takes copies of the other list's values with the prefix or, with `exclude`, without it.
    /// A value is taken when it outranks ours: strong beats weak, and `override` wins a tie.
    void Merge(const CUlPropertyList& other, bool override, const CUlString& prefix = {},
               bool exclude = false);
    /// The same, but only for the names that this list already has.
    void MergeExisting(const CUlPropertyList& other, bool override);

    /// Null when there is no such value.
    const CUlValue* Find(const CUlString& name) const;
    CUlValue* Find(const CUlString& name);

    // A missing value reads as empty or zero.
    const CUlString& GetString(const CUlString& name) const;
    int32_t GetInt(const CUlString& name) const;
    uint32_t GetUInt(const CUlString& name) const;
    CUlTimeCode GetTimeCode(const CUlString& name) const;

    uint32_t GetCount() const;
    /// Empty when the index is out of range.
    CUlString GetNameAt(uint32_t index) const;
    /// Copies of the values with this prefix.
    std::vector<CUlValue> GetValues(const CUlString& prefix = {}) const;
    /// The CRC-32 of the names and texts of the values with this prefix.
    uint32_t GetChecksum(const CUlString& prefix) const;

    /// Appends one <property> element for each value.
    void WriteXml(CUlString& out, uint32_t indent) const;
    /// Reads <property> elements up to the end of the enclosing element. An unknown tag gives null
    /// and an error record; malformed XML throws CUlXMLParseError.
    static std::unique_ptr<CUlPropertyList> ReadXml(CUlXMLFile& xml,
                                                    std::unique_ptr<CUlError>* error = nullptr);

private:
    void MergeValue(CUlValue value, bool override);

    CUlDeletingIndex<CUlValue> mValues;
    mutable CUlMutex mMutex;
};
