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

// What a download cut short leaves beside its archive: the archive's name with this after it.
// Never an archive's name, which ends in ".ZIP", nor a temporary name of platform::AtomicFile.
inline constexpr std::string_view kPartialSuffix = ".kavor-part";

// Where the entry's partial file is kept. None when that name is no safe file name (it is too
// long, or the archive's name is none): the download then cannot be resumed.
std::optional<std::filesystem::path> partialFileOf(const Settings& settings,
                                                   std::string_view archiveName);

} // namespace engine
