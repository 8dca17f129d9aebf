#pragma once
// The shell's own pages for what a browser shows when a page cannot be
// shown: a main-frame load that failed, a web process that ended, and the
// bar over a page that stopped answering. What each says, which failures
// are tried again by themselves when the network comes back, and the HTML
// of the pages; a host shows the HTML under the address that failed, so
// that a reload (F5, the page's button) loads that address again.
#include <cstdint>
#include <string>
#include <string_view>

namespace pelo::host {

// Why a main-frame load failed, as far as a person needs to know.
enum class LoadFailure : std::uint8_t {
    Refused,       // the server's machine answered, nothing listens there
    NotFound,      // the server's name is unknown
    Unreachable,   // no route to the server, or no network at all
    Reset,         // the connection broke off
    TimedOut,      // no answer in time
    Certificate,   // the server's certificate is not trusted
    Other,         // anything else: the engine's own words say what
};

// A failure that a missing connection explains: tried again by itself when
// the system reports the network back.
bool retriesWhenOnline(LoadFailure failure);

// Why the web content process ended.
enum class ProcessEnd : std::uint8_t {
    Crashed,
    OutOfMemory,  // ended by the engine at its memory limit
    ByHost,       // the shell ended it itself (a reload of a stuck page)
};

// Whether an end shows the stopped page (the shell's own ends do not: the
// shell loads the page again at once).
bool showsStoppedPage(ProcessEnd end);

// A page of the shell: its title and the whole document.
struct ShellPage {
    std::string title;
    std::string html;
};

// The page for a failed load of `address`; `detail` is the engine's own
// message, shown under the plain words for failures without words of their
// own. Its "Try again" button (a link to the address, focused) and F5 load
// the address again; a certificate failure offers no way past it.
ShellPage loadFailedPage(LoadFailure failure, std::string_view address, std::string_view detail);

// The page for a web process that ended while it showed `address`: the page
// stopped working, a "Reload" button (a link to the address, focused) and F5
// start a new process and load it again.
ShellPage stoppedPage(ProcessEnd end, std::string_view address);

// The bar over a page that stopped answering.
inline constexpr const char* kUnresponsiveText = "The page is not responding.";
inline constexpr const char* kUnresponsiveWait = "Wait";
inline constexpr const char* kUnresponsiveReload = "Reload";
// How long the page must stay silent before the bar shows, in milliseconds
// (on top of the engine's own wait before it calls the page unresponsive).
inline constexpr unsigned kUnresponsiveDelayMs = 2000;

// Text for HTML: & < > " ' escaped.
std::string escapeHtml(std::string_view text);

}  // namespace pelo::host
