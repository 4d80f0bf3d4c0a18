/*
 * Forms the archive and partial-file paths of a run from the archive directory setting, and
 * refuses names that platform::SafeFileName rejects.
 */
#include "run_paths.h"

#include <string>

#include "platform/os_path.h"
#include "platform/safe_file_name.h"

namespace engine {

std::filesystem::path settingDirectory(std::string_view setting)
{
    // An empty setting thus becomes "\", the root directory.
    return platform::toOsPath(std::string(setting) + "\\");
}

std::optional<std::filesystem::path> archiveFileOf(const Settings& settings, const Tbasa& entry)
{
    const std::optional<platform::SafeFileName> name =
        platform::SafeFileName::fromCp1251(entry.name);
    if (!name)
        return std::nullopt;
    return platform::pathInDirectory(settingDirectory(settings.archpath), *name);
}

std::optional<std::filesystem::path> partialFileOf(const Settings& settings,
                                                   std::string_view archiveName)
{
    // The suffix is added before the check, so a name that is safe alone may still be refused as
    // too long.
    const std::optional<platform::SafeFileName> name =
        platform::SafeFileName::fromCp1251(std::string(archiveName) + std::string(kPartialSuffix));
    if (!name)
        return std::nullopt;
    return platform::pathInDirectory(settingDirectory(settings.archpath), *name);
}

} // namespace engine
