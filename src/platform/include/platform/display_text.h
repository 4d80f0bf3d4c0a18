#pragma once

#include <string>
#include <string_view>

// Texts shown to a person. Much of what the program shows came from outside: a link's name from
// the update page, a status line from a server, a member name from an archive. Shown raw, such a
// text could move a terminal's cursor, retitle or clear it, or start a line of its own that looks
// like one of the program's. Every front end (standard output and error, the window's log, error
// boxes) therefore passes each engine text through escapeControls before it converts the text
// for display; it is done once, there, and nowhere else.
namespace platform {

// The CP1251 text with every byte that converts to a control character written as "\x" and two
// upper-case hex digits: C0 (0x00-0x1F, tab and line ends included), DEL (0x7F), and the C1 range
// U+0080-U+009F, which in CP1251 only the undefined byte 0x98 reaches. Every other byte stays, so
// the result is still CP1251, converts like any engine text, and is one line wherever it is shown.
// A "\" is not doubled: paths read as paths, and a literal "\x1B" in a name is harmless text.
std::string escapeControls(std::string_view cp1251);

// escapeControls, then cp1251ToUtf8: an engine text for standard output or standard error.
std::string displayUtf8(std::string_view cp1251);

} // namespace platform
