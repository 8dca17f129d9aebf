// Downloads in the GTK host under a real display, without the rest of the
// shell: pages that save blobs with <a download> (no user gesture), where
// the files land and under which names, and the notice the window shows.
// The program points HOME and the XDG folders at fresh temporary folders
// before anything reads them. Run under Xvfb (gtk_menu_test.sh).
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/gtk/gtk_downloads.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/gtk/gtk_window.hpp"
#include "tests/e2e/gtk_test_loop.hpp"
#include "tests/e2e/loopback_server.hpp"

namespace fs = std::filesystem;

namespace pelo {
namespace {

using gtktest::namedWidgets;
using gtktest::pumpUntil;

// The folders main() made: the home folder and a place outside it.
fs::path gHome, gOutside, gConfig;

void pump(int ms) { pumpUntil([] { return false; }, ms); }

// A page that, once loaded and without any gesture, clicks one <a download>
// per entry of the JSON list in its fragment: [name, text] saves a blob of
// that text, [name, null, href] downloads the address. The first link is in
// the page, each other one in an iframe of its own (the engine starts one
// download per frame and task: a second click in the same frame cancels the
// first).
constexpr const char* kSaver = R"(<!doctype html><body><script>
function save(doc, name, text, href) {
  const a = doc.createElement('a');
  a.download = name;
  a.href = href || URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
  doc.body.append(a);
  a.click();
}
addEventListener('load', () => {
  const [first, ...rest] = JSON.parse(decodeURIComponent(location.hash.slice(1) || '[]'));
  if (first) save(document, ...first);
  for (const entry of rest) {
    const frame = document.createElement('iframe');
    frame.srcdoc = '<body></body>';
    frame.onload = () => save(frame.contentDocument, ...entry);
    document.body.append(frame);
  }
});
</script>)";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

// What one notice of a window shows.
struct Notice {
    std::string name, status;
    GtkWidget* open = nullptr;
    GtkWidget* close = nullptr;
};

std::vector<Notice> noticesOf(host::Window* window) {
    std::vector<Notice> notices;
    auto* native = static_cast<host::gtk::GtkWindowImpl*>(window)->native();
    if (!native) return notices;
    for (GtkWidget* row : namedWidgets(GTK_WIDGET(native), host::gtk::kDownloadRowName)) {
        if (!gtk_widget_get_visible(row)) continue;
        Notice n;
        auto text = [&](const char* part) {
            auto found = namedWidgets(row, part);
            return found.size() == 1 ? std::string(gtk_label_get_text(GTK_LABEL(found[0]))) : std::string("?");
        };
        n.name = text(host::gtk::kDownloadFileName);
        n.status = text(host::gtk::kDownloadStatusName);
        auto open = namedWidgets(row, host::gtk::kDownloadOpenName), close = namedWidgets(row, host::gtk::kDownloadCloseName);
        n.open = open.size() == 1 ? open[0] : nullptr;
        n.close = close.size() == 1 ? close[0] : nullptr;
        notices.push_back(n);
    }
    return notices;
}

std::string plan(const Json& list) {
    gchar* escaped = g_uri_escape_string(list.dump().c_str(), nullptr, TRUE);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

class GtkDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = host::gtk::createRuntime({"com.vantorel.pelo.test"});
        ASSERT_TRUE(made) << made.error().message;
        runtime = std::move(*made);
    }

    void TearDown() override {
        for (auto* w : windows) w->destroy();
        pump(100);
    }

    // A window on a page of the "probe" scheme: the saver page at any
    // *.html address, no answer for /fail*.
    host::Window* open(const std::string& label, const std::string& page, const Json& list,
                       std::string before = {}) {
        host::WebViewSetup s;
        s.url = "probe://localhost/" + page + "#" + plan(list);
        s.schemes.emplace_back("probe", [before](const std::string&, host::HttpRequest request, host::Responder respond) {
            if (request.url.starts_with("probe://localhost/fail")) return;  // unanswered: the load fails
            respond(host::HttpResponse{200, {{"Content-Type", "text/html"}}, before + kSaver});
        });
        Json record = Json::object();
        record["label"] = label;
        record["title"] = label;
        record["width"] = 900;
        record["height"] = 600;
        auto settings = context::readWindowSettings(record);
        EXPECT_TRUE(settings);
        auto window = runtime->createWindow(*settings, context::Icon{}, std::move(s));
        EXPECT_TRUE(window) << window.error().message;
        if (!window) return nullptr;
        windows.push_back(*window);
        return *window;
    }

    // Waits until every notice of the window has ended (saved or failed).
    bool settled(host::Window* window, std::size_t count) {
        return pumpUntil([&] {
            auto notices = noticesOf(window);
            if (notices.size() != count) return false;
            for (const auto& n : notices)
                if (!n.status.starts_with("Saved") && !n.status.starts_with("Failed")) return false;
            return true;
        });
    }

    std::unique_ptr<host::Runtime> runtime;
    std::vector<host::Window*> windows;
};

bool landed(const fs::path& file, const std::string& text) {
    return pumpUntil([&] { return fs::exists(file) && readFile(file) == text; });
}

TEST_F(GtkDownloads, BlobsGoIntoDownloadsUnderPlainNamesThatTakeNoFilesPlace) {
    const fs::path downloads = gHome / "Downloads";
    ASSERT_FALSE(fs::exists(downloads));
    const auto homeBefore = namesIn(gHome);

    // The first download makes the folder; the second of the same name is numbered.
    auto* first = open("first", "save.html", Json::array({Json::array({"report.txt", "first report"})}));
    ASSERT_TRUE(first);
    ASSERT_TRUE(landed(downloads / "report.txt", "first report"));
    auto* second = open("second", "save.html", Json::array({Json::array({"report.txt", "second report"})}));
    ASSERT_TRUE(second);
    ASSERT_TRUE(landed(downloads / "report (1).txt", "second report"));
    EXPECT_EQ(readFile(downloads / "report.txt"), "first report");

    // Names that would climb out of the folder or hide the file, and two
    // downloads of one name at once (neither file is there yet when the
    // second is named).
    auto* tricky = open("tricky", "save.html",
                        Json::array({Json::array({"../../x.txt", "x bytes"}), Json::array({".bashrc", "not a shell"}),
                                     Json::array({"twice.txt", "same"}), Json::array({"twice.txt", "same"})}));
    ASSERT_TRUE(tricky);
    EXPECT_TRUE(landed(downloads / "x.txt", "x bytes"));
    EXPECT_TRUE(landed(downloads / "bashrc", "not a shell"));
    EXPECT_TRUE(landed(downloads / "twice.txt", "same"));
    EXPECT_TRUE(landed(downloads / "twice (1).txt", "same"));

    // Each window shows its own downloads, ended.
    ASSERT_TRUE(settled(first, 1));
    ASSERT_TRUE(settled(tricky, 4));
    auto notices = noticesOf(first);
    EXPECT_EQ(notices[0].name, "report.txt");
    EXPECT_TRUE(notices[0].status.starts_with("Saved")) << notices[0].status;
    ASSERT_TRUE(settled(second, 1));
    EXPECT_EQ(noticesOf(second)[0].name, "report (1).txt");
    std::multiset<std::string> shown;
    for (const auto& n : noticesOf(tricky)) {
        shown.insert(n.name);
        EXPECT_TRUE(n.status.starts_with("Saved")) << n.name << ": " << n.status;
        EXPECT_TRUE(n.open && gtk_widget_get_sensitive(n.open)) << n.name;
    }
    EXPECT_EQ(shown, (std::multiset<std::string>{"x.txt", "bashrc", "twice.txt", "twice (1).txt"}));
    // The notices lie over the page: the web view keeps the whole window.
    auto viewSize = tricky->webview()->size();
    ASSERT_TRUE(viewSize);
    EXPECT_EQ(*viewSize, tricky->innerSize());

    // Nothing else anywhere: not in the home folder, not above it.
    EXPECT_EQ(namesIn(downloads),
              (std::set<std::string>{"report.txt", "report (1).txt", "x.txt", "bashrc", "twice.txt", "twice (1).txt"}));
    auto homeAfter = homeBefore;
    homeAfter.insert("Downloads");
    EXPECT_EQ(namesIn(gHome), homeAfter);
    EXPECT_FALSE(fs::exists(gHome.parent_path() / "x.txt"));
    EXPECT_FALSE(fs::exists(gHome.parent_path().parent_path() / "x.txt"));

    // Closing a notice takes it away; the file stays.
    gtk_button_clicked(GTK_BUTTON(noticesOf(first)[0].close));
    pump(50);
    EXPECT_TRUE(noticesOf(first).empty());
    EXPECT_TRUE(fs::exists(downloads / "report.txt"));
}

// The engine downloads nothing of a custom scheme (the network process does
// not know it): a cheap failure, which an unanswered request would be too.
TEST_F(GtkDownloads, AFailedDownloadSaysSoAndLeavesNoFile) {
    auto* window = open("failing", "broken.html",
                        Json::array({Json::array({"broken.txt", nullptr, "probe://localhost/fail.txt"})}));
    ASSERT_TRUE(window);
    ASSERT_TRUE(settled(window, 1));
    auto notices = noticesOf(window);
    EXPECT_TRUE(notices[0].status.starts_with("Failed: ")) << notices[0].status;
    EXPECT_FALSE(fs::exists(gHome / "Downloads" / "broken.txt"));
}

// The XDG download folder when it is set, the home folder never; a folder
// that cannot be made fails the download and loses nothing.
TEST_F(GtkDownloads, TheUsersDownloadFolderIsUsedUnlessItIsTheHomeFolder) {
    const fs::path dirs = gConfig / "user-dirs.dirs";
    const fs::path blocked = gOutside / "blocked";
    writeFile(blocked, "a file where the folder would go");
    struct Case {
        const char* what;
        std::string setting;  // XDG_DOWNLOAD_DIR
        fs::path file;        // where the download lands; empty: it fails
    };
    // GLib keeps a folder it has read until another one replaces it: the
    // home folder comes last and stays (it means Downloads, as no setting).
    const Case cases[] = {
        {"a folder of its own", "\"" + (gOutside / "Incoming").string() + "\"", gOutside / "Incoming" / "set.txt"},
        {"a folder that cannot be made", "\"" + blocked.string() + "\"", {}},
        {"the home folder", "\"$HOME/\"", gHome / "Downloads" / "set.txt"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dirs, "XDG_DOWNLOAD_DIR=" + c.setting + "\n");
        g_reload_user_special_dirs_cache();
        const std::string label = "xdg-" + std::to_string(n++);
        auto* window = open(label, "save.html", Json::array({Json::array({"set.txt", c.what})}));
        ASSERT_TRUE(window);
        ASSERT_TRUE(settled(window, 1));
        auto notices = noticesOf(window);
        if (c.file.empty()) {
            EXPECT_TRUE(notices[0].status.starts_with("Failed: cannot make the folder " + blocked.string()))
                << notices[0].status;
            EXPECT_EQ(readFile(blocked), "a file where the folder would go");
        } else {
            EXPECT_TRUE(landed(c.file, c.what));
            EXPECT_TRUE(notices[0].status.starts_with("Saved")) << notices[0].status;
        }
        if (!c.file.empty()) fs::remove(c.file);
    }
}

// The folder button hands the folder to the desktop's file manager: here a
// stand-in that notes what it was given (main() installs it).
TEST_F(GtkDownloads, TheNoticeOpensTheFolder) {
    auto* window = open("opener", "save.html", Json::array({Json::array({"open-me.txt", "open"})}));
    ASSERT_TRUE(window);
    ASSERT_TRUE(settled(window, 1));
    auto notices = noticesOf(window);
    ASSERT_TRUE(notices[0].open);
    EXPECT_TRUE(gtk_widget_get_sensitive(notices[0].open));
    const fs::path opened = gOutside / "opened";
    fs::remove(opened);
    gtk_button_clicked(GTK_BUTTON(notices[0].open));
    // GIO hands a local folder over as its path, or else as its address.
    const std::string folder = (gHome / "Downloads").string();
    gchar* folderUri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    const std::string uri = folderUri;
    g_free(folderUri);
    EXPECT_TRUE(pumpUntil([&] {
        const std::string given = readFile(opened);
        return given == folder + "\n" || given == uri + "\n";
    })) << readFile(opened);
    EXPECT_TRUE(noticesOf(window)[0].status.starts_with("Saved")) << noticesOf(window)[0].status;
}

// Many downloads at once: the window shows the last few, every file lands.
TEST_F(GtkDownloads, AFloodOfDownloadsKeepsTheNoticeSmall) {
    Json list = Json::array();
    for (int i = 0; i < 9; ++i) list.push_back(Json::array({"many-" + std::to_string(i) + ".txt", std::to_string(i)}));
    auto* window = open("flood", "save.html", list);
    ASSERT_TRUE(window);
    EXPECT_TRUE(pumpUntil([&] {
        for (int i = 0; i < 9; ++i) {
            const fs::path file = gHome / "Downloads" / ("many-" + std::to_string(i) + ".txt");
            if (!fs::exists(file) || readFile(file) != std::to_string(i)) return false;
        }
        return true;
    }));
    ASSERT_TRUE(settled(window, 4));
    EXPECT_EQ(noticesOf(window).back().name, "many-8.txt");
}

// Runs a program (xdotool) to its end; true when it ended with code 0.
bool run(const std::vector<std::string>& argv) {
    std::vector<gchar*> args;
    for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);
    gint status = -1;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                                  &status, &error);
    if (error) {
        ADD_FAILURE() << argv[0] << ": " << error->message;
        g_error_free(error);
    }
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// Keys as a person types them: through the X server (XTEST) to the window
// that has the input focus.
bool press(const std::string& keys) {
    const bool ok = run({"xdotool", "key", "--delay", "30", keys});
    pump(150);
    return ok;
}

// A page with a text field that has the focus from the start and shows what
// is typed into it in the page's title.
constexpr const char* kTypingPage =
    "<!doctype html><title>Nothing typed</title><input id=field autofocus "
    "oninput=\"document.title = 'typed:' + this.value\">";

std::string titleOf(host::Window* window) {
    auto* view = static_cast<host::gtk::GtkWebViewImpl*>(window->webview())->view();
    const char* title = webkit_web_view_get_title(view);
    return title ? title : "";
}

std::string accessibleNameOf(host::Window* window) {
    auto* view = static_cast<host::gtk::GtkWebViewImpl*>(window->webview())->view();
    const char* name = atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(view)));
    return name ? name : "";
}

// Gives the window the X input focus and waits until GTK sees it.
bool focusWindow(host::Window* window) {
    GtkWindow* native = static_cast<host::gtk::GtkWindowImpl*>(window)->native();
    // The window's title is its label.
    if (!run({"xdotool", "search", "--name", "^" + window->label() + "$", "windowfocus", "--sync", "%1"})) return false;
    return pumpUntil([&] { return gtk_window_is_active(native); });
}

GtkWidget* focusOf(host::Window* window) {
    return gtk_window_get_focus(static_cast<host::gtk::GtkWindowImpl*>(window)->native());
}

// A notice closed from the keyboard (Tab to its Close button, Space), or
// dropped for a newer one while it has the focus, hands the focus back to
// the page: what is typed next reaches the page's field. The web view is
// named for screen readers by the page's title, which follows what is typed.
TEST_F(GtkDownloads, TheKeyboardGetsBackToThePageWhenAFocusedNoticeGoes) {
    auto* window = open("typing", "typing.html", Json::array({Json::array({"typed.txt", "typed"})}), kTypingPage);
    ASSERT_TRUE(window);
    ASSERT_TRUE(settled(window, 1));
    ASSERT_TRUE(pumpUntil([&] { return titleOf(window) == "Nothing typed"; })) << titleOf(window);
    EXPECT_EQ(accessibleNameOf(window), "Nothing typed");
    ASSERT_TRUE(focusWindow(window));
    ASSERT_TRUE(press("a"));
    ASSERT_TRUE(pumpUntil([&] { return titleOf(window) == "typed:a"; })) << titleOf(window);
    EXPECT_TRUE(pumpUntil([&] { return accessibleNameOf(window) == "typed:a"; })) << accessibleNameOf(window);

    // Closed from the keyboard: the person has reached the Open button and
    // tabs on to Close.
    auto notices = noticesOf(window);
    gtk_widget_grab_focus(notices[0].open);
    ASSERT_TRUE(press("Tab"));
    ASSERT_EQ(focusOf(window), noticesOf(window)[0].close);
    ASSERT_TRUE(press("space"));
    ASSERT_TRUE(pumpUntil([&] { return noticesOf(window).empty(); }));
    ASSERT_TRUE(press("b"));
    EXPECT_TRUE(pumpUntil([&] { return titleOf(window) == "typed:ab"; })) << titleOf(window);

    // Dropped: four notices, the oldest one's Close has the focus, a fifth
    // download sends it away.
    auto* view = static_cast<host::gtk::GtkWebViewImpl*>(window->webview())->view();
    for (int i = 0; i < 4; ++i) {
        const std::string script = "save(document, 'row-" + std::to_string(i) + ".txt', 'row')";
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(settled(window, static_cast<std::size_t>(i) + 1));
    }
    gtk_widget_grab_focus(noticesOf(window)[0].close);
    ASSERT_EQ(focusOf(window), noticesOf(window)[0].close);
    webkit_web_view_evaluate_javascript(view, "save(document, 'row-4.txt', 'row')", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !noticesOf(window).empty() && noticesOf(window).back().name == "row-4.txt"; }));
    ASSERT_TRUE(press("c"));
    EXPECT_TRUE(pumpUntil([&] { return titleOf(window) == "typed:abc"; })) << titleOf(window);
    EXPECT_EQ(accessibleNameOf(window), "typed:abc");
}

// A loopback http server whose every path is an attachment of that name,
// sent in two parts: kFirstPart at once, "bytes" when the test says.
class LateServer {
public:
    // The engine waits for 512 bytes to guess a type, whatever the headers say.
    static inline const std::string kFirstPart = std::string(600, '-') + "\n";

    LateServer() : server_(soup_server_new(nullptr, nullptr)) {
        soup_server_add_handler(
            server_, nullptr,
            [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
                SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
                soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
                soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
                const std::string disposition = std::string("attachment; filename=\"") + (path + 1) + "\"";
                soup_message_headers_replace(headers, "Content-Disposition", disposition.c_str());
                soup_server_message_set_status(msg, 200, nullptr);
                soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_STATIC,
                                         kFirstPart.data(), kFirstPart.size());
                static_cast<LateServer*>(self)->waiting_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(msg)));
            },
            this, nullptr);
        base_ = gtktest::listenOnLoopback(server_);
    }
    ~LateServer() {
        for (auto* msg : waiting_) g_object_unref(msg);
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    const std::string& base() const { return base_; }

    // Sends the rest of every answer begun.
    void finish() {
        for (auto* msg : std::exchange(waiting_, {})) {
            SoupMessageBody* body = soup_server_message_get_response_body(msg);
            soup_message_body_append(body, SOUP_MEMORY_STATIC, "bytes", 5);
            soup_message_body_complete(body);
            soup_server_message_unpause(msg);
            g_object_unref(msg);
        }
    }

private:
    SoupServer* server_;
    std::vector<SoupServerMessage*> waiting_;
    std::string base_;
};

// A download outlives its web view and its window: the file still lands in
// Downloads, whatever became of the notice.
TEST_F(GtkDownloads, ADownloadWhoseViewOrWindowIsGoneStillLands) {
    LateServer server;
    ASSERT_FALSE(server.base().empty());
    auto* closed = open("closed", "save.html", Json::array({Json::array({"", nullptr, server.base() + "/closed.txt"})}));
    auto* going = open("going", "save.html", Json::array({Json::array({"", nullptr, server.base() + "/gone.txt"})}));
    ASSERT_TRUE(closed && going);
    for (auto* window : {closed, going})
        ASSERT_TRUE(pumpUntil([&] {
            auto notices = noticesOf(window);
            return notices.size() == 1 && notices[0].status.starts_with("Downloading");
        })) << window->label();
    // One web view is closed (as by the page's window.close()), the other
    // window goes; then the rest of the files comes.
    ASSERT_TRUE(closed->webview()->close());
    std::erase(windows, going);
    going->destroy();
    pump(100);
    server.finish();
    EXPECT_TRUE(landed(gHome / "Downloads" / "closed.txt", LateServer::kFirstPart + "bytes"));
    EXPECT_TRUE(landed(gHome / "Downloads" / "gone.txt", LateServer::kFirstPart + "bytes"));
    EXPECT_TRUE(pumpUntil([&] {
        auto notices = noticesOf(closed);
        return notices.size() == 1 && notices[0].status.starts_with("Saved");
    }));
}

}  // namespace
}  // namespace pelo

int main(int argc, char** argv) {
    // Fresh folders, before GLib reads any of them: the home folder (without
    // a Downloads folder), the configuration (no user-dirs.dirs), the
    // engine's data and caches, and a place outside the home folder.
    const char* tmp = std::getenv("E2E_TMP") ? std::getenv("E2E_TMP") : "/tmp";
    std::string base = std::string(tmp) + "/downloads-XXXXXX";
    if (!mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    pelo::gHome = fs::path(base) / "home";
    pelo::gConfig = fs::path(base) / "config";
    pelo::gOutside = fs::path(base) / "outside";
    for (const auto* dir : {"home", "config", "outside", "data", "cache"}) fs::create_directories(fs::path(base) / dir);
    setenv("HOME", pelo::gHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", pelo::gConfig.c_str(), 1);
    setenv("XDG_DATA_HOME", (fs::path(base) / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (fs::path(base) / "cache").c_str(), 1);

    // The desktop's file manager, as GIO finds it: a program that appends
    // the address it is given to outside/opened.
    const fs::path apps = fs::path(base) / "data" / "applications";
    fs::create_directories(apps);
    const fs::path manager = pelo::gOutside / "file-manager";
    pelo::writeFile(manager, "#!/bin/sh\necho \"$1\" >> \"" + (pelo::gOutside / "opened").string() + "\"\n");
    fs::permissions(manager, fs::perms::owner_all);
    pelo::writeFile(apps / "pelo-test-files.desktop",
                    "[Desktop Entry]\nType=Application\nName=Files\nExec=" + manager.string() +
                        " %u\nMimeType=inode/directory;\nNoDisplay=true\n");
    pelo::writeFile(pelo::gConfig / "mimeapps.list", "[Default Applications]\ninode/directory=pelo-test-files.desktop\n");

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
