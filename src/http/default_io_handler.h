#pragma once

#include <memory>

#include "id_io_handler_socket.h"

namespace http {

// The handler a connection makes for itself when it is given none: a socket that turns into a
// TLS session on demand where this system's build has a TLS side, a plain socket (whose
// StartTLS refuses) where it has none yet. Each side is a file of its own, chosen by the build.
std::unique_ptr<TIdIOHandlerSocket> MakeDefaultIOHandler();

} // namespace http
