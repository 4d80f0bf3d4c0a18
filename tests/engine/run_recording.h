#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/update_sink.h"
#include "engine/updater.h"
#include "platform/code_page.h"
#include "support/temp_dir.h"
#include "support/update_site.h"

// What the update-run tests share: a sink that records a run's reports, archives, and the
// layout of a run.
namespace testing_support {

// Records what a run reports, log lines in UTF-8 for readable assertions.
class RecordingSink : public engine::UpdateSink
{
public:
    void clearLog() override
    {
        events.push_back("<clear>");
        lines.clear();
    }
    void appendLine(std::string_view line) override
    {
        events.push_back(platform::cp1251ToUtf8(line));
        lines.push_back(events.back());
    }
    void setUpdateControls(bool running) override
    {
        events.push_back(running ? "<running>" : "<idle>");
    }

    std::vector<std::string> events;
    std::vector<std::string> lines; // since the last clear
};

// Writes a ZIP archive holding the given files (name, contents).
inline void makeZip(const std::filesystem::path& archive,
                    const std::vector<std::pair<std::string, std::string>>& files)
{
    writeFile(archive, zipArchive(files));
}

// A run's layout: a program directory (for config.ini), the archive and Kavor directories, an
// Updater whose settings point at them, and a sink that records the run. The test names the
// update page with setUpdatePage once its server is up.
class UpdateRunFixture : public ::testing::Test
{
protected:
    UpdateRunFixture() : updater(programDir.enginePath() + "\\")
    {
        std::filesystem::create_directory(archive());
        std::filesystem::create_directory(kavor());
        changeSettings([&](engine::Settings& s) {
            s.archpath = archive().string();
            s.kvopath = kavor().string();
        });
    }

    std::filesystem::path archive() const { return dirs.path() / "basa"; }
    std::filesystem::path kavor() const { return dirs.path() / "kavor"; }

    void setUpdatePage(const std::string& url)
    {
        changeSettings([&](engine::Settings& s) { s.updatepath = url; });
    }
    void changeSettings(const std::function<void(engine::Settings&)>& change)
    {
        engine::Settings s = updater.settings();
        change(s);
        updater.setSettings(s);
    }

    TempDir programDir;
    TempDir dirs;
    engine::Updater updater;
    RecordingSink sink;
};

} // namespace testing_support
