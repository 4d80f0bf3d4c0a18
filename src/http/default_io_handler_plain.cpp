/*
 * Gives each connection without its own handler a plain socket, for builds that have no TLS side.
 */
#include "default_io_handler.h"

namespace http {

std::unique_ptr<TIdIOHandlerSocket> MakeDefaultIOHandler()
{
    return std::make_unique<TIdIOHandlerSocket>();
}

} // namespace http
