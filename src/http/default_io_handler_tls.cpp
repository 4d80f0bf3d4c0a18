/*
 * Gives each connection without its own handler a TLS-capable socket, handed back through its
 * socket base type.
 */
#include "default_io_handler.h"
#include "id_io_handler_ssl.h"

namespace http {

std::unique_ptr<TIdIOHandlerSocket> MakeDefaultIOHandler()
{
    return std::make_unique<TIdIOHandlerSSL>();
}

} // namespace http
