/*
 * Merges the three maps into one list indexed by track, in which tracks without a path stay empty.
 */
#include "platform/client/ExternalReferences.h"

#include "platform/container/atoms/MediaFile.h"

namespace LobrinClient {

KVL::Status GetExternalReferencesList(const std::u16string& moviePath,
                                      const QT::ReferenceMap& video, const QT::ReferenceMap& audio,
                                      const QT::ReferenceMap& other,
                                      std::vector<std::u16string>& paths)
{
    const std::filesystem::path folder = QT::ToFilePath(moviePath).parent_path();
    paths.clear();
    for (const QT::ReferenceMap* references : {&video, &audio, &other}) {
        for (const auto& [track, path] : *references) {
            // Only ever grows: track 4 makes five entries, and a later track 2 keeps them.
            paths.resize(std::max<size_t>(paths.size(), size_t{track} + 1));
            if (!path.empty()) {
                // An absolute path replaces the folder when joined to it.
                paths[track] = QT::FromFilePath(folder / QT::ToFilePath(path));
            }
        }
    }
    return KVL::kOk;
}

} // namespace LobrinClient
