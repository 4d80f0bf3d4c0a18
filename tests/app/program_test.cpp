#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/windowed_run.h"
#ifndef _WIN32
#include "app/window_display.h"
#endif
#include "support/file_states.h"
#include "support/hostile_names.h"
#include "support/incompressible.h"
#include "support/loopback_servers.h"
#include "support/process_runner.h"
#include "support/sample_update_site.h"
#include "support/temp_dir.h"
#include "support/update_site.h"

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::freeLoopbackPort;
using testing_support::incompressible;
using testing_support::listingOf;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::runProcess;
using testing_support::SampleUpdateSite;
using testing_support::TempDir;
using testing_support::updatePage;
using testing_support::writeFile;

namespace {

// The program as a child of the test, without any display.
ProcessOptions programOptions(const fs::path& workingDirectory, bool isolateNetwork = false)
{
    ProcessOptions options;
    options.workingDirectory = workingDirectory;
    options.unset = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    options.isolateNetwork = isolateNetwork;
    options.timeLimit = std::chrono::seconds(60);
    return options;
}

ProcessResult runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                         const fs::path& workingDirectory, bool isolateNetwork = false)
{
    return runProcess(program, arguments, programOptions(workingDirectory, isolateNetwork));
}

// A copy of the program in a directory of its own, run from another directory.
class ProgramTest : public ::testing::Test
{
protected:
    ProgramTest()
    {
        fs::create_directory(programDirectory());
        fs::create_directory(elsewhere());
        fs::copy_file(KAVOR_UPDATER_EXE, program());
    }

    fs::path programDirectory() const { return m_dir.path() / "program"; }
    fs::path program() const { return programDirectory() / "kavor-updater"; }
    fs::path elsewhere() const { return m_dir.path() / "elsewhere"; }

    static std::string unreachablePage()
    {
        return "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/update/";
    }

    TempDir m_dir;
};

// The page cannot be fetched: status 2, and the log on standard output says why.
TEST_F(ProgramTest, BothSpellingsOfTheSilentRunReportAnUnreachablePageAndLeaveTheSettingsAlone)
{
    const std::string page = unreachablePage();
    const std::string ini = "[MAIN]\nupdatepath=" + page + "\n";
    writeFile(programDirectory() / "config.ini", ini);
    for (const char* option : {"-U", "-u"}) {
        const ProcessResult result = runProgram(program(), {option, "ignored"}, elsewhere());
        EXPECT_EQ(result.status, 2) << option;
        EXPECT_EQ(result.errors, "") << option;
        EXPECT_EQ(result.output, "Попытка соединения с " + page +
                                     " ...\nСоединение не установлено...\n"
                                     "      Socket Error # 10061 Connection refused.\n");
        EXPECT_EQ(readFile(programDirectory() / "config.ini"), ini);
    }
}

TEST_F(ProgramTest, TheSettingsAreReadBesideTheProgramNotInTheWorkingDirectory)
{
    writeFile(programDirectory() / "config.ini",
              "[MAIN]\nupdatepath=" + unreachablePage() + "\nproxy_pwd=99107x105910aSRQD\n");
    writeFile(elsewhere() / "config.ini",
              "[MAIN]\nupdatepath=" + unreachablePage() + "\nproxy_pwd=RQD\n");
    const ProcessResult result = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, "kavor-updater: '01x7' is not a valid integer value\n");
}

TEST_F(ProgramTest, AFirstStartWithoutSettingsCreatesNoConfigFile)
{
    // The default update page is on the vendor's host: run where no network is reachable.
    const ProcessResult result = runProgram(program(), {"-u"}, elsewhere(), true);
    if (!result.isolated)
        GTEST_SKIP() << "this system refuses a network namespace of our own";
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_FALSE(fs::exists(programDirectory() / "config.ini"));
    EXPECT_FALSE(fs::exists(elsewhere() / "config.ini"));
}

TEST_F(ProgramTest, AnyOtherFirstArgumentAsksForTheWindow)
{
    // Without a display the window cannot open, which tells the two modes apart. (The Windows
    // build has no window yet: it says so, and its box cannot open without a display either.)
    writeFile(programDirectory() / "config.ini", "[MAIN]\nupdatepath=" + unreachablePage() + "\n");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/u"}, {"-x", "-u"}, {"--u"}, {}}) {
        const ProcessResult result = runProgram(program(), arguments, elsewhere());
        EXPECT_EQ(result.status, app::kNoWindowStatus)
            << (arguments.empty() ? "(none)" : arguments.front());
        EXPECT_EQ(result.output, "");
#ifdef _WIN32
        EXPECT_TRUE(result.errors.starts_with("kavor-updater: ")) << result.errors;
        EXPECT_TRUE(result.errors.ends_with("kavor-updater -U\n")) << result.errors;
#else
        EXPECT_EQ(result.errors, app::noDisplayMessage());
#endif
    }
}

TEST_F(ProgramTest, HelpAndVersionPrintAndEndWithoutARunOrADisplay)
{
    testing_support::NginxServer server;
    const std::string config = "[MAIN]\nupdatepath=" + server.url("/update/") +
                               "\narchpath=" + (programDirectory() / "basa").string() + "\n";
    writeFile(programDirectory() / "config.ini", config);

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--help", "-U"}}) {
        const ProcessResult help = runProgram(program(), arguments, elsewhere());
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.errors, "");
        // Where the settings are, for this copy of the program, and how to run without a window.
        EXPECT_NE(help.output.find((programDirectory() / "config.ini").string()), std::string::npos)
            << help.output;
        EXPECT_NE(help.output.find("-U"), std::string::npos);
        for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 "})
            EXPECT_NE(help.output.find(status), std::string::npos) << "exit status" << status;
    }

    const ProcessResult version = runProgram(program(), {"--version"}, elsewhere());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.errors, "");
    EXPECT_EQ(version.output, "kavor-updater " KAVOR_PROJECT_VERSION "\n");

    EXPECT_EQ(server.accessLog(), "") << "no update run";
    EXPECT_FALSE(fs::exists(programDirectory() / "basa"));
    EXPECT_EQ(readFile(programDirectory() / "config.ini"), config);
}

TEST_F(ProgramTest, AWindowWithoutADisplaySaysSoInOneLineAndEndsWithoutACoreDump)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build has no window yet: its placeholder opens a message box";
#else
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"-h"}, {"--HELP"}}) {
        const ProcessResult outcome = runProgram(program(), arguments, elsewhere());
        EXPECT_EQ(outcome.status, app::kNoDisplayStatus);
        EXPECT_EQ(outcome.errors, app::noDisplayMessage());
        EXPECT_EQ(outcome.output, "");
    }
    // A display that is named but cannot be reached: Qt gives up, and the program says why.
    ProcessOptions unreachableDisplay = programOptions(elsewhere());
    unreachableDisplay.set = {{"DISPLAY", ":4242"}};
    const ProcessResult unreachable = runProcess(program(), {}, unreachableDisplay);
    EXPECT_EQ(unreachable.status, app::kNoDisplayStatus) << unreachable.errors;
    EXPECT_TRUE(unreachable.errors.ends_with(app::noDisplayMessage())) << unreachable.errors;
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere()), {}), 0) << "a core file";
#endif
}

// The silent run against a real web server: a program directory with its Kavor and archive
// directories and a config.ini that points at the sample site.
class ProgramUpdateTest : public ProgramTest
{
protected:
    ProgramUpdateTest()
    {
        fs::create_directory(kavor());
        writeFile(kavor() / "base002.vdb", "installed already");
    }

    fs::path kavor() const { return programDirectory() / "kavor"; }
    fs::path basa() const { return programDirectory() / "basa"; }

    void writeConfig(const fs::path& archiveDirectory, bool unpack)
    {
        writeFile(programDirectory() / "config.ini", "[MAIN]\nupdatepath=" + m_site.pageUrl() +
                                                         "\nkvopath=" + kavor().string() +
                                                         "\narchpath=" + archiveDirectory.string() +
                                                         "\nunpack=" + (unpack ? "1" : "0") + "\n");
    }

    SampleUpdateSite m_site;
};

TEST_F(ProgramUpdateTest, TheSilentRunFetchesTheArchivesTheInstallationNeeds)
{
    const std::string daily = m_site.addArchive("DAILY", "daily signatures");
    const std::string base001 = m_site.addArchive("BASE001", "base signatures");
    m_site.addArchive("BASE002", "already installed");
    m_site.addArchive("KAVOR32", "the program itself");
    m_site.writePage({"DAILY", "MISSING", "BASE001", "BASE002", "KAVOR32"});
    fs::create_directory(basa());
    writeConfig(basa(), false);

    // One selected file is missing: status 3, and the log says which and why.
    const ProcessResult result = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.errors, "");
    EXPECT_NE(result.output.find("Забираем файл MISSING.ZIP ...\n      Неудача!\n"
                                 "      404 Not Found\nЗабираем файл BASE001.ZIP ...\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(readFile(basa() / "DAILY.ZIP"), daily);
    EXPECT_EQ(readFile(basa() / "BASE001.ZIP"), base001);
    for (const char* skipped : {"MISSING.ZIP", "BASE002.ZIP", "KAVOR32.ZIP"})
        EXPECT_FALSE(fs::exists(basa() / skipped)) << skipped;
    EXPECT_FALSE(fs::exists(kavor() / "daily.vdb")) << "unpacking is off";
}

TEST_F(ProgramUpdateTest, TheSilentRunUnpacksWhatItFetchedIntoTheKavorDirectory)
{
    m_site.addArchive("DAILY", "daily signatures");
    m_site.addArchive("BASE001", "base signatures");
    m_site.addArchive("BASE002", "not wanted: installed already");
    m_site.writePage({"DAILY", "BASE001", "BASE002"});
    fs::create_directory(basa());
    writeConfig(basa(), true);

    const ProcessResult result = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(result.output.ends_with("DAILY.ZIP - удачно распакован!\n")) << result.output;
    EXPECT_EQ(readFile(kavor() / "daily.vdb"), "daily signatures");
    EXPECT_EQ(readFile(kavor() / "base001.vdb"), "base signatures");
    EXPECT_EQ(readFile(kavor() / "base002.vdb"), "installed already");
    EXPECT_FALSE(fs::exists(kavor() / "missing.vdb"));
}

TEST_F(ProgramUpdateTest, AMissingArchiveDirectoryEndsTheRunAtTheFirstFileWithStatusOne)
{
    m_site.addArchive("DAILY", "daily signatures");
    m_site.addArchive("BASE001", "base signatures");
    m_site.writePage({"DAILY", "BASE001"});
    writeConfig(basa(), true); // never created

    const ProcessResult result = runProgram(program(), {"-u"}, elsewhere());
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.errors.starts_with("kavor-updater: ")) << result.errors;
    EXPECT_NE(result.errors.find("DAILY.ZIP"), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(basa()));
    EXPECT_FALSE(fs::exists(kavor() / "daily.vdb"));
    EXPECT_TRUE(m_site.server().waitForAccessLog("DAILY.ZIP"));
    EXPECT_EQ(m_site.server().accessLog().find("BASE001.ZIP"), std::string::npos)
        << "no file is fetched after the one that could not be written";
}

// Link names are the page's to choose. Whatever control characters they hold, the log on
// standard output stays one line per log line, with nothing a terminal would act on, and the
// honest links around them are fetched as usual.
TEST_F(ProgramUpdateTest, NamesWithControlCharactersAreLoggedEscapedOnALineEach)
{
    const std::string daily = m_site.addArchive("DAILY", "daily signatures");
    const std::string base001 = m_site.addArchive("BASE001", "base signatures");
    // CP1251, as the page is read: "удачно распакован!"
    const std::string unpacked =
        "\xF3\xE4\xE0\xF7\xED\xEE \xF0\xE0\xF1\xEF\xE0\xEA\xEE\xE2\xE0\xED!";
    const std::string hostile[] = {
        "\x1B]0;owned\x07\x1B[2J.zip",                    // retitles, then clears a terminal
        "X.ZIP\nKVO1.ZIP - " + unpacked + "\nFORGED.ZIP", // forges a log line
        "\x98\x7F\r\t.ZIP",                               // C1 once converted, DEL, CR, tab
    };
    std::vector<std::string> links;
    for (const std::string& name :
         {std::string("DAILY.ZIP"), hostile[0], hostile[1], hostile[2], std::string("BASE001.ZIP")})
        links.push_back(m_site.server().url("/update/") + name);
    writeFile(m_site.server().docroot() / "update" / "index.html", updatePage(links));
    fs::create_directory(basa());
    writeConfig(basa(), false);

    const ProcessResult result = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(result.status, 3) << "three links failed";
    EXPECT_EQ(readFile(basa() / "DAILY.ZIP"), daily);
    EXPECT_EQ(readFile(basa() / "BASE001.ZIP"), base001);
    for (std::size_t i = 0; i < result.output.size(); ++i) {
        const auto byte = static_cast<unsigned char>(result.output[i]);
        ASSERT_TRUE(byte >= 0x20 || byte == '\n') << "control character at " << i << ":\n"
                                                  << result.output;
        ASSERT_NE(byte, 0x7F) << result.output;
        // C1 controls are C2 80 to C2 9F in UTF-8.
        ASSERT_FALSE(byte == 0xC2 && (result.output[i + 1] & 0xE0) == 0x80) << result.output;
    }
    for (const char* line : {"Забираем файл \\x1B]0;OWNED\\x07\\x1B[2J.ZIP ...\n",
                             "Забираем файл X.ZIP\\x0AKVO1.ZIP - удачно распакован!"
                             "\\x0AFORGED.ZIP ...\n",
                             "Забираем файл \\x98\\x7F\\x0D\\x09.ZIP ...\n"})
        EXPECT_NE(result.output.find(std::string("\n") + line), std::string::npos) << line << "\n"
                                                                                   << result.output;
    EXPECT_EQ(result.output.find("\nKVO1.ZIP"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("\nFORGED.ZIP"), std::string::npos) << result.output;
}

// A hostile update page: links whose names would climb out of the archive directory, cut the
// path at a NUL byte, run past what a file system takes, hold query characters, name a device
// or forge log lines, before and after two honest links. Each fails alone without a request;
// the honest archives are fetched and unpacked; nothing else appears anywhere; status 3.
TEST_F(ProgramUpdateTest, AHostilePageCostsItsOwnLinksAndNothingMore)
{
    m_site.addArchive("DAILY", "daily signatures");
    m_site.addArchive("BASE001", "base signatures");
    const std::vector<std::string> hostile = testing_support::hostileLinkNames();
    // A server that would answer every hostile link with a body, as an attacker's would.
    testing_support::FaultServer attacker;
    std::vector<std::string> links;
    const auto linkAll = [&](const testing_support::ServerProcess& server,
                             const std::string& directory, const std::vector<std::string>& names) {
        for (const std::string& name : names)
            links.push_back(server.url(directory + name));
    };
    linkAll(attacker, "/ok/", hostile);
    linkAll(m_site.server(), "/update/", {"DAILY.ZIP", "BASE001.ZIP"});
    linkAll(attacker, "/ok/", hostile);
    writeFile(m_site.server().docroot() / "update" / "index.html", updatePage(links));
    // Three levels below the program, so that "..\..\" would land beside it and config.ini.
    const fs::path archive = programDirectory() / "var" / "lib" / "basa";
    fs::create_directories(archive);
    writeConfig(archive, true);
    const std::vector<std::string> before = listingOf(m_dir.path());

    const ProcessResult result = runProgram(program(), {"-U"}, elsewhere());

    EXPECT_EQ(result.status, 3) << result.output;
    EXPECT_EQ(result.errors, "");
    const auto count = [&](const std::string& needle) {
        return testing_support::occurrences(result.output, needle);
    };
    EXPECT_EQ(count("Файлов для обновления: " + std::to_string(2 * hostile.size() + 2) + "\n"), 1u)
        << result.output;
    EXPECT_EQ(count("\n      Неудача!\n      Unsafe file name\n"), 2 * hostile.size());
    EXPECT_EQ(
        count("Забираем файл ..\\..\\PWNED.ZIP ...\n      Неудача!\n      Unsafe file name\n"), 2u);
    EXPECT_EQ(count("Забираем файл GET.PHP?F=KVO1.ZIP ...\n      Неудача!\n"), 2u);
    EXPECT_TRUE(result.output.ends_with("BASE001.ZIP - удачно распакован!\n"
                                        "DAILY.ZIP - удачно распакован!\n"))
        << result.output;
    EXPECT_EQ(readFile(kavor() / "daily.vdb"), "daily signatures");
    EXPECT_EQ(readFile(kavor() / "base001.vdb"), "base signatures");

    std::vector<std::string> after = listingOf(m_dir.path());
    for (const std::string added :
         {"program/var/lib/basa/BASE001.ZIP ", "program/var/lib/basa/DAILY.ZIP ",
          "program/var/lib/basa/kavor-updater.lock 0", "program/var/lib/basa/kavor-updater.state",
          "program/kavor/base001.vdb 15", "program/kavor/daily.vdb 16"}) {
        const auto found = std::find_if(after.begin(), after.end(), [&](const std::string& line) {
            return line.starts_with(added);
        });
        ASSERT_NE(found, after.end()) << added;
        after.erase(found);
    }
    EXPECT_EQ(after, before);
    ASSERT_TRUE(m_site.server().waitForAccessLog("GET /update/BASE001.ZIP"));
    const std::string log = m_site.server().accessLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log; // the page and two archives
    EXPECT_EQ(attacker.output().find("GET"), std::string::npos) << attacker.output();
}

// Nothing needs updating: still a success.
TEST_F(ProgramUpdateTest, ARunWithNothingToFetchEndsWithZero)
{
    m_site.addArchive("BASE002", "installed already");
    m_site.writePage({"BASE002"});
    fs::create_directory(basa());
    writeConfig(basa(), true);
    const ProcessResult result = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("Файлов для обновления: 0\n"), std::string::npos) << result.output;
}

// An archive that does not unpack counts as a file that failed.
TEST_F(ProgramUpdateTest, AnArchiveThatDoesNotUnpackEndsWithThree)
{
    fs::create_directories(m_site.server().docroot() / "update");
    writeFile(m_site.server().docroot() / "update" / "DAILY.ZIP", "<html>not an archive</html>");
    m_site.writePage({"DAILY"});
    fs::create_directory(basa());
    writeConfig(basa(), true);
    const ProcessResult result = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(result.output.ends_with("DAILY.ZIP - Файл не найден или это не zip-архив!\n"))
        << result.output;
}

// A scheduled run that starts while another one is at work: it ends at once with status 4,
// without a request, and the first run is not disturbed.
TEST_F(ProgramUpdateTest, ASecondRunWhileTheFirstHoldsTheArchiveDirectoryEndsWithFour)
{
    m_site.addArchive("DAILY", incompressible(24 * 1024)); // three seconds at 8 KB/s
    m_site.writePage({"DAILY"}, "/slow/update/");
    fs::create_directory(basa());
    writeConfig(basa(), false);

    ChildProcess first(program(), {"-U"}, programOptions(elsewhere()));
    ASSERT_TRUE(first.waitForOutput("Забираем файл DAILY.ZIP ...\n"));
    const ProcessResult second = runProgram(program(), {"-u"}, elsewhere());
    const ProcessResult firstResult = first.wait();

    EXPECT_EQ(second.status, 4);
    EXPECT_EQ(second.output,
              "Обновление уже выполняется: каталог архивов занят другим запуском.\n");
    EXPECT_EQ(firstResult.status, 0) << firstResult.output;
    EXPECT_TRUE(fs::exists(basa() / "DAILY.ZIP"));
    const std::string log = m_site.server().accessLog();
    EXPECT_EQ(log.find("GET /update/ "), log.rfind("GET /update/ ")) << "one page request: " << log;
}

// A run killed in the middle of a download blocks nothing: the next run takes the lock,
// removes what the killed one left half-written, and leaves only the real archives.
TEST_F(ProgramUpdateTest, AfterARunKilledMidDownloadTheNextOneSucceeds)
{
    const std::string daily = m_site.addArchive("DAILY", incompressible(64 * 1024));
    m_site.writePage({"DAILY"}, "/slow/update/");
    fs::create_directory(basa());
    writeConfig(basa(), true);
    writeFile(basa() / "DAILY.ZIP.kavor-tmp-4242-0", "what an earlier killed run left");
    {
        ChildProcess first(program(), {"-U"}, programOptions(elsewhere()));
        ASSERT_TRUE(first.waitForOutput("Забираем файл DAILY.ZIP ...\n"));
        first.kill();
        EXPECT_EQ(first.wait().status, ChildProcess::kKilledStatus);
    }
    m_site.writePage({"DAILY"});
    const ProcessResult next = runProgram(program(), {"-U"}, elsewhere());

    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(readFile(basa() / "DAILY.ZIP"), daily);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(basa()))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries,
              (std::vector<std::string>{"DAILY.ZIP", "kavor-updater.lock", "kavor-updater.state"}));
}

// The daily databases are selected at every run. Once fetched and unpacked, a scheduled run with
// nothing changed on the server only asks whether each archive changed (304), finds each
// database in place, writes no file at all and ends with 0; a database deleted or damaged
// meanwhile comes back from the archive on disk without a download.
TEST_F(ProgramUpdateTest, ArchivesThatDidNotChangeAreAskedAboutAndNothingIsWritten)
{
    const std::vector<std::string> daily = {"KVOTODAY", "KVRTODAY", "KVNTODAY"};
    for (const std::string& name : daily)
        m_site.addArchive(name, "signatures of " + name);
    m_site.writePage(daily);
    fs::create_directory(basa());
    writeConfig(basa(), true);
    const ProcessResult first = runProgram(program(), {"-U"}, elsewhere());
    ASSERT_EQ(first.status, 0) << first.output;
    const std::vector<std::string> archives = testing_support::fileStatesOf(basa());
    const std::vector<std::string> databases = testing_support::fileStatesOf(kavor());

    const ProcessResult second = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(
        second.output.ends_with("Файлов для обновления: 3\n"
                                "Забираем файл KVOTODAY.ZIP ...\nKVOTODAY.ZIP - не изменился.\n"
                                "Забираем файл KVRTODAY.ZIP ...\nKVRTODAY.ZIP - не изменился.\n"
                                "Забираем файл KVNTODAY.ZIP ...\nKVNTODAY.ZIP - не изменился.\n"
                                "KVNTODAY.ZIP - уже распакован.\nKVRTODAY.ZIP - уже распакован.\n"
                                "KVOTODAY.ZIP - уже распакован.\n"))
        << second.output;
    EXPECT_EQ(testing_support::fileStatesOf(basa()), archives);
    EXPECT_EQ(testing_support::fileStatesOf(kavor()), databases);

    fs::remove(kavor() / "kvrtoday.vdb");
    writeFile(kavor() / "kvntoday.vdb", "SIGNATURES OF KVNTODAY"); // the same size
    const ProcessResult third = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(third.status, 0);
    EXPECT_TRUE(third.output.ends_with("KVNTODAY.ZIP - удачно распакован!\n"
                                       "KVRTODAY.ZIP - удачно распакован!\n"
                                       "KVOTODAY.ZIP - уже распакован.\n"))
        << third.output;
    EXPECT_EQ(readFile(kavor() / "kvrtoday.vdb"), "signatures of KVRTODAY");
    EXPECT_EQ(readFile(kavor() / "kvntoday.vdb"), "signatures of KVNTODAY");
    EXPECT_EQ(testing_support::fileStatesOf(basa()), archives);
    const std::string log = m_site.server().accessLog();
    std::size_t wholeAnswers = 0;
    for (auto at = log.find(".ZIP HTTP/1.1\" 200 "); at != std::string::npos;
         at = log.find(".ZIP HTTP/1.1\" 200 ", at + 1))
        ++wholeAnswers;
    EXPECT_EQ(wholeAnswers, 3u) << "the first run's only:\n" << log;
}

// The scripted fault server's answers, each in the run of the program that meets it: downloads
// cut short in their bodies are resumed within the run after its pause; a 206 from the wrong
// byte, a 416 and a 200 to the request for the rest each end in a whole file; cuts before the
// body fail the run's first try, and the next run fetches those files and hears 304 for the
// others from the server that answers validators.
TEST_F(ProgramUpdateTest, DownloadsCutShortAreResumedAndTheNextRunAsksOnlyAboutTheRest)
{
    testing_support::FaultServer faults;
    const std::vector<std::string> scenarios = {"file",
                                                "file-cut-once",
                                                "file-reset-once",
                                                "file-cut-then-wrong-range",
                                                "file-cut-then-416",
                                                "file-cut-then-whole",
                                                "file-cut-in-status-once",
                                                "file-cut-in-headers-once"};
    std::string page = "<html><body>\n";
    for (std::size_t i = 0; i < scenarios.size(); ++i)
        page += "<a HREF=\"" + faults.url("/" + scenarios[i] + "/F" + std::to_string(i) + ".ZIP") +
                "\">x</a>\n";
    fs::create_directories(m_site.server().docroot() / "update");
    writeFile(m_site.server().docroot() / "update" / "index.html", page + "</body></html>\n");
    fs::create_directory(basa());
    writeConfig(basa(), false);

    const ProcessResult first = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(first.status, 3);
    const std::string resumed = "Докачиваем файл F%.ZIP с байта 60000 ...\nF%.ZIP - успех.\n";
    for (const char* i : {"1", "2", "3", "4", "5"}) {
        std::string lines = resumed;
        for (auto at = lines.find('%'); at != std::string::npos; at = lines.find('%'))
            lines.replace(at, 1, i);
        EXPECT_NE(first.output.find(lines), std::string::npos) << i << "\n" << first.output;
    }
    EXPECT_NE(first.output.find("Забираем файл F6.ZIP ...\n      Неудача!\n"), std::string::npos);
    EXPECT_NE(first.output.find("Забираем файл F7.ZIP ...\n      Неудача!\n"), std::string::npos);

    const ProcessResult second = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(second.status, 0) << second.output;
    // The server that ignores ranges ignores validators too: F5 comes whole again.
    for (const char* i : {"0", "1", "2", "3", "4"})
        EXPECT_NE(second.output.find(std::string("F") + i + ".ZIP - не изменился.\n"),
                  std::string::npos)
            << i << "\n"
            << second.output;
    for (const char* i : {"5", "6", "7"})
        EXPECT_NE(second.output.find(std::string("F") + i + ".ZIP - успех.\n"), std::string::npos)
            << i << "\n"
            << second.output;
    std::string whole(100000, '\0');
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = static_cast<char>((i * 7 + 1) % 251);
    for (std::size_t i = 0; i < scenarios.size(); ++i)
        EXPECT_EQ(readFile(basa() / ("F" + std::to_string(i) + ".ZIP")), whole) << i;
}

// A site on ::1, named by its address in brackets: the program reaches it, and resumes there.
TEST_F(ProgramUpdateTest, ASiteOnAnIPv6AddressIsUpdatedLikeAnyOther)
{
    testing_support::FaultServer v6("::1");
    fs::create_directory(basa());
    writeFile(programDirectory() / "config.ini",
              "[MAIN]\nupdatepath=" + v6.url("/index/") + "\nkvopath=" + kavor().string() +
                  "\narchpath=" + basa().string() + "\nunpack=0\n");
    const ProcessResult result = runProgram(program(), {"-U"}, elsewhere());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "Попытка соединения с " + v6.url("/index/") +
                                 " ...\nСоединение успешно установлено.\n"
                                 "Файлов для обновления: 2\n"
                                 "Забираем файл KVO1.ZIP ...\nKVO1.ZIP - успех.\n"
                                 "Забираем файл KVO2.ZIP ...\n"
                                 "Докачиваем файл KVO2.ZIP с байта 60000 ...\n"
                                 "KVO2.ZIP - успех.\n");
}

} // namespace
