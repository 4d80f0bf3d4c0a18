#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/free_space_query.h"
#include "engine/run_outcome.h"
#include "engine/settings.h"
#include "engine/update_sink.h"

namespace engine {

// What the main window owns for the engine: the settings, the HTTP client (one per program,
// reused from run to run), the download list and the installed-database list.
// The settings may be read and changed from any thread; runUpdate is called by one thread at a
// time (the window's worker, or the silent run's main thread).
class Updater
{
public:
    // Loads programDirectory + "config.ini" (programDirectory ends with "\").
    explicit Updater(std::string programDirectory);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    const std::string& programDirectory() const;

    // Why the stored proxy password could not be read at load time, if it could not.
    const std::optional<std::string>& settingsLoadError() const;

    Settings settings() const;
    void setSettings(const Settings& settings);

    // Saves the settings to "config.ini" (stripping one trailing "\" from the two directories
    // in the held record first). Throws SettingsWriteError.
    void saveSettings();

    // One update run on the calling thread, with a copy of the settings taken at its start:
    // take the lock on archpath, fetch the page, select, download into archpath, unpack into
    // kvopath when asked, reporting every step to sink (a failure with a line saying why). An
    // archive fetched whole before is asked for only if it changed, and a current one is
    // unpacked only where the Kavor directory lacks or differs from its members; a download cut
    // short is resumed, within the run and by the next one (the records live in archpath's
    // "kavor-updater.state"). A stop request is honoured between two files and in the pauses
    // before a resumed download. A link whose name is no safe file name, a
    // file that cannot be written for a reason of its own, and a download or archive that
    // would leave less than 64 MiB free on its disk fail that entry alone. Errors that end the
    // run early (ArchiveWriteError: a file that cannot be written for a reason every later one
    // would meet too, such as a missing archive directory or a full disk; an I/O error while
    // unpacking) set the controls back to idle and are rethrown; otherwise the outcome says how
    // the run went.
    RunOutcome runUpdate(UpdateSink& sink, const std::atomic<bool>& stopRequested);
    RunOutcome runUpdate(UpdateSink& sink);

    // How long a connect may take, and how long a request may wait without receiving a byte
    // (the program keeps the client's defaults, 30 s and 60 s; tests shorten them).
    void setNetworkTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall);

    // The pauses before the two further requests for a download cut short (1 s and 4 s; tests
    // shorten them).
    void setRetryPauses(std::chrono::milliseconds first, std::chrono::milliseconds second);

    // Where runs learn the free space of a disk (platform::freeSpace; tests set another, to
    // show the reserve at work without filling a disk).
    void setFreeSpaceQuery(FreeSpaceQuery freeSpace);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace engine
