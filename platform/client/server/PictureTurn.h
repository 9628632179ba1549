// The way a track's matrix shows its pictures: a quarter turn, a half turn or a mirror of the
// stored picture, applied to every picture that the server gives and to the size that it tells,
// as players show such a movie (a phone's portrait video stands upright).
#pragma once

#include "platform/client/Protocol.h"

#include <cstdint>

struct AVFrame;
struct AVStream;
struct SwsContext;

namespace LobrinServer {

/// Where a stored pixel (x, y) of a picture of `width` by `height` is shown:
/// (xx x + xy y, yx x + yy y), moved so that the picture starts at (0, 0). Each entry is -1, 0 or
/// 1 and the turn is one of the eight that keep a picture's pixels whole.
struct PictureTurn
{
    int8_t xx = 1;
    int8_t xy = 0;
    int8_t yx = 0;
    int8_t yy = 1;

    bool IsIdentity() const { return xx == 1 && xy == 0 && yx == 0 && yy == 1; }
    /// A quarter turn, mirrored or not: the shown picture is as wide as the stored one is high.
    bool SwapsSides() const { return xx == 0; }
};

/// The turn of the stream's display matrix (the track's and the movie's, as the demuxer combines
/// them). A translation alone turns nothing. A matrix that is no quarter turn or mirror at unit
/// scale (a shear, a scale, an angle between) gives the identity: such pictures are shown as
/// they are stored.
PictureTurn ReadTurn(const AVStream& stream);

/// The size, pixel aspect and field order that the host is told, as the turned pictures have
/// them; the stored height is kept beside them, since the matrix of YUV that names none follows
/// the stored picture, as it does where nothing turns. A quarter turn makes rows of the columns:
/// its pictures are told as progressive, since no field holds whole rows of them. A half turn or a
/// mirror keeps the stored field order, as the importer's own reader tells it for the ProRes that
/// it turns.
void TurnDescription(const PictureTurn& turn, LobrinProtocol::MovieFacts& facts);

/// Turns decoded pictures; one picture lives until the next is turned.
class PictureTurner
{
public:
    explicit PictureTurner(PictureTurn turn) : mTurn(turn) {}
    ~PictureTurner();
    PictureTurner(const PictureTurner&) = delete;
    PictureTurner& operator=(const PictureTurner&) = delete;

    /// The picture as it is shown: `picture` itself for the identity, else a turned copy in the
    /// same layout. A layout whose chroma is subsampled otherwise across than down (4:2:2, 4:1:1)
    /// would not keep its sampling under a quarter turn, and is first made 4:4:4 of the same
    /// depth; a raw sensor's mosaic, whose sites would change colour under any turn, is first
    /// demosaiced into RGB of its depth, as it is shown unturned. Null when memory or the
    /// conversion fails.
    const AVFrame* Apply(const AVFrame& picture);

private:
    /// The picture in a layout whose planes turn pixel by pixel; null on failure.
    const AVFrame* Widen(const AVFrame& picture);

    const PictureTurn mTurn;
    AVFrame* mTurned = nullptr;
    AVFrame* mWide = nullptr;
    SwsContext* mWiden = nullptr;
};

} // namespace LobrinServer
