// What the server tells its client about a movie beyond its pictures: the rate that a player
// shows, the timecode and texts that it carries, and the frame that stands for it.
#pragma once

#include "platform/client/Protocol.h"

#include <string>

struct AVFormatContext;
struct AVStream;
struct AVRational;

namespace LobrinServer {

/// A movie with a sample table gets the rule of the importer's own reader over its first samples'
/// durations, at the track's time scale; anything else the stream's own rate.
AVRational ChooseFrameRate(const AVFormatContext& input, const AVStream& stream);

/// The QuickTime code of the DV codec whose frames a raw DV stream holds, by its raster, its
/// sampling and its rate, as a movie of the same frames names it (big-endian, as `codecTag`).
uint32_t NameDVCodec(int height, int pixelFormat, AVRational rate);

/// `video` is the index of the video stream, or negative for none.
void DescribeTime(const AVFormatContext& input, int video, LobrinProtocol::MovieFacts& facts);

/// The poster time of a QuickTime movie's header, in units of 1 / `timeScale`; 0 for a file that
/// gives none.
int32_t ReadPosterTime(const std::string& path, int32_t timeScale);

} // namespace LobrinServer
