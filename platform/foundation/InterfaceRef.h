// The counted handle through which the libraries hand out their objects.
#pragma once

#include <concepts>
#include <memory>
#include <stdexcept>
#include <utility>

namespace KVL {

class NullInterfaceException : public std::logic_error
{
public:
    NullInterfaceException();
    ~NullInterfaceException() override;
};

/// Shares an object through one of its interfaces. Unlike a plain shared pointer it throws
/// NullInterfaceException when an empty handle is dereferenced.
template <class Interface, class Base = Interface>
class InterfaceRef
{
public:
    InterfaceRef() = default;
    InterfaceRef(std::nullptr_t) {}

    template <class Other>
    requires std::convertible_to<Other*, Interface*> InterfaceRef(std::shared_ptr<Other> object)
        : mObject(std::move(object))
    {}

    template <class Other, class OtherBase>
    requires std::convertible_to<Other*, Interface*>
    InterfaceRef(const InterfaceRef<Other, OtherBase>& other) : mObject(other.Share())
    {}

    Interface& operator*() const
    {
        if (!mObject) {
            throw NullInterfaceException();
        }
        return *mObject;
    }

    Interface* operator->() const { return &**this; }
    explicit operator bool() const { return mObject != nullptr; }
    bool operator==(const InterfaceRef&) const = default;

    Interface* Get() const { return mObject.get(); }
    const std::shared_ptr<Interface>& Share() const { return mObject; }
    void Reset() { mObject.reset(); }

    /// Another interface of the same object; empty when it has none such, or this handle is empty.
    template <class Other>
    InterfaceRef<Other> Query() const
    {
        return std::dynamic_pointer_cast<Other>(mObject);
    }

private:
    std::shared_ptr<Interface> mObject;
};

template <class Object, class... Arguments>
InterfaceRef<Object> MakeRef(Arguments&&... arguments)
{
    return std::make_shared<Object>(std::forward<Arguments>(arguments)...);
}

} // namespace KVL
