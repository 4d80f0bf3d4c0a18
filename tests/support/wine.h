#pragma once

namespace testing_support {

// Whether this Windows program runs under Wine, which differs from Windows in a few places the
// tests name (never on POSIX systems).
bool runningUnderWine();

} // namespace testing_support
