#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/id_cookie_manager.h"
#include "http/id_get_request.h"
#include "http/id_get_result.h"
#include "http/id_http_header_info.h"
#include "http/id_proxy_connection_info.h"
#include "http/id_stream.h"
#include "http/id_tcp_client.h"
#include "http/id_uri.h"

namespace http {

enum class TIdHTTPProtocolVersion
{
    pv1_0,
    pv1_1,
};

// The HTTP/1.1 GET exchange over one kept-alive connection, direct or through a proxy with
// Basic authorization. One client per thread at a time.
class TIdCustomHTTP : public TIdTCPClient
{
public:
    // Response header lines beyond this count end the request: a server must not make the
    // client hold an unbounded header block (ordinary answers carry a few dozen lines).
    static constexpr std::size_t kMaxHeaderLines = 1000;
    // Interim 100 answers in a row beyond this count end the request: they come one or two at
    // a time, and a server sending nothing else would hold the client for ever.
    static constexpr std::size_t kMaxInterimResponses = 100;
    static constexpr std::int64_t kMaxBodyBytes = TIdGetRequest::kMaxBodyBytes;
    // An unattended run must end: a server that stops answering fails the request after this
    // long without a byte (status line, headers or body), and the status line and headers must
    // all have come this long after the request went out, however they trickle in.
    static constexpr std::int32_t kDefaultReadTimeoutMs = 60000;
    // A body must bring at least this much in every span of kDefaultBodyPaceWindowMs: a server
    // dripping a byte now and then would otherwise hold the run for ever, while the slowest
    // honest link (a 56 kbit/s modem, 7 KiB/s) brings 400 times as much.
    static constexpr std::int64_t kDefaultMinBodyBytes = 1024;
    static constexpr std::int32_t kDefaultBodyPaceWindowMs = 60000;
    // Of the body of an error answer or of a followed redirect only this much is kept (error
    // pages are a few kilobytes); the rest is never read, and the connection is closed instead.
    static constexpr std::int64_t kMaxKeptBodyBytes = 65536;
    // An error body must have come whole this long after its header block, a redirect's body
    // (which nobody reads) this long: short, as a kept-alive connection may send neither a
    // body nor its length.
    static constexpr std::int32_t kErrorBodyTimeoutMs = 2000;
    static constexpr std::int32_t kRedirectBodyTimeoutMs = 4000;
    // A connect that has not succeeded by then fails with EIdConnectTimeout.
    static constexpr std::int32_t kDefaultConnectTimeoutMs = 30000;

    TIdCustomHTTP();
    ~TIdCustomHTTP() override;

    // The host and port also become the current URL's.
    void SetHost(const std::string& host) override;
    void SetPort(std::int32_t port) override;

    TIdHTTPProtocolVersion ProtocolVersion = TIdHTTPProtocolVersion::pv1_1;
    // A cookie store is made on the first response when true.
    bool AllowCookies = true;
    // 301, 302, 303, 307 and 308 answers are followed, at most RedirectMaximum in a row, their
    // Location resolved against the request URL; other answers with a Location still raise.
    bool HandleRedirects = false;
    std::int32_t RedirectMaximum = 15;
    std::int32_t AuthRetries = 3;
    // Milliseconds a connect may take; 0 leaves the limit to the platform.
    std::int32_t ConnectTimeout = kDefaultConnectTimeoutMs;
    // The minimum pace of a body: MinBodyBytes in every BodyPaceWindowMs, or EIdTransferTooSlow.
    // Either at 0 turns the check off. Lowered by tests.
    std::int64_t MinBodyBytes = kDefaultMinBodyBytes;
    std::int32_t BodyPaceWindowMs = kDefaultBodyPaceWindowMs;

    TIdProxyConnectionInfo& ProxyParams() { return m_proxyParams; }
    TIdHTTPRequest& Request() { return m_request; }
    const TIdHTTPResponse& Response() const { return m_response; }
    const TIdURI& URL() const { return m_url; }
    // nullptr until the first response when AllowCookies is true.
    TIdCookieManager* CookieManager() const { return m_cookieManager.get(); }
    int ResponseCode() const { return m_response.ResponseCode; }
    // GET request.URL; the body is appended to request.Body. What a failure throws:
    //   EIdSocketError         name look-up, connect, or a connection broken while sending or
    //                          reading (the Windows Sockets code and text);
    //   EIdConnClosedGracefully the server closed before or right after the status line;
    //   EIdException           "Undefined situation" for a 2xx header block cut by a close,
    //                          or a limit of this client (header lines, body size, chunk size);
    //   EIdHTTPProtocolException any status not handled as success: 3xx (redirects are not
    //                          followed), 4xx, 5xx, every answer with a Location header; but
    //                          not a 304 to a request with validators, nor a 206 or 416 to one
    //                          with a range, which are results;
    //   EIdUnknownProtocol, EIdIOHandlerPropInvalid (https on a transport without TLS),
    //                          platform::EConvertError (a port that is no number),
    //                          EIdReadLnMaxLineLengthExceeded;
    //   EIdReadTimeout         no byte for ReadTimeout while waiting for the answer, or the
    //                          status line and headers not all there ReadTimeout after the
    //                          request went out, or an error body not whole within
    //                          kErrorBodyTimeoutMs;
    //   EIdTransferTooSlow     a body under its minimum pace (MinBodyBytes, BodyPaceWindowMs);
    //   EIdConnectTimeout, EIdConnectException  the connect took longer than ConnectTimeout,
    //                          or failed under it;
    //   EIdTLSError and kin    https: the TLS session failed (certificate, handshake, alert);
    //   EIdProxyConnectRefused https through the proxy: the proxy refused the tunnel;
    //   EIdRedirectRefused     with HandleRedirects: a redirect from https to http or to
    //                          another scheme, or (EIdTooManyRedirects) beyond RedirectMaximum.
    // https goes direct over TLS or, with a proxy, through a CONNECT tunnel with TLS inside; it
    // never falls back to plain HTTP. A body cut short by the server's close is no failure: the
    // result's BodyEnd tells it apart. A 304 answer has no body, whatever its headers say.
    // Bytes of the body received before a failure are in the body. Of an error answer's body
    // the exception carries at most kMaxKeptBodyBytes. A request that finds its
    // kept-alive connection dropped by the server before any answer arrived goes again, once, on
    // a new connection; nothing else is retried.
    TIdGetResult Get(const TIdGetRequest& request);
    // GET url into target with no more asked for.
    TIdGetResult Get(const std::string& url, TIdStream& target);

protected:
    void DoDisconnected() override;

private:
    enum class ConnectionType
    {
        direct,
        proxy,  // absolute-URI requests to the proxy
        tunnel, // origin-form requests inside a CONNECT tunnel through the proxy
    };
    enum class NextStep
    {
        Finished,
        NextRequest,
        Undecided,
    };

    void PerformRequest(const TIdGetRequest& request);
    // Takes the request description's headers into the request record.
    void TakeRequestHeaders(const TIdGetRequest& request);
    // The result's fields that the status line and header block give.
    void TakeResultHead();
    ConnectionType ChooseEndpoint();
    // Connects (or reuses the connection), writes the request and reads the status line.
    void SendRequest(const TIdRequestTarget& target);
    void OpenForRequest(const TIdRequestTarget& target);
    void EnsureConnected(ConnectionType type);
    // Keeps the open connection only when it carries what the request needs (plain, TLS, a
    // tunnel to the same origin).
    void RequireTransport(const std::string& transport);
    // On a new connection: the tunnel through the proxy, then TLS, as the URL's scheme asks.
    void SecureNewConnection(ConnectionType type);
    void OpenTunnel();
    // The request URL for a followed redirect; raises EIdRedirectRefused for one it refuses.
    std::string RedirectTarget();
    void WriteRequest(const std::string& requestTarget, const std::string& hostHeader,
                      ConnectionType type);
    // The status line is read already. Cookies are stored unless storeCookies is false (the
    // answer of a proxy, not of the origin).
    void ReadResponseHead(bool storeCookies = true);
    // The status line and headers of the answer to a request just sent must all arrive within
    // ReadTimeout from now.
    void ArmHeadDeadline();
    // Lifts the bounds of the answer's head and of its body's pace.
    void LiftReadBounds();
    void ReadHeaderBlock();
    // Hands the answer's Set-Cookie lines to the store (made on the first answer).
    void StoreCookies();
    void TakeResponseFields();
    NextStep DecideNextStep();
    void ChallengeServer();
    void ChallengeProxy();
    [[noreturn]] void FailWithStatus();
    void DrainBody();
    // Reads the body by its framing into target (nothing without one) and says how it ended;
    // one that announces or brings more than maxBytes ends the request and closes the
    // connection; progress, when given, hears of every step.
    TIdBodyEnd ReadBody(TIdStream* target, std::int64_t maxBytes,
                        const std::function<void(std::int64_t, std::int64_t)>* progress);
    // Reads a body nobody needs whole (an error answer's, a redirect's): its first
    // kMaxKeptBodyBytes into kept, all within timeoutMs (and never beyond ReadTimeout). A longer
    // body is not read on: the connection is closed instead. Throws as ReadBody does, and
    // EIdReadTimeout when the time runs out.
    void ReadBodyPrefix(TIdStringStream& kept, std::int32_t timeoutMs);
    void ReadChunkedBody(TIdStream& target, std::int64_t maxBytes);
    std::int64_t ReadChunkSize(std::int64_t maxBytes);
    bool KeepsConnection();

    TIdURI m_url;
    TIdHTTPRequest m_request;
    TIdHTTPResponse m_response;
    TIdProxyConnectionInfo m_proxyParams;
    std::unique_ptr<TIdCookieManager> m_cookieManager;
    bool m_connectionReused = false;      // the request went out on a kept-alive connection
    const TIdGetRequest* m_get = nullptr; // the request in progress
    TIdGetResult m_result;                // and what it has come to so far
    std::string m_transport; // what the open connection carries, as RequireTransport takes it
    std::int32_t m_redirectCount = 0;
    std::int32_t m_authRetries = 0;
    std::int32_t m_proxyAuthRetries = 0;
};

} // namespace http
