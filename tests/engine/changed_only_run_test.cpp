// Update runs that move only what changed: conditional requests for archives on disk, partial
// files of downloads cut short resumed within the run and by the next one, and unpacking that
// leaves current databases alone and mends missing or damaged ones. Against nginx (validators as
// it sends them) and the scripted fault server (tests/support/badserver.py, the "/file..." paths).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/updater.h"
#include "run_recording.h"
#include "support/file_states.h"
#include "support/loopback_servers.h"
#include "support/temp_dir.h"
#include "support/update_site.h"

using namespace engine;
using namespace std::chrono_literals;
using testing_support::FaultServer;
using testing_support::fileStatesOf;
using testing_support::makeZip;
using testing_support::NginxServer;
using testing_support::readFile;
using testing_support::RecordingSink;
using testing_support::writeFile;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFaultFileSize = 100000;

// Version v of the fault server's file: byte i is (i * 7 + v) % 251.
std::string faultFile(int version = 1)
{
    std::string bytes(kFaultFileSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(version)) % 251);
    return bytes;
}

// Also records the progress of each download: "received/total".
class ProgressSink : public RecordingSink
{
public:
    void reportProgress(std::size_t, std::size_t, std::int64_t received,
                        std::int64_t total) override
    {
        progress.push_back(std::to_string(received) + "/" + std::to_string(total));
    }
    std::vector<std::string> progress;
};

class ChangedOnlyRunTest : public testing_support::UpdateRunFixture
{
protected:
    ChangedOnlyRunTest()
    {
        fs::create_directories(nginx.docroot() / "upd");
        setUpdatePage(nginx.url("/upd/index.html"));
        setUnpack(true);
        updater.setRetryPauses(20ms, 20ms);
        updater.setNetworkTimeouts(5s, 1s);
    }

    void setUnpack(bool on)
    {
        changeSettings([&](Settings& s) { s.unpack = on; });
    }

    // The update page, linking each URL.
    void publishLinks(const std::vector<std::string>& urls)
    {
        writeFile(nginx.docroot() / "upd" / "index.html", testing_support::updatePage(urls));
    }

    // Three archives whose databases are not named after them, so every run selects them all,
    // as it does the daily databases: UPD-A.ZIP, UPD-B.ZIP (two members) and UPD-C.ZIP.
    void publishSite()
    {
        makeZip(nginx.docroot() / "upd" / "upd-a.zip", {{"BASE-A.VDB", "database a"}});
        makeZip(nginx.docroot() / "upd" / "upd-b.zip",
                {{"BASE-B.VDB", "database b"}, {"BASE-B2.VDB", "database b2"}});
        makeZip(nginx.docroot() / "upd" / "upd-c.zip", {{"BASE-C.VDB", "database c"}});
        publishLinks({nginx.url("/upd/upd-a.zip"), nginx.url("/upd/upd-b.zip"),
                      nginx.url("/upd/upd-c.zip")});
    }

    // The log of one run, from its count line on; outcome receives how it ended.
    std::vector<std::string> runAfterTheCount(RunOutcome* outcome = nullptr)
    {
        RecordingSink recorded;
        const RunOutcome result = updater.runUpdate(recorded);
        if (outcome)
            *outcome = result;
        const auto count =
            std::find_if(recorded.lines.begin(), recorded.lines.end(), [](const std::string& line) {
                return line.starts_with("Файлов для обновления: ");
            });
        EXPECT_NE(count, recorded.lines.end()) << "the page failed";
        return count == recorded.lines.end()
                   ? recorded.lines
                   : std::vector<std::string>(count + 1, recorded.lines.end());
    }

    // The requests the fault server saw for path, each with its questions (range=..., ...).
    static std::vector<std::string> requestsFor(const FaultServer& server, const std::string& path)
    {
        std::vector<std::string> requests;
        std::istringstream output(server.output());
        const std::string prefix = "badserver: GET " + path;
        for (std::string line; std::getline(output, line);) {
            if (line.starts_with(prefix))
                requests.push_back(line.substr(prefix.size()));
        }
        return requests;
    }

    std::size_t countInAccessLog(const std::string& needle) const
    {
        return testing_support::occurrences(nginx.accessLog(), needle);
    }

    static std::vector<std::string> entriesOf(const fs::path& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    NginxServer nginx;
};

const std::vector<std::string> kFirstRun = {
    "Забираем файл UPD-A.ZIP ...",    "UPD-A.ZIP - успех.",
    "Забираем файл UPD-B.ZIP ...",    "UPD-B.ZIP - успех.",
    "Забираем файл UPD-C.ZIP ...",    "UPD-C.ZIP - успех.",
    "UPD-C.ZIP - удачно распакован!", "UPD-B.ZIP - удачно распакован!",
    "UPD-A.ZIP - удачно распакован!"};

// The second run with nothing changed asks for each archive with the validators nginx gave,
// hears 304 for each, finds every database in place, and writes no file at all.
TEST_F(ChangedOnlyRunTest, ARunWithNothingChangedAsksWithTheValidatorsAndWritesNothing)
{
    publishSite();
    ASSERT_EQ(runAfterTheCount(), kFirstRun);
    const std::vector<std::string> archiveBefore = fileStatesOf(archive());
    const std::vector<std::string> kavorBefore = fileStatesOf(kavor());

    RunOutcome outcome{};
    EXPECT_EQ(
        runAfterTheCount(&outcome),
        (std::vector<std::string>{"Забираем файл UPD-A.ZIP ...", "UPD-A.ZIP - не изменился.",
                                  "Забираем файл UPD-B.ZIP ...", "UPD-B.ZIP - не изменился.",
                                  "Забираем файл UPD-C.ZIP ...", "UPD-C.ZIP - не изменился.",
                                  "UPD-C.ZIP - уже распакован.", "UPD-B.ZIP - уже распакован.",
                                  "UPD-A.ZIP - уже распакован."}));
    EXPECT_EQ(outcome, RunOutcome::Updated);
    EXPECT_EQ(fileStatesOf(archive()), archiveBefore);
    EXPECT_EQ(fileStatesOf(kavor()), kavorBefore);
    ASSERT_TRUE(nginx.waitForAccessLog("\"GET /upd/upd-c.zip HTTP/1.1\" 304"));
    EXPECT_EQ(countInAccessLog(".zip HTTP/1.1\" 304 0 "), 3u) << nginx.accessLog();
    EXPECT_EQ(countInAccessLog(".zip HTTP/1.1\" 200 "), 3u) << "the first run's only";
}

// One archive changed on the server: it alone is transferred and unpacked.
TEST_F(ChangedOnlyRunTest, AChangedArchiveIsTheOnlyOneFetchedAndUnpacked)
{
    publishSite();
    ASSERT_EQ(runAfterTheCount(), kFirstRun);
    makeZip(nginx.docroot() / "upd" / "upd-b.zip",
            {{"BASE-B.VDB", "database b, version 2"}, {"BASE-B2.VDB", "database b2"}});

    EXPECT_EQ(
        runAfterTheCount(),
        (std::vector<std::string>{"Забираем файл UPD-A.ZIP ...", "UPD-A.ZIP - не изменился.",
                                  "Забираем файл UPD-B.ZIP ...", "UPD-B.ZIP - успех.",
                                  "Забираем файл UPD-C.ZIP ...", "UPD-C.ZIP - не изменился.",
                                  "UPD-C.ZIP - уже распакован.", "UPD-B.ZIP - удачно распакован!",
                                  "UPD-A.ZIP - уже распакован."}));
    EXPECT_EQ(readFile(kavor() / "BASE-B.VDB"), "database b, version 2");
    EXPECT_EQ(readFile(archive() / "UPD-B.ZIP"), readFile(nginx.docroot() / "upd" / "upd-b.zip"));
}

// A database deleted or damaged in the Kavor directory comes back from the archive on disk: the
// server is only asked whether the archive changed.
TEST_F(ChangedOnlyRunTest, DeletedOrDamagedDatabasesComeBackFromTheArchiveOnDisk)
{
    publishSite();
    ASSERT_EQ(runAfterTheCount(), kFirstRun);
    fs::remove(kavor() / "BASE-A.VDB");
    writeFile(kavor() / "BASE-B2.VDB", "DATABASE B2"); // the same size, other bytes
    const std::string archivesBefore = readFile(archive() / "UPD-A.ZIP");

    EXPECT_EQ(
        runAfterTheCount(),
        (std::vector<std::string>{"Забираем файл UPD-A.ZIP ...", "UPD-A.ZIP - не изменился.",
                                  "Забираем файл UPD-B.ZIP ...", "UPD-B.ZIP - не изменился.",
                                  "Забираем файл UPD-C.ZIP ...", "UPD-C.ZIP - не изменился.",
                                  "UPD-C.ZIP - уже распакован.", "UPD-B.ZIP - удачно распакован!",
                                  "UPD-A.ZIP - удачно распакован!"}));
    EXPECT_EQ(readFile(kavor() / "BASE-A.VDB"), "database a");
    EXPECT_EQ(readFile(kavor() / "BASE-B2.VDB"), "database b2");
    EXPECT_EQ(countInAccessLog(".zip HTTP/1.1\" 200 "), 3u) << "the first run's only";
}

// Without validators from the server there is nothing to ask with: a full download each time,
// and no record.
TEST_F(ChangedOnlyRunTest, AServerWithoutValidatorsGetsAFullDownloadEveryTime)
{
    FaultServer faults;
    publishLinks({faults.url("/ok/PLAIN.ZIP")});
    setUnpack(false);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(runAfterTheCount(),
                  (std::vector<std::string>{"Забираем файл PLAIN.ZIP ...", "PLAIN.ZIP - успех."}));
    }
    EXPECT_EQ(requestsFor(faults, "/ok/PLAIN.ZIP"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(entriesOf(archive()), (std::vector<std::string>{"PLAIN.ZIP", "kavor-updater.lock"}));
}

// A record file that is missing, damaged or hostile, or an archive that changed on disk since it
// was recorded, costs a full download and nothing else; the next run asks with validators again.
TEST_F(ChangedOnlyRunTest, ARecordThatCannotBeTrustedOnlyCostsAFullDownload)
{
    publishSite();
    setUnpack(false);
    const fs::path state = archive() / "kavor-updater.state";
    struct Case
    {
        const char* what;
        std::function<void()> damage;
        bool aFetched; // UPD-A.ZIP fetched in full; the others current
        bool allFetched;
    };
    const Case cases[] = {
        {"missing", [&] { fs::remove(state); }, true, true},
        {"binary garbage", [&] { writeFile(state, std::string("\0\xFF\x01garbage\n\n\t\t", 14)); },
         true, true},
        {"another format", [&] { writeFile(state, "[UPD-A.ZIP]\netag=x\n"); }, true, true},
        {"hostile names and values",
         [&] {
             std::string text = readFile(state);
             for (const char* name : {"UPD-A.ZIP", "UPD-B.ZIP", "UPD-C.ZIP"}) {
                 for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
                     text.replace(at, std::string(name).size(), "..\\..\\PWNED.ZIP");
             }
             writeFile(state,
                       text + "whole\tCON.ZIP\t1\t1\t\"x\"\t\nwhole\tX.ZIP\t1\t1\t\"\x1B[2J\"\t\n");
         },
         true, true},
        {"the archive changed on disk", [&] { writeFile(archive() / "UPD-A.ZIP", "mine"); }, true,
         false},
    };
    const std::vector<std::string> current = {
        "Забираем файл UPD-A.ZIP ...", "UPD-A.ZIP - не изменился.",   "Забираем файл UPD-B.ZIP ...",
        "UPD-B.ZIP - не изменился.",   "Забираем файл UPD-C.ZIP ...", "UPD-C.ZIP - не изменился."};
    ASSERT_EQ(runAfterTheCount().size(), 6u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        std::vector<std::string> expected = current;
        if (c.aFetched)
            expected[1] = "UPD-A.ZIP - успех.";
        if (c.allFetched) {
            expected[3] = "UPD-B.ZIP - успех.";
            expected[5] = "UPD-C.ZIP - успех.";
        }
        EXPECT_EQ(runAfterTheCount(), expected);
        EXPECT_EQ(readFile(archive() / "UPD-A.ZIP"),
                  readFile(nginx.docroot() / "upd" / "upd-a.zip"));
        EXPECT_EQ(runAfterTheCount(), current) << "the record is whole again";
        EXPECT_EQ(entriesOf(archive()),
                  (std::vector<std::string>{"UPD-A.ZIP", "UPD-B.ZIP", "UPD-C.ZIP",
                                            "kavor-updater.lock", "kavor-updater.state"}));
    }
}

// Every way the fault server answers a download, and how the run takes it: a body cut short is
// kept and asked for again from its first missing byte, with the validator of its version, until
// it is whole; what cannot be resumed is asked for anew or fails with its cause.
TEST_F(ChangedOnlyRunTest, DownloadsCutShortAreResumedFromTheirFirstMissingByte)
{
    FaultServer faults;
    setUnpack(false);
    const std::string rest60 = " range=bytes=60000- if-range=\"kavor-1\"";
    struct Case
    {
        const char* scenario;
        std::vector<std::string> lines; // after "Забираем файл NAME ..."; NAME stands for it
        std::vector<std::string> requests;
        int version; // of the file in place at the end; 0: none
    };
    const std::vector<Case> cases = {
        {"file-cut-once",
         {"Докачиваем файл NAME с байта 60000 ...", "NAME - успех."},
         {"", rest60},
         1},
        {"file-reset-once",
         {"Докачиваем файл NAME с байта 60000 ...", "NAME - успех."},
         {"", rest60},
         1},
        {"file-silent-once",
         {"Докачиваем файл NAME с байта 50000 ...", "NAME - успех."},
         {"", " range=bytes=50000- if-range=\"kavor-1\""},
         1},
        {"file-dated-cut-once",
         {"Докачиваем файл NAME с байта 60000 ...", "NAME - успех."},
         {"", " range=bytes=60000- if-range=Mon, 01 Jan 2024 00:00:00 GMT"},
         1},
        // The rest comes from byte 0, or cannot be given: the partial file goes, the whole anew.
        {"file-cut-then-wrong-range",
         {"Докачиваем файл NAME с байта 60000 ...", "NAME - успех."},
         {"", rest60, ""},
         1},
        {"file-cut-then-416",
         {"Докачиваем файл NAME с байта 60000 ...", "NAME - успех."},
         {"", rest60, ""},
         1},
        // The whole file instead of the rest, of this version or of the next.
        {"file-cut-then-whole",
         {"Докачиваем файл NAME с байта 60000 ...", "NAME - успех."},
         {"", rest60},
         1},
        {"file-cut-then-changed",
         {"Докачиваем файл NAME с байта 60000 ...", "NAME - успех."},
         {"", rest60},
         2},
        // Nothing names one version alone: no resume.
        {"file-unvalidated-cut-once",
         {"      Неудача!", "      Body cut short: 60000 of 100000 bytes received"},
         {""},
         0},
        {"file-weak-cut-once",
         {"      Неудача!", "      Body cut short: 60000 of 100000 bytes received"},
         {""},
         0},
        // Cut before the body: nothing to resume from.
        {"file-cut-in-status-once",
         {"      Неудача!", "      Connection Closed Gracefully."},
         {""},
         0},
        {"file-cut-in-headers-once", {"      Неудача!", "      Undefined situation"}, {""}, 0},
        // An error answer is never asked again; a 206 nobody asked for is no file.
        {"file-503-after-cut",
         {"Докачиваем файл NAME с байта 60000 ...", "      Неудача!",
          "      503 Service Unavailable"},
         {"", rest60},
         0},
        {"file-partial-unasked", {"      Неудача!", "      206 Partial Content"}, {""}, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.scenario);
        const std::string name = "F" + std::to_string(i) + ".ZIP";
        const std::string path = "/" + std::string(c.scenario) + "/" + name;
        publishLinks({faults.url(path)});
        std::vector<std::string> expected{"Забираем файл " + name + " ..."};
        for (std::string line : c.lines) {
            for (auto at = line.find("NAME"); at != std::string::npos; at = line.find("NAME"))
                line.replace(at, 4, name);
            expected.push_back(line);
        }
        EXPECT_EQ(runAfterTheCount(), expected);
        EXPECT_EQ(requestsFor(faults, path), c.requests);
        if (c.version != 0)
            EXPECT_EQ(readFile(archive() / name), faultFile(c.version));
        else
            EXPECT_FALSE(fs::exists(archive() / name));
        // Only an error answer to the rest leaves the part that arrived, for the next run.
        EXPECT_EQ(fs::exists(archive() / (name + ".kavor-part")),
                  std::string(c.scenario) == "file-503-after-cut");
    }
}

// Cut three times in one run: the first request and the two after the pauses each bring a
// part; the run fails that file with the last cause, and the next run asks for the rest.
TEST_F(ChangedOnlyRunTest, ADownloadCutAtEveryTryIsResumedByTheNextRun)
{
    FaultServer faults;
    setUnpack(false);
    publishLinks({faults.url("/file-cut-first-3/KVO1.ZIP")});
    RunOutcome outcome{};
    EXPECT_EQ(runAfterTheCount(&outcome),
              (std::vector<std::string>{
                  "Забираем файл KVO1.ZIP ...", "Докачиваем файл KVO1.ZIP с байта 30000 ...",
                  "Докачиваем файл KVO1.ZIP с байта 51000 ...", "      Неудача!",
                  "      Body cut short: 14700 of 49000 bytes received"}));
    EXPECT_EQ(outcome, RunOutcome::FilesFailed);
    EXPECT_EQ(readFile(archive() / "KVO1.ZIP.kavor-part"), faultFile().substr(0, 65700));

    ProgressSink progress;
    EXPECT_EQ(updater.runUpdate(progress), RunOutcome::Updated);
    EXPECT_EQ(std::vector<std::string>(progress.lines.end() - 3, progress.lines.end()),
              (std::vector<std::string>{"Забираем файл KVO1.ZIP ...",
                                        "Докачиваем файл KVO1.ZIP с байта 65700 ...",
                                        "KVO1.ZIP - успех."}));
    EXPECT_EQ(readFile(archive() / "KVO1.ZIP"), faultFile());
    // The progress of the whole file, from the byte the rest starts at.
    ASSERT_FALSE(progress.progress.empty());
    EXPECT_EQ(progress.progress.front(), "65700/100000");
    EXPECT_EQ(progress.progress.back(), "100000/100000");
    EXPECT_EQ(entriesOf(archive()),
              (std::vector<std::string>{"KVO1.ZIP", "kavor-updater.lock", "kavor-updater.state"}));
}

// The start of a run keeps a partial file only while its record names it and it is younger than
// a week; temporary files of killed runs go as before, and no other file is touched.
TEST_F(ChangedOnlyRunTest, PartialFilesStayOnlyWhileTheirRecordNamesThem)
{
    setUnpack(false);
    publishLinks({});
    writeFile(archive() / "kavor-updater.state",
              "kavor-updater.state 1\n"
              "part\tKEPT.ZIP\t100000\t\"kavor-1\"\t\t\"kavor-1\"\n"
              "part\tSTALE.ZIP\t100000\t\"kavor-1\"\t\t\"kavor-1\"\n"
              "part\tGONE.ZIP\t100000\t\"kavor-1\"\t\t\"kavor-1\"\n");
    for (const char* name : {"KEPT.ZIP.kavor-part", "STALE.ZIP.kavor-part", "ORPHAN.ZIP.kavor-part",
                             "notes.kavor-part", "X.ZIP.kavor-tmp-1-2", "X.ZIP"})
        writeFile(archive() / name, "bytes");
    fs::last_write_time(archive() / "STALE.ZIP.kavor-part",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));

    runAfterTheCount();

    EXPECT_EQ(entriesOf(archive()),
              (std::vector<std::string>{"KEPT.ZIP.kavor-part", "X.ZIP", "kavor-updater.lock",
                                        "kavor-updater.state", "notes.kavor-part"}));
    EXPECT_EQ(readFile(archive() / "kavor-updater.state"),
              "kavor-updater.state 1\npart\tKEPT.ZIP\t100000\t\"kavor-1\"\t\t\"kavor-1\"\n");
}

// The disk reserve counts only what is still to come of a resumed body: the part on disk is
// there already.
TEST_F(ChangedOnlyRunTest, TheReserveCountsOnlyTheRestOfAResumedBody)
{
    constexpr std::uintmax_t kKeptFree = std::uintmax_t{64} << 20;
    FaultServer faults;
    setUnpack(false);
    publishLinks({faults.url("/file/KVO1.ZIP")});
    const std::string record =
        "kavor-updater.state 1\npart\tKVO1.ZIP\t100000\t\"kavor-1\"\t\t\"kavor-1\"\n";
    for (const std::uintmax_t room : {30000u, 50000u}) {
        SCOPED_TRACE(room);
        writeFile(archive() / "kavor-updater.state", record);
        writeFile(archive() / "KVO1.ZIP.kavor-part", faultFile().substr(0, 60000));
        updater.setFreeSpaceQuery(
            [&](const fs::path&) { return std::optional<std::uintmax_t>(kKeptFree + room); });
        const std::vector<std::string> lines = runAfterTheCount();
        ASSERT_EQ(lines.size(), room == 50000u ? 3u : 4u);
        EXPECT_EQ(lines[1], "Докачиваем файл KVO1.ZIP с байта 60000 ...");
        if (room == 50000u) {
            EXPECT_EQ(lines[2], "KVO1.ZIP - успех.");
            EXPECT_EQ(readFile(archive() / "KVO1.ZIP"), faultFile());
        } else {
            EXPECT_EQ(lines[3], "      Not enough disk space: 40000 bytes to write, " +
                                    std::to_string(kKeptFree + room) + " free, " +
                                    std::to_string(kKeptFree) + " kept free");
        }
    }
}

// An update site on ::1, named by its address in brackets, and the same site behind a proxy
// set as an IPv6 address: the page's relative links lead to the same host, and a download cut
// short there is resumed as anywhere.
TEST_F(ChangedOnlyRunTest, AnIPv6SiteAndAnIPv6ProxyCarryTheRun)
{
    FaultServer v6("::1");
    setUnpack(false);
    const auto setSite = [&](const std::string& page, const std::string& proxy) {
        changeSettings([&](Settings& s) {
            s.updatepath = page;
            s.proxy = !proxy.empty();
            s.proxy_server = proxy;
            s.proxy_port = v6.port();
        });
    };
    const std::vector<std::string> fetched = {"Файлов для обновления: 2",
                                              "Забираем файл KVO1.ZIP ...",
                                              "KVO1.ZIP - успех.",
                                              "Забираем файл KVO2.ZIP ...",
                                              "Докачиваем файл KVO2.ZIP с байта 60000 ...",
                                              "KVO2.ZIP - успех."};

    setSite(v6.url("/index/"), "");
    EXPECT_EQ(updater.runUpdate(sink), RunOutcome::Updated);
    std::vector<std::string> expected{"Попытка соединения с " + v6.url("/index/") + " ...",
                                      "Соединение успешно установлено."};
    expected.insert(expected.end(), fetched.begin(), fetched.end());
    EXPECT_EQ(sink.lines, expected);
    EXPECT_EQ(readFile(archive() / "KVO2.ZIP"), faultFile());

    for (const char* proxy : {"::1", "[::1]"}) {
        SCOPED_TRACE(proxy);
        for (const char* name : {"KVO1.ZIP", "KVO2.ZIP", "kavor-updater.state"})
            fs::remove(archive() / name);
        setSite("http://update.example/index/", proxy);
        EXPECT_EQ(runAfterTheCount(),
                  (std::vector<std::string>{"Забираем файл KVO1.ZIP ...", "KVO1.ZIP - успех.",
                                            "Забираем файл KVO2.ZIP ...", "KVO2.ZIP - успех."}));
        EXPECT_EQ(readFile(archive() / "KVO1.ZIP"), faultFile());
    }
    EXPECT_NE(v6.output().find("badserver: GET /file/KVO1.ZIP\n"), std::string::npos);
}

} // namespace
