#include "http/id_custom_http.h"

#include <algorithm>

#include "http/id_exception.h"
#include "platform/convert_error.h"
#include "platform/socket.h"
#include "text_util.h"

namespace http {
namespace {

// Whether a challenge offers a scheme the client supports: Basic is the only one.
bool offersBasic(const std::vector<std::string>& challenges)
{
    for (const std::string& challenge : challenges) {
        if (equalsIgnoringCase(challenge.substr(0, challenge.find(' ')), "Basic"))
            return true;
    }
    return false;
}

// What a request meets when the server dropped the connection before the request arrived.
bool diedWhileIdle(const EIdException& e)
{
    if (dynamic_cast<const EIdConnClosedGracefully*>(&e))
        return true;
    const auto* socketError = dynamic_cast<const EIdSocketError*>(&e);
    return socketError && (socketError->Code() == platform::wsa::kShutDown ||
                           socketError->Code() == platform::wsa::kConnectionAborted ||
                           socketError->Code() == platform::wsa::kConnectionReset);
}

bool isFollowedRedirect(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// The absolute URL of the current one, or what there is of it when it has no protocol or host.
std::string composeOrRaw(const TIdURI& url)
{
    try {
        return url.ComposeAbsolute();
    } catch (const EIdURIException&) {
        return url.host + url.path + url.document + url.query;
    }
}

} // namespace

TIdCustomHTTP::TIdCustomHTTP()
{
    m_port = 80;
    m_url.port = "80";
    SetReadTimeout(kDefaultReadTimeoutMs);
}

TIdCustomHTTP::~TIdCustomHTTP() = default;

void TIdCustomHTTP::SetHost(const std::string& host)
{
    TIdTCPClient::SetHost(host);
    m_url.host = host;
}

void TIdCustomHTTP::SetPort(std::int32_t port)
{
    TIdTCPClient::SetPort(port);
    m_url.port = std::to_string(port);
}

TIdGetResult TIdCustomHTTP::Get(const TIdGetRequest& request)
{
    PerformRequest(request);
    return m_result;
}

TIdGetResult TIdCustomHTTP::Get(const std::string& url, TIdStream& target)
{
    TIdGetRequest request;
    request.URL = url;
    request.Body = &target;
    return Get(request);
}

void TIdCustomHTTP::DoDisconnected()
{
    TIdTCPClient::DoDisconnected();
    if (m_request.Authentication && m_request.Authentication->Completed())
        m_request.Authentication.reset();
    if (m_proxyParams.Authentication())
        m_proxyParams.Authentication()->Reset();
}

void TIdCustomHTTP::TakeRequestHeaders(const TIdGetRequest& request)
{
    m_request.URL = request.URL;
    m_request.Method = "GET";
    m_request.IfNoneMatch = request.IfNoneMatch;
    m_request.IfModifiedSince = request.IfModifiedSince;
    m_request.Range =
        request.RangeFrom >= 0 ? "bytes=" + std::to_string(request.RangeFrom) + "-" : std::string();
    m_request.IfRange = request.RangeFrom >= 0 ? request.IfRange : std::string();
}

void TIdCustomHTTP::TakeResultHead()
{
    m_result.Status = m_response.ResponseCode;
    m_result.StatusLine = m_response.ResponseText;
    m_result.AnnouncedLength = m_response.ContentLength;
    m_result.ETag = m_response.ETag;
    m_result.LastModified = m_response.LastModified;
    m_result.Date = m_response.Date;
    m_result.ContentRange = m_response.ContentRange;
    m_result.URL = composeOrRaw(m_url);
}

void TIdCustomHTTP::PerformRequest(const TIdGetRequest& request)
{
    TIdStream* const target = request.Body;
    const std::int64_t start = target ? target->Size() : 0;
    m_authRetries = 0;
    m_proxyAuthRetries = 0;
    TakeRequestHeaders(request);
    m_response.ContentStream = target;
    m_get = &request;
    m_result = TIdGetResult();
    struct Forget
    {
        const TIdGetRequest*& request;
        ~Forget() { request = nullptr; }
    } forget{m_get};

    try {
        for (;;) {
            ++m_redirectCount;
            const TIdRequestTarget resolved =
                ResolveTarget(m_url, m_request.Username, m_request.Password, m_request.URL);
            m_request.ContentLength = -1;
            SendRequest(resolved);
            ReadResponseHead();
            LiftReadBounds();
            TakeResultHead();
            const NextStep step = DecideNextStep();
            if (step == NextStep::Finished)
                break;
            if (step == NextStep::Undecided)
                throw EIdException("Undefined situation");
            if (target)
                target->Truncate(start);
            m_authRetries = 0;
            m_proxyAuthRetries = 0;
        }
    } catch (const EIdHTTPProtocolException&) {
        // The error answer was read whole (or its connection closed), so a connection still
        // open may serve the next request.
        m_redirectCount = 0;
        LiftReadBounds();
        try {
            if (!KeepsConnection())
                CloseConnection();
        } catch (...) {
            // The failure that got us here is the one to report.
        }
        throw;
    } catch (...) {
        // Any other failure may leave part of an answer unread (a stalled body, a header block
        // cut by a timeout); the next request must never take it for its own answer.
        m_redirectCount = 0;
        LiftReadBounds();
        CloseConnection();
        throw;
    }
    m_redirectCount = 0;
    if (!KeepsConnection())
        CloseConnection();
}

TIdCustomHTTP::ConnectionType TIdCustomHTTP::ChooseEndpoint()
{
    if (m_proxyParams.ProxyServer().empty()) {
        const std::int32_t port = platform::parseIntOrThrow(m_url.port);
        if (!equalsIgnoringCase(m_host, m_url.host) || m_port != port) {
            if (IsConnected())
                CloseConnection();
            m_host = m_url.host;
            m_port = port;
        }
        RequireTransport(equalsIgnoringCase(m_url.protocol, "HTTPS") ? "tls" : "plain");
        return ConnectionType::direct;
    }

    if ((!equalsIgnoringCase(m_host, m_proxyParams.ProxyServer()) ||
         m_port != m_proxyParams.ProxyPort()) &&
        IsConnected())
        CloseConnection();
    m_host = m_proxyParams.ProxyServer();
    m_port = m_proxyParams.ProxyPort();
    if (equalsIgnoringCase(m_url.protocol, "HTTPS")) {
        // A tunnel was opened with the proxy's credentials of then; new ones need a new tunnel.
        RequireTransport("tunnel " + m_url.host + ":" + m_url.port + " " +
                         m_proxyParams.ProxyUsername() + ":" + m_proxyParams.ProxyPassword());
        return ConnectionType::tunnel;
    }
    RequireTransport("plain");
    return ConnectionType::proxy;
}

void TIdCustomHTTP::SendRequest(const TIdRequestTarget& resolved)
{
    try {
        OpenForRequest(resolved);
        ArmHeadDeadline();
        m_response.ResponseText = ReadLine();
    } catch (const EIdException& e) {
        if (!m_connectionReused || !diedWhileIdle(e) || InputBuffer().Size() != 0)
            throw;
        // A server may close a kept-alive connection just as the next request goes out (a
        // proxy that never keeps connections does so after every answer); the request never
        // reached it and nothing came back, so it goes again, once, on a new connection.
        CloseConnection();
        OpenForRequest(resolved);
        ArmHeadDeadline();
        m_response.ResponseText = ReadLine();
    }
}

void TIdCustomHTTP::ArmHeadDeadline()
{
    if (ReadTimeout() > 0)
        SetReadDeadline(Clock::now() + std::chrono::milliseconds(ReadTimeout()));
    else
        SetReadDeadline(std::nullopt);
}

void TIdCustomHTTP::LiftReadBounds()
{
    SetReadDeadline(std::nullopt);
    SetMinimumPace(0, 0);
}

void TIdCustomHTTP::OpenForRequest(const TIdRequestTarget& resolved)
{
    const ConnectionType type = ChooseEndpoint();
    const std::string requestTarget =
        type == ConnectionType::proxy ? m_url.ComposeAbsolute() : resolved.target;
    // A line break in a link would end the request line early and let the rest of the link
    // pass for header lines of its own.
    if (requestTarget.find_first_of("\r\n") != std::string::npos ||
        resolved.hostHeader.find_first_of("\r\n") != std::string::npos)
        throw EIdException("URL contains a line break");

    if (ProtocolVersion == TIdHTTPProtocolVersion::pv1_0 && m_request.Connection.empty()) {
        if (type != ConnectionType::proxy)
            m_request.Connection = "keep-alive";
        else
            m_request.ProxyConnection = "keep-alive";
    }
    EnsureConnected(type);
    WriteRequest(requestTarget, resolved.hostHeader, type);
}

void TIdCustomHTTP::EnsureConnected(ConnectionType type)
{
    m_connectionReused = false;
    if (!KeepsConnection())
        CloseConnection();
    try {
        ProbeForClose(false);
    } catch (const EIdSocketError&) {
        // A kept-alive connection the server has reset while idle carries no request yet; it
        // is simply replaced by a new one.
        CloseConnection();
    }
    m_connectionReused = IsConnected();
    if (!m_connectionReused) {
        OpenConnection(ConnectTimeout);
        SecureNewConnection(type);
    }
}

bool TIdCustomHTTP::KeepsConnection()
{
    if (!IsConnected())
        return false;
    const std::string connection = trimBlanks(m_response.Connection);
    const std::string proxyConnection = trimBlanks(m_response.ProxyConnection);
    if (ProtocolVersion == TIdHTTPProtocolVersion::pv1_1)
        return !equalsIgnoringCase(connection, "CLOSE") &&
               !equalsIgnoringCase(proxyConnection, "CLOSE");
    return equalsIgnoringCase(connection, "KEEP-ALIVE") ||
           equalsIgnoringCase(proxyConnection, "KEEP-ALIVE");
}

TIdCustomHTTP::NextStep TIdCustomHTTP::DecideNextStep()
{
    const int code = m_response.ResponseCode;
    const int kind = code / 100;

    if ((kind == 3 && code != 304) || !m_response.Location.empty()) {
        if (!HandleRedirects || !isFollowedRedirect(code))
            FailWithStatus();
        if (IsConnected())
            DrainBody();
        m_request.URL = RedirectTarget();
        return NextStep::NextRequest;
    }

    // What the request asked for is an answer, not a failure: the copy it holds is current, or
    // the range it asked for lies beyond the body.
    const bool conditional = !m_request.IfNoneMatch.empty() || !m_request.IfModifiedSince.empty();
    if (code == 304 && conditional)
        return NextStep::Finished; // never a body
    if (code == 416 && !m_request.Range.empty()) {
        if (IsConnected())
            DrainBody();
        return NextStep::Finished;
    }

    if (kind != 2) {
        // Challenges leave their traces (an attached scheme, a forgotten proxy password), but
        // without credentials to offer the client never retries.
        if (code == 401)
            ChallengeServer();
        else if (code == 407)
            ChallengeProxy();
        FailWithStatus();
    }

    // A 2xx whose connection is gone before the header block ended has no trustworthy body.
    if (!IsConnected())
        return NextStep::Undecided;
    if (m_get->OnBodyStart && !m_get->OnBodyStart(m_result)) {
        m_result.BodyEnd = TIdBodyEnd::Declined;
        DrainBody();
        return NextStep::Finished;
    }
    TIdStream* body = m_response.ContentStream;
    const std::int64_t before = body ? body->Size() : 0;
    SetMinimumPace(MinBodyBytes, BodyPaceWindowMs);
    m_result.BodyEnd = code == 204 ? TIdBodyEnd::Complete
                                   : ReadBody(body, std::min(m_get->MaxBodyBytes, kMaxBodyBytes),
                                              m_get->OnProgress ? &m_get->OnProgress : nullptr);
    SetMinimumPace(0, 0);
    m_result.BodyBytes = body ? body->Size() - before : 0;
    return NextStep::Finished;
}

void TIdCustomHTTP::ChallengeServer()
{
    if (m_authRetries < AuthRetries) {
        ++m_authRetries;
        if (!m_request.Authentication && offersBasic(m_response.WWWAuthenticate))
            m_request.Authentication = std::make_unique<TIdBasicAuthentication>();
    }
    if (m_request.Authentication)
        m_request.Authentication->Reset();
}

void TIdCustomHTTP::ChallengeProxy()
{
    if (m_proxyAuthRetries < AuthRetries) {
        ++m_proxyAuthRetries;
        if (!m_proxyParams.Authentication()) {
            if (!offersBasic(m_response.ProxyAuthenticate))
                return;
            m_proxyParams.SetAuthentication(std::make_unique<TIdBasicAuthentication>());
        }
        m_proxyParams.ForgetPassword();
    }
    if (m_proxyParams.Authentication())
        m_proxyParams.Authentication()->Reset();
}

void TIdCustomHTTP::FailWithStatus()
{
    TIdStringStream errorBody;
    // A 304 never has a body, whatever length its headers name.
    if (m_response.ResponseCode != 304)
        ReadBodyPrefix(errorBody, kErrorBodyTimeoutMs);
    throw EIdHTTPProtocolException(m_response.ResponseCode, m_response.ResponseText,
                                   errorBody.Release());
}

void TIdCustomHTTP::DrainBody()
{
    TIdStringStream dropped;
    try {
        ReadBodyPrefix(dropped, kRedirectBodyTimeoutMs);
    } catch (const std::exception&) {
        // Whatever is left of a body nobody wants does not decide the request; but its rest
        // must never be taken for the next answer.
        CloseConnection();
    }
}

} // namespace http
