// The server's loop: it answers the client's requests on its socket until the client goes.
#pragma once

namespace LobrinServer {

/// Returns when the socket closes. The process dies with the one that started it.
int Serve();

} // namespace LobrinServer
