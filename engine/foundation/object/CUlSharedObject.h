// Reference counting for objects made with new, and a handle that holds one reference.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Kestrine {
/// Starts with one reference, its maker's. A copy does too.
class CUlSharedObject
{
public:
    CUlSharedObject() = default;
    CUlSharedObject(const CUlSharedObject&) {}
    CUlSharedObject& operator=(const CUlSharedObject&) { return *this; }
    virtual ~CUlSharedObject() = default;

    void AddRef() const { ++mRefCount; }
    /// The last reference destroys the object.
    void Release() const;
    uint32_t GetRefCount() const { return mRefCount; }

private:
    mutable std::atomic<uint32_t> mRefCount = 1;
};

/// Holds one reference to a shared object, or none.
template <class T>
class CUlSharedRef
{
public:
    CUlSharedRef() = default;
    CUlSharedRef(std::nullptr_t) {}
    CUlSharedRef(const CUlSharedRef& other) : CUlSharedRef(Share(other.mObject)) {}
    CUlSharedRef(CUlSharedRef&& other) noexcept : mObject(other.Detach()) {}
    template <class Derived>
    CUlSharedRef(CUlSharedRef<Derived> other) : mObject(other.Detach())
    {}
    CUlSharedRef& operator=(CUlSharedRef other) noexcept
    {
        std::swap(mObject, other.mObject);
        return *this;
    }
    ~CUlSharedRef()
    {
        if (mObject)
            mObject->Release();
    }

    /// Takes over a reference that the caller holds.
    static CUlSharedRef Adopt(T* object)
    {
        CUlSharedRef ref;
        ref.mObject = object;
        return ref;
    }
    /// Adds a reference of its own.
    static CUlSharedRef Share(T* object)
    {
        if (object)
            object->AddRef();
        return Adopt(object);
    }

    T* Get() const { return mObject; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    /// Hands the reference to the caller.
    [[nodiscard]] T* Detach() { return std::exchange(mObject, nullptr); }

private:
    T* mObject = nullptr;
};

template <class T, class... Arguments>
CUlSharedRef<T> MakeSharedRef(Arguments&&... arguments)
{
    return CUlSharedRef<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}
} // namespace Kestrine
