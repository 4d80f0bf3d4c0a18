#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/update_sink.h"
#include "platform/code_page.h"
#include "support/temp_dir.h"
#include "support/update_site.h"

// What the update-run tests share: a sink that records a run's reports, and archives.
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

} // namespace testing_support
