#pragma once

#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// Runs body in a forked child once prepare has set the child up (given up privileges, mounted
// a file system of its own), and returns what body returned, or "exception: " and the message
// of what it threw. std::nullopt when prepare returned false: the system refuses the set-up,
// and the caller skips.
//
// The child shares nothing with the test afterwards: body must not use GoogleTest assertions,
// and the child ends with _exit, so none of the test's objects is destroyed twice (servers are
// not stopped, temporary directories not removed by it). Single-threaded tests only. With
// peakResidentKiB, the child's peak resident memory is stored there, in KiB.
std::optional<std::string> runInForkedChild(const std::function<bool()>& prepare,
                                            const std::function<std::string()>& body,
                                            long* peakResidentKiB = nullptr);

} // namespace testing_support
