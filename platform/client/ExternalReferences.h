// Lists the files that a movie refers to. It needs no server, so reference movies play without one.
#pragma once

#include "platform/container/Atomwise.h"

namespace LobrinClient {

/// Gives a path for each track index up to the last track in the maps, empty for a track whose
/// samples lie in the movie itself. A relative path starts from the movie's folder.
KVL::Status GetExternalReferencesList(const std::u16string& moviePath,
                                      const QT::ReferenceMap& video, const QT::ReferenceMap& audio,
                                      const QT::ReferenceMap& other,
                                      std::vector<std::u16string>& paths);

} // namespace LobrinClient
