// A loaded plug-in, as the foundation library knows it.
#pragma once

#include <memory>
#include <string>

namespace KVL {

template <class Object>
using ObjectPtr = std::shared_ptr<Object>;

class Module
{
public:
    /// Registers the module that contains `address`.
    static void Create(const void* address, ObjectPtr<Module>& registration);

    explicit Module(std::u16string path) : mPath(std::move(path)) {}

    /// The module's file, as an absolute path.
    const std::u16string& GetPath() const { return mPath; }

private:
    std::u16string mPath;
};

} // namespace KVL
