/*
 * Covers remembered permission answers from the single lookup to the file on disk. A
 * PermissionStore holds answers by origin, kind and, for storage access, site, and turns them into
 * text and back. A PermissionBook ties a store to a file, or to none for a private profile. The
 * rule behind most cases is that doubt leads to a prompt: an unknown key, a partly answered
 * request or a damaged file never counts as granted.
 */
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "host/browser/permissions.hpp"

namespace fs = std::filesystem;

namespace pelo::host {
namespace {

using K = PermissionKind;
using S = PermissionState;

// The request for two kinds at once that several tests share.
const std::vector<K> kCamMic{K::Camera, K::Microphone};

// Stored keys are compared as text, so one origin must have one spelling. A form that is not
// canonical is rejected, not rewritten.
TEST(UnitPermissions, OriginsAndSitesAreKeptOnlyInCanonicalForm) {
    struct Case {
        const char* text;
        bool origin;
    };
    const Case origins[] = {
        {"https://erp.example", true},
        {"http://127.0.0.1:8080", true},
        {"http://[::1]:3000", true},
        {"probe://localhost", true},
        {"probe://localhost:99", true},
        {"https://erp.example/", false},          // a path
        {"https://ERP.example", false},           // not canonical
        {"https://erp.example:443", false},       // the default port is not written
        {"https://u:p@erp.example", false},
        {"https://erp.example/?q", false},
        {"https://erp.example#f", false},
        {"null", false},
        {"", false},
        {"file:///etc/passwd", false},
        {"data:text/html,x", false},
        {"erp.example", false},
    };
    for (const auto& c : origins) EXPECT_EQ(isPermissionOrigin(c.text), c.origin) << c.text;
    // A site is a bare host name or address in lower case, without scheme or port.
    EXPECT_TRUE(isPermissionSite("cdn.example"));
    EXPECT_TRUE(isPermissionSite("10.0.0.1"));
    EXPECT_FALSE(isPermissionSite("CDN.example"));
    EXPECT_FALSE(isPermissionSite("cdn.example:80"));
    EXPECT_FALSE(isPermissionSite("https://cdn.example"));
    EXPECT_FALSE(isPermissionSite(""));
}

TEST(UnitPermissions, AnswersArePerOriginAndKindAndARequestIsGrantedOnlyWhole) {
    PermissionStore store;
    // A key that was never answered reads as Prompt, not as Denied.
    EXPECT_EQ(store.state({"https://a.example", K::Geolocation, ""}), S::Prompt);
    ASSERT_TRUE(store.remember("https://a.example", std::vector<K>{K::Geolocation}, true));
    ASSERT_TRUE(store.remember("https://a.example", std::vector<K>{K::Camera}, true));
    ASSERT_TRUE(store.remember("https://b.example", kCamMic, false));
    ASSERT_TRUE(store.remember("https://a.example", std::vector<K>{K::StorageAccess}, true, "cdn.example"));
    EXPECT_EQ(store.state({"https://a.example", K::Geolocation, ""}), S::Granted);
    EXPECT_EQ(store.state({"https://a.example:8443", K::Geolocation, ""}), S::Prompt);
    EXPECT_EQ(store.state({"http://a.example", K::Geolocation, ""}), S::Prompt);
    EXPECT_EQ(store.state({"https://a.example", K::ClipboardRead, ""}), S::Prompt);
    EXPECT_EQ(store.state({"https://b.example", K::Microphone, ""}), S::Denied);
    // Camera alone was allowed: camera and microphone together still ask.
    EXPECT_EQ(store.state("https://a.example", kCamMic), S::Prompt);
    EXPECT_EQ(store.state("https://a.example", std::vector<K>{K::Camera}), S::Granted);
    // One blocked kind blocks the whole request.
    ASSERT_TRUE(store.remember("https://a.example", std::vector<K>{K::Microphone}, false));
    // The camera is still allowed at this point; the blocked microphone outweighs it.
    EXPECT_EQ(store.state("https://a.example", kCamMic), S::Denied);
    // Another site's stored data is its own question.
    EXPECT_EQ(store.state("https://a.example", std::vector<K>{K::StorageAccess}, "cdn.example"), S::Granted);
    EXPECT_EQ(store.state("https://a.example", std::vector<K>{K::StorageAccess}, "ads.example"), S::Prompt);
    // What cannot be written down is not kept.
    EXPECT_FALSE(store.remember("null", std::vector<K>{K::Geolocation}, true));
    // Storage access needs a site to be a complete key, so an empty one is refused.
    EXPECT_FALSE(store.remember("https://a.example", std::vector<K>{K::StorageAccess}, true, ""));
    // The refused call above left no trace in the store.
    EXPECT_EQ(store.state({"null", K::Geolocation, ""}), S::Prompt);

    // Writing and reading back must lose nothing. Comparing the second text with the first also
    // shows that the order of the entries is stable.
    auto again = PermissionStore::parse(store.serialise());
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->serialise(), store.serialise());
    EXPECT_EQ(again->size(), store.size());
    EXPECT_EQ(again->state("https://b.example", kCamMic), S::Denied);
    EXPECT_EQ(again->state("https://a.example", std::vector<K>{K::StorageAccess}, "cdn.example"), S::Granted);
}

// Every damaged file is refused as a whole: nothing of it is granted.
TEST(UnitPermissions, DamagedFilesAreRefusedWhole) {
    // A valid entry that the rows below build on, so that what is wrong with a row is its own
    // change and not the entry.
    const std::string good = R"({"origin":"https://a.example","kind":"geolocation","answer":"allow"})";
    // Wraps entries, separated by commas, in a valid version 1 document.
    auto file = [](const std::string& answers) { return R"({"version":1,"answers":[)" + answers + "]}"; };
    struct Case {
        const char* what;
        std::string text;
    };
    // The rows go from the text as a whole through its top-level members to single entries. The
    // cut at 60 characters falls just after the key "kind" of the first entry. The two-answers row
    // pairs "allow" with "block" for one key, which leaves no way to tell which one holds.
    const Case cases[] = {
        {"empty", ""},
        {"cut short", file(good).substr(0, 60)},
        {"not JSON", "version=1"},
        {"a list", "[" + good + "]"},
        {"no version", R"({"answers":[]})"},
        {"version 2", R"({"version":2,"answers":[]})"},
        {"version as text", R"({"version":"1","answers":[]})"},
        {"no answers", R"({"version":1})"},
        {"answers not a list", R"({"version":1,"answers":{}})"},
        {"an unknown member", R"({"version":1,"answers":[],"granted":"all"})"},
        {"an entry that is no object", file(good + ",\"allow\"")},
        {"an unknown kind", file(R"({"origin":"https://a.example","kind":"notifications","answer":"allow"})")},
        {"an unknown answer", file(R"({"origin":"https://a.example","kind":"camera","answer":"yes"})")},
        {"an answer that is no text", file(R"({"origin":"https://a.example","kind":"camera","answer":true})")},
        {"no origin", file(R"({"kind":"camera","answer":"allow"})")},
        {"an origin with a path", file(R"({"origin":"https://a.example/x","kind":"camera","answer":"allow"})")},
        {"a wildcard origin", file(R"({"origin":"*","kind":"camera","answer":"allow"})")},
        {"an extra member", file(R"({"origin":"https://a.example","kind":"camera","answer":"allow","all":"1"})")},
        {"a site where none belongs",
         file(R"({"origin":"https://a.example","kind":"camera","site":"b.example","answer":"allow"})")},
        {"storage access without a site", file(R"({"origin":"https://a.example","kind":"storage-access","answer":"allow"})")},
        {"two different answers to one request",
         file(good + "," + R"({"origin":"https://a.example","kind":"geolocation","answer":"block"})")},
        {"nested past the limit", std::string(5000, '[') + std::string(5000, ']')},
        {"too many answers",
         [&] {
             std::string list;
             // Counting up to and including the limit makes one entry too many. The hosts are
             // numbered so that the entries stay distinct and do not merge into one.
             for (std::size_t i = 0; i <= kMaxPermissionAnswers; ++i)
                 list += (i ? "," : "") + std::string(R"({"origin":"https://h)") + std::to_string(i) +
                         R"(.example","kind":"camera","answer":"allow"})";
             return file(list);
         }()},
        {"invalid UTF-8", file(R"({"origin":"https://a.example)" + std::string("\xff") + R"(","kind":"camera","answer":"allow"})")},
    };
    for (const auto& c : cases) {
        auto store = PermissionStore::parse(c.text);
        EXPECT_FALSE(store) << c.what;
        // The error may be read only when parsing failed. The check above does not stop the test,
        // so the remaining rows still run.
        if (!store) {
            EXPECT_FALSE(store.error().message.empty()) << c.what;
        }
    }
    // The same answer twice is no contradiction.
    auto twice = PermissionStore::parse(file(good + "," + good));
    ASSERT_TRUE(twice) << twice.error().message;
    // Both entries have the same key and answer, so they merge into one.
    EXPECT_EQ(twice->size(), 1u);
}

// Kinds asked for together are joined into one sentence. For storage access the site becomes the
// one who asks, and the origin is named as the place where it wants its data.
TEST(UnitPermissions, TheBarSaysWhoAsksForWhat) {
    EXPECT_EQ(permissionPromptText("https://erp.example", std::vector<K>{K::Geolocation}),
              "https://erp.example wants to know your location");
    EXPECT_EQ(permissionPromptText("https://erp.example", kCamMic), "https://erp.example wants to use your camera and microphone");
    EXPECT_EQ(permissionPromptText("https://erp.example", std::vector<K>{K::Microphone}),
              "https://erp.example wants to use your microphone");
    EXPECT_EQ(permissionPromptText("https://erp.example", std::vector<K>{K::ClipboardRead}),
              "https://erp.example wants to see text and images copied to the clipboard");
    EXPECT_EQ(permissionPromptText("https://erp.example", std::vector<K>{K::StorageAccess}, "cdn.example"),
              "cdn.example wants to use its cookies and site data on https://erp.example");
}

// Gives a test an empty folder on disk and removes it with its contents afterwards.
class UnitPermissionBook : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own (create_directory makes only a new one).
        std::random_device random;
        // create_directory returns false if the folder exists already, so a clash with another run
        // leads to a new random number. The loop ends at the first success or after 100 tries.
        for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("pelo-permissions-" + std::to_string(random()));
            if (fs::create_directory(candidate)) folder = candidate;
        }
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { fs::remove_all(folder); }
    // Binary mode keeps line endings as they are, so contents can be compared byte for byte. A
    // file that cannot be opened reads as an empty string.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // book opens the file.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    fs::path folder;
};

// The first book is gone before the second opens the same path, so the answers seen there can only
// have come from the file.
TEST_F(UnitPermissionBook, AnswersSurviveAndClearingForgetsThem) {
    const fs::path file = folder / "permissions.json";
    {
        PermissionBook book(file);
        // A file that does not exist yet is a normal start, not a problem to report.
        EXPECT_FALSE(book.loadProblem());
        EXPECT_TRUE(book.store().empty());
        ASSERT_TRUE(book.remember("https://a.example", kCamMic, true));
        ASSERT_TRUE(book.remember("https://a.example", std::vector<K>{K::Geolocation}, false));
    }
#ifndef _WIN32  // Windows files have no mode bits
    // The mask keeps the nine read, write and execute bits, which must be exactly 0600: readable
    // and writable by the owner, with nothing for group or others.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
    {
        PermissionBook book(file);
        EXPECT_FALSE(book.loadProblem());
        EXPECT_EQ(book.store().state("https://a.example", kCamMic), S::Granted);
        EXPECT_EQ(book.store().state("https://a.example", std::vector<K>{K::Geolocation}), S::Denied);
        ASSERT_TRUE(book.clear());
    }
    // Clearing removes the file itself instead of writing an empty list.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(PermissionBook(file).store().empty());
    // A private profile writes nothing.
    PermissionBook privateBook(std::nullopt);
    ASSERT_TRUE(privateBook.remember("https://a.example", kCamMic, true));
    EXPECT_EQ(privateBook.store().state("https://a.example", kCamMic), S::Granted);
    // The file was deleted above, so an empty folder shows both that the private book wrote
    // nothing and that the earlier writes left no other files behind.
    EXPECT_TRUE(fs::is_empty(folder));
}

// A damaged file grants nothing, says why, and is kept aside (not
// overwritten) when the next answer is written.
TEST_F(UnitPermissionBook, ADamagedFileGrantsNothingAndIsKeptAside) {
    const fs::path file = folder / "permissions.json";
    // The first entry is complete and the text breaks off in the second. A reader that kept what
    // it had parsed so far would grant the camera here.
    const std::string damaged =
        R"({"version":1,"answers":[{"origin":"https://a.example","kind":"camera","answer":"allow"},{"origin":)";
    write(file, damaged);
    PermissionBook book(file);
    ASSERT_TRUE(book.loadProblem());
    // The assertion before this line makes sure there is a problem text to read.
    EXPECT_NE(book.loadProblem()->find("not JSON"), std::string::npos) << *book.loadProblem();
    EXPECT_EQ(book.store().state({"https://a.example", K::Camera, ""}), S::Prompt);
    // Loading left the damaged file in place; this first write moves it to the name ending in
    // ".damaged" and puts a new file where it was.
    ASSERT_TRUE(book.remember("https://b.example", std::vector<K>{K::Geolocation}, true));
    EXPECT_EQ(read(fs::path(file.string() + ".damaged")), damaged);
    PermissionBook later(file);
    EXPECT_FALSE(later.loadProblem());
    // Only the new answer is found. The camera entry from the damaged text was not carried over,
    // so the camera still prompts.
    EXPECT_EQ(later.store().size(), 1u);
    EXPECT_EQ(later.store().state({"https://a.example", K::Camera, ""}), S::Prompt);

    // A folder where the file should be: damaged too, and left alone.
    const fs::path odd = folder / "odd";
    // Creates a directory that itself bears the name permissions.json, so the path exists but
    // cannot be read as a file.
    fs::create_directories(odd / "permissions.json");
    PermissionBook oddBook(odd / "permissions.json");
    EXPECT_TRUE(oddBook.loadProblem());
    EXPECT_TRUE(oddBook.store().empty());
}

}  // namespace
}  // namespace pelo::host
