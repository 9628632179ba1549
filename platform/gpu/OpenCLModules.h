// How a module offers its OpenCL programs to the library. Devices build them on demand
// (Device::FindModule).
#pragma once

#include <boost/function.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HX {

class OpenCLModuleSources
{
public:
    struct Program
    {
        std::string name;
        std::vector<std::string> pieces;

        std::string GetText() const;
    };

    /// Opens a program.
    void AddKernel(const char* name);
    /// Appends to the program opened last, with nothing in between.
    void AddKernelString(const char* piece);

    const std::vector<Program>& GetPrograms() const { return mPrograms; }

private:
    std::vector<Program> mPrograms;
};

/// While it lives, its provider is called whenever a text is needed, on any thread.
class OpenCLModuleLoader
{
public:
    explicit OpenCLModuleLoader(boost::function<void(OpenCLModuleSources&)> provider);
    /// Waits for a call of the provider that is under way.
    ~OpenCLModuleLoader();
    OpenCLModuleLoader(const OpenCLModuleLoader&) = delete;
    OpenCLModuleLoader& operator=(const OpenCLModuleLoader&) = delete;

    /// The text of a program, from the oldest loader that has one of that name.
    static std::optional<std::string> FindText(std::string_view name);

private:
    boost::function<void(OpenCLModuleSources&)> mProvider;
};

} // namespace HX
