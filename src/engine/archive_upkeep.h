#pragma once

#include "archive_records.h"
#include "engine/settings.h"

namespace engine {

// Keeps the records and the partial files of the archive directory in step with each other and
// with the archives, at the start of a run that holds the directory's lock: a record of an
// archive that is gone or was changed since it was fetched goes; a partial file goes when no
// record names it, when it was last written more than 7 days ago, or when it holds no less
// than its whole file, and its record with it. Other files are not touched. Saves the records
// when they changed.
void tidyArchiveDirectory(const Settings& settings, ArchiveRecords& records);

} // namespace engine
