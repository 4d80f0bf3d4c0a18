/*
 * Drives app::silentRun over a temporary engine directory whose config.ini names a loopback page
 * that nothing serves. It checks the exit status, the messages reported through the callback and
 * the log the run writes. The fixture's run() hands silentRun a temporary log file and reads it
 * back, so each test sees only what one run wrote.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/silent_run.h"
#include "support/loopback_servers.h"
#include "support/temp_dir.h"

using testing_support::freeLoopbackPort;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

class SilentRunTest : public ::testing::Test
{
protected:
    // Passes the engine path with a trailing backslash and appends reports to m_reported, which is
    // never cleared here, so a test that runs more than once clears it itself.
    int run()
    {
        std::FILE* log = std::tmpfile();
        const int status = app::silentRun(
            m_dir.enginePath() + "\\", [this](const std::string& m) { m_reported.push_back(m); },
            log);
        // The position is left after the run's last write, so the file must be rewound before it
        // can be read from the start.
        std::rewind(log);
        char buffer[4096];
        m_log.clear();
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, log)) > 0;)
            m_log.append(buffer, n);
        std::fclose(log);
        return status;
    }

    std::string unreachablePage() const
    {
        // Nothing listens on the port, which is why the expected log ends with error 10061,
        // connection refused.
        return "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/update/";
    }

    TempDir m_dir;
    std::vector<std::string> m_reported;
    std::string m_log; // what the run wrote as its log
};

TEST_F(SilentRunTest, AnUnreachablePageEndsWithStatusTwoLogsWhyAndSavesNothing)
{
    const std::string page = unreachablePage();
    const std::string ini = "[MAIN]\nupdatepath=" + page + "\nunpack=1\n";
    writeFile(m_dir.path() / "config.ini", ini);
    EXPECT_EQ(run(), app::kExitPageFailed);
    EXPECT_TRUE(m_reported.empty());
    EXPECT_EQ(m_log, "Попытка соединения с " + page +
                         " ...\nСоединение не установлено...\n"
                         "      Socket Error # 10061 Connection refused.\n");
    // A failed page leaves the settings file byte for byte as written.
    EXPECT_EQ(readFile(m_dir.path() / "config.ini"), ini);
}

TEST_F(SilentRunTest, AnUnreadablePasswordIsReportedAndTheRunGoesOn)
{
    // The report quotes the file's bytes: a control character among them is shown escaped.
    const std::pair<std::string, std::string> cases[] = {
        {"99107x105910aSRQD", "'01x7' is not a valid integer value"},
        {"99107\x1B"
         "105910aSRQD",
         "'01\\x1B7' is not a valid integer value"},
    };
    for (const auto& [stored, report] : cases) {
        m_reported.clear();
        writeFile(m_dir.path() / "config.ini",
                  "[MAIN]\nupdatepath=" + unreachablePage() + "\nproxy_pwd=" + stored + "\n");
        EXPECT_EQ(run(), app::kExitPageFailed);
        EXPECT_EQ(m_reported, std::vector<std::string>{report});
    }
}

} // namespace
