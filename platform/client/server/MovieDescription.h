// What the server tells its client about a movie beyond its pictures: the rate that a player
// shows, the timecode and texts that it carries, and the frame that stands for it.
#pragma once

#include "platform/client/Protocol.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct AVFormatContext;
struct AVStream;
struct AVRational;

namespace LobrinServer {

class ParsedHeaderOnce;

/// Whether the movie is of the QuickTime family, whose tracks have sample tables: their pictures'
/// times are those that the importer's own reader counts frames at.
bool HasSampleTable(const AVFormatContext& input);

/// Whether the host's frames of the movie's video count at its rate, a picture held for several
/// frames counted for each (as the importer's own reader counts them): for a track with a sample
/// table and at most one edit, which `path`, the movie's, tells. Several edits, which only the
/// movie client reads, count their pictures one by one.
bool CountsFramesAtRate(const AVFormatContext& input, const AVStream& stream,
                        const std::string& path);

/// A movie with a sample table gets the rule of the importer's own reader over its samples'
/// durations, and none (0/1) for a table of one sample; anything else the stream's own rate.
/// Where the pictures' shown times are known, `shown` in rising order and the last one ending at
/// `shownEnd`, and they fit a recorded rate where the decode durations give only the rule of the
/// first samples (a muxer moves decode times that pictures shown early would pass), the shown
/// times' rate is the track's. So it is for fragments, which have no sample table, where the
/// shown times of all their pictures fit one. Where each sample after those decoded before the
/// first picture is shown is decoded at a picture's shown time, in the order shown, the decode
/// times that an encoder guessed for those first samples have no say.
/// `header`, where given, is the movie's, read at most once for all who ask; else it is read
/// where it is needed. `isShownShared` tells that pictures shared some of the times in `shown`
/// (which holds each time once): the muxer moved decode times a unit apart to keep them rising,
/// and where the shown times fit the other of a pair of NTSC twins, they tell the rate.
AVRational ChooseFrameRate(const AVFormatContext& input, const AVStream& stream,
                           std::span<const int64_t> shown = {}, int64_t shownEnd = 0,
                           ParsedHeaderOnce* header = nullptr, bool isShownShared = false);

/// The pixel aspect that the track states ('pasp'), or else the one that its pictures state.
AVRational PixelAspectOf(const AVStream& stream);

/// Where a track whose pictures are decoded out of order ends showing them, in its time base: a
/// packet's duration is that of its decoding, so its last picture lasts to the end of what the
/// track shows. AV_NOPTS_VALUE for a track in order, or one that does not say. Without an edit the
/// track shows its pictures from the first one's time, `showingDelay` after its first decode time,
/// and its end lies as far after the decoding's: a crowd of pictures a unit apart at the end
/// leaves the last picture shown no later than the others.
int64_t HeldPictureEnd(const AVStream& stream, bool isReordered, int64_t showingDelay = 0);

/// The QuickTime code of the DV codec whose frames a raw DV stream holds, by its raster, its
/// sampling and its rate, as a movie of the same frames names it (big-endian, as `codecTag`).
uint32_t NameDVCodec(int height, int pixelFormat, AVRational rate);

/// Whether the times of a QuickTime track's samples can be known: false for several samples that
/// all start at one time, or whose track counts in no time scale, since no rate counts them.
/// `path` is the movie's, whose header the demuxer mends without telling.
bool HasKnownTimes(const AVFormatContext& input, const AVStream& stream, const std::string& path);

/// The movie's first timecode track, as the importer takes it whichever track the pictures refer
/// to, and whether or not it is enabled; null for none.
const AVStream* FindTimecodeTrack(const AVFormatContext& input);

/// The first value of `key`: on the video stream (`video`, negative for none), then on any other,
/// then on the movie; null for none.
const char* FindTag(const AVFormatContext& input, int video, const char* key);

/// `video` is the index of the video stream, or negative for none; `header` as for
/// ChooseFrameRate.
void DescribeTime(const AVFormatContext& input, int video, LobrinProtocol::MovieFacts& facts,
                  ParsedHeaderOnce* header = nullptr);

/// The pictures' depth, alpha, field order, pixel aspect and matrix, as the host is told them.
/// The pixel aspect is the one that the movie's header states (ReadStatedPixelAspect, from
/// `header` where that is not null), or else the demuxer's, normalised as on the native road.
/// `firstSample` is the track's first sample where it is TIFF, whose alpha it tells straight or
/// premultiplied. PNG, TIFF, SGI and Targa carry alpha where the movie states 32 or 64 bits, or
/// where `picturesCarryAlpha` tells that any of their pictures does (PictureCarriesAlpha): each
/// has its own header, and the pixel format is the first one's.
void DescribePictures(const AVStream& stream, int pixelFormat, ParsedHeaderOnce* header,
                      LobrinProtocol::MovieFacts& facts, std::span<const uint8_t> firstSample = {},
                      bool picturesCarryAlpha = false);

/// Whether a picture of a codec (an AVCodecID) whose pictures each have their own header carries
/// alpha, as libavcodec decodes it, by that header: PNG, TIFF, SGI and Targa. False for others.
bool PictureCarriesAlpha(int codec, std::span<const uint8_t> picture);

/// How many sound streams the host is given, and the channels, rate, codec and length of the one
/// numbered `hostStream` (ListHostSoundStreams); no channels where there is none so numbered. The
/// length of a fragmented movie's sound is found from its last packets, in an input of its own
/// opened at `path`.
void DescribeSound(const AVFormatContext& input, const std::string& path, bool followReferences,
                   int32_t hostStream, LobrinProtocol::MovieFacts& facts);

/// A video stream that the server cannot decode: its size and codec, and the mark that says so.
void DescribeRefusedPictures(const AVStream& stream, LobrinProtocol::MovieFacts& facts);

} // namespace LobrinServer
