// Which packets hold pictures that no other picture is decoded from, as the stream itself says:
// damage in such a packet spoils its own picture and no other.
#pragma once

#include <cstdint>
#include <span>

namespace LobrinServer {

/// Whether every picture in the packet is one that the decoder keeps for no other: an H.264 slice
/// whose nal_ref_idc is 0, or an HEVC slice of a sub-layer non-reference type. The units' own
/// headers say so, as the decoder reads them; what a container or demuxer says of the samples is
/// not taken, since a sample table shifted by an edit names other samples. `extradata` is the
/// sample description's, which tells whether the packet's units are length-prefixed (and by how
/// many bytes) or start-code delimited. False for other codecs, and wherever the packet cannot be
/// read to its end as such units: it may then hold anything.
bool IsDisposablePacket(int codecId, std::span<const uint8_t> extradata,
                        std::span<const uint8_t> packet);

} // namespace LobrinServer
