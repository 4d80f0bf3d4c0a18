// The windowed run of a build without its window yet (Windows, until the native window lands):
// it says so, in a box for whoever double-clicked the program and on standard error for a
// console, and points at the silent run.

#include <cstdio>

#include <windows.h>

#include "app/windowed_run.h"
#include "platform/text_output.h"

namespace app {

int windowedRun(int&, char**)
{
    platform::TextOutput(stderr).write(
        "kavor-updater: окно программы в этой версии для Windows ещё не готово; обновление без "
        "окна: kavor-updater -U\n");
    ::MessageBoxW(nullptr,
                  L"Окно программы в этой версии для Windows ещё не готово.\n"
                  L"Обновление без окна: kavor-updater -U",
                  L"Kavor Updater", MB_OK | MB_ICONINFORMATION);
    return kNoWindowStatus;
}

} // namespace app
