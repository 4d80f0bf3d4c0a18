#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/download_list.h"
#include "engine/settings.h"

// Where a run's files are: formed here, from the settings and the names, and nowhere else in
// the engine.
namespace engine {

// A directory setting (archpath, kvopath) as the OS's path of that directory: the text as the
// user typed it ("\" separators and all) with a separator after it, so that an empty setting is
// the root directory, as it has always been.
std::filesystem::path settingDirectory(std::string_view setting);

// Where the entry's archive is kept: its name in the archive directory. None when the name is
// no safe file name (platform::SafeFileName); such an entry is never fetched.
std::optional<std::filesystem::path> archiveFileOf(const Settings& settings, const Tbasa& entry);

} // namespace engine
