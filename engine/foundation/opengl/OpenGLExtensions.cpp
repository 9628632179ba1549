// The test for an extension, and the record of its answers.
#include "engine/foundation/log/CUlLog.h"
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/foundation/text/CUlString.h"

#include <map>
#include <mutex>

namespace {

// Built at load, so that they outlive the settings, which log the answers as they go.
std::mutex gMutex;
/// The first context's extensions, each followed by a blank.
CUlString gExtensions;
/// By hash, then name: the order of the report.
std::map<std::pair<uint32_t, CUlString>, bool> gAnswers;

} // namespace

bool IsOpenGLExtensionSupported(const char* name)
{
    const std::lock_guard lock(gMutex);
    if (gExtensions.IsEmpty()) {
        const auto* const list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (!list)
            return false;
        gExtensions = CUlString(list) + " ";
    }

    const CUlString text = name;
    if (text.IsEmpty())
        return false;
    const auto [answer, isNew] = gAnswers.try_emplace({text.GetHash(false), text});
    if (isNew)
        answer->second = gExtensions.Contains(text + " ");
    return answer->second;
}

void LogOpenGLExtensions(CUlLog& log)
{
    constexpr char kSource[] = "OGLExtensions";

    const std::lock_guard lock(gMutex);
    if (!gAnswers.empty())
        log.Log(kSource, "OpenGL extensions queried (in no particular order):");
    for (const auto& [key, supported] : gAnswers)
        log.Log(kSource, "  %s: %s", key.second.GetText(), supported ? "supported" : "unsupported");
}
