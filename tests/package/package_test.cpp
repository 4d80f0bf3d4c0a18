/*
 * Builds the Debian package once per suite with cpack and checks it as an installed system would
 * see it. Each test unpacks the .deb into its own directory with dpkg-deb. It then reads files,
 * control fields and maintainer scripts from there, or runs the unpacked programs and system tools
 * against them. SetUpTestSuite must run first: SetUp stops every test when the build left a
 * failure text. Helpers run processes without a display, map absolute paths into the unpacked
 * root, serve the shipped nginx example on a loopback port and read PNG sizes.
 */
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/loopback_servers.h"
#include "support/process_runner.h"
#include "support/sample_update_site.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::runProcess;
using testing_support::SampleUpdateSite;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Runs a program with no display in its environment, standard error joined to the output.
ProcessResult run(const fs::path& program, const std::vector<std::string>& arguments,
                  ProcessOptions options = {})
{
    // Clearing the display variables keeps the programs from finding a display. Joining standard
    // error into the output puts the programs' messages in the text that assertions print.
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    options.errorsIntoOutput = true;
    return runProcess(program, arguments, options);
}

// Sets one environment variable and leaves every other option at its ProcessOptions default.
ProcessOptions withVariable(const std::string& name, const std::string& value)
{
    ProcessOptions options;
    options.set = {{name, value}};
    return options;
}

// The program started from the root directory, as the service starts it.
ProcessOptions fromRoot()
{
    // Starting from / means nothing found relative to the test's own working directory can make a
    // run pass.
    ProcessOptions options;
    options.workingDirectory = "/";
    return options;
}

// Searches each directory of PATH, in order, for an executable file with this name. Empty entries
// are skipped, so an unset or empty PATH gives false.
bool toolExists(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        if (!directory.empty() && ::access((fs::path(directory) / name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// The package, made once for all the tests of this file.
struct BuiltPackage
{
    TempDir dir;
    fs::path deb;
    // Empty when the package was made. Otherwise it holds cpack's output, which SetUp reports in
    // every test.
    std::string failure;
};

// The suite state, s_package, is made once and only read by the tests. m_dir is a fresh directory
// per test object and holds root/ with that test's copy of the unpacked package.
class PackageTest : public ::testing::Test
{
protected:
    // A build failure is not asserted here. It is stored so that each test reports it through
    // SetUp, with cpack's output attached.
    static void SetUpTestSuite()
    {
        s_package = std::make_unique<BuiltPackage>();
        const ProcessResult made = run(KAVOR_CPACK, {"-G", "DEB", "--config", KAVOR_CPACK_CONFIG,
                                                     "-B", s_package->dir.path().string()});
        // The file name carries the architecture from the first line dpkg prints: output "amd64\n"
        // gives kavor-updater_<version>_amd64.deb.
        const std::string architecture = run("dpkg", {"--print-architecture"}).output;
        s_package->deb =
            s_package->dir.path() / ("kavor-updater_" KAVOR_PROJECT_VERSION "_" +
                                     architecture.substr(0, architecture.find('\n')) + ".deb");
        // A zero status is not enough. The file must also exist under the expected name, so output
        // under another name fails the suite too.
        if (made.status != 0 || !fs::exists(s_package->deb))
            s_package->failure = "cpack made no " + s_package->deb.string() + ":\n" + made.output;
    }
    static void TearDownTestSuite() { s_package.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(s_package->failure, "");
        // Each test unpacks a fresh copy, so a config.ini or archive one test writes never reaches
        // another.
        const ProcessResult unpacked = run("dpkg-deb", {"-x", deb().string(), root().string()});
        ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    }

    static const fs::path& deb() { return s_package->deb; }
    // Where this test unpacked the package.
    fs::path root() const { return m_dir.path() / "root"; }
    // An absolute path of the installation, inside the unpacked root.
    fs::path installed(const fs::path& path) const { return root() / path.relative_path(); }
    // Through installed(), an absolute KAVOR_PROGRAM_DIR such as /opt/kavor becomes <test
    // dir>/root/opt/kavor.
    fs::path programDir() const { return installed(KAVOR_PROGRAM_DIR); }

    static std::unique_ptr<BuiltPackage> s_package;
    TempDir m_dir;
};

std::unique_ptr<BuiltPackage> PackageTest::s_package;

// nginx on 127.0.0.1 with nothing but the server block of a file the package ships, moved to a
// free port and with the program directory moved to where the test unpacked it.
class ShippedNginxSite : public testing_support::ServerProcess
{
public:
    // For each start, the lambda picks a free port, rewrites the shipped block for it and writes a
    // minimal nginx.conf around it. It then starts nginx in the foreground and returns whether the
    // port listened within ten seconds with a pid file present; startWithRetries receives that
    // result.
    ShippedNginxSite(const fs::path& serverBlock, const std::string& programDir)
    {
        const fs::path run = runDirectory();
        // The configuration points nginx's request and proxy temporary files here, inside the
        // test's run directory.
        fs::create_directories(run / "tmp");
        const std::string block = readFile(serverBlock);
        startWithRetries("nginx", [&] {
            const std::uint16_t port = testing_support::freeLoopbackPort();
            std::string site = block;
            // The shipped block must contain each of these strings, or replace() fails the test. A
            // change to the example file therefore shows up here.
            replace(site, "listen 8080;", "listen 127.0.0.1:" + std::to_string(port) + ";");
            // Only the first occurrence of the program directory followed by a slash is moved to
            // the unpacked one.
            replace(site, KAVOR_PROGRAM_DIR "/", programDir + "/");
            writeFile(run / "site.conf", site);
            // The workers run as root: a test's directories are private to it.
            writeFile(run / "nginx.conf",
                      "user root;\nworker_processes 1;\npid " + (run / "nginx.pid").string() +
                          ";\nerror_log " + (run / "error.log").string() +
                          ";\nevents { worker_connections 64; }\nhttp {\n"
                          "    include /etc/nginx/mime.types;\n    access_log " +
                          (run / "access.log").string() + ";\n    client_body_temp_path " +
                          (run / "tmp").string() + ";\n    proxy_temp_path " +
                          (run / "tmp").string() + ";\n    include " +
                          (run / "site.conf").string() + ";\n}\n");
            // A pid file left by an earlier start would pass the readiness check before the new
            // nginx listens, so it is removed before spawning.
            fs::remove(run / "nginx.pid");
            setPort(port);
            // The -p prefix and -e error log keep nginx within the run directory. "daemon off;"
            // keeps it in the foreground as the spawned process.
            spawn({"nginx", "-p", run.string() + "/", "-e", (run / "error.log").string(), "-c",
                   (run / "nginx.conf").string(), "-g", "daemon off;"});
            return waitUntilListening(port, std::chrono::seconds(10),
                                      [&] { return fs::exists(run / "nginx.pid"); });
        });
    }
    ~ShippedNginxSite() { stop(); }

private:
    // Replaces the first occurrence only. When it is missing, ASSERT_NE records the failure and
    // returns from replace alone, so the text stays unchanged.
    static void replace(std::string& text, const std::string& from, const std::string& to)
    {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
};

// The width and height of a PNG file, from its IHDR chunk.
std::pair<unsigned, unsigned> pngSize(const fs::path& path)
{
    const std::string bytes = readFile(path);
    // A file that is too short or lacks the PNG signature gives {0, 0}, which matches no expected
    // size.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return {0, 0};
    // Reads four bytes at 'at' as a big-endian number: 00 00 01 00 gives 256. Width sits at offset
    // 16 and height at 20, after the 8-byte signature and the chunk's 4-byte length and 4-byte
    // type.
    auto be32 = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {be32(16), be32(20)};
}

// Checks the layout: three executables with mode 0755, the example config but no config.ini, and
// the system files. It also checks icons of the sizes their directories name, Depends derived from
// libraries, and maintainer scripts that never start units.
TEST_F(PackageTest, HoldsTheProgramDirectoryAndTheSystemPlacesAndStartsNothing)
{
    for (const char* program : {"kavor-updater", "kavor-unzip", "kavor-get"}) {
        struct stat st
        {};
        ASSERT_EQ(::stat((programDir() / program).c_str(), &st), 0) << program;
        // Only the permission bits are compared; the file type bits are masked off.
        EXPECT_EQ(st.st_mode & 0777, 0755u) << program;
    }
    EXPECT_TRUE(fs::is_regular_file(programDir() / "config.ini.example"));
    EXPECT_TRUE(fs::is_directory(programDir() / "basa")) << "the default archive directory";
    EXPECT_FALSE(fs::exists(programDir() / "config.ini")) << "the administrator's, not ours";
    for (const char* file :
         {"/usr/share/applications/kavor-updater.desktop", "/usr/share/man/man1/kavor-updater.1.gz",
          "/lib/systemd/system/kavor-updater.service", "/lib/systemd/system/kavor-updater.timer"})
        EXPECT_TRUE(fs::is_regular_file(installed(file))) << file;
    // Each icon's pixel size is read from the PNG itself, so a 256-pixel image placed in the 16x16
    // directory fails.
    for (const unsigned size : {16u, 32u, 48u, 256u}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const auto actual =
            pngSize(installed("/usr/share/icons/hicolor/" + name + "/apps/kavor-updater.png"));
        EXPECT_EQ(actual, std::make_pair(size, size)) << name;
    }

    // The dependencies come from the binaries' libraries, not from a list kept by hand.
    const std::string depends = run("dpkg-deb", {"-f", deb().string(), "Depends"}).output;
    for (const char* library : {"libc6", "libstdc++6", "libqt6widgets6", "libssl3", "libpsl5"})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    EXPECT_NE(depends.find("adduser"), std::string::npos) << "the postinst needs it: " << depends;
    const ProcessResult fields = run("dpkg-deb", {"-f", deb().string(), "Package", "Version"});
    // With several fields, dpkg-deb -f prints each as "Name: value" on its own line, in the order
    // asked.
    EXPECT_EQ(fields.output, "Package: kavor-updater\nVersion: " KAVOR_PROJECT_VERSION "\n");

    // The control archive goes beside root, not into it.
    const fs::path control = m_dir.path() / "control";
    ASSERT_EQ(run("dpkg-deb", {"-e", deb().string(), control.string()}).status, 0);
    for (const char* script : {"preinst", "prerm", "config"})
        EXPECT_FALSE(fs::exists(control / script)) << script;
    // A plain substring search, so even a mention of systemctl in a comment of postinst or postrm
    // fails.
    for (const char* script : {"postinst", "postrm"}) {
        const std::string text = readFile(control / script);
        for (const char* starter : {"systemctl", "deb-systemd", "invoke-rc.d"})
            EXPECT_EQ(text.find(starter), std::string::npos) << script << " uses " << starter;
    }
}

// The maintainer scripts run with stand-ins for the commands that change the system, which log
// what they are asked: a first configure makes the user the unit names and hands it the archive
// directory, an upgrade's configure changes nothing, and a purge takes the hand-over back.
TEST_F(PackageTest, TheMaintainerScriptsMakeTheServicesUserAndHandItTheArchiveDirectory)
{
    const fs::path control = m_dir.path() / "control";
    ASSERT_EQ(run("dpkg-deb", {"-e", deb().string(), control.string()}).status, 0);
    const fs::path stubs = m_dir.path() / "stubs";
    const fs::path log = m_dir.path() / "commands.log";
    const fs::path state = m_dir.path() / "state";
    fs::create_directories(state);
    // Each stub keeps its state in marker files. getent succeeds once adduser has touched user.
    // dpkg-statoverride --list succeeds from --update until --remove deletes override. Only
    // changing calls are logged, so the log holds just what the scripts changed.
    const std::map<std::string, std::string> stubBodies = {
        {"getent", "[ -e \"$STATE/user\" ]"},
        {"adduser", "echo \"adduser $*\" >>\"$LOG\"; touch \"$STATE/user\""},
        {"dpkg-statoverride",
         "case \"$1\" in\n"
         "--list) [ -e \"$STATE/override\" ] ;;\n"
         "--update) echo \"dpkg-statoverride $*\" >>\"$LOG\"; touch \"$STATE/override\" ;;\n"
         "--remove) echo \"dpkg-statoverride $*\" >>\"$LOG\"; rm \"$STATE/override\" ;;\n"
         "esac"},
    };
    fs::create_directories(stubs);
    for (const auto& [name, body] : stubBodies) {
        writeFile(stubs / name, "#!/bin/sh\n" + body + "\n");
        // owner_all includes execute permission, which the shell needs to run a stub by name.
        fs::permissions(stubs / name, fs::perms::owner_all);
    }
    ProcessOptions stubbed;
    // The stubs come first in PATH, so the scripts find them before any real command of the same
    // name.
    stubbed.set = {{"PATH", stubs.string() + ":" + std::getenv("PATH")},
                   {"LOG", log.string()},
                   {"STATE", state.string()}};
    // The order matters. The second configure, with an old version, runs after the user and the
    // override exist, so it must log nothing; purge then removes the override.
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"postinst", "configure"}, {"postinst", "configure", "1.0.0"}, {"postrm", "purge"}}) {
        const ProcessResult ran =
            run(control / step[0], std::vector<std::string>(step.begin() + 1, step.end()), stubbed);
        EXPECT_EQ(ran.status, 0) << step[0] << " " << step[1] << ": " << ran.output;
    }

    const std::string service = readFile(installed("/lib/systemd/system/kavor-updater.service"));
    // The user the scripts create must be the one the unit runs as.
    ASSERT_NE(service.find("\nUser=kavor-updater\n"), std::string::npos);
    const std::string archives = KAVOR_PROGRAM_DIR "/basa";
    // Exactly three lines: adduser once, one --update and one --remove. The upgrade's configure
    // therefore changed nothing.
    EXPECT_EQ(readFile(log),
              "adduser --system --group --home /nonexistent --no-create-home --quiet "
              "kavor-updater\n"
              "dpkg-statoverride --update --add kavor-updater kavor-updater 0755 " +
                  archives + "\ndpkg-statoverride --remove " + archives + "\n");
}

// Runs the unpacked updater against a local sample site. The listed archives land in basa except
// KAVOR32, and unpack=1 puts their contents into kvopath.
TEST_F(PackageTest, TheUnpackedProgramUpdatesFromTheSampleSite)
{
    SampleUpdateSite site;
    const std::string daily = site.addArchive("DAILY", "daily signatures");
    const std::string base001 = site.addArchive("BASE001", "base signatures");
    site.addArchive("KAVOR32", "the program itself");
    site.writePage({"DAILY", "BASE001", "KAVOR32"});
    const fs::path kavor = m_dir.path() / "kavor";
    fs::create_directory(kavor);
    const fs::path basa = programDir() / "basa";
    // Run from /, the program can reach this file only through a path that does not depend on the
    // working directory.
    writeFile(programDir() / "config.ini", "[MAIN]\nupdatepath=" + site.pageUrl() +
                                               "\nkvopath=" + kavor.string() +
                                               "\narchpath=" + basa.string() + "\nunpack=1\n");

    const ProcessResult updated = run(programDir() / "kavor-updater", {"-U"}, fromRoot());
    EXPECT_EQ(updated.status, 0) << updated.output;
    EXPECT_EQ(readFile(basa / "DAILY.ZIP"), daily);
    EXPECT_EQ(readFile(basa / "BASE001.ZIP"), base001);
    EXPECT_FALSE(fs::exists(basa / "KAVOR32.ZIP"));
    // Unpacked names are lower case with .vdb: DAILY gives daily.vdb, holding the text the sample
    // archive was given.
    EXPECT_EQ(readFile(kavor / "daily.vdb"), "daily signatures");
    EXPECT_EQ(readFile(kavor / "base001.vdb"), "base signatures");

    // --version needs no config and prints exactly one line.
    const ProcessResult version = run(programDir() / "kavor-updater", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "kavor-updater " KAVOR_PROJECT_VERSION "\n");
}

// Many machines, one fetch from the vendor: the first machine's archive directory, served as a
// listing with the example the package ships, is the update page of a second one, which gets
// the same archives byte for byte.
TEST_F(PackageTest, TheArchiveDirectoryServedAsAListingUpdatesOtherMachines)
{
    SampleUpdateSite vendor;
    vendor.addArchive("DAILY", "daily signatures");
    vendor.addArchive("BASE001", "base signatures");
    vendor.writePage({"DAILY", "BASE001"});
    const fs::path basa = programDir() / "basa";
    fs::create_directory(m_dir.path() / "kavor1");
    writeFile(programDir() / "config.ini", "[MAIN]\nupdatepath=" + vendor.pageUrl() +
                                               "\nkvopath=" + (m_dir.path() / "kavor1").string() +
                                               "\narchpath=" + basa.string() + "\n");
    // This config has no unpack=1, and the first run must succeed before its archives are served.
    const ProcessResult first = run(programDir() / "kavor-updater", {"-U"}, fromRoot());
    ASSERT_EQ(first.status, 0) << first.output;

    // The mirror serves the shipped example, with its program-directory paths moved into the
    // unpacked root; the second machine's update page is its /kavor/ URL.
    const ShippedNginxSite mirror(
        installed("/usr/share/doc/kavor-updater/examples/nginx-mirror.conf"),
        programDir().string());
    const fs::path second = m_dir.path() / "second";
    for (const char* dir : {"", "basa", "kavor"})
        fs::create_directories(second / dir);
    // The second machine has only a copy of the program, with its own directories and config, so
    // nothing of the first machine's config is reused.
    fs::copy_file(programDir() / "kavor-updater", second / "kavor-updater");
    writeFile(second / "config.ini", "[MAIN]\nupdatepath=" + mirror.url("/kavor/") +
                                         "\nkvopath=" + (second / "kavor").string() +
                                         "\narchpath=" + (second / "basa").string() +
                                         "\nunpack=1\n");
    const ProcessResult updated = run(second / "kavor-updater", {"-U"}, fromRoot());

    EXPECT_EQ(updated.status, 0) << updated.output;
    // The second run's output must report two files to update, the two archives in the listing.
    EXPECT_NE(updated.output.find("Файлов для обновления: 2\n"), std::string::npos)
        << updated.output;
    for (const char* name : {"DAILY.ZIP", "BASE001.ZIP"})
        EXPECT_EQ(readFile(second / "basa" / name), readFile(basa / name)) << name;
    EXPECT_EQ(readFile(second / "kavor" / "daily.vdb"), "daily signatures");
    EXPECT_FALSE(fs::exists(second / "basa" / "KAVOR-UPDATER.LOCK"));
}

// Checks fixed lines of the desktop entry by substring. Where the tool is installed,
// desktop-file-validate must exit 0 and print nothing.
TEST_F(PackageTest, TheDesktopEntryValidatesAndNamesTheProgramAndItsIcon)
{
    const fs::path entry = installed("/usr/share/applications/kavor-updater.desktop");
    const std::string text = readFile(entry);
    // Each literal is copied into a std::string. Name[ru]= and Comment[ru]= need only be present;
    // their values are not compared.
    for (const std::string line :
         {"Exec=" KAVOR_PROGRAM_DIR "/kavor-updater\n", "Icon=kavor-updater\n",
          "Categories=Utility;\n", "Name[ru]=", "Comment[ru]="})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    if (!toolExists("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const ProcessResult validated = run("desktop-file-validate", {entry.string()});
    EXPECT_EQ(validated.status, 0);
    EXPECT_EQ(validated.output, "");
}

TEST_F(PackageTest, TheUnitsVerifyAndTheTimerStartsTheSilentRun)
{
    const fs::path units = installed("/lib/systemd/system");
    const std::string service = readFile(units / "kavor-updater.service");
    const std::string timer = readFile(units / "kavor-updater.timer");
    EXPECT_NE(service.find("\nType=oneshot\n"), std::string::npos);
    EXPECT_NE(service.find("\nExecStart=" KAVOR_PROGRAM_DIR "/kavor-updater -U\n"),
              std::string::npos);
    EXPECT_EQ(service.find("[Install]"), std::string::npos) << "started by the timer only";
    // OnCalendar *-*-* 00/4:00:00 fires at 00:00, 04:00, 08:00 and so on each day.
    // RandomizedDelaySec delays each start by up to an hour, and Persistent runs a start missed
    // while the machine was off once it is back.
    for (const char* line : {"\nOnCalendar=*-*-* 00/4:00:00\n", "\nRandomizedDelaySec=1h\n",
                             "\nPersistent=true\n", "\nWantedBy=timers.target\n"})
        EXPECT_NE(timer.find(line), std::string::npos) << line;
    if (!toolExists("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is not installed";
    // systemd-analyze checks that the program exists where ExecStart says, and that the man page
    // of Documentation= is found: both are looked for in the unpacked root.
    const fs::path copies = m_dir.path() / "units";
    fs::create_directory(copies);
    const std::string programDirText = KAVOR_PROGRAM_DIR;
    std::string relocated = service;
    // Moves the first occurrence of KAVOR_PROGRAM_DIR in the service, which the ExecStart check
    // above shows exists. The timer is copied unchanged.
    relocated.replace(relocated.find(programDirText), programDirText.size(), programDir().string());
    writeFile(copies / "kavor-updater.service", relocated);
    writeFile(copies / "kavor-updater.timer", timer);
    const ProcessResult verified = run("systemd-analyze",
                                       {"verify", (copies / "kavor-updater.service").string(),
                                        (copies / "kavor-updater.timer").string()},
                                       withVariable("MANPATH", installed("/usr/share/man")));
    // The check passes only with empty output, so warnings fail it too.
    EXPECT_EQ(verified.status, 0);
    EXPECT_EQ(verified.output, "");
}

// The service runs as its own user with no capabilities, sees the system read-only but for the
// archive directory, and has an end; systemd's own rating of its exposure is at most 2.0 of 10.
TEST_F(PackageTest, TheServiceRunsWithLeastPrivilegeAndAnUpperBoundOnItsTime)
{
    const std::string service = readFile(installed("/lib/systemd/system/kavor-updater.service"));
    for (const char* line :
         {"\nUser=kavor-updater\n", "\nCapabilityBoundingSet=\n", "\nProtectSystem=strict\n",
          "\nReadWritePaths=-" KAVOR_PROGRAM_DIR "/basa\n", "\nTimeoutStartSec=3h\n",
          "\nRestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"})
        EXPECT_NE(service.find(line), std::string::npos) << line;
    // Unlike the other tools, a missing systemd-analyze fails this test instead of skipping it.
    ASSERT_TRUE(toolExists("systemd-analyze"))
        << "systemd-analyze (Debian's systemd) rates the service: scripts/install-deps.sh";
    // Rated from the unit file alone: no service manager needs to run.
    const fs::path copy = m_dir.path() / "units" / "kavor-updater.service";
    fs::create_directories(copy.parent_path());
    writeFile(copy, service);
    const ProcessResult rated =
        run("systemd-analyze", {"security", "--offline=true", "--no-pager", copy.string()});
    const std::string marker = "Overall exposure level for kavor-updater.service: ";
    const auto at = rated.output.find(marker);
    ASSERT_NE(at, std::string::npos) << rated.output;
    // stod reads the number right after the marker and stops at the first character that cannot
    // continue it: "1.8 OK" gives 1.8. Text with no number there throws and fails the test.
    const double exposure = std::stod(rated.output.substr(at + marker.size()));
    EXPECT_LE(exposure, 2.0) << rated.output;
}

// Renders the gzipped page with man -l at 80 columns. The page goes to standard output, warnings
// to standard error, and standard error must stay empty.
TEST_F(PackageTest, TheManPageRendersWithoutWarnings)
{
    if (!toolExists("man"))
        GTEST_SKIP() << "man is not installed";
    const fs::path page = installed("/usr/share/man/man1/kavor-updater.1.gz");
    ProcessOptions narrow = withVariable("MANWIDTH", "80");
    const ProcessResult warnings =
        runProcess("man", {"--warnings", "-l", page.string()}, narrow); // the page, then warnings
    EXPECT_EQ(warnings.status, 0);
    EXPECT_EQ(warnings.errors, "");
    // Without a terminal man leaves only overstrikes ("X\bX") to take out.
    std::string text;
    // Each backspace removes the character before it, so "E\bEX\bX" becomes "EX". A backspace with
    // nothing before it is dropped.
    for (const char c : warnings.output) {
        if (c == '\b' && !text.empty())
            text.pop_back();
        else if (c != '\b')
            text += c;
    }
    // Searched in the text with overstrikes removed, so bold headings such as EXIT STATUS match.
    for (const char* part :
         {"EXIT STATUS", "STANDARD OUTPUT", "kavor-updater.lock", "proxy_pwd", "SSL_CERT_FILE",
          KAVOR_PROGRAM_DIR "/config.ini", "ReadWritePaths=", "TimeoutStartSec"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

} // namespace
