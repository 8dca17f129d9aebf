// A browser's keys and the shell's own pages (host/browser): what each key
// does, in the window and in the find bar, and what the pages say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/browser/browser_keys.hpp"
#include "host/browser/shell_pages.hpp"

namespace pelo::host {
namespace {

// Checks the tables that turn keys and mouse buttons into browser actions, and the pages the shell
// shows when a load fails or a page's process ends. The key tests build a KeyChord with chord()
// and compare the action, once for the window and once for the find bar, which treat some of the
// same chords differently. The page tests search the generated HTML for the text and links it must
// or must not hold. Nothing here opens a window or loads an address.
KeyChord chord(Key key, const std::string& mods = "") {
    KeyChord c;
    c.key = key;
    // Each letter in `mods` sets one modifier: C for ctrl, S for shift, A for alt and W for super.
    // "CS" gives ctrl and shift, in either order, and an empty string sets none.
    c.ctrl = mods.find('C') != std::string::npos;
    c.shift = mods.find('S') != std::string::npos;
    c.alt = mods.find('A') != std::string::npos;
    c.super = mods.find('W') != std::string::npos;
    return c;
}

TEST(BrowserKeys, EachKeyDoesWhatABrowserDoesWithExactlyItsModifiers) {
    struct Case {
        Key key;
        const char* mods;
        BrowserAction action;
    };
    // Modifiers must match exactly, so one too many turns an action off: Ctrl+F finds, while
    // Ctrl+Alt+F and Ctrl+Super+F do nothing. F5 reloads from the server with either Shift or
    // Ctrl.
    const std::vector<Case> cases = {
        {Key::F, "C", BrowserAction::Find},
        {Key::G, "C", BrowserAction::FindNext},
        {Key::G, "CS", BrowserAction::FindPrevious},
        {Key::F3, "", BrowserAction::FindNext},
        {Key::F3, "S", BrowserAction::FindPrevious},
        {Key::P, "C", BrowserAction::Print},
        {Key::R, "C", BrowserAction::Reload},
        {Key::F5, "", BrowserAction::Reload},
        {Key::R, "CS", BrowserAction::ReloadFromServer},
        {Key::F5, "S", BrowserAction::ReloadFromServer},
        {Key::F5, "C", BrowserAction::ReloadFromServer},
        {Key::Left, "A", BrowserAction::Back},
        {Key::Right, "A", BrowserAction::Forward},
        // Typing, and chords with other modifiers, are the page's.
        {Key::F, "", BrowserAction::None},
        {Key::F, "S", BrowserAction::None},
        {Key::F, "CA", BrowserAction::None},
        {Key::F, "CW", BrowserAction::None},
        {Key::P, "CS", BrowserAction::None},
        {Key::R, "", BrowserAction::None},
        {Key::R, "CA", BrowserAction::None},
        {Key::F5, "A", BrowserAction::None},
        {Key::F3, "C", BrowserAction::None},
        {Key::Left, "", BrowserAction::None},
        {Key::Left, "C", BrowserAction::None},
        {Key::Left, "AS", BrowserAction::None},
        {Key::Right, "AW", BrowserAction::None},
        {Key::Escape, "", BrowserAction::None},
        {Key::Enter, "C", BrowserAction::None},
        {Key::Other, "C", BrowserAction::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browserKeyAction(chord(c.key, c.mods)), c.action)
            << "key " << static_cast<int>(c.key) << " with '" << c.mods << "'";
}

TEST(BrowserKeys, OnlyTheHistoryKeysActBeforeThePage) {
    // These are the actions other than Back and Forward that the key table above yields, None
    // included.
    for (auto action : {BrowserAction::Find, BrowserAction::FindNext, BrowserAction::FindPrevious, BrowserAction::Print,
                        BrowserAction::Reload, BrowserAction::ReloadFromServer, BrowserAction::None})
        EXPECT_FALSE(actsBeforePage(action)) << static_cast<int>(action);
    EXPECT_TRUE(actsBeforePage(BrowserAction::Back));
    EXPECT_TRUE(actsBeforePage(BrowserAction::Forward));
}

TEST(BrowserKeys, TheMouseSideButtonsMoveInHistory) {
    EXPECT_EQ(browserButtonAction(8), BrowserAction::Back);
    EXPECT_EQ(browserButtonAction(9), BrowserAction::Forward);
    // The neighbours 7 and 10 give None, so just the two exact numbers count and not a range.
    for (unsigned other : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u})
        EXPECT_EQ(browserButtonAction(other), BrowserAction::None) << other;
}

TEST(BrowserKeys, TheFindBarStepsClosesAndLeavesTypingToItsField) {
    struct Case {
        Key key;
        const char* mods;
        FindBarKey action;
    };
    // Enter and Escape act here, though the window's table gives None for Ctrl+Enter and for plain
    // Escape. Ctrl+F selects the text of the field instead of opening the bar. None leaves the key
    // to the field or, as with Ctrl+P, to the window.
    const std::vector<Case> cases = {
        {Key::Enter, "", FindBarKey::Next},
        {Key::Enter, "S", FindBarKey::Previous},
        {Key::F3, "", FindBarKey::Next},
        {Key::F3, "S", FindBarKey::Previous},
        {Key::G, "C", FindBarKey::Next},
        {Key::G, "CS", FindBarKey::Previous},
        {Key::Escape, "", FindBarKey::Close},
        {Key::F, "C", FindBarKey::SelectAll},
        {Key::Enter, "C", FindBarKey::None},
        {Key::Escape, "S", FindBarKey::None},
        {Key::F, "", FindBarKey::None},  // typed into the field
        {Key::G, "", FindBarKey::None},
        {Key::P, "C", FindBarKey::None},  // the window's: it prints
        {Key::F5, "", FindBarKey::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findBarKeyAction(chord(c.key, c.mods)), c.action)
            << "key " << static_cast<int>(c.key) << " with '" << c.mods << "'";
}

TEST(BrowserKeys, TheFindBarCountsInWords) {
    // With the flag false the text is empty, whereas true with a count of 0 says that nothing was
    // found. One match has its own singular form.
    EXPECT_EQ(findMatchText(false, 0, kFindMatchLimit), "");
    EXPECT_EQ(findMatchText(true, 0, kFindMatchLimit), "No matches");
    EXPECT_EQ(findMatchText(true, 1, kFindMatchLimit), "1 match");
    EXPECT_EQ(findMatchText(true, 7, kFindMatchLimit), "7 matches");
    // A count that has reached the limit is only a lower bound, hence "At least". The limit is
    // passed as a plain 1000, so this check does not depend on kFindMatchLimit.
    EXPECT_EQ(findMatchText(true, 1000, 1000), "At least 1000 matches");
}

TEST(ShellPages, OnlyFailuresOfTheConnectionAreTriedAgainWhenTheNetworkReturns) {
    EXPECT_TRUE(retriesWhenOnline(LoadFailure::NotFound));
    EXPECT_TRUE(retriesWhenOnline(LoadFailure::Unreachable));
    EXPECT_TRUE(retriesWhenOnline(LoadFailure::Reset));
    EXPECT_TRUE(retriesWhenOnline(LoadFailure::TimedOut));
    EXPECT_FALSE(retriesWhenOnline(LoadFailure::Refused));
    EXPECT_FALSE(retriesWhenOnline(LoadFailure::Certificate));
    EXPECT_FALSE(retriesWhenOnline(LoadFailure::Other));
}

TEST(ShellPages, AFailedLoadNamesTheAddressAndTheFailureAndOffersToTryAgain) {
    struct Case {
        LoadFailure failure;
        const char* heading;
    };
    const std::vector<Case> cases = {
        {LoadFailure::Refused, "The server is not answering"},
        {LoadFailure::NotFound, "The server could not be found"},
        {LoadFailure::Unreachable, "No connection to the server"},
        {LoadFailure::Reset, "The connection was interrupted"},
        {LoadFailure::TimedOut, "The server took too long to answer"},
        {LoadFailure::Certificate, "The server's identity could not be checked"},
        {LoadFailure::Other, "The page could not be loaded"},
    };
    // Holds a port, a path and a query but no character that HTML escapes, so the checks below can
    // search for it as it stands.
    const std::string address = "https://erp.example.com:8443/pelo?x=1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const ShellPage page = loadFailedPage(c.failure, address, "Connection refused");
        EXPECT_EQ(page.title, c.heading);
        // The title is plain text, but the heading is escaped in the HTML. This matters for "The
        // server's identity could not be checked", which contains an apostrophe.
        EXPECT_NE(page.html.find(escapeHtml(c.heading)), std::string::npos);
        EXPECT_NE(page.html.find("Address: https://erp.example.com:8443/pelo?x=1"), std::string::npos);
        EXPECT_NE(page.html.find("Connection refused"), std::string::npos);
        EXPECT_NE(page.html.find("href=\"https://erp.example.com:8443/pelo?x=1\">Try again</a>"), std::string::npos);
        EXPECT_EQ(page.html.find("continue") == std::string::npos, true) << "no way past any failure";
        // The promise to load again must agree with retriesWhenOnline(): a page for TimedOut makes
        // it, and one for Refused does not.
        const bool saysRetry = page.html.find("loaded again by itself") != std::string::npos;
        EXPECT_EQ(saysRetry, retriesWhenOnline(c.failure));
    }
    // The message is empty here, so the certificate text has to come from the page itself. It
    // names host and port only, without the path and query of the address.
    const ShellPage tls = loadFailedPage(LoadFailure::Certificate, address, "");
    EXPECT_NE(tls.html.find("certificate of erp.example.com:8443 is not trusted"), std::string::npos);
    EXPECT_NE(tls.html.find("nothing was loaded from the server"), std::string::npos);
}

TEST(ShellPages, AnAddressOrMessageCannotWriteIntoThePage) {
    // Written unescaped, the quote and ">" would end the href attribute and begin a new element.
    // The apostrophe would do the same for an attribute in single quotes.
    const std::string hostile = "http://127.0.0.1:1/\"><script>alert(1)</script>'";
    const ShellPage failed = loadFailedPage(LoadFailure::Other, hostile, "<img src=x onerror=alert(2)>");
    const ShellPage stopped = stoppedPage(ProcessEnd::Crashed, hostile);
    for (const auto* page : {&failed, &stopped}) {
        EXPECT_EQ(page->html.find("<script>alert"), std::string::npos);
        EXPECT_EQ(page->html.find("<img"), std::string::npos);
        EXPECT_EQ(page->html.find("\"><script"), std::string::npos);
        EXPECT_EQ(page->html.find("'><script"), std::string::npos);
        // The page's own script is its only one.
        EXPECT_EQ(page->html.find("<script>"), page->html.rfind("<script>"));
    }
    // A link only ever leads to a page that loads.
    for (const char* odd : {"javascript:alert(1)", "JavaScript:alert(1)", "data:text/html,<b>x</b>", "about:blank",
                            "not a url"}) {
        // The failure page is still built for such an address, but its link stays empty. The
        // scheme is compared without regard to case, as the two spellings of "javascript" show,
        // and text that is no address at all is treated alike.
        const ShellPage page = loadFailedPage(LoadFailure::Other, odd, "");
        EXPECT_NE(page.html.find("href=\"\""), std::string::npos) << odd;
    }
}

TEST(ShellPages, AStoppedPageSaysWhatHappenedAndReloads) {
    const ShellPage crashed = stoppedPage(ProcessEnd::Crashed, "http://127.0.0.1:8080/pelo");
    EXPECT_EQ(crashed.title, "This page stopped working");
    EXPECT_NE(crashed.html.find("ended unexpectedly"), std::string::npos);
    EXPECT_NE(crashed.html.find("href=\"http://127.0.0.1:8080/pelo\">Reload</a>"), std::string::npos);
    const ShellPage memory = stoppedPage(ProcessEnd::OutOfMemory, "http://127.0.0.1:8080/pelo");
    EXPECT_NE(memory.html.find("used too much memory"), std::string::npos);
    // A page of the shell's own scheme reloads from its own address.
    EXPECT_NE(stoppedPage(ProcessEnd::Crashed, "mirel://localhost/index.html")
                  .html.find("href=\"mirel://localhost/index.html\">Reload</a>"),
              std::string::npos);
    EXPECT_TRUE(showsStoppedPage(ProcessEnd::Crashed));
    EXPECT_TRUE(showsStoppedPage(ProcessEnd::OutOfMemory));
    // An end brought about by the host is no failure of the page, so the stopped page is not shown
    // for it.
    EXPECT_FALSE(showsStoppedPage(ProcessEnd::ByHost));
}

}  // namespace
}  // namespace pelo::host
