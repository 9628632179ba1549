/*
 * Keeps a list of the living loaders and assembles program texts from it on request. Loaders enter
 * the list when constructed and leave it when destroyed, while FindText asks their providers in
 * that order. One mutex guards all three and stays locked during provider calls, so a provider
 * must not create or destroy a loader or call FindText.
 */
#include "platform/gpu/OpenCLModules.h"

#include <mutex>

namespace HX {
namespace {

struct Registry
{
    std::mutex mutex;
    std::vector<const OpenCLModuleLoader*> loaders;
};

// Made by the first loader, so it outlives all of them.
Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

std::string OpenCLModuleSources::Program::GetText() const
{
    std::string text;
    for (const std::string& piece : pieces) {
        text += piece;
    }
    return text;
}

void OpenCLModuleSources::AddKernel(const char* name)
{
    mPrograms.push_back({name, {}});
}

void OpenCLModuleSources::AddKernelString(const char* piece)
{
    // A piece that arrives before any AddKernel has no program to join and is dropped.
    if (!mPrograms.empty()) {
        mPrograms.back().pieces.emplace_back(piece);
    }
}

OpenCLModuleLoader::OpenCLModuleLoader(boost::function<void(OpenCLModuleSources&)> provider)
    : mProvider(std::move(provider))
{
    const std::lock_guard lock(GetRegistry().mutex);
    GetRegistry().loaders.push_back(this);
}

OpenCLModuleLoader::~OpenCLModuleLoader()
{
    const std::lock_guard lock(GetRegistry().mutex);
    std::erase(GetRegistry().loaders, this);
}

std::optional<std::string> OpenCLModuleLoader::FindText(std::string_view name)
{
    const std::lock_guard lock(GetRegistry().mutex);
    for (const OpenCLModuleLoader* loader : GetRegistry().loaders) {
        // Each provider gets an empty collection, so its pieces cannot end up in another loader's
        // program.
        OpenCLModuleSources sources;
        loader->mProvider(sources);
        for (const auto& program : sources.GetPrograms()) {
            if (program.name == name) {
                return program.GetText();
            }
        }
    }
    return std::nullopt;
}

} // namespace HX
