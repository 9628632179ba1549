// The demuxers that the movie server may open a file with, and so the files that the movie client
// offers: the QuickTime family, AIFF and AIFC, DV streams, and PICT stills through the image
// demuxer of QuickDraw pictures, which reads the one file.
#pragma once

namespace LobrinProtocol {

/// As the libraries name them; the first is one demuxer of several names.
constexpr const char* kDemuxers[] = {"mov,mp4,m4a,3gp,3g2,mj2", "aiff", "dv", "qdraw_pipe"};

/// The same, as one list of the libraries' kind.
constexpr char kDemuxerList[] = "mov,mp4,m4a,3gp,3g2,mj2,aiff,dv,qdraw_pipe";

} // namespace LobrinProtocol
