/*
 * Checks how loadSettings and saveSettings treat config.ini in a fresh temporary program
 * directory: defaults when the file is absent, a round trip of every field, the exact text
 * written, foreign keys kept, profile-style parsing, the scrambled proxy password, line breaks
 * inside texts, write failures, file modes, symbolic links and unreadable contents. Several tests
 * write config.ini by hand and then only load it, so the reader is checked apart from the writer.
 * saveSettings takes the record by reference and trims it too, so tests compare loaded values with
 * the record after the save.
 */
#include <algorithm>
#include <functional>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "engine/password_scrambler.h"
#include "engine/settings_file.h"
#include "platform/ini_file.h"
#include "support/as_nobody.h"
#include "support/loopback_servers.h"
#include "support/temp_dir.h"

using namespace engine;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Each test gets its own TempDir; programDir is that directory in engine form with a trailing
// backslash, the form loadSettings, saveSettings and defaultSettings take, while configPath is the
// same file as a native path for direct reads and writes.
class SettingsFileTest : public ::testing::Test
{
protected:
    std::string programDir() const { return dir.enginePath() + "\\"; }
    std::filesystem::path configPath() const { return dir.path() / "config.ini"; }

    TempDir dir;
};

// archpath defaults to the program directory plus "basa", so it relies on the trailing backslash
// programDir supplies.
TEST_F(SettingsFileTest, FirstStartGivesEveryDefaultAndCreatesNoFile)
{
    const LoadedSettings loaded = loadSettings(programDir());
    EXPECT_FALSE(loaded.error);
    const Settings& s = loaded.settings;
    EXPECT_EQ(s.updatepath, kDefaultUpdatePage);
    EXPECT_TRUE(s.updatepath.starts_with("http://"));
    EXPECT_TRUE(s.updatepath.ends_with("/download/update/"));
    EXPECT_EQ(s.kvopath, "");
    EXPECT_EQ(s.archpath, programDir() + "basa");
    EXPECT_EQ(s.unpackline, "");
    EXPECT_FALSE(s.unpack);
    EXPECT_TRUE(s.nasty);
    EXPECT_TRUE(s.risk);
    EXPECT_FALSE(s.proxy);
    EXPECT_EQ(s.proxy_username, "user");
    EXPECT_EQ(s.proxy_server, "server");
    EXPECT_EQ(s.proxy_port, 0);
    EXPECT_EQ(s.proxy_pwd, "");
    EXPECT_FALSE(std::filesystem::exists(configPath()));
}

TEST_F(SettingsFileTest, SaveAndLoadRoundTripEveryField)
{
    Settings s;
    s.updatepath = "http://mirror.example:8080/upd/";
    s.kvopath = "C:\\AV\\";
    s.archpath = "D:\\arch\\\\";
    s.unpackline = "pkunzip -o";
    s.unpack = true;
    s.nasty = false;
    s.risk = false;
    s.proxy = true;
    s.proxy_username = "\xC8\xE2\xE0\xED"; // Cyrillic, CP1251
    s.proxy_server = "proxy.example";
    s.proxy_port = 3128;
    // Blanks and double quotes at the ends of a plain value are removed on load, so the password
    // must be stored in a form that brings them back exactly.
    s.proxy_pwd = "p@ss w0rd \"quoted\" \\";

    saveSettings(programDir(), s);
    // One trailing backslash is stripped, in the record as well.
    EXPECT_EQ(s.kvopath, "C:\\AV");
    EXPECT_EQ(s.archpath, "D:\\arch\\");

    const LoadedSettings loaded = loadSettings(programDir());
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(loaded.settings, s);
}

// Empty paths keep the expected text free of the temporary directory; the comparison is byte for
// byte, so it fixes the section header, the key order and flags written as 0 or 1.
TEST_F(SettingsFileTest, WritesTheKeysInOrderAndFlagsAsDigits)
{
    Settings s = defaultSettings(programDir());
    s.kvopath = "";
    s.archpath = "";
    saveSettings(programDir(), s);
    std::string expected = std::string("[MAIN]\n") +
                           "updatepath=" + std::string(kDefaultUpdatePage) +
                           "\n"
                           "kvopath=\n"
                           "archpath=\n"
                           "unpackline=\n"
                           "unpack=0\n"
                           "nasty=1\n"
                           "risk=1\n"
                           "proxy=0\n"
                           "proxy_username=user\n"
                           "proxy_server=server\n"
                           "proxy_port=0\n"
                           "proxy_pwd=\n";
#ifdef _WIN32
    // A new file takes the system's line end.
    expected = testing_support::replaceAll(expected, "\n", "\r\n");
#endif
    EXPECT_EQ(readFile(configPath()), expected);
}

TEST_F(SettingsFileTest, SaveKeepsForeignKeysAndSections)
{
    // The hand-written file has a comment, an unknown key in MAIN and a second section holding a
    // key named like one of ours; only MAIN's known keys may change.
    writeFile(configPath(), "; written by hand\r\n[MAIN]\r\nproxy_port=1\r\nmine=kept\r\n"
                            "[OTHER]\r\nupdatepath=not ours\r\n");
    Settings s = defaultSettings(programDir());
    s.proxy_port = 8080;
    saveSettings(programDir(), s);

    const std::string saved = readFile(configPath());
    EXPECT_TRUE(
        saved.starts_with("; written by hand\r\n[MAIN]\r\nproxy_port=8080\r\nmine=kept\r\n"))
        << saved;
    EXPECT_TRUE(saved.ends_with("[OTHER]\r\nupdatepath=not ours\r\n")) << saved;
    // The first LF sits one byte after the first CR only if that line still ends in CRLF, so an
    // LF-only rewrite fails here.
    EXPECT_EQ(saved.find('\n') - 1, saved.find('\r')); // CRLF kept
}

TEST_F(SettingsFileTest, ReadsValuesByTheProfileRules)
{
    // Per the expectations below, a flag that is not a number keeps its default, any nonzero
    // number such as 2 is true, and "0x50" is read as hexadecimal, 5 × 16 = 80.
    writeFile(configPath(), "[MAIN]\n"
                            "unpack=yes\n"
                            "nasty=2\n"
                            "risk=0\n"
                            "proxy_port=0x50\n"
                            "kvopath=  \"C:\\Kavor\\\"  \n"
                            "archpath=C:\\arch\\\n");
    const Settings s = loadSettings(programDir()).settings;
    EXPECT_FALSE(s.unpack); // not a number: the default
    EXPECT_TRUE(s.nasty);
    EXPECT_FALSE(s.risk);
    EXPECT_EQ(s.proxy_port, 80);
    EXPECT_EQ(s.kvopath, "C:\\Kavor\\"); // quotes and blanks go, the backslash stays on load
    EXPECT_EQ(s.archpath, "C:\\arch\\");
}

// The stored password cannot be unscrambled: the error quotes the piece that failed to parse,
// proxy_pwd falls back to empty, and the other keys still load.
TEST_F(SettingsFileTest, BadStoredPasswordIsReportedAndEverythingElseLoads)
{
    writeFile(configPath(),
              "[MAIN]\nproxy_server=p.example\nproxy_port=81\nproxy_pwd=99107x105910aSRQD\n");
    const LoadedSettings loaded = loadSettings(programDir());
    ASSERT_TRUE(loaded.error);
    EXPECT_EQ(*loaded.error, "'01x7' is not a valid integer value");
    EXPECT_EQ(loaded.settings.proxy_pwd, "");
    EXPECT_EQ(loaded.settings.proxy_server, "p.example");
    EXPECT_EQ(loaded.settings.proxy_port, 81);
}

TEST_F(SettingsFileTest, PrintablePasswordsSurviveTheFile)
{
    std::string printable;
    // Every printable ASCII character from space to tilde; the later cases put a blank or a quote
    // at an end, where a plain value would be trimmed, plus a one-character password.
    for (char c = ' '; c <= '~'; ++c)
        printable += c;
    for (const std::string& password :
         {printable, std::string(" leading"), std::string("trailing "), std::string("\"q\""),
          std::string("x")}) {
        Settings s = defaultSettings(programDir());
        s.proxy_pwd = password;
        saveSettings(programDir(), s);
        EXPECT_EQ(loadSettings(programDir()).settings.proxy_pwd, password);
    }
}

// The longest password the options dialog takes, of every byte but NUL, comes back exactly
// whatever the scrambling draws: its stored form, at most 1,047 characters, is not cut by the
// reader's 2,047 (a stored form of more, for a password over about 500 characters, would be).
TEST_F(SettingsFileTest, TheLongestPasswordComesBackWhateverTheScramblingDrew)
{
    std::string password;
    for (std::size_t i = 0; i < kMaxProxyPasswordLength; ++i)
        password += static_cast<char>(i + 1);
    // The scrambler's random source is replaced: a draw whose low bound is 3 returns k and any
    // other draw returns its high bound, so the two runs take 3 and 25 for that choice and the
    // largest value for every other.
    for (const int k : {3, 25}) {
        SCOPED_TRACE(k);
        const std::string stored =
            scramblePassword(password, [k](int low, int high) { return low == 3 ? k : high; });
        EXPECT_LE(stored.size(), maxScrambledLength(kMaxProxyPasswordLength));
        // The stored form is written directly rather than through saveSettings, so only the
        // reader's length limit is under test.
        writeFile(configPath(), "[MAIN]\nproxy_pwd=" + stored + "\n");
        const LoadedSettings loaded = loadSettings(programDir());
        EXPECT_FALSE(loaded.error);
        EXPECT_EQ(loaded.settings.proxy_pwd, password);
    }
}

// Texts with line breaks, however they got into the record, are saved one line each, and the
// record keeps what the file gives back.
TEST_F(SettingsFileTest, ATextNeverAddsALineToTheFile)
{
    // Each text carries CR, LF or both, some followed by what looks like a key or a section
    // header; saving must drop the breaks so the file keeps 13 line ends, one for the header and
    // one for each of the twelve keys.
    Settings s = defaultSettings(programDir());
    s.updatepath = "http://a.example/\r\n[MAIN]";
    s.kvopath = "C:\\AV\nunpack=1";
    s.archpath = "C:\\arch\r";
    s.unpackline = "\nproxy=1";
    s.proxy_username = "u\nproxy_port=1";
    s.proxy_server = "p.example\n";
    s.proxy_pwd = "pass\r\nword";
    saveSettings(programDir(), s);

    const std::string saved = readFile(configPath());
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 13) << saved;
    const Settings loaded = loadSettings(programDir()).settings;
    EXPECT_EQ(loaded, s) << "the record holds what was saved";
    EXPECT_EQ(loaded.updatepath, "http://a.example/[MAIN]");
    EXPECT_EQ(loaded.kvopath, "C:\\AVunpack=1");
    EXPECT_EQ(loaded.archpath, "C:\\arch");
    EXPECT_EQ(loaded.unpackline, "proxy=1");
    // unpack and proxy stay false because "unpack=1" and "proxy=1" ended up inside other values,
    // not on lines of their own.
    EXPECT_FALSE(loaded.unpack);
    EXPECT_FALSE(loaded.proxy);
    EXPECT_EQ(loaded.proxy_username, "uproxy_port=1");
    EXPECT_EQ(loaded.proxy_server, "p.example");
    EXPECT_EQ(loaded.proxy_port, 0);
    EXPECT_EQ(loaded.proxy_pwd, "password");
}

// The scrambling draws at random, so among five saves of the same password the test asks for at
// least two different files rather than five.
TEST_F(SettingsFileTest, TwoSavesOfOnePasswordNormallyDiffer)
{
    Settings s = defaultSettings(programDir());
    s.proxy_pwd = "secret";
    std::set<std::string> stored;
    for (int i = 0; i < 5; ++i) {
        saveSettings(programDir(), s);
        stored.insert(readFile(configPath()));
    }
    EXPECT_GT(stored.size(), 1u);
}

TEST_F(SettingsFileTest, UnwritableConfigIsReportedWithItsPath)
{
    // This directory does not exist, so config.ini cannot be created; the message carries the path
    // in engine form with "config.ini" appended.
    const std::string missingDir = dir.enginePath() + "\\absent\\";
    Settings s = defaultSettings(missingDir);
    s.kvopath = "X\\";
    try {
        saveSettings(missingDir, s);
        FAIL() << "no exception";
    } catch (const SettingsWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + missingDir + "config.ini");
    }
    EXPECT_EQ(s.kvopath, "X"); // the record keeps the new values
}

// A config.ini the user made read-only, or one in a read-only directory, is not written; for
// root permissions mean nothing, so the save runs as nobody.
TEST_F(SettingsFileTest, ReadOnlyConfigIsReportedAndLeftAsItWas)
{
    namespace fs = std::filesystem;
    const fs::perms readable =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms traversable =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    writeFile(configPath(), "[MAIN]\nkvopath=C:\\OLD\n");
    // First the file alone is read-only in a writable directory; then the file is writable but the
    // directory is only readable and traversable, and the test expects that save to fail too and
    // the file to stay as it was.
    for (const bool readOnlyDirectory : {false, true}) {
        SCOPED_TRACE(readOnlyDirectory ? "read-only directory" : "read-only file");
        const fs::perms writable =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::permissions(configPath(), readOnlyDirectory ? readable | writable : readable);
        fs::permissions(dir.path(), readOnlyDirectory ? readable | traversable : fs::perms::all);
        // runAsNobody gives no value where there is no other user to switch to; otherwise the
        // outcome is either "saved" or the exception's message.
        const auto outcome = testing_support::runAsNobody([this] {
            Settings s = defaultSettings(programDir());
            s.kvopath = "C:\\NEW";
            try {
                saveSettings(programDir(), s);
                return std::string("saved");
            } catch (const SettingsWriteError& e) {
                return std::string(e.what());
            }
        });
        if (!outcome)
            GTEST_SKIP() << "no other user to run as here (POSIX systems run as root only)";
        EXPECT_EQ(*outcome, "Unable to write to " + programDir() + "config.ini");
        EXPECT_EQ(readFile(configPath()), "[MAIN]\nkvopath=C:\\OLD\n");
    }
}

// Used only in the POSIX branch below, hence maybe_unused for Windows builds.
[[maybe_unused]] std::filesystem::perms permissionsOf(const std::filesystem::path& path)
{
    return std::filesystem::status(path).permissions();
}

// The options dialog's save must not undo an administrator's chmod, nor leave a new file that
// holds the (trivially unscrambled) proxy password readable by every local user.
TEST_F(SettingsFileTest, SavingKeepsTheFilesProtectionAndANewFileWithAPasswordIsPrivate)
{
#ifdef _WIN32
    GTEST_SKIP() << "permission bits and the umask are POSIX's";
#else
    namespace fs = std::filesystem;
    writeFile(configPath(), "[MAIN]\nproxy_pwd=\n");
    // An existing file made owner-only must keep that mode after a save that adds a password.
    fs::permissions(configPath(), fs::perms::owner_read | fs::perms::owner_write);
    Settings s = defaultSettings(programDir());
    s.proxy_pwd = "secret";
    saveSettings(programDir(), s);
    EXPECT_EQ(permissionsOf(configPath()), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(loadSettings(programDir()).settings.proxy_pwd, "secret");

    // The umask can only be read by setting it, so a value is set and the old one put back at
    // once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct Case
    {
        const char* password;
        fs::perms expected;
    };
    // After removal each save creates the file anew: without a password it gets 0666 less the
    // umask, e.g. 0666 & ~022 = 0644; with a password, owner read and write only.
    for (const Case& c : {Case{"", static_cast<fs::perms>(0666 & ~mask)},
                          Case{"secret", fs::perms::owner_read | fs::perms::owner_write}}) {
        fs::remove(configPath());
        s.proxy_pwd = c.password;
        saveSettings(programDir(), s);
        EXPECT_EQ(permissionsOf(configPath()), c.expected) << "password: " << c.password;
    }
#endif
}

TEST_F(SettingsFileTest, ALinkedConfigIsSavedWhereTheLinkLeads)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links are for POSIX systems here";
#else
    namespace fs = std::filesystem;
    TempDir etc;
    writeFile(etc.path() / "kavor.ini", "; kept\n[MAIN]\nkvopath=/old\n");
    // config.ini is a symbolic link to a file elsewhere; the save must write through it, leaving
    // the link in place and the target's comment intact.
    fs::create_symlink(etc.path() / "kavor.ini", configPath());
    Settings s = loadSettings(programDir()).settings;
    EXPECT_EQ(s.kvopath, "/old");
    s.kvopath = "/new";
    saveSettings(programDir(), s);
    EXPECT_TRUE(fs::is_symlink(configPath()));
    EXPECT_TRUE(readFile(etc.path() / "kavor.ini").starts_with("; kept\n[MAIN]\nkvopath=/new\n"));
    EXPECT_EQ(loadSettings(programDir()).settings.kvopath, "/new");
#endif
}

// Whatever "config.ini" holds, the program starts: what cannot be read takes its default.
TEST_F(SettingsFileTest, WhatCannotBeReadTakesItsDefault)
{
    using namespace std::string_literals;
    std::string filler;
    // The filler grows past IniFile::kMaxReadBytes, so a key placed after it lies beyond what the
    // reader takes and keeps its default.
    while (filler.size() <= platform::IniFile::kMaxReadBytes)
        filler += "; " + std::string(1000, '-') + "\n";
    struct Case
    {
        const char* name;
        std::string contents;
        std::function<void(Settings&)> readable; // what differs from the defaults
        bool passwordError;
    };
    // Each case lists only the values the file should still yield; every other field must equal
    // defaultSettings, and passwordError says whether a bad proxy_pwd is reported.
    const Case cases[] = {
        {"binary noise around the section",
         "\0\xFF\xFE\r\n\x01=\x02\n[MAIN]\n\x7F\x80\nproxy_port=81\n\xFF\xFF"s,
         [](Settings& s) { s.proxy_port = 81; }, false},
        {"lines without an equals sign", "[MAIN]\nupdatepath\nkvopath=C:\\AV\nnasty\n"s,
         [](Settings& s) { s.kvopath = "C:\\AV"; }, false},
        {"a value with a NUL byte", "[MAIN]\nupdatepath=http://h/\0junk\nunpack=1\0\n"s,
         [](Settings& s) {
             s.updatepath = "http://h/";
             s.unpack = true;
         },
         false},
        {"keys beyond the first megabyte", "[MAIN]\nkvopath=C:\\AV\n" + filler + "proxy_port=81\n",
         [](Settings& s) { s.kvopath = "C:\\AV"; }, false},
        {"a stored password of control bytes", "[MAIN]\nproxy_port=81\nproxy_pwd=\x01\x02\n"s,
         [](Settings& s) { s.proxy_port = 81; }, true},
        {"a stored password shorter than it announces", "[MAIN]\nproxy_pwd=12Z\n"s,
         [](Settings&) {}, true},
        {"a stored password cut at a NUL byte",
         "[MAIN]\nproxy_pwd=9910\0"
         "7910aSRQD\n"s,
         [](Settings&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(configPath(), c.contents);
        const LoadedSettings loaded = loadSettings(programDir());
        Settings expected = defaultSettings(programDir());
        c.readable(expected);
        EXPECT_TRUE(loaded.settings == expected);
        EXPECT_EQ(loaded.error.has_value(), c.passwordError);
    }

#ifndef _WIN32
    // A "file" that never ends.
    std::filesystem::remove(configPath());
    // Reading /dev/zero never reaches an end of file, yet the load must return, with every default
    // and no error.
    std::filesystem::create_symlink("/dev/zero", configPath());
    const LoadedSettings endless = loadSettings(programDir());
    EXPECT_TRUE(endless.settings == defaultSettings(programDir()));
    EXPECT_FALSE(endless.error);
#endif
}

} // namespace
