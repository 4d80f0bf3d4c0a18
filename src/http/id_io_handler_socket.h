#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/id_io_handler.h"
#include "platform/socket.h"

namespace http {

// One socket with what is known about it once connected.
struct TIdSocketHandle
{
    platform::TcpSocket socket;
    bool allocated = false;
    std::string ip;
    std::uint16_t port = 0;
    std::string peerIp;
    std::uint16_t peerPort = 0;
};

// Looks a host name up: 0 and its addresses, or a Windows Sockets code (platform::resolveHost).
using TIdResolver =
    std::function<int(const std::string& name, std::vector<std::string>& addresses)>;

// The handler a connection makes for itself: a real socket of either family.
class TIdIOHandlerSocket : public TIdIOHandler
{
public:
    void Open() override;
    void Close() override;
    void ConnectClient(const std::string& host, std::int32_t port, const std::string& boundIP,
                       std::int32_t boundPort, std::int32_t timeoutMs) override;
    bool Connected() const override { return m_binding && m_binding->allocated; }
    int Readable(std::int32_t timeoutMs) override;
    std::int32_t Recv(char* buffer, std::int32_t size) override;
    std::int32_t Send(const char* data, std::int32_t size) override;
    int LastError() const override { return m_lastError; }

    const TIdSocketHandle* Binding() const { return m_binding.get(); }

    // Where host names are looked up; platform::resolveHost unless a test puts another here.
    TIdResolver Resolver;

    // The addresses of host: "LOCALHOST" in any case is 127.0.0.1, a dotted IPv4 address and an
    // IPv6 address (with or without its brackets) stand for themselves, anything else goes to
    // resolver (every address of both families, in its order). Throws EIdSocketError (11001
    // "Host not found." and the other resolver codes).
    static std::vector<std::string> ResolveHost(const std::string& host,
                                                const TIdResolver& resolver);

protected:
    // The socket of the current binding; only while Connected.
    platform::TcpSocket& Socket() { return m_binding->socket; }
    void SetLastError(int code) { m_lastError = code; }

private:
    std::unique_ptr<TIdSocketHandle> m_binding;
    int m_lastError = 0;
};

} // namespace http
