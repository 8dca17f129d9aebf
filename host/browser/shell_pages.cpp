/*
 * Builds complete HTML documents that stand in for a page that failed to load or whose process
 * ended. Each public builder makes its body as HTML and hands it, with the address and a button
 * label, to page(), which adds the head, the styles and the retry link. Escaping is split: page()
 * escapes the title and the link, while the body and button label go in unchanged, so a builder
 * must escape the addresses and messages it puts in the body. The functions share no state and may
 * be called in any order.
 */
#include "host/browser/shell_pages.hpp"

#include "base/url.hpp"

namespace pelo::host {

namespace {

// The server a person knows the address by: host[:port], or the whole
// address when it names none.
std::string serverOf(std::string_view address) {
    // An address that does not parse or has no host, such as "about:blank", comes back whole, so
    // the sentences built around it still name something.
    auto url = parseUrl(address);
    if (url && url->hasHost()) return url->hostWithPort();
    return std::string(address);
}

// The two members are treated differently by loadFailedPage: the heading goes into the body as it
// is, so it must hold no HTML markup characters, while the text is plain and gets escaped there.
struct Words {
    const char* heading;
    std::string text;
};

// Returns plain text, not HTML. Cases with words of their own name the server; the fallback after
// the switch names the whole address, and takes Other as well as a value outside the enum.
Words wordsFor(LoadFailure failure, const std::string& server, const std::string& address) {
    switch (failure) {
        case LoadFailure::Refused:
            return {"The server is not answering",
                    "The connection to " + server +
                        " was refused. The server may be stopped or still starting; try again in a moment."};
        case LoadFailure::NotFound:
            return {"The server could not be found",
                    "The name " + server + " could not be looked up. Check the network connection."};
        case LoadFailure::Unreachable:
            return {"No connection to the server",
                    server + " cannot be reached from this computer. Check the network connection."};
        case LoadFailure::Reset:
            return {"The connection was interrupted",
                    "The connection to " + server + " broke off while the page was loading."};
        case LoadFailure::TimedOut:
            return {"The server took too long to answer", server + " did not answer in time."};
        case LoadFailure::Certificate:
            return {"The server's identity could not be checked",
                    "The certificate of " + server +
                        " is not trusted, so the connection is not safe and nothing was loaded from the server. "
                        "Ask your administrator to fix the server's certificate."};
        case LoadFailure::Other: break;
    }
    return {"The page could not be loaded", "The page " + address + " could not be loaded."};
}

// One page of the shell: a heading, paragraphs (already HTML) and a button
// that is a link to the address, focused so that Enter presses it.
// The address is written into the link only when following it loads that
// address: never a script, inline data or a blank page (none of them ever
// fails to load); those leave the link empty, which names the page's own
// address.
std::string page(const std::string& title, const std::string& body, std::string_view address, const char* button) {
    auto url = parseUrl(address);
    const bool loadable = url && url->scheme != "javascript" && url->scheme != "data" && url->scheme != "about" &&
                          url->scheme != "blob" && url->scheme != "vbscript";
    // The link is written from the parsed URL, not from the text passed in, and escaped because it
    // lands inside a quoted attribute.
    const std::string href = loadable ? escapeHtml(url->href()) : std::string();
    std::string html;
    // Room for the fixed markup plus the variable parts; an estimate that only saves
    // reallocations, since the string still grows if it falls short.
    html.reserve(1500 + body.size() + 2 * href.size());
    html += "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"color-scheme\" content=\"light dark\"><title>";
    html += escapeHtml(title);
    html += "</title><style>"
            "body{font:15px/1.5 system-ui,sans-serif;margin:0;display:flex;min-height:100vh;align-items:center;"
            "justify-content:center}"
            "main{max-width:36em;padding:2em}h1{font-size:1.4em;font-weight:600;margin:0 0 .6em}"
            "p{margin:.4em 0}.address,.detail{opacity:.75;word-break:break-all}"
            "a.button{display:inline-block;margin-top:1.2em;padding:.45em 1.2em;border-radius:4px;"
            "background:#2a62bc;color:#fff;text-decoration:none}"
            "a.button:focus{outline:2px solid #2a62bc;outline-offset:2px}"
            "</style></head><body><main>";
    html += body;
    html += "<a class=\"button\" id=\"pelo-retry\" role=\"button\" href=\"";
    html += href;
    html += "\">";
    html += button;
    // The script stands after the link because it runs as soon as it is parsed, and the element
    // must exist by then to be found.
    html += "</a></main><script>document.getElementById('pelo-retry').focus()</script></body></html>";
    return html;
}

}  // namespace

// loadFailedPage asks this too before it promises a reload by itself, so moving a failure between
// the groups also changes what its page says.
bool retriesWhenOnline(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::NotFound:
        case LoadFailure::Unreachable:
        case LoadFailure::Reset:
        case LoadFailure::TimedOut: return true;
        case LoadFailure::Refused:
        case LoadFailure::Certificate:
        case LoadFailure::Other: return false;
    }
    return false;
}

// To be asked before stoppedPage, which has no words for ByHost and would describe it as an
// unexpected end.
bool showsStoppedPage(ProcessEnd end) { return end != ProcessEnd::ByHost; }

ShellPage loadFailedPage(LoadFailure failure, std::string_view address, std::string_view detail) {
    const std::string where(address);
    const Words words = wordsFor(failure, serverOf(address), where);
    std::string body = "<h1>";
    body += words.heading;
    // Escaped as a whole, since the sentence contains the server or address taken from the failed
    // load.
    body += "</h1><p>" + escapeHtml(words.text) + "</p>";
    if (retriesWhenOnline(failure)) body += "<p>The page is loaded again by itself when the network comes back.</p>";
    body += "<p class=\"address\">Address: " + escapeHtml(address) + "</p>";
    // An empty detail leaves the paragraph out rather than showing a blank one.
    if (!detail.empty()) body += "<p class=\"detail\">" + escapeHtml(detail) + "</p>";
    return {words.heading, page(words.heading, body, address, "Try again")};
}

// The title is a fixed text without markup characters, so it can serve both as heading inside the
// HTML body and as the plain title that page() escapes.
ShellPage stoppedPage(ProcessEnd end, std::string_view address) {
    const std::string title = "This page stopped working";
    std::string body = "<h1>" + title + "</h1><p>";
    // The sentence is put together first and escaped once, which covers the address within it.
    body += escapeHtml(end == ProcessEnd::OutOfMemory
                           ? "The page " + std::string(address) + " used too much memory and was stopped."
                           : "The page " + std::string(address) + " ended unexpectedly.");
    body += "</p><p>Reload it to go on. What was typed into it and not saved is lost.</p>";
    return {title, page(title, body, address, "Reload")};
}

// Goes over the input once, so the '&' of an entity just written is not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Applying it twice to one text does double the escapes, so each value
// must pass through exactly once. Both quote characters are covered, which makes the result fit
// for quoted attributes as well as for text; other bytes, UTF-8 sequences included, pass
// unchanged.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace pelo::host
