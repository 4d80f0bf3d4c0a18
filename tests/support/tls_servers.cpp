#include "support/tls_servers.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/process_runner.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// Limit on each wait for a server to come up.
constexpr auto kStartTimeout = 10s;

std::filesystem::path supportFile(const char* name)
{
    return std::filesystem::path(KAVOR_TEST_SUPPORT_DIR) / name;
}

std::string prefixUrl(std::uint16_t port, std::string_view path)
{
    return "https://127.0.0.1:" + std::to_string(port) + std::string(path);
}

} // namespace

const std::filesystem::path& testPki()
{
    // Lives as long as the test process; the servers of every test use the same CA.
    static const auto made = [] {
        auto dir = std::make_unique<TempDir>();
        const ProcessResult made =
            runProcess("sh", {supportFile("make-test-pki.sh").string(), dir->path().string()});
        if (made.status != 0)
            throw std::runtime_error("make-test-pki.sh failed: " + made.errors);
        ::setenv("SSL_CERT_FILE", (dir->path() / "ca.crt").c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        return dir;
    }();
    return made->path();
}

NginxTlsServer::NginxTlsServer() : m_docroot(runDirectory() / "www")
{
    const auto& run = runDirectory();
    const std::filesystem::path& pki = testPki();
    std::filesystem::create_directories(m_docroot);
    std::filesystem::create_directories(run / "tmp");
    const std::string tmpl = readTextIfAny(supportFile("nginx-tls.conf"));

    // Each run of the lambda picks fresh ports and writes a fresh config, so a run that failed on
    // a taken port does not reuse it.
    startWithRetries("nginx (TLS)", [&] {
        const std::uint16_t http = freeLoopbackPort();
        m_good = freeLoopbackPort();
        m_wrongHost = freeLoopbackPort();
        m_expired = freeLoopbackPort();
        m_selfSigned = freeLoopbackPort();
        // Fills the placeholders of nginx-tls.conf, for example @TLS_GOOD_PORT@ with the number
        // chosen for m_good.
        std::string config = replaceAll(tmpl, "@HTTP_PORT@", std::to_string(http));
        config = replaceAll(config, "@TLS_GOOD_PORT@", std::to_string(m_good));
        config = replaceAll(config, "@TLS_WRONGHOST_PORT@", std::to_string(m_wrongHost));
        config = replaceAll(config, "@TLS_EXPIRED_PORT@", std::to_string(m_expired));
        config = replaceAll(config, "@TLS_SELFSIGNED_PORT@", std::to_string(m_selfSigned));
        config = replaceAll(config, "@DOCROOT@", m_docroot.string());
        config = replaceAll(config, "@PKI_DIR@", pki.string());
        config = replaceAll(config, "@RUN_DIR@", run.string());
        std::ofstream(run / "nginx.conf", std::ios::trunc) << config;
        // A pid file left from an earlier run is removed, so a non-empty one afterwards shows that
        // this nginx has started.
        std::filesystem::remove(run / "nginx.pid");
        setPort(http);
        // daemon off keeps nginx in the foreground, so the spawned process is the server itself;
        // -p makes relative paths in the config resolve under the run directory.
        spawn({"nginx", "-p", run.string() + "/", "-e", (run / "error.log").string(), "-c",
               (run / "nginx.conf").string(), "-g", "daemon off;"},
              SIGTERM);
        // Ready only when the pid file has been written and all four TLS ports accept connections,
        // besides the HTTP port.
        return waitUntilListening(http, kStartTimeout, [&] {
            return !readTextIfAny(run / "nginx.pid").empty() && acceptsConnections(m_good) &&
                   acceptsConnections(m_wrongHost) && acceptsConnections(m_expired) &&
                   acceptsConnections(m_selfSigned);
        });
    });
}

NginxTlsServer::~NginxTlsServer()
{
    stop();
}

std::string NginxTlsServer::httpsUrl(std::string_view path, std::uint16_t port) const
{
    // 0 picks the port with the valid certificate.
    return prefixUrl(port == 0 ? m_good : port, path);
}

std::string NginxTlsServer::accessLog() const
{
    return readTextIfAny(runDirectory() / "access.log");
}

bool NginxTlsServer::waitForAccessLog(std::string_view needle,
                                      std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Re-reads the whole log every 20 ms; a 1 s timeout means about 50 reads before false.
    while (accessLog().find(needle) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TlsFaultServer::TlsFaultServer()
{
    const auto& run = runDirectory();
    const std::filesystem::path portFile = run / "ports";
    const std::filesystem::path& pki = testPki();
    startWithRetries("tls_fault_server.py", [&] {
        // Removed first so that a file from a failed attempt is not taken for this server's ports.
        std::filesystem::remove(portFile);
        spawn({pythonInterpreter(), supportFile("tls_fault_server.py").string(), "--pki",
               pki.string(), "--port-file", portFile.string(), "--max-seconds", "300"},
              SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (readTextIfAny(portFile).empty()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        // "close=P alert12=P alert13=P"
        std::istringstream ports(readTextIfAny(portFile));
        // Each item is name=port: alert12=40123 gives 40123 for m_alert12; unknown names are
        // skipped, and a number stoi cannot read throws.
        for (std::string item; ports >> item;) {
            const auto port =
                static_cast<std::uint16_t>(std::stoi(item.substr(item.find('=') + 1)));
            if (item.starts_with("close="))
                m_close = port;
            else if (item.starts_with("alert12="))
                m_alert12 = port;
            else if (item.starts_with("alert13="))
                m_alert13 = port;
        }
        // The close port stands for the whole server; the extra readiness check is trivial because
        // the port file has already appeared.
        setPort(m_close);
        return waitUntilListening(m_close, kStartTimeout, [] { return true; });
    });
}

TlsFaultServer::~TlsFaultServer()
{
    stop();
}

std::string TlsFaultServer::closeUrl(std::string_view path) const
{
    return prefixUrl(m_close, path);
}

std::string TlsFaultServer::alertUrl(bool tls13) const
{
    // tls13 picks the port listed as alert13, otherwise alert12; the path is always /alert.
    return prefixUrl(tls13 ? m_alert13 : m_alert12, "/alert");
}

} // namespace testing_support
