#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "engine/update_sink.h"

// The line that says why a fetch failed, logged under "      Неудача!" or
// "Соединение не установлено...". Plain words, CP1251, without the indent.
namespace engine {

// An HTTP error answer gives its status code and text ("404 Not Found"); a socket error its
// code and text; every other failure its message.
std::string failureCause(const std::exception& error);

// An answer the request did not ask for, by its status line ("206 Partial Content").
std::string statusCause(const std::string& statusLine);

// Whether a fetch failed on the way rather than by an answer: the connection could not be made,
// broke, closed early or went silent or too slow.
bool isTransportFailure(const std::exception& error);

// A body that ended before its announced length.
std::string cutShortCause(std::int64_t received, std::int64_t announced);

// An answer without a body.
std::string emptyBodyCause();

// A name that is no safe file name (platform::SafeFileName): nothing is fetched for it.
std::string unsafeNameCause();

// Appends the cause line: cause under the line of the failure, indented as deep as its text.
void appendCause(UpdateSink& sink, std::string_view cause);

} // namespace engine
