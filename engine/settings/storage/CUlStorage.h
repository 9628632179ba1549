// A settings store: values under dotted paths such as "ColorTransforms.LUTPath1", read and written
// by type. Paths are compared without regard to case.
#pragma once

#include "engine/foundation/object/CUlRunTimeTypeInfo.h"
#include "engine/settings/values/CUlValue.h"

#include <functional>
#include <memory>

class CUlPropertyList;
class IUlXMLObject;

/// The typed operations are the same for every store. A store supplies only the two ways to reach
/// a value, ReadValue and EditValue.
///
/// Any thread may call the typed operations, Load and Save. Enumeration and XML objects take no
/// lock: their users keep other threads away themselves.
class CUlStorage : public CUlRunTimeTypeInfo
{
public:
    /// What an edit did to its value.
    enum class EEdit
    {
        None,
        Defaulted, ///< a GetOrCreate created or repaired it
        Set
    };

    /// Gets null when there is no value under the path.
    using Reader = std::function<void(const CUlValue* value)>;
    using Editor = std::function<EEdit(CUlValue& value, bool isNew)>;

    static uint32_t GetClassId() { return ClassIdOf<CUlStorage>(); }

    CUlStorage(const CUlStorage&) = delete;
    CUlStorage& operator=(const CUlStorage&) = delete;

    // A Get gives the fallback for a missing or unreadable value and never changes the store.

    uint32_t GetUInt(const CUlString& path, uint32_t fallback) const;
    int32_t GetInt(const CUlString& path, int32_t fallback) const;
    uint8_t GetByte(const CUlString& path, uint8_t fallback) const;
    double GetDouble(const CUlString& path, double fallback) const;
    bool GetBool(const CUlString& path, bool fallback) const;
    uint64_t GetUInt64(const CUlString& path, uint64_t fallback) const;
    uint32_t GetColor(const CUlString& path, uint32_t fallback) const;
    CUlString GetString(const CUlString& path, const CUlString& fallback) const;
    IntPair GetIntPair(const CUlString& path, const IntPair& fallback) const;
    IntQuad GetIntQuad(const CUlString& path, const IntQuad& fallback) const;
    CUlTimeCode GetTimeCode(const CUlString& path, const CUlTimeCode& fallback) const;
    uint32_t GetBinarySize(const CUlString& path) const;
    /// A missing value gives a buffer full of `fill` and counts as success.
    bool GetBinary(const CUlString& path, uint8_t* buffer, uint32_t size, uint8_t fill) const;

    // A GetOrCreate also stores the fallback in place of a missing or unreadable value. It always
    // reads the text, so a double comes back with five decimals.

    uint32_t GetOrCreateUInt(const CUlString& path, uint32_t fallback);
    int32_t GetOrCreateInt(const CUlString& path, int32_t fallback);
    uint8_t GetOrCreateByte(const CUlString& path, uint8_t fallback);
    double GetOrCreateDouble(const CUlString& path, double fallback);
    bool GetOrCreateBool(const CUlString& path, bool fallback);
    uint64_t GetOrCreateUInt64(const CUlString& path, uint64_t fallback);
    uint32_t GetOrCreateColor(const CUlString& path, uint32_t fallback);
    CUlString GetOrCreateString(const CUlString& path, const CUlString& fallback);
    IntPair GetOrCreateIntPair(const CUlString& path, const IntPair& fallback);
    IntQuad GetOrCreateIntQuad(const CUlString& path, const IntQuad& fallback);
    CUlTimeCode GetOrCreateTimeCode(const CUlString& path, const CUlTimeCode& fallback);

    void SetUInt(const CUlString& path, uint32_t value);
    void SetInt(const CUlString& path, int32_t value);
    void SetByte(const CUlString& path, uint8_t value);
    void SetDouble(const CUlString& path, double value);
    void SetBool(const CUlString& path, bool value);
    void SetUInt64(const CUlString& path, uint64_t value);
    void SetColor(const CUlString& path, uint32_t value);
    void SetString(const CUlString& path, const CUlString& value);
    void SetIntPair(const CUlString& path, const IntPair& value);
    void SetIntQuad(const CUlString& path, const IntQuad& value);
    void SetTimeCode(const CUlString& path, const CUlTimeCode& value);
    void SetText(const CUlString& path, const char* text);
    void SetBinary(const CUlString& path, const uint8_t* bytes, uint32_t count);
    void SetValue(const CUlString& path, const CUlValue& value);

    /// Both call the function once, under the store's lock. EditValue adds a missing value first.
    virtual void ReadValue(const CUlString& path, const Reader& read) const = 0;
    virtual void EditValue(const CUlString& path, const Editor& edit) = 0;

    /// Replaces all values. After a syntax error the values before it stay.
    virtual bool Load() = 0;
    /// False when anything could not be saved. `sorted` orders siblings by name, not by hash.
    virtual bool Save(bool sorted) = 0;

    // Enumeration, in hash order. A pointer is good until its entry is removed or Load runs; a
    // missing path or an index out of range gives null.

    virtual uint32_t GetValueCount() const { return 0; }
    virtual const CUlValue* FindValue(const CUlString& /*path*/) const { return nullptr; }
    virtual CUlValue* LookupValue(const CUlString& /*path*/) { return nullptr; }
    virtual const CUlValue* GetValueAt(uint32_t /*index*/) const { return nullptr; }
    virtual CUlValue* ValueAt(uint32_t /*index*/) { return nullptr; }
    virtual const CUlString* GetValueNameAt(uint32_t /*index*/) const { return nullptr; }
    virtual std::unique_ptr<CUlValue> DetachValueAt(uint32_t /*index*/) { return nullptr; }
    /// Removes the values; XML objects stay.
    virtual void RemoveAll() {}

    // Objects that are saved as whole subtrees. Adding hands the caller's reference to the store,
    // removing hands it back.

    virtual const IUlXMLObject* FindXMLObject(const CUlString& /*path*/) const { return nullptr; }
    virtual IUlXMLObject* LookupXMLObject(const CUlString& /*path*/) { return nullptr; }
    virtual bool AddXMLObject(const CUlString& /*path*/, IUlXMLObject* /*object*/) { return false; }
    virtual IUlXMLObject* RemoveXMLObject(const CUlString& /*path*/) { return nullptr; }

    // Copying everything below a path. The first two tell whether there was anything.

    /// With the prefixes "A" and "B", "A.x" becomes "B.x".
    static bool CopyValues(const CUlStorage& source, CUlStorage& target,
                           const CUlString& sourcePrefix, const CUlString& targetPrefix);
    /// With the prefixes "A" and "B_", "A.x" becomes "B_x".
    static bool CopyValuesToPropertyList(const CUlStorage& source, CUlPropertyList& target,
                                         const CUlString& sourcePrefix,
                                         const CUlString& namePrefix);
    /// With the prefixes "A." and "B_", "B_x" becomes "A.x".
    static void SetValuesFromPropertyList(CUlStorage& target, const CUlPropertyList& source,
                                          const CUlString& pathPrefix, const CUlString& namePrefix);

protected:
    CUlStorage();
};
