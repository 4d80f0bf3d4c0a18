/*
 * Opens the client's connection. It makes a plain default handler when none is set and gives
 * socket handlers the resolver, then opens, resets and connects, and reports the connection. Any
 * failure closes the socket before the exception goes on.
 */
#include "http/id_tcp_client.h"

#include "default_io_handler.h"
#include "http/id_exception.h"

namespace http {

void TIdTCPClient::OpenConnection(std::int32_t timeoutMs)
{
    if (!IOHandler()) {
        // Plain TCP until a request asks for TLS on it.
        auto handler = MakeDefaultIOHandler();
        handler->OnStatus = OnStatus;
        AdoptIOHandler(std::move(handler));
    } else if (IOHandler()->Connected()) {
        throw EIdAlreadyConnected();
    }
    // Only handlers derived from TIdIOHandlerSocket take the resolver.
    if (auto* sockets = dynamic_cast<TIdIOHandlerSocket*>(IOHandler()))
        sockets->Resolver = Resolver;
    try {
        IOHandler()->Open();
        ResetConnection();
        IOHandler()->ConnectClient(m_host, m_port, BoundIP, BoundPort, timeoutMs);
        DoStatus(TIdStatus::hsConnected);
        DoConnected();
    } catch (...) {
        CloseSocket();
        throw;
    }
}

void TIdTCPClient::DoConnected()
{
    if (OnConnected)
        OnConnected();
}

} // namespace http
