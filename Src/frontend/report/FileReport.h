// The details report of an open movie: its tracks by kind, whether it refers to other files, and
// for each track its sample descriptions, with the statistic of frame durations at the head of the
// video section. Every text comes from a localised template.
#pragma once

#include "Src/frontend/report/ReportText.h"
#include "platform/abi/ImportResult.h"
#include "platform/abi/MetadataRecords.h"
#include "platform/container/IQTMovie.h"

#include <string>
#include <vector>

class QTNativeReader;
namespace LobrinClient {
class ILobrinClient;
}

namespace Report {

/// The rate of the movie's first video track, enabled or not; both 0 without one.
void ChooseVideoFrameRate(const QT::IQTMovieRef& movie, uint32_t& timeScale,
                          uint32_t& frameDuration);

/// The loudspeakers that a layout feeds, in the order of the channels: "L, R, C".
std::string ChannelLayoutText(const std::vector<int32_t>& channels);

/// Copies the report into the record's buffer when it fits, else raises the record's size to what
/// it needs. `paths` has the file of each track's samples, empty for the movie's own. `client`
/// names sound compressors; a movie with sound needs it.
ImportResult BuildFileReport(const QTNativeReader& reader, AnalysisRecord& record,
                             const HostParams& hostParams,
                             const LobrinClient::ILobrinClient* client,
                             const std::vector<std::u16string>& paths);

/// The report's text, grown in `report`.
void BuildFileInfoText(const QTNativeReader& reader, MemoryHandle report, const Context& context,
                       const LobrinClient::ILobrinClient* client,
                       const std::vector<std::u16string>& paths);

} // namespace Report
