/*
 * Checks how the application is put together and started, from the invoke key and the folder rules
 * up to whole runs. Functions that depend only on their arguments are called directly, mostly over
 * tables of cases, with the platform passed in so that both path and address styles run on one
 * system. Tests of the assembled application go through createBuilder, createContext and
 * buildApplication over a fake runtime from fakeHost, and an exit posted before runApplication
 * ends its loop. Exit codes, error output and the real command line need a process of their own:
 * runProbe starts a helper program and returns its status and text.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <array>
#include <cstdio>
#include <mutex>
#include <regex>
#include <typeindex>

#include "app/startup.hpp"
#include "app/webview_setup.hpp"
#include "base/log.hpp"
#include "base/utf16.hpp"
#include "base/z85.hpp"
#include "bridge/channel_data_queue.hpp"
#include "bridge/page_scripts.hpp"
#include "host/seam/process.hpp"
#include "host/common/profile.hpp"
#include "support/fake_host.hpp"

namespace pelo::app {
namespace {

TEST(InvokeKey, Z85MatchesTheRfcVectorAndRefusesPartialGroups) {
    const std::array<std::uint8_t, 8> hello{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    // Z85 turns four bytes into five characters. The first group 0x864FD26F is 2253378159, whose
    // leading base-85 digit is 43, the character H; the group as a whole gives "Hello".
    EXPECT_EQ(z85Encode(hello).value(), "HelloWorld");
    const std::array<std::uint8_t, 3> partial{1, 2, 3};
    // Three bytes do not fill a group and Z85 has no padding, so the encoder reports an error
    // instead of inventing bytes.
    EXPECT_FALSE(z85Encode(partial).has_value());
}

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime) {
    // The class holds the 85 characters of the alphabet: 62 letters and digits and 23 signs.
    // Twenty of them are four groups of five, the encoded length of 16 bytes.
    const std::regex z85(R"(^[0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}$)");
    auto a = makeInvokeKey().value(), b = makeInvokeKey().value();
    EXPECT_TRUE(std::regex_match(a, z85)) << a;
    EXPECT_TRUE(std::regex_match(b, z85)) << b;
    EXPECT_NE(a, b);
}

TEST(FixedRuntimeFolder, JoinsTheExecutableFolderInBothPathStyles) {
    struct Case {
        const char* exe;
        const char* runtime;
        bool windows;
        std::optional<std::string> folder;
    };
    // A relative runtime folder is joined to the folder of the executable, while an absolute one
    // is taken as it is. The Windows style adds a backslash even after forward slashes, so
    // "C:/Apps/shell.exe" gives "C:/Apps\runtime". An executable path without a folder part leaves
    // nothing to join to, and the result is nullopt.
    const Case cases[] = {
        {"C:\\Apps\\Shell\\shell.exe", "runtime", true, "C:\\Apps\\Shell\\runtime"},
        {"C:\\shell.exe", "runtime", true, "C:\\runtime"},
        {"C:/Apps/shell.exe", "runtime", true, "C:/Apps\\runtime"},
        {"C:\\Apps\\shell.exe", "D:\\WebView", true, "D:\\WebView"},
        {"shell.exe", "runtime", true, std::nullopt},
        {"", "runtime", true, std::nullopt},
        {"/opt/pelo/bin/pelo", "runtime", false, "/opt/pelo/bin/runtime"},
        {"/pelo", "runtime", false, "/runtime"},
        {"/opt/pelo/pelo", "/usr/lib/wv", false, "/usr/lib/wv"},
        {"pelo", "runtime", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixedRuntimeFolder(c.exe, c.runtime, c.windows), c.folder) << c.exe << " + " << c.runtime;
}

TEST(ProfileFolder, FollowsXdgDataHomeOrTheHomeFolder) {
    // Builds a lookup over a fixed set of variables, so the result does not depend on the
    // environment of the test run. The map is captured by copy because the argument is gone once
    // env returns.
    auto env = [](std::map<std::string, std::string> vars) {
        return [vars](std::string_view name) -> std::optional<std::string> {
            auto it = vars.find(std::string(name));
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
    };
    EXPECT_EQ(host::linuxProfileFolder("com.vantorel.pelo", env({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}})),
              "/x/data/com.vantorel.pelo");
    EXPECT_EQ(host::linuxProfileFolder("com.vantorel.pelo", env({{"HOME", "/home/u"}})),
              "/home/u/.local/share/com.vantorel.pelo");
    // A relative XDG_DATA_HOME counts as unset, as the XDG base directory rules demand, so the
    // folder under HOME is used instead.
    EXPECT_EQ(host::linuxProfileFolder("com.vantorel.pelo", env({{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}})),
              "/home/u/.local/share/com.vantorel.pelo");
    EXPECT_EQ(host::linuxProfileFolder("com.vantorel.pelo", env({})), std::nullopt);
}

// Makes a host entry whose factory creates a FakeRuntime. When `out` is given, it receives the
// runtime during buildApplication; the application owns the object, so the pointer may be used
// only while the application lives. The same `forms` go into the entry and the runtime, which
// keeps the two in agreement about the platform.
HostEntry fakeHost(testing::FakeRuntime** out = nullptr,
                   host::PlatformForms forms = testing::FakeRuntime::linuxForms()) {
    return HostEntry{forms,
                     [out, forms](const context::AppContext&) -> Result<std::unique_ptr<host::Runtime>> {
                         auto runtime = std::make_unique<testing::FakeRuntime>(forms);
                         // Taken before the move in the return statement, which leaves `runtime`
                         // empty.
                         if (out) *out = runtime.get();
                         return std::unique_ptr<host::Runtime>(std::move(runtime));
                     }};
}

TEST(Startup, RegistersGroupsAndSharedStateInOrder) {
    auto builder = createBuilder(testing::FakeRuntime::linuxForms()).value();
    auto ctx = context::createContext("https://erp.example.com/pelo").value();
    auto app = buildApplication(std::move(builder), std::move(ctx), fakeHost()).value();
    EXPECT_EQ(app->groups->names(), (std::vector<std::string>{"path", "event", "window", "webview", "app", "resources",
                                                              "image", "menu", "__MIREL_CHANNEL__"}));
    // The vector comparison fixes the order as well as the set, so a state object that is added,
    // dropped or moved fails here.
    EXPECT_EQ(app->state->types(),
              (std::vector<std::type_index>{typeid(ArgsSnapshot), typeid(ScopeRecord), typeid(bridge::ChannelDataQueue)}));
    EXPECT_FALSE(app->state->get<ArgsSnapshot>()->args.empty());
    EXPECT_EQ(app->invokeKey.size(), 20u);
}

TEST(Startup, GroupInitialisationStopsAtTheFirstFailure) {
    struct Group : bridge::CommandGroup {
        std::string n;
        bool fails;
        std::vector<std::string>* log;
        Group(std::string name, bool f, std::vector<std::string>* l) : n(std::move(name)), fails(f), log(l) {}
        std::string_view name() const override { return n; }
        bool handle(bridge::Invocation&) override { return false; }
        Result<void> initialize(const Json& config) override {
            // Logged before the failure is decided, so a group that fails still leaves its entry.
            // The configuration is appended only when it is not null, which shows which groups
            // were given one.
            log->push_back(n + (config.is_null() ? "" : "=" + config.dump()));
            if (fails) return fail(n + " failed");
            return {};
        }
    };
    // Declared before the registry, so it outlives the groups that keep a pointer to it.
    std::vector<std::string> log;
    bridge::CommandRegistry registry;
    for (const char* name : {"path", "event", "window", "webview", "app"})
        ASSERT_TRUE(registry.add(std::make_shared<Group>(name, std::string(name) == "webview", &log)));
    // The name is already taken, so the registry refuses the second group. The log below confirms
    // it with a single "path" entry.
    EXPECT_FALSE(registry.add(std::make_shared<Group>("path", false, &log)).has_value());

    // The configuration is keyed by group name: "event" is handed {"a":1}, and the groups without
    // a key get null.
    auto done = registry.initializeAll(Json{{"event", {{"a", 1}}}});
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "webview failed");
    // "webview" is the fourth entry because its initialisation ran and failed; "app", registered
    // after it, is never reached.
    EXPECT_EQ(log, (std::vector<std::string>{"path", "event={\"a\":1}", "window", "webview"}));
}

TEST(Startup, SetupCreatesEveryWindowMarkedCreate) {
    testing::FakeRuntime* runtime = nullptr;
    auto builder = createBuilder(testing::FakeRuntime::linuxForms()).value();
    auto ctx = context::createContext("https://erp.example.com/pelo").value();
    // A copy of the first window that differs only in its label and its create flag, so the flag
    // alone explains why it is not made.
    auto extra = ctx.settings.windows.front();
    extra.label = "later";
    extra.create = false;
    ctx.settings.windows.push_back(extra);
    auto app = buildApplication(std::move(builder), std::move(ctx), fakeHost(&runtime)).value();
    // Posted before the loop runs, since runApplication blocks this thread until an exit comes.
    // The window checks below show that the setup is still carried out.
    ASSERT_TRUE(runtime->post([runtime] { runtime->exit(0); }));
    EXPECT_EQ(runApplication(*app).value(), 0);
    EXPECT_EQ(runtime->createdLabels, std::vector<std::string>{"main"});
    auto* main = runtime->fakeWindow("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->title(), "Vantorel Pelo");
    EXPECT_EQ(main->innerSize(), (host::PhysicalSize{1280, 800}));
    EXPECT_EQ(main->fakeWebview()->url(), "https://erp.example.com/pelo");
}

TEST(Startup, SetupStepSetsTheAssetStoreUpOnceAfterTheWindows) {
    std::mutex mutex;
    std::vector<std::size_t> windowsAtSetup;  // windows created when the store's record came
    testing::FakeRuntime* runtime = nullptr;
    setLogSink([&](LogLevel level, std::string_view message) {
        // Other log records pass through the same sink and are dropped here, so the vector grows
        // by one for each setup of the asset store.
        if (level != LogLevel::Debug || message != context::kAssetStoreSetupRecord) return;
        std::lock_guard lock(mutex);
        // A record that came before the runtime existed would count as 0 windows instead of
        // reading through a null pointer.
        windowsAtSetup.push_back(runtime ? runtime->createdLabels.size() : 0);
    });
    auto builder = createBuilder(testing::FakeRuntime::linuxForms()).value();
    auto ctx = context::createContext("https://erp.example.com/pelo").value();
    auto app = buildApplication(std::move(builder), std::move(ctx), fakeHost(&runtime)).value();
    ASSERT_TRUE(runtime->post([runtime] { runtime->exit(0); }));
    const auto status = runApplication(*app);
    // The sink refers to locals of this test, so it is taken out before they go and before the
    // result is read.
    setLogSink({});
    EXPECT_EQ(status.value_or(-1), 0);
    std::lock_guard lock(mutex);
    // One entry means the store was set up once, and its value 1 means the main window had already
    // been created by then.
    EXPECT_EQ(windowsAtSetup, std::vector<std::size_t>{1});
}

// "Access-Control-Allow-Origin" of the app origin names the origin the
// engine gives the web view's first page: the ERP origin for the main window,
// the platform's own form of the app origin for a window that starts there.
TEST(Startup, AppOriginAnswersNameTheStartPagesRealOrigin) {
    // Builds an application for the given platform forms and asks its "mirel" scheme handler
    // directly, without running the loop. The origin comes from the window settings put into
    // webviewSetupFor, not from the page address in the request, which is the same in each case.
    auto allowedOrigin = [](const host::PlatformForms& forms, context::WebviewUrl url) {
        auto builder = createBuilder(forms).value();
        auto ctx = context::createContext("https://erp.example.com/pelo").value();
        auto app = buildApplication(std::move(builder), std::move(ctx), fakeHost(nullptr, forms)).value();
        context::WindowSettings settings;
        settings.url = std::move(url);
        const host::WebViewSetup setup = webviewSetupFor(webviewParts(*app), settings);
        // The two marker texts tell the failures apart: this one stays if no handler answered, and
        // "<no header>" stays if an answer lacked the header. The handler must answer before it
        // returns, because the callback writes to this local.
        std::string origin = "<no answer>";
        for (const auto& [scheme, handler] : setup.schemes) {
            if (scheme != "mirel") continue;
            handler(settings.label, {"GET", "mirel://localhost/", {}, ""}, [&](host::HttpResponse r) {
                origin = "<no header>";
                for (const auto& [name, value] : r.headers)
                    if (name == "Access-Control-Allow-Origin") origin = value;
            });
        }
        return origin;
    };
    using K = context::WebviewUrl::Kind;
    const host::PlatformForms linux = testing::FakeRuntime::linuxForms();
    const host::PlatformForms windows = bridge::windowsPlatformForms(false);
    const context::WebviewUrl erp{K::External, "https://erp.example.com/pelo"};
    const context::WebviewUrl appPage{K::App, "index.html"};
    const context::WebviewUrl appUrl{K::CustomProtocol, "mirel://localhost/start.html"};
    EXPECT_EQ(allowedOrigin(linux, erp), "https://erp.example.com");
    EXPECT_EQ(allowedOrigin(linux, appPage), "mirel://localhost");
    EXPECT_EQ(allowedOrigin(linux, appUrl), "mirel://localhost");
    EXPECT_EQ(allowedOrigin(windows, erp), "https://erp.example.com");
    EXPECT_EQ(allowedOrigin(windows, appPage), "http://mirel.localhost");
}

// An app path starts where the web view's request filter looks: https when
// the window asks for it on the engine that reaches the app origin over
// http(s); the Linux form has no such choice.
TEST(Startup, AppPathStartAddressFollowsTheHttpsSetting) {
    const host::PlatformForms linux = testing::FakeRuntime::linuxForms();
    const host::PlatformForms windows = bridge::windowsPlatformForms(false);
    struct Case {
        const host::PlatformForms* forms;
        bool https;
        std::string path;
        std::string address;
    };
    // A path without a leading slash gets one, while "/deep/page.html?x=1" keeps its single slash
    // and its query. On the Windows form the setting changes only the scheme; the two Linux rows
    // give the same address with it on or off.
    const Case cases[] = {
        {&windows, false, "index.html", "http://mirel.localhost/index.html"},
        {&windows, true, "index.html", "https://mirel.localhost/index.html"},
        {&windows, true, "/deep/page.html?x=1", "https://mirel.localhost/deep/page.html?x=1"},
        {&linux, false, "index.html", "mirel://localhost/index.html"},
        {&linux, true, "index.html", "mirel://localhost/index.html"},
    };
    for (const auto& c : cases) {
        context::WindowSettings settings;
        settings.url = context::WebviewUrl{context::WebviewUrl::Kind::App, c.path};
        settings.useHttpsScheme = c.https;
        EXPECT_EQ(startAddress(settings, *c.forms), c.address) << c.path << " https=" << c.https;
    }
    context::WindowSettings external;
    external.url = context::WebviewUrl{context::WebviewUrl::Kind::External, "http://erp.example.com/pelo"};
    external.useHttpsScheme = true;
    // The setting applies to app paths only: an external address keeps its http even when https is
    // asked for.
    EXPECT_EQ(startAddress(external, windows), "http://erp.example.com/pelo");
}

// A status of -1 stands for a probe that did not start or did not end normally. Where the start
// itself failed, `output` holds the reason, so the tests that print it show the cause.
struct ChildResult {
    int status;
    std::string output;  // standard error followed by standard output
};

// The output is read as bytes, so that a line feed written as CR LF would show.
#ifdef _WIN32
// The probe sits beside this program and is started directly, its command line
// exactly `"probe" mode`, one pipe taking both of its output streams. Not
// through cmd.exe (_popen): that is a second process start in every run, and a
// failed start would not say why.
ChildResult runProbe(const std::string& mode) {
    std::string probe = host::process::executablePath().value_or("");
    // If the path has no separator, find_last_of gives npos, and adding 1 wraps to 0: the folder
    // part is then empty and the bare file name remains.
    probe = probe.substr(0, probe.find_last_of("\\/") + 1) + "pelo_startup_probe.exe";
    const std::string command = "\"" + probe + "\" " + mode;
    // A wchar_t on Windows holds one UTF-16 unit, so the units are copied one by one, surrogate
    // pairs included.
    auto wide = [](const std::string& s) {
        const std::u16string units = utf8ToUtf16(s);
        return std::wstring(units.begin(), units.end());
    };
    auto failed = [&](const char* step, DWORD error) {
        return ChildResult{-1, std::string(step) + " failed (error " + std::to_string(error) + ") for " + command};
    };
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return failed("CreatePipe", GetLastError());
    // Both ends were created inheritable. The probe needs only the write end, so the read end is
    // kept out of it.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // Gives the probe an input that ends at once, so it cannot wait on or consume the input of the
    // test program.
    HANDLE input =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Without this flag the three handles set below are ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION child{};
    // Under Wine on a loaded machine a start has failed once with no cause we
    // could find; a failed start is tried twice more, each failure printed.
    const std::wstring application = wide(probe);
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
        if (attempt > 1) Sleep(500);
        // CreateProcessW may write into the command line it is given, so each attempt gets a
        // fresh, writable copy.
        std::wstring commandLine = wide(command);
        started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &child);
        if (!started) {
            error = GetLastError();
            std::fprintf(stderr, "start %d of the probe failed (error %lu)\n", attempt,
                         static_cast<unsigned long>(error));
        }
    }
    // This process must give up its own write end before reading. While any write end is open the
    // pipe has no end, and the read loop would wait forever after the probe had gone.
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!started) {
        CloseHandle(readEnd);
        return failed("CreateProcessW", error);
    }
    ChildResult result{};
    std::array<char, 512> buffer;
    DWORD n = 0;
    // Reads until the last write end closes, when ReadFile fails with a broken pipe. The output is
    // drained before the wait for the process, because a probe that filled the pipe would block
    // and never end.
    while (ReadFile(readEnd, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0)
        result.output.append(buffer.data(), n);
    CloseHandle(readEnd);
    // The pipe ends with the probe's output; a probe that hangs is left to
    // the test's time limit.
    DWORD code = 0;
    if (WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0 && GetExitCodeProcess(child.hProcess, &code))
        result.status = static_cast<int>(code);
    else {
        // Reached when the wait times out or the exit code cannot be read. The process is ended so
        // that it does not outlive the test, and the message takes the place of any output
        // collected so far.
        TerminateProcess(child.hProcess, 1);
        result = {-1, "the probe did not end within 60 s: " + command};
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return result;
}
#else
// The command goes through the shell, so quotes inside `mode` are the shell's to resolve, and the
// redirection sends both streams into the one pipe that popen reads.
ChildResult runProbe(const std::string& mode) {
    const std::string command = std::string(PELO_STARTUP_PROBE) + " " + mode + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "cannot start " + command};
    std::string output;
    std::array<char, 512> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    const int raw = pclose(pipe);
    // pclose returns a wait status, not the exit code: on Linux an exit with 101 arrives as 101 *
    // 256 = 25856. A probe ended by a signal has no exit code and gives -1.
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {status, output};
}
#endif

TEST(Startup, ArgumentsAreTheCommandLineAsThePlatformSplitsIt) {
#ifdef _WIN32
    // Each branch quotes the same arguments in the manner of its platform, so one expected text
    // serves both.
    auto run = runProbe("args \"a b\" c \"\"");
#else
    auto run = runProbe("args 'a b' c ''");
#endif
    EXPECT_EQ(run.status, 0);
    // The first bracketed line is the program itself, whose path differs between machines, so it
    // is only searched for the probe's name. The rest starts 2 characters on, past "]\n", and is
    // compared exactly.
    const size_t first = run.output.find("]\n");
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_NE(run.output.substr(0, first).find("pelo_startup_probe"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(first + 2), "[args]\n[a b]\n[c]\n[]\n");
}

TEST(Startup, FatalPathsReportOnStandardErrorAndExit101) {
    auto bad = runProbe("bad-url");
    EXPECT_EQ(bad.status, 101);
    // Searched for rather than compared, so text around the message is allowed; the closing line
    // must still be the very last output.
    EXPECT_NE(bad.output.find("thread 'generated mirel context creation' failed: invalid URL `not a url`"),
              std::string::npos)
        << bad.output;
    EXPECT_TRUE(bad.output.ends_with("the generated Mirel `Context` panicked during creation\n")) << bad.output;

    auto setup = runProbe("setup-fails");
    EXPECT_EQ(setup.status, 101);
    // Compared in full, so an extra log line or a line feed written as CR LF fails the test.
    EXPECT_EQ(setup.output, "Failed to setup app: failed to create window\n");

    // The successful run shows that status 101 comes from the failures above and not from the
    // probe as such.
    auto ok = runProbe("ok");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.output, "exit 0\n");
}

}  // namespace
}  // namespace pelo::app
