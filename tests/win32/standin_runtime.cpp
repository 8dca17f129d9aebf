// A stand-in for the WebView2 runtime's client DLL, for tests under Wine.
// It exports the environment entry the host's loader calls and implements
// the runtime's side of the interfaces the host uses: environment,
// controller options, controller, web view, settings, profile, and for the
// scenario the web-resource request, response and event arguments. It has
// no HTML engine. It writes one line per call the host makes (in order) to
// standin.log in its own folder, and takes its scenario from
// standin-scenario.txt there:
//   request <METHOD> <URL> after the first navigation, the page asks for
//                         <URL>; the answer is logged
//   message <SOURCE> <TEXT> the page posts <TEXT> from a document at <SOURCE>
//   close                 the page calls window.close()
//   new-window <URL>      the page asks for a new window
//   content-loading <URL> the main frame commits a new document at <URL>
//   commit-unannounced <URL>
//                         the same, but the host hears of it (ContentLoading)
//                         only at the next announce-loading: scripts it runs
//                         meanwhile reach the new document
//   announce-loading      raises ContentLoading for that document
//   wait <MS>             runs the host's messages for <MS> milliseconds
//                         (calls in flight on other threads finish)
//   await <TEXT>          runs them until a script the host ran holds TEXT
//                         (at most 60 s; a test never waits on a guess)
//   drop <X> <Y> <PATH> | <PATH> ...
//                         the user drags these files onto the web view at
//                         client position X,Y, moves by 7,5 and lets go,
//                         through OLE's own drag loop (DoDragDrop)
//   drag-text <X> <Y> <TEXT> the same with a text instead of files
//   focus in|out          the web view gains or loses the keyboard focus
//   fullscreen on|off     an element of the page takes or leaves the screen
//   resize-window <W> <H> the user resizes the top-level window (outer size)
//   move-window <X> <Y>   the user moves it
//   close-window          the user closes the top-level window
//   key <VK> [ctrl] [shift] [alt]
//                         a key goes down while the page has the keyboard
//                         focus: the engine offers it to the host's
//                         AcceleratorKeyPressed handlers first
//   process-failed <KIND> a process of the web view fails: ProcessFailed with
//                         that COREWEBVIEW2_PROCESS_FAILED_KIND. For 0 (the
//                         browser process exited) the web view and its
//                         controller are closed first, as the runtime does:
//                         the engine's window goes, most of their methods
//                         fail from then on (logged), and the next
//                         controller made is a new web view whose
//                         navigation commits a new document
//   await-new-webview     runs the host's messages until a controller newer
//                         than the scenario's web view has navigated (at
//                         most 60 s); the lines after it play on that one
//   fail-controllers <N>  the next N controller creations fail (E_FAIL)
//   show-host-window      logs the window the last controller was made in:
//                         its top-level window's title and each child
//                         window's class and text
//   await-host-text <TEXT> runs the host's messages until a child of that
//                         window shows a text holding TEXT (at most 60 s)
// and switches, read once at start:
//   fail-environment      environment creation completes with E_FAIL
//   old-runtime           an older runtime: no Environment10, ICoreWebView2_13
//                         and later, Controller4, Settings9, Profile2
//   message-not-string    every posted message is not a string:
//                         TryGetWebMessageAsString fails with E_INVALIDARG
//   clear-data-fails      ClearBrowsingDataAll completes with E_FAIL
//   controller-options null|fail
//                         CreateCoreWebView2ControllerOptions answers S_OK
//                         with no object, or E_FAIL
//   close-during-create   asking for the controller posts WM_CLOSE to the
//                         top-level window; the controller comes 500 ms later
//   settings-fail         the web view gives no settings object (E_FAIL)
// The page's bridge gives each document an id, which the host's scripts must
// name (they start "window.__MIREL_INTERNALS__.inDocument('<id>') && "): a
// script for another document runs nothing and is logged as such; the
// document that commits next gets the next id.
// Lines may use what the host told the page earlier: $KEY (the invoke key
// of the call script), $DOC (the id of the document shown now), $R<n> (the value of the last runCallback(<n>, ...)
// script), $R<n>[0] (its first element when it was an array), $CHANNEL (the
// id of the last payload parked for a fetch), $PAD<n> (n letters 'a').
// The engine's own window fills the host window and takes external drops
// itself until the host sets AllowExternalDrop off. Every response body is
// also written whole to response-<callback>.body.
//
// Slot numbers and interface ids here are written out from the interface
// tables on their own (standin_abi.hpp), not taken from the host's
// declarations, so the two check each other. Like the runtime, the stand-in
// is strict where the host could go wrong unseen:
//  - every handler the host hands in is asked (QueryInterface) for its own
//    interface before it is kept or called; one that does not answer is
//    never called (ERROR handler <name> does not answer its IID);
//  - every object is single-threaded: AddRef, Release and QueryInterface of
//    every stand-in object, Deferral::Complete and every Invoke it makes
//    must happen on the thread that created the environment
//    (ERROR <object> <method> off the UI thread);
//  - newer interfaces are reached only through QueryInterface (under
//    old-runtime their methods log an ERROR when called anyway).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objidl.h>
#include <ole2.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "standin_abi.hpp"

namespace {

namespace iid = standin::iid;
using standin::Color;
using standin::Token;

// ---- log and scenario ------------------------------------------------------------

std::wstring g_folder;
std::vector<std::string> g_scenario;

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}
std::wstring utf16(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}
std::string utf8(const wchar_t* text) { return text ? utf8(std::wstring_view(text)) : std::string("(null)"); }

void log(const std::string& line) {
    FILE* file = _wfopen((g_folder + L"\\standin.log").c_str(), L"ab");
    if (!file) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fputc('\n', file);
    std::fclose(file);
}

void loadScenario() {
    FILE* file = _wfopen((g_folder + L"\\standin-scenario.txt").c_str(), L"rb");
    if (!file) return;
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            text += static_cast<char>(c);
            continue;
        }
        while (!text.empty() && text.back() == '\r') text.pop_back();
        if (!text.empty()) g_scenario.push_back(text);
        text.clear();
    }
    if (!text.empty()) g_scenario.push_back(text);
    std::fclose(file);
}

bool scenarioHas(const std::string& word) {
    for (const auto& line : g_scenario)
        if (line == word || line.rfind(word + " ", 0) == 0) return true;
    return false;
}

// The word after a switch ("controller-options null" -> "null"), or "".
std::string switchValue(const std::string& word) {
    for (const auto& line : g_scenario)
        if (line.rfind(word + " ", 0) == 0) return line.substr(word.size() + 1);
    return {};
}

// An older runtime (old-runtime): the newest interfaces are missing.
bool g_oldRuntime = false;

// The thread that created the environment: every WebView2 object is
// single-threaded and belongs to it.
DWORD g_uiThread = 0;
void onUiThread(const std::string& object, const char* method) {
    if (g_uiThread && GetCurrentThreadId() != g_uiThread)
        log("ERROR " + object + " " + method + " off the UI thread");
}

// The invoke key, as the host renders it into its call script.
std::string g_key = "(no key seen)";
void noteScript(const std::string& script) {
    const std::string marker = "const invokeKey = ";
    const auto at = script.find(marker);
    if (at == std::string::npos) return;
    // The key is a JSON string (possibly inside JSON.parse('...')); Z85
    // has no double quote.
    const auto open = script.find('"', at + marker.size());
    if (open == std::string::npos) return;
    const auto close = script.find('"', open + 1);
    if (close == std::string::npos) return;
    g_key = script.substr(open + 1, close - open - 1);
    log("invoke key seen, " + std::to_string(g_key.size()) + " characters");
}

// What the page learnt from scripts the host ran, for later scenario lines:
// $R<n> is the value a runCallback(<n>, value) script handed over, $CHANNEL
// the id of the last payload parked for a channel fetch.
std::vector<std::pair<std::string, std::string>> g_values;
std::vector<std::string> g_executed;  // every script the host ran, in order
unsigned long long g_documents = 1;   // the number of the document shown now

std::string documentId() {
    char id[33];
    std::snprintf(id, sizeof id, "%032llx", g_documents);
    return id;
}

// A script the page's bridge runs: the script without its document guard, or
// nothing when it names another document (or none).
std::optional<std::string> pageRuns(const std::string& script) {
    const std::string open = "window.__MIREL_INTERNALS__.inDocument('";
    const std::string close = "') && ";
    if (script.rfind(open, 0) != 0) return script;
    const auto end = script.find(close, open.size());
    if (end == std::string::npos) return script;
    if (script.substr(open.size(), end - open.size()) != documentId()) return std::nullopt;
    return script.substr(end + close.size());
}
void setValue(const std::string& name, const std::string& value) {
    for (auto& [n, v] : g_values)
        if (n == name) {
            v = value;
            return;
        }
    g_values.emplace_back(name, value);
}
void noteExecuted(const std::string& script) {
    g_executed.push_back(script);
    const std::string call = "window.__MIREL_INTERNALS__.runCallback(";
    if (script.rfind(call, 0) == 0 && script.back() == ')') {
        const auto comma = script.find(", ", call.size());
        if (comma != std::string::npos) {
            const std::string name = "$R" + script.substr(call.size(), comma - call.size());
            const std::string value = script.substr(comma + 2, script.size() - comma - 3);
            setValue(name, value);
            if (value.size() > 1 && value.front() == '[') {
                const auto end = value.find_first_of(",]");
                setValue(name + "[0]", value.substr(1, end - 1));
            }
        }
    }
    const std::string parked = "'Mirel-Channel-Id': '";
    if (const auto at = script.find(parked); at != std::string::npos) {
        const auto end = script.find('\'', at + parked.size());
        if (end != std::string::npos) setValue("$CHANNEL", script.substr(at + parked.size(), end - at - parked.size()));
    }
}
// Replaces the longest names first ($R81 before $R8); $PAD<n> becomes n
// letters 'a'.
std::string substitute(std::string line) {
    for (std::size_t at; (at = line.find("$PAD")) != std::string::npos;) {
        std::size_t end = at + 4;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        const std::size_t count = std::strtoul(line.substr(at + 4, end - at - 4).c_str(), nullptr, 10);
        line.replace(at, end - at, std::string(count, 'a'));
    }
    auto values = g_values;
    values.emplace_back("$KEY", g_key);
    values.emplace_back("$DOC", documentId());
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, value] : values)
        for (std::size_t at = 0; (at = line.find(name, at)) != std::string::npos; at += value.size())
            line.replace(at, name.size(), value);
    return line;
}

// ---- the runtime's thread: completions arrive through the message queue ---------

HWND g_queueWindow = nullptr;
std::deque<std::function<void()>> g_queue;
std::map<UINT_PTR, std::function<void()>> g_timers;  // work to run after a delay, by timer id
UINT_PTR g_nextTimer = 1;
constexpr UINT kRun = WM_APP + 7;

LRESULT CALLBACK queueProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRun) {
        while (!g_queue.empty()) {
            auto work = std::move(g_queue.front());
            g_queue.pop_front();
            work();
        }
        return 0;
    }
    if (message == WM_TIMER) {
        KillTimer(hwnd, wParam);
        const auto it = g_timers.find(wParam);
        if (it == g_timers.end()) return 0;
        auto work = std::move(it->second);
        g_timers.erase(it);
        work();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void later(std::function<void()> work) {
    g_queue.push_back(std::move(work));
    PostMessageW(g_queueWindow, kRun, 0, 0);
}

// The same after `ms` milliseconds.
void laterAfter(UINT ms, std::function<void()> work) {
    const UINT_PTR id = g_nextTimer++;
    g_timers.emplace(id, std::move(work));
    SetTimer(g_queueWindow, id, ms, nullptr);
}

// ---- objects ------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE notImplemented() { return E_NOTIMPL; }

template <class R, class... A>
R callSlot(void* object, int slot, A... args) {
    auto table = *reinterpret_cast<void* const* const*>(object);
    return reinterpret_cast<R(STDMETHODCALLTYPE*)(void*, A...)>(table[slot])(object, args...);
}
ULONG addRef(void* object) { return callSlot<ULONG>(object, 1); }
ULONG release(void* object) { return callSlot<ULONG>(object, 2); }

long g_liveObjects = 0;

// Every object: the table pointer first, then the count and the family of
// interface ids answered with the same pointer (each family is one chain of
// prefix-extended tables).
struct Object {
    void* const* table;
    LONG refs = 1;
    std::vector<const GUID*> iids;
    const char* name;
    void (*destroy)(Object*);
};

HRESULT STDMETHODCALLTYPE objectQuery(Object* self, REFIID iid, void** out) {
    onUiThread(self->name, "QueryInterface");
    if (!out) return E_POINTER;
    *out = nullptr;
    bool known = IsEqualGUID(iid, IID_IUnknown);
    for (const GUID* own : self->iids) known = known || IsEqualGUID(iid, *own);
    if (!known) return E_NOINTERFACE;
    ++self->refs;
    *out = self;
    return S_OK;
}
ULONG STDMETHODCALLTYPE objectAddRef(Object* self) {
    onUiThread(self->name, "AddRef");
    return static_cast<ULONG>(++self->refs);
}
ULONG STDMETHODCALLTYPE objectRelease(Object* self) {
    onUiThread(self->name, "Release");
    const LONG left = --self->refs;
    if (left < 0) log(std::string("ERROR over-release of ") + self->name);
    if (left == 0) {
        --g_liveObjects;
        self->destroy(self);
    }
    return static_cast<ULONG>(left < 0 ? 0 : left);
}

template <std::size_t N>
struct Table {
    void* slots[N];
    Table() {
        for (auto& slot : slots) slot = reinterpret_cast<void*>(&notImplemented);
        slots[0] = reinterpret_cast<void*>(&objectQuery);
        slots[1] = reinterpret_cast<void*>(&objectAddRef);
        slots[2] = reinterpret_cast<void*>(&objectRelease);
    }
    template <class F>
    void set(int slot, F fn) {
        slots[slot] = reinterpret_cast<void*>(fn);
    }
    // Under old-runtime, slots [from, to] belong to an interface the runtime
    // does not have: a host that calls them without asking for it first
    // (QueryInterface) is caught.
    void withhold(int from, int to) {
        if (!g_oldRuntime) return;
        for (int slot = from; slot <= to; ++slot) slots[slot] = reinterpret_cast<void*>(&withheldMethod);
    }
    static HRESULT STDMETHODCALLTYPE withheldMethod() {
        log("ERROR a method of an interface this runtime does not have was called");
        return E_NOINTERFACE;
    }
};

// The interface ids an object answers: all of them, or under old-runtime
// only those an older runtime has.
std::vector<const GUID*> answers(std::initializer_list<const GUID*> all) {
    static const GUID* const newer[] = {&iid::Environment10, &iid::WebView_13, &iid::WebView_14, &iid::WebView_15,
                                        &iid::WebView_16,    &iid::WebView_17, &iid::WebView_18, &iid::WebView_19,
                                        &iid::WebView_20,    &iid::WebView_21, &iid::WebView_22, &iid::Controller4,
                                        &iid::Settings9,     &iid::Profile2};
    std::vector<const GUID*> out;
    for (const GUID* id : all)
        if (!g_oldRuntime || std::find(std::begin(newer), std::end(newer), id) == std::end(newer)) out.push_back(id);
    return out;
}

template <class T>
T* make(const void* const* table, std::vector<const GUID*> iids, const char* name) {
    auto* object = new T();
    object->table = const_cast<void* const*>(table);
    object->iids = std::move(iids);
    object->name = name;
    object->destroy = [](Object* o) { delete static_cast<T*>(o); };
    ++g_liveObjects;
    return object;
}

HRESULT taskString(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

std::string boolText(BOOL value) { return value ? "1" : "0"; }

// The host's handler asked for its own interface (a new reference), or
// null, with the error logged, when it does not answer it.
void* handlerAs(void* handler, const GUID& id, const std::string& name) {
    void* own = nullptr;
    const HRESULT result = callSlot<HRESULT>(handler, 0, &id, &own);
    if (FAILED(result) || !own) {
        log("ERROR handler " + name + " does not answer its IID");
        return nullptr;
    }
    return own;
}

// Calls a handler's Invoke (slot 3); the handler is its own interface.
template <class... A>
void invokeHandler(void* handler, const std::string& name, A... args) {
    onUiThread("handler " + name, "Invoke");
    callSlot<HRESULT>(handler, 3, args...);
}

// A one-shot completion handler handed in with a call: asked for its
// interface at once, invoked later on the UI thread, then let go.
struct Completion {
    void* handler = nullptr;  // its own interface, one reference
    std::string name;
};
bool takeCompletion(void* handler, const GUID& id, const std::string& name, Completion& out) {
    out.name = name;
    out.handler = handler ? handlerAs(handler, id, name) : nullptr;
    return out.handler != nullptr;
}
template <class... A>
void complete(const Completion& done, A... args) {
    invokeHandler(done.handler, done.name, args...);
    release(done.handler);
}

// A handler the host registered (its own interface, one reference), and
// its token.
struct Registration {
    void* handler;
    std::int64_t token;
    std::string name;
};
std::int64_t g_nextToken = 1;

HRESULT addHandler(std::vector<Registration>& list, const char* what, const GUID& id, void* handler, Token* token) {
    if (!handler || !token) return E_POINTER;
    void* own = handlerAs(handler, id, what);
    if (!own) return E_NOINTERFACE;
    token->value = g_nextToken++;
    list.push_back({own, token->value, what});
    log(std::string("handler ") + what);
    return S_OK;
}

HRESULT removeHandler(std::vector<Registration>& list, const char* what, Token token) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->token == token.value) {
            release(it->handler);
            list.erase(it);
            log(std::string("handler removed ") + what);
            return S_OK;
        }
    log(std::string("handler remove with an unknown token ") + what);
    return S_OK;
}

// Invokes every registered handler of `list` (a copy: a handler may
// register or remove others).
template <class... A>
void raise(const std::vector<Registration>& list, A... args) {
    const auto copy = list;
    for (const auto& r : copy) addRef(r.handler);
    for (const auto& r : copy) {
        invokeHandler(r.handler, r.name, args...);
        release(r.handler);
    }
}

// ---- settings and profile --------------------------------------------------------

struct Settings : Object {};
#define PELO_BOOL_PUT(name)                                                \
    +[](Settings*, BOOL value) -> HRESULT {                               \
        log(std::string("setting " name "=") + boolText(value));          \
        return S_OK;                                                      \
    }
const Table<39>& settingsTable() {
    static Table<39> t = [] {
        Table<39> t;
        t.set(4, PELO_BOOL_PUT("IsScriptEnabled"));
        t.set(10, PELO_BOOL_PUT("IsStatusBarEnabled"));
        t.set(12, PELO_BOOL_PUT("AreDevToolsEnabled"));
        t.set(14, PELO_BOOL_PUT("AreDefaultContextMenusEnabled"));
        t.set(18, PELO_BOOL_PUT("IsZoomControlEnabled"));
        t.set(22, +[](Settings*, LPCWSTR value) -> HRESULT {
            log("setting UserAgent=" + utf8(value));
            return S_OK;
        });
        t.set(24, PELO_BOOL_PUT("AreBrowserAcceleratorKeysEnabled"));
        t.set(28, PELO_BOOL_PUT("IsGeneralAutofillEnabled"));
        t.set(30, PELO_BOOL_PUT("IsPinchZoomEnabled"));
        t.set(32, PELO_BOOL_PUT("IsSwipeNavigationEnabled"));
        t.set(38, PELO_BOOL_PUT("IsNonClientRegionSupportEnabled"));
        t.withhold(37, 38);
        return t;
    }();
    return t;
}

struct Profile : Object {};
const Table<13>& profileTable() {
    static Table<13> t = [] {
        Table<13> t;
        t.set(9, +[](Profile*, int scheme) -> HRESULT {
            log("profile PreferredColorScheme=" + std::to_string(scheme));
            return S_OK;
        });
        // ClearBrowsingDataAll: done some time later, on the UI thread.
        t.set(12, +[](Profile*, void* handler) -> HRESULT {
            log("profile ClearBrowsingDataAll");
            Completion done;
            if (!handler) return E_POINTER;
            if (!takeCompletion(handler, iid::ClearBrowsingDataCompletedHandler, "ClearBrowsingDataCompleted", done))
                return E_NOINTERFACE;
            const HRESULT result = scenarioHas("clear-data-fails") ? E_FAIL : S_OK;
            laterAfter(300, [done, result] {
                char text[64];
                std::snprintf(text, sizeof text, "profile ClearBrowsingDataAll completes 0x%08lx",
                              static_cast<unsigned long>(result));
                log(text);
                complete(done, result);
            });
            return S_OK;
        });
        t.withhold(10, 12);
        return t;
    }();
    return t;
}

// ---- web resources -----------------------------------------------------------------

struct Deferral : Object {
    std::function<void()> onComplete;
};
const Table<4>& deferralTable() {
    static Table<4> t = [] {
        Table<4> t;
        t.set(3, +[](Deferral* self) -> HRESULT {
            onUiThread("deferral", "Complete");
            if (self->onComplete) {
                auto fn = std::move(self->onComplete);
                self->onComplete = nullptr;
                fn();
            }
            return S_OK;
        });
        return t;
    }();
    return t;
}

struct Response : Object {
    IStream* content = nullptr;
    int status = 0;
    std::wstring reason, headers;
    ~Response() {
        if (content) content->Release();
    }
};
const Table<10>& responseTable() {
    static Table<10> t;
    return t;
}

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

struct HeaderIterator : Object {
    HeaderList headers;
    std::size_t at = 0;
};
const Table<6>& headerIteratorTable() {
    static Table<6> t = [] {
        Table<6> t;
        t.set(3, +[](HeaderIterator* self, LPWSTR* name, LPWSTR* value) -> HRESULT {
            if (self->at >= self->headers.size()) return E_INVALIDARG;
            taskString(self->headers[self->at].first, name);
            return taskString(self->headers[self->at].second, value);
        });
        t.set(4, +[](HeaderIterator* self, BOOL* out) -> HRESULT {
            *out = self->at < self->headers.size();
            return S_OK;
        });
        t.set(5, +[](HeaderIterator* self, BOOL* out) -> HRESULT {
            if (self->at < self->headers.size()) ++self->at;
            *out = self->at < self->headers.size();
            return S_OK;
        });
        return t;
    }();
    return t;
}

struct RequestHeaders : Object {
    HeaderList headers;
};
const Table<9>& requestHeadersTable() {
    static Table<9> t = [] {
        Table<9> t;
        t.set(3, +[](RequestHeaders* self, LPCWSTR name, LPWSTR* out) -> HRESULT {
            for (const auto& [n, v] : self->headers)
                if (_wcsicmp(n.c_str(), name) == 0) return taskString(v, out);
            *out = nullptr;
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        });
        t.set(8, +[](RequestHeaders* self, HeaderIterator** out) -> HRESULT {
            auto* it = make<HeaderIterator>(headerIteratorTable().slots, {&iid::HttpHeadersCollectionIterator}, "iterator");
            it->headers = self->headers;
            *out = it;
            return S_OK;
        });
        return t;
    }();
    return t;
}

struct Request : Object {
    std::wstring uri, method;
    HeaderList headers;
    std::string body;
};
const Table<10>& requestTable() {
    static Table<10> t = [] {
        Table<10> t;
        t.set(3, +[](Request* self, LPWSTR* out) { return taskString(self->uri, out); });
        t.set(5, +[](Request* self, LPWSTR* out) { return taskString(self->method, out); });
        t.set(7, +[](Request* self, IStream** out) -> HRESULT {
            if (!out) return E_POINTER;
            *out = self->body.empty() ? nullptr
                                      : SHCreateMemStream(reinterpret_cast<const BYTE*>(self->body.data()),
                                                          static_cast<UINT>(self->body.size()));
            return S_OK;
        });
        t.set(9, +[](Request* self, RequestHeaders** out) -> HRESULT {
            auto* headers = make<RequestHeaders>(requestHeadersTable().slots, {&iid::HttpRequestHeaders}, "headers");
            headers->headers = self->headers;
            *out = headers;
            return S_OK;
        });
        return t;
    }();
    return t;
}

struct ResourceArgs : Object {
    Request* request = nullptr;
    Response* response = nullptr;
    bool deferred = false;
    ~ResourceArgs() {
        if (request) release(request);
        if (response) release(response);
    }
};

std::string readAll(IStream* stream) {
    std::string out;
    if (!stream) return out;
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    char buffer[8192];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) out.append(buffer, got);
    return out;
}

void logResponse(ResourceArgs* args) {
    if (!args->response) {
        std::string callback = "-";
        for (const auto& [n, v] : args->request->headers)
            if (_wcsicmp(n.c_str(), L"Mirel-Callback") == 0) callback = utf8(v);
        log("response callback=" + callback + " none");
        return;
    }
    Response* r = args->response;
    std::string headers = utf8(r->headers);
    for (std::size_t at; (at = headers.find("\r\n")) != std::string::npos;) headers.replace(at, 2, " | ");
    const std::string body = readAll(r->content);
    std::string callback = "-";
    for (const auto& [n, v] : args->request->headers)
        if (_wcsicmp(n.c_str(), L"Mirel-Callback") == 0) callback = utf8(v);
    log("response callback=" + callback + " status=" + std::to_string(r->status) + " reason=" + utf8(r->reason) + " headers=" + headers +
        " body-bytes=" + std::to_string(body.size()));
    log("response body=" + body.substr(0, 400));
    // The whole body, for checks of long ones.
    if (FILE* file = _wfopen((g_folder + L"\\response-" + utf16(callback) + L".body").c_str(), L"wb")) {
        std::fwrite(body.data(), 1, body.size(), file);
        std::fclose(file);
    }
}

const Table<9>& resourceArgsTable() {
    static Table<9> t = [] {
        Table<9> t;
        t.set(3, +[](ResourceArgs* self, Request** out) -> HRESULT {
            addRef(self->request);
            *out = self->request;
            return S_OK;
        });
        t.set(5, +[](ResourceArgs* self, Response* response) -> HRESULT {
            if (response) addRef(response);
            if (self->response) release(self->response);
            self->response = response;
            return S_OK;
        });
        t.set(6, +[](ResourceArgs* self, Deferral** out) -> HRESULT {
            auto* deferral = make<Deferral>(deferralTable().slots, {&iid::Deferral}, "deferral");
            self->deferred = true;
            addRef(self);
            deferral->onComplete = [self] {
                logResponse(self);
                release(self);
            };
            *out = deferral;
            return S_OK;
        });
        t.set(7, +[](ResourceArgs*, int* out) -> HRESULT {
            *out = 0;
            return S_OK;
        });
        t.set(8, +[](ResourceArgs*, unsigned* out) -> HRESULT {
            *out = 1;
            return S_OK;
        });
        return t;
    }();
    return t;
}

// ---- event arguments -----------------------------------------------------------------

struct MessageArgs : Object {
    std::wstring source, text;
};
const Table<6>& messageArgsTable() {
    static Table<6> t = [] {
        Table<6> t;
        t.set(3, +[](MessageArgs* self, LPWSTR* out) { return taskString(self->source, out); });
        t.set(4, +[](MessageArgs* self, LPWSTR* out) {
            // Not a string: the posted value is its own JSON.
            if (scenarioHas("message-not-string")) return taskString(self->text, out);
            return taskString(L"\"" + self->text + L"\"", out);
        });
        t.set(5, +[](MessageArgs* self, LPWSTR* out) -> HRESULT {
            if (scenarioHas("message-not-string")) {
                // The page posted something other than a string.
                if (out) *out = nullptr;
                return E_INVALIDARG;
            }
            return taskString(self->text, out);
        });
        return t;
    }();
    return t;
}

struct NewWindowArgs : Object {
    std::wstring uri;
    BOOL handled = FALSE;
};
const Table<11>& newWindowArgsTable() {
    static Table<11> t = [] {
        Table<11> t;
        t.set(3, +[](NewWindowArgs* self, LPWSTR* out) { return taskString(self->uri, out); });
        t.set(6, +[](NewWindowArgs* self, BOOL value) -> HRESULT {
            self->handled = value;
            return S_OK;
        });
        t.set(7, +[](NewWindowArgs* self, BOOL* out) -> HRESULT {
            *out = self->handled;
            return S_OK;
        });
        return t;
    }();
    return t;
}

// A new document of the main frame, and the end of its navigation.
struct LoadingArgs : Object {
    BOOL errorPage = FALSE;
    UINT64 navigation = 0;
};
const Table<5>& loadingArgsTable() {
    static Table<5> t = [] {
        Table<5> t;
        t.set(3, +[](LoadingArgs* self, BOOL* out) -> HRESULT {
            *out = self->errorPage;
            return S_OK;
        });
        t.set(4, +[](LoadingArgs* self, UINT64* out) -> HRESULT {
            *out = self->navigation;
            return S_OK;
        });
        return t;
    }();
    return t;
}
struct CompletedArgs : Object {
    BOOL success = TRUE;
    int status = 0;  // the engine's web error status; 0 when unknown
    UINT64 navigation = 0;
};
const Table<6>& completedArgsTable() {
    static Table<6> t = [] {
        Table<6> t;
        t.set(3, +[](CompletedArgs* self, BOOL* out) -> HRESULT {
            *out = self->success;
            return S_OK;
        });
        t.set(4, +[](CompletedArgs* self, int* out) -> HRESULT {
            *out = self->status;
            return S_OK;
        });
        t.set(5, +[](CompletedArgs* self, UINT64* out) -> HRESULT {
            *out = self->navigation;
            return S_OK;
        });
        return t;
    }();
    return t;
}

// A key the engine offers to the host before the page sees it.
struct KeyArgs : Object {
    int kind = standin::kKeyDown;
    UINT key = 0;
    INT lParam = 0;
    standin::PhysicalKeyStatus status{};
    BOOL handled = FALSE;
};
const Table<9>& keyArgsTable() {
    static Table<9> t = [] {
        Table<9> t;
        t.set(3, +[](KeyArgs* self, int* out) -> HRESULT {
            *out = self->kind;
            return S_OK;
        });
        t.set(4, +[](KeyArgs* self, UINT* out) -> HRESULT {
            *out = self->key;
            return S_OK;
        });
        t.set(5, +[](KeyArgs* self, INT* out) -> HRESULT {
            *out = self->lParam;
            return S_OK;
        });
        t.set(6, +[](KeyArgs* self, standin::PhysicalKeyStatus* out) -> HRESULT {
            *out = self->status;
            return S_OK;
        });
        t.set(7, +[](KeyArgs* self, BOOL* out) -> HRESULT {
            *out = self->handled;
            return S_OK;
        });
        t.set(8, +[](KeyArgs* self, BOOL value) -> HRESULT {
            self->handled = value;
            return S_OK;
        });
        return t;
    }();
    return t;
}

// A failed process of the web view (ICoreWebView2ProcessFailedEventArgs2).
struct FailedArgs : Object {
    int kind = 0;
};
const Table<8>& failedArgsTable() {
    static Table<8> t = [] {
        Table<8> t;
        t.set(3, +[](FailedArgs* self, int* out) -> HRESULT {
            *out = self->kind;
            return S_OK;
        });
        t.set(4, +[](FailedArgs* self, int* out) -> HRESULT {
            *out = self->kind == standin::kRenderProcessUnresponsive ? standin::kReasonUnresponsive
                                                                     : standin::kReasonUnexpected;
            return S_OK;
        });
        t.set(5, +[](FailedArgs* self, int* out) -> HRESULT {
            *out = self->kind == standin::kRenderProcessUnresponsive ? 259 : 1;
            return S_OK;
        });
        return t;
    }();
    return t;
}

// ---- drag and drop -------------------------------------------------------------------

// IUnknown of an OLE object of the stand-in (one interface), held to the UI
// thread like the rest.
template <class Derived, class Interface, const IID& kId>
class OleObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        onUiThread(Derived::kName, "QueryInterface");
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(id, IID_IUnknown) && !IsEqualGUID(id, kId)) return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        ++refs_;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        onUiThread(Derived::kName, "AddRef");
        return static_cast<ULONG>(++refs_);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        onUiThread(Derived::kName, "Release");
        const LONG left = --refs_;
        if (left == 0) delete static_cast<Derived*>(this);
        return static_cast<ULONG>(left);
    }

protected:
    virtual ~OleObject() = default;

private:
    LONG refs_ = 1;
};

// The engine's own acceptance of external drops (AllowExternalDrop, on until
// the host switches it off): a drop target on the engine's window inside the
// host window. A drop that reaches it went to the page's own handling, not
// to the shell.
class EngineDropTarget final : public OleObject<EngineDropTarget, IDropTarget, IID_IDropTarget> {
public:
    static constexpr const char* kName = "engine drop target";
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        log("engine drop target: enter");
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        log("engine drop target: drop");
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }

};

// A dragged object: a file list (CF_HDROP) or a text (CF_UNICODETEXT).
class DraggedObject final : public OleObject<DraggedObject, IDataObject, IID_IDataObject> {
public:
    static constexpr const char* kName = "dragged object";
    DraggedObject(std::vector<std::wstring> files, std::wstring text) : files_(std::move(files)), text_(std::move(text)) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_POINTER;
        const HRESULT offered = QueryGetData(format);
        if (offered != S_OK) return offered;
        std::wstring content;
        std::size_t header = 0;
        if (format->cfFormat == CF_HDROP) {
            header = sizeof(DROPFILES);
            for (const auto& file : files_) content += file + L'\0';
            content += L'\0';
        } else {
            content = text_ + L'\0';
        }
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, header + content.size() * sizeof(wchar_t));
        if (!memory) return E_OUTOFMEMORY;
        auto* bytes = static_cast<BYTE*>(GlobalLock(memory));
        if (header) {
            auto* drop = reinterpret_cast<DROPFILES*>(bytes);
            drop->pFiles = sizeof(DROPFILES);
            drop->fWide = TRUE;
        }
        std::memcpy(bytes + header, content.data(), content.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        ++reads_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (!format) return E_POINTER;
        const bool files = format->cfFormat == CF_HDROP && !files_.empty();
        const bool text = format->cfFormat == CF_UNICODETEXT && files_.empty();
        if (!files && !text) return DV_E_FORMATETC;
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    int reads() const { return reads_; }

private:
    std::vector<std::wstring> files_;
    std::wstring text_;
    int reads_ = 0;
};

// The user's hand: the pointer starts at `from`, moves to `to` on the third
// step and lets go on the sixth (each step is one turn of OLE's drag loop).
class DragHand final : public OleObject<DragHand, IDropSource, IID_IDropSource> {
public:
    static constexpr const char* kName = "drag source";
    DragHand(POINT from, POINT to) : from_(from), to_(to) { SetCursorPos(from.x, from.y); }

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
        if (escape) return DRAGDROP_S_CANCEL;
        ++steps_;
        if (steps_ == 3) SetCursorPos(to_.x, to_.y);
        return steps_ >= 6 ? DRAGDROP_S_DROP : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    POINT from_, to_;
    int steps_ = 0;
};

// Drags `object` onto the engine's window at client position (x, y),
// moves it by (7, 5) and drops it there, through OLE's own drag loop (which
// finds the drop target registered on the window under the pointer).
void dragOnto(HWND content, int x, int y, DraggedObject* object) {
    POINT from{x, y};
    POINT to{x + 7, y + 5};
    ClientToScreen(content, &from);
    ClientToScreen(content, &to);
    auto* hand = new DragHand(from, to);
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = DoDragDrop(object, hand, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
    char text[96];
    std::snprintf(text, sizeof text, "drag result=0x%08lx effect=%lu", static_cast<unsigned long>(result),
                  static_cast<unsigned long>(effect));
    log(text);
    hand->Release();
}

// ---- environment, controller, web view ----------------------------------------------

struct Environment;

struct WebView : Object {
    Environment* environment = nullptr;
    std::vector<Registration> resourceHandlers, messageHandlers, closeHandlers, newWindowHandlers, loadingHandlers,
        completedHandlers, fullscreenHandlers, failedHandlers, otherHandlers;
    std::vector<std::wstring> filters;
    std::wstring source;
    UINT64 navigations = 0;  // navigation ids given out
    bool navigated = false;
    BOOL fullscreen = FALSE;
    HWND content = nullptr;                   // the engine's window inside the host window
    EngineDropTarget* engineDrops = nullptr;  // registered on `content` while external drops are allowed
    bool gone = false;                        // its browser process exited: closed by the runtime
    ~WebView() {
        for (auto* list :
             {&resourceHandlers, &messageHandlers, &closeHandlers, &newWindowHandlers, &loadingHandlers,
              &completedHandlers, &fullscreenHandlers, &failedHandlers, &otherHandlers})
            for (auto& r : *list) release(r.handler);
    }
};

struct Controller : Object {
    WebView* webview = nullptr;
    std::vector<Registration> gotFocusHandlers, lostFocusHandlers, acceleratorHandlers;
    bool closed = false;
    ~Controller();
};
Controller* g_controller = nullptr;  // the one web view's controller, while it lives
HWND g_hostWindow = nullptr;         // the window the last controller was made in
int g_failControllers = 0;           // controller creations still to fail (fail-controllers)
bool g_scenarioStarted = false;      // the first web view's navigation started the scenario

// A call on a web view or controller the runtime has closed because its
// browser process exited: it fails, as the runtime's do.
bool closedCall(const WebView* view, const char* what) {
    if (!view || !view->gone) return false;
    log(std::string("closed web view: ") + what + " fails");
    return true;
}
constexpr HRESULT kClosedError = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
Controller::~Controller() {
    if (g_controller == this) g_controller = nullptr;
    if (webview) release(webview);
    for (auto& r : gotFocusHandlers) release(r.handler);
    for (auto& r : lostFocusHandlers) release(r.handler);
    for (auto& r : acceleratorHandlers) release(r.handler);
}

struct Environment : Object {};

bool matchesFilter(const WebView* view, const std::wstring& uri) {
    for (const auto& filter : view->filters) {
        const std::wstring prefix = filter.substr(0, filter.size() - 1);  // "http://ipc.*" -> "http://ipc."
        if (filter.size() > 1 && filter.back() == L'*' && uri.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

void pageRequests(WebView* view, const std::wstring& method, const std::wstring& uri, HeaderList headers = {},
                  std::string body = {}) {
    log("page request " + utf8(method) + " " + utf8(uri) + (matchesFilter(view, uri) ? " caught" : " not-caught"));
    if (!matchesFilter(view, uri)) return;
    auto* request = make<Request>(requestTable().slots, {&iid::WebResourceRequest}, "request");
    request->uri = uri;
    request->method = method;
    request->headers = std::move(headers);
    request->body = std::move(body);
    auto* args = make<ResourceArgs>(resourceArgsTable().slots, {&iid::WebResourceRequestedEventArgs, &iid::WebResourceRequestedEventArgs2}, "args");
    args->request = request;
    raise(view->resourceHandlers, static_cast<void*>(view), static_cast<void*>(args));
    if (!args->deferred) logResponse(args);
    release(args);
}

// The main frame commits a new document at `uri` (or, `fails`, the engine's
// error page under it); the host hears of it (ContentLoading), then of the
// navigation's end. `announceOnly`: the document was committed already.
void commitDocument(WebView* view, const std::string& uri, bool fails, bool announceOnly, const char* note = "") {
    if (!announceOnly) {
        view->source = utf16(uri);
        ++g_documents;
        log((fails ? "engine error page at " : "page commits ") + uri + note);
    }
    const UINT64 navigation = ++view->navigations;
    auto* loading = make<LoadingArgs>(loadingArgsTable().slots, {&iid::ContentLoadingEventArgs}, "loading");
    loading->errorPage = fails ? TRUE : FALSE;
    loading->navigation = navigation;
    raise(view->loadingHandlers, static_cast<void*>(view), static_cast<void*>(loading));
    release(loading);
    auto* completed = make<CompletedArgs>(completedArgsTable().slots, {&iid::NavigationCompletedEventArgs}, "completed");
    completed->success = fails ? FALSE : TRUE;
    completed->navigation = navigation;
    raise(view->completedHandlers, static_cast<void*>(view), static_cast<void*>(completed));
    release(completed);
}

// The browser process exits: the runtime closes the web view and its
// controller by itself (the engine's window goes with them).
void browserProcessExits(WebView* view) {
    log("the browser process exits");
    view->gone = true;
    if (view->engineDrops) {
        RevokeDragDrop(view->content);
        view->engineDrops->Release();
        view->engineDrops = nullptr;
    }
    if (view->content) {
        DestroyWindow(view->content);
        view->content = nullptr;
    }
}

std::string windowClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return utf8(std::wstring_view(name));
}

std::string windowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return utf8(std::wstring_view(text));
}

// Runs the host's messages until `done()` (at most 60 s); false when it
// never came or the program ends.
template <class Done>
bool serveUntil(Done done) {
    const DWORD end = GetTickCount() + 60000;
    MSG msg;
    while (!done() && static_cast<LONG>(end - GetTickCount()) > 0) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return done();
}

void playScenario(WebView* first) {
    WebView* view = first;  // the web view the lines play on (one reference when not `first`)
    for (const std::string& written : g_scenario) {
        const std::string line = substitute(written);
        const auto space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (word == "request") {
            // request METHOD URL | Name: value | ... || body
            std::string head = rest, body;
            if (const auto at = rest.find(" || "); at != std::string::npos) {
                head = rest.substr(0, at);
                body = rest.substr(at + 4);
            }
            std::vector<std::string> parts;
            for (std::size_t from = 0;;) {
                const auto bar = head.find(" | ", from);
                parts.push_back(head.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
                if (bar == std::string::npos) break;
                from = bar + 3;
            }
            const auto gap = parts[0].find(' ');
            HeaderList headers;
            for (std::size_t i = 1; i < parts.size(); ++i) {
                const auto colon = parts[i].find(": ");
                headers.emplace_back(utf16(parts[i].substr(0, colon)), utf16(parts[i].substr(colon + 2)));
            }
            pageRequests(view, utf16(parts[0].substr(0, gap)), utf16(parts[0].substr(gap + 1)), std::move(headers),
                         std::move(body));
        } else if (word == "message") {
            const auto gap = rest.find(' ');
            auto* args = make<MessageArgs>(messageArgsTable().slots, {&iid::WebMessageReceivedEventArgs}, "message");
            args->source = utf16(rest.substr(0, gap));
            args->text = utf16(rest.substr(gap + 1));
            log("page posts " + rest);
            raise(view->messageHandlers, static_cast<void*>(view), static_cast<void*>(args));
            release(args);
        } else if (word == "new-window") {
            auto* args = make<NewWindowArgs>(newWindowArgsTable().slots, {&iid::NewWindowRequestedEventArgs},
                                             "new-window");
            args->uri = utf16(rest);
            raise(view->newWindowHandlers, static_cast<void*>(view), static_cast<void*>(args));
            log("new-window handled=" + boolText(args->handled));
            release(args);
        } else if (word == "wait" || word == "await") {
            // await: until a script the host ran holds `rest`; 60 s at most.
            const bool awaiting = word == "await";
            auto seen = [&] {
                if (!awaiting) return false;
                for (const auto& script : g_executed)
                    if (script.find(rest) != std::string::npos) return true;
                return false;
            };
            const DWORD limit = awaiting ? 60000u : static_cast<DWORD>(std::strtoul(rest.c_str(), nullptr, 10));
            const DWORD end = GetTickCount() + limit;
            MSG msg;
            bool quit = false;
            while (!quit && !seen() && static_cast<LONG>(end - GetTickCount()) > 0) {
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    if (msg.message == WM_QUIT) {
                        // The program ends: the quit belongs to its own loop.
                        PostQuitMessage(static_cast<int>(msg.wParam));
                        quit = true;
                        break;
                    }
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                if (!quit) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
            if (quit) {
                log("the program ends");
                break;
            }
            if (awaiting && !seen()) log("await gave up: " + rest);
        } else if (word == "commit-unannounced") {
            view->source = utf16(rest);
            ++g_documents;
            log("page commits " + rest + " (the host not told)");
        } else if (word == "content-loading" || word == "navigation-fails" || word == "announce-loading") {
            // content-loading URL: the main frame commits a new document at
            // URL. navigation-fails URL: a navigation to URL fails; as the
            // engine does, its own error page is committed under URL, then
            // the navigation completes without success. announce-loading:
            // the host hears of the document committed unannounced.
            commitDocument(view, rest, word == "navigation-fails", word == "announce-loading");
        } else if (word == "process-failed") {
            const int kind = static_cast<int>(std::strtol(rest.c_str(), nullptr, 10));
            if (kind == standin::kBrowserProcessExited) browserProcessExits(view);
            log("process failed kind=" + std::to_string(kind));
            auto* args = make<FailedArgs>(failedArgsTable().slots,
                                          {&iid::ProcessFailedEventArgs, &iid::ProcessFailedEventArgs2}, "failed-args");
            args->kind = kind;
            raise(view->failedHandlers, static_cast<void*>(view), static_cast<void*>(args));
            release(args);
        } else if (word == "await-new-webview") {
            auto newer = [view] { return g_controller && g_controller->webview != view && g_controller->webview->navigated; };
            if (!serveUntil(newer)) {
                log("await gave up: a new web view");
                continue;
            }
            WebView* next = g_controller->webview;
            addRef(next);
            if (view != first) release(view);
            view = next;
            log("the scenario goes on in the new web view");
        } else if (word == "fail-controllers") {
            g_failControllers = static_cast<int>(std::strtol(rest.c_str(), nullptr, 10));
            log("the next " + rest + " controller creations fail");
        } else if (word == "await-host-text") {
            auto shown = [&rest] {
                if (!g_hostWindow || !IsWindow(g_hostWindow)) return false;
                for (HWND child = GetWindow(g_hostWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                    if (windowText(child).find(rest) != std::string::npos) return true;
                return false;
            };
            if (!serveUntil(shown)) log("await gave up: " + rest);
        } else if (word == "show-host-window") {
            HWND host = g_hostWindow;
            if (!host || !IsWindow(host)) {
                log("host window gone");
                continue;
            }
            log("host window in top-level titled " + windowText(GetAncestor(host, GA_ROOT)));
            for (HWND child = GetWindow(host, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                log("host window child class=" + windowClassOf(child) + " visible=" + boolText(IsWindowVisible(child)) +
                    " text=" + windowText(child));
        } else if (word == "drop" || word == "drag-text") {
            // drop X Y PATH | PATH ...   drag-text X Y TEXT
            char* end = nullptr;
            const long x = std::strtol(rest.c_str(), &end, 10);
            const long y = std::strtol(end, &end, 10);
            std::string what = end && *end == ' ' ? std::string(end + 1) : std::string();
            std::vector<std::wstring> files;
            std::wstring text;
            if (word == "drop") {
                for (std::size_t from = 0;;) {
                    const auto bar = what.find(" | ", from);
                    files.push_back(utf16(what.substr(from, bar == std::string::npos ? std::string::npos : bar - from)));
                    if (bar == std::string::npos) break;
                    from = bar + 3;
                }
            } else {
                text = utf16(what);
            }
            log("page gets a " + std::string(word == "drop" ? "file" : "text") + " drag at " + std::to_string(x) + "," +
                std::to_string(y));
            auto* object = new DraggedObject(std::move(files), std::move(text));
            if (view->content) dragOnto(view->content, static_cast<int>(x), static_cast<int>(y), object);
            log("dragged object read " + std::to_string(object->reads()) + " times");
            object->Release();
        } else if (word == "focus") {
            // focus in|out: the web view gains or loses the keyboard focus.
            log("web view focus " + rest);
            if (g_controller)
                raise(rest == "in" ? g_controller->gotFocusHandlers : g_controller->lostFocusHandlers,
                      static_cast<void*>(g_controller), static_cast<void*>(nullptr));
        } else if (word == "fullscreen") {
            // fullscreen on|off: an element of the page takes or gives up the screen.
            log("page fullscreen " + rest);
            view->fullscreen = rest == "on";
            raise(view->fullscreenHandlers, static_cast<void*>(view), static_cast<void*>(nullptr));
        } else if (word == "resize-window" || word == "move-window") {
            // resize-window W H / move-window X Y: the user resizes or moves
            // the top-level window (its outer frame).
            char* end = nullptr;
            const long a = std::strtol(rest.c_str(), &end, 10);
            const long b = std::strtol(end, &end, 10);
            log("the user " + std::string(word == "resize-window" ? "resizes" : "moves") + " the window to " +
                std::to_string(a) + "," + std::to_string(b));
            if (view->content) {
                HWND top = GetAncestor(view->content, GA_ROOT);
                if (word == "resize-window")
                    SetWindowPos(top, nullptr, 0, 0, static_cast<int>(a), static_cast<int>(b),
                                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                else
                    SetWindowPos(top, nullptr, static_cast<int>(a), static_cast<int>(b), 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                RECT client{};
                GetClientRect(top, &client);
                log("window client " + std::to_string(client.right) + "x" + std::to_string(client.bottom));
            }
        } else if (word == "key") {
            // key VK [ctrl] [shift] [alt]: the key goes down while the page
            // has the keyboard focus. The engine's window has the focus, so
            // the host's loop never sees the key: the engine offers it to
            // the AcceleratorKeyPressed handlers, with the modifiers held in
            // the keyboard state as the host reads them (GetKeyState).
            const UINT key = static_cast<UINT>(std::strtoul(rest.c_str(), nullptr, 10));
            const std::string words = " " + rest + " ";
            const bool ctrl = words.find(" ctrl ") != std::string::npos;
            const bool shift = words.find(" shift ") != std::string::npos;
            const bool alt = words.find(" alt ") != std::string::npos;
            log("the user presses " + rest);
            if (!g_controller) {
                log("key without a web view");
                continue;
            }
            auto* args = make<KeyArgs>(keyArgsTable().slots, {&iid::AcceleratorKeyPressedEventArgs}, "key-args");
            args->kind = alt ? standin::kSystemKeyDown : standin::kKeyDown;
            args->key = key;
            const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
            args->lParam = static_cast<INT>(1u | (scan << 16) | (alt ? 1u << 29 : 0u));
            args->status = {1, scan, FALSE, alt, FALSE, FALSE};
            BYTE saved[256] = {};
            GetKeyboardState(saved);
            BYTE held[256];
            std::memcpy(held, saved, sizeof held);
            auto hold = [&](int k, bool down) { held[k] = down ? 0x80 : 0; };
            hold(VK_CONTROL, ctrl);
            hold(VK_LCONTROL, ctrl);
            hold(VK_SHIFT, shift);
            hold(VK_LSHIFT, shift);
            hold(VK_MENU, alt);
            hold(VK_LMENU, alt);
            held[key & 0xff] = 0x80;
            SetKeyboardState(held);
            raise(g_controller->acceleratorHandlers, static_cast<void*>(g_controller), static_cast<void*>(args));
            SetKeyboardState(saved);
            log("accelerator vk=" + std::to_string(key) + " handled=" + boolText(args->handled));
            release(args);
        } else if (word == "close-window") {
            // The user closes the top-level window (its close box).
            log("the user closes the window");
            if (view->content) PostMessageW(GetAncestor(view->content, GA_ROOT), WM_CLOSE, 0, 0);
        } else if (word == "close") {
            log("page closes itself");
            raise(view->closeHandlers, static_cast<void*>(view), static_cast<void*>(nullptr));
        }
    }
    if (view != first) release(view);
    log("scenario done");
}

const Table<125>& webviewTable() {
    static Table<125> t = [] {
        Table<125> t;
        t.set(3, +[](WebView*, Settings** out) -> HRESULT {
            if (scenarioHas("settings-fail")) {
                log("settings fail");
                *out = nullptr;
                return E_FAIL;
            }
            *out = make<Settings>(settingsTable().slots,
                                  answers({&iid::Settings, &iid::Settings2, &iid::Settings3, &iid::Settings4,
                                           &iid::Settings5, &iid::Settings6, &iid::Settings7, &iid::Settings8,
                                           &iid::Settings9}),
                                  "settings");
            return S_OK;
        });
        t.set(4, +[](WebView* self, LPWSTR* out) { return taskString(self->source, out); });
        t.set(5, +[](WebView* self, LPCWSTR uri) -> HRESULT {
            if (closedCall(self, "Navigate")) return kClosedError;
            log("navigate " + utf8(uri));
            self->source = uri ? uri : L"";
            if (!self->navigated) {
                self->navigated = true;
                addRef(self);
                if (!g_scenarioStarted) {
                    g_scenarioStarted = true;
                    later([self] {
                        pageRequests(self, L"GET", self->source);
                        playScenario(self);
                        release(self);
                    });
                } else {
                    // A web view made after the first (its browser process
                    // exited): its page is a new document.
                    later([self] {
                        pageRequests(self, L"GET", self->source);
                        commitDocument(self, utf8(self->source), false, false, " (a new web view)");
                        release(self);
                    });
                }
            }
            return S_OK;
        });
        t.set(6, +[](WebView*, LPCWSTR) -> HRESULT {
            log("navigate-to-string");
            return S_OK;
        });
        t.set(7, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->otherHandlers, "NavigationStarting", iid::NavigationStartingEventHandler, handler, token);
        });
        t.set(9, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->loadingHandlers, "ContentLoading", iid::ContentLoadingEventHandler, handler, token);
        });
        t.set(15, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->completedHandlers, "NavigationCompleted", iid::NavigationCompletedEventHandler, handler, token);
        });
        t.set(25, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->failedHandlers, "ProcessFailed", iid::ProcessFailedEventHandler, handler, token);
        });
        t.set(26, +[](WebView* self, Token token) -> HRESULT {
            if (closedCall(self, "remove_ProcessFailed")) return kClosedError;
            return removeHandler(self->failedHandlers, "ProcessFailed", token);
        });
        t.set(27, +[](WebView*, LPCWSTR script, void* handler) -> HRESULT {
            log("script " + utf8(script));
            noteScript(utf8(script));
            Completion done;
            if (handler && !takeCompletion(handler, iid::AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                           "AddScriptToExecuteOnDocumentCreatedCompleted", done))
                return E_NOINTERFACE;
            if (done.handler) later([done] { complete(done, S_OK, L"script-id"); });
            return S_OK;
        });
        t.set(29, +[](WebView* self, LPCWSTR script, void* handler) -> HRESULT {
            const std::string text = utf8(script);
            if (closedCall(self, ("ExecuteScript of " + text.substr(0, 120)).c_str())) return kClosedError;
            if (const auto runs = pageRuns(text)) {
                log("execute " + *runs);
                noteExecuted(*runs);
            } else {
                log("page runs nothing of a script for another document: " + text.substr(0, 200));
            }
            Completion done;
            if (handler && !takeCompletion(handler, iid::ExecuteScriptCompletedHandler, "ExecuteScriptCompleted", done))
                return E_NOINTERFACE;
            if (done.handler) later([done] { complete(done, S_OK, L"null"); });
            return S_OK;
        });
        t.set(34, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->messageHandlers, "WebMessageReceived", iid::WebMessageReceivedEventHandler, handler, token);
        });
        t.set(44, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->newWindowHandlers, "NewWindowRequested", iid::NewWindowRequestedEventHandler, handler, token);
        });
        t.set(46, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->otherHandlers, "DocumentTitleChanged", iid::DocumentTitleChangedEventHandler, handler, token);
        });
        t.set(52, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->fullscreenHandlers, "ContainsFullScreenElementChanged", iid::ContainsFullScreenElementChangedEventHandler, handler, token);
        });
        t.set(54, +[](WebView* self, BOOL* out) -> HRESULT {
            *out = self->fullscreen;
            return S_OK;
        });
        t.set(55, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->resourceHandlers, "WebResourceRequested", iid::WebResourceRequestedEventHandler, handler, token);
        });
        t.set(57, +[](WebView* self, LPCWSTR uri, int context) -> HRESULT {
            log("filter " + utf8(uri) + " context=" + std::to_string(context));
            self->filters.push_back(uri ? uri : L"");
            return S_OK;
        });
        t.set(59, +[](WebView* self, void* handler, Token* token) {
            return addHandler(self->closeHandlers, "WindowCloseRequested", iid::WindowCloseRequestedEventHandler, handler, token);
        });
        t.set(105, +[](WebView*, Profile** out) -> HRESULT {
            *out = make<Profile>(profileTable().slots, answers({&iid::Profile, &iid::Profile2}), "profile");
            return S_OK;
        });
        t.set(123, +[](WebView* self, LPCWSTR uri, int context, unsigned kinds) -> HRESULT {
            log("filter " + utf8(uri) + " context=" + std::to_string(context) + " sources=" + std::to_string(kinds));
            self->filters.push_back(uri ? uri : L"");
            return S_OK;
        });
        t.withhold(105, 124);
        return t;
    }();
    return t;
}

WebView* makeWebView(Environment* environment) {
    auto* view = make<WebView>(webviewTable().slots,
                               answers({&iid::WebView, &iid::WebView_2, &iid::WebView_3, &iid::WebView_4,
                                        &iid::WebView_5, &iid::WebView_6, &iid::WebView_7, &iid::WebView_8,
                                        &iid::WebView_9, &iid::WebView_10, &iid::WebView_11, &iid::WebView_12,
                                        &iid::WebView_13, &iid::WebView_14, &iid::WebView_15, &iid::WebView_16,
                                        &iid::WebView_17, &iid::WebView_18, &iid::WebView_19, &iid::WebView_20,
                                        &iid::WebView_21, &iid::WebView_22}),
                               "webview");
    view->environment = environment;
    return view;
}

const Table<38>& controllerTable() {
    static Table<38> t = [] {
        Table<38> t;
        t.set(4, +[](Controller* self, BOOL visible) -> HRESULT {
            if (closedCall(self->webview, "controller put_IsVisible")) return kClosedError;
            log("controller IsVisible=" + boolText(visible));
            return S_OK;
        });
        t.set(6, +[](Controller* self, RECT bounds) -> HRESULT {
            if (closedCall(self->webview, "controller put_Bounds")) return kClosedError;
            log("controller Bounds=" + std::to_string(bounds.right - bounds.left) + "x" +
                std::to_string(bounds.bottom - bounds.top));
            if (self->webview->content)
                SetWindowPos(self->webview->content, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                             bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
            return S_OK;
        });
        t.set(8, +[](Controller*, double zoom) -> HRESULT {
            log("controller ZoomFactor=" + std::to_string(zoom));
            return S_OK;
        });
        t.set(12, +[](Controller* self, int reason) -> HRESULT {
            if (closedCall(self->webview, "controller MoveFocus")) return kClosedError;
            log("controller MoveFocus=" + std::to_string(reason));
            return S_OK;
        });
        t.set(15, +[](Controller* self, void* handler, Token* token) {
            return addHandler(self->gotFocusHandlers, "GotFocus", iid::FocusChangedEventHandler, handler, token);
        });
        t.set(17, +[](Controller* self, void* handler, Token* token) {
            return addHandler(self->lostFocusHandlers, "LostFocus", iid::FocusChangedEventHandler, handler, token);
        });
        t.set(19, +[](Controller* self, void* handler, Token* token) {
            return addHandler(self->acceleratorHandlers, "AcceleratorKeyPressed",
                              iid::AcceleratorKeyPressedEventHandler, handler, token);
        });
        t.set(20, +[](Controller* self, Token token) {
            return removeHandler(self->acceleratorHandlers, "AcceleratorKeyPressed", token);
        });
        t.set(23, +[](Controller* self) -> HRESULT {
            if (closedCall(self->webview, "controller NotifyParentWindowPositionChanged")) return kClosedError;
            log("controller NotifyParentWindowPositionChanged");
            return S_OK;
        });
        t.set(24, +[](Controller* self) -> HRESULT {
            if (self->closed || closedCall(self->webview, "controller Close")) return kClosedError;
            log("controller Close");
            self->closed = true;
            WebView* view = self->webview;
            if (view->engineDrops) {
                RevokeDragDrop(view->content);
                view->engineDrops->Release();
                view->engineDrops = nullptr;
            }
            if (view->content) {
                // The host revokes its drop target before the engine's window
                // goes: one still registered here would be left behind.
                auto* probe = new EngineDropTarget();
                const HRESULT taken = RegisterDragDrop(view->content, probe);
                if (taken == DRAGDROP_E_ALREADYREGISTERED) log("ERROR a drop target outlives the web view");
                if (SUCCEEDED(taken)) RevokeDragDrop(view->content);
                probe->Release();
                DestroyWindow(view->content);
                view->content = nullptr;
            }
            return S_OK;
        });
        t.set(25, +[](Controller* self, WebView** out) -> HRESULT {
            addRef(self->webview);
            *out = self->webview;
            return S_OK;
        });
        t.set(27, +[](Controller*, Color color) -> HRESULT {
            log("controller DefaultBackgroundColor=" + std::to_string(color.A) + "," + std::to_string(color.R) + "," +
                std::to_string(color.G) + "," + std::to_string(color.B));
            return S_OK;
        });
        t.set(37, +[](Controller* self, BOOL allow) -> HRESULT {
            log("controller AllowExternalDrop=" + boolText(allow));
            WebView* view = self->webview;
            if (!allow && view->engineDrops) {
                RevokeDragDrop(view->content);
                view->engineDrops->Release();
                view->engineDrops = nullptr;
            } else if (allow && !view->engineDrops && view->content) {
                view->engineDrops = new EngineDropTarget();
                if (FAILED(RegisterDragDrop(view->content, view->engineDrops))) log("ERROR the engine's drop target");
            }
            return S_OK;
        });
        t.withhold(36, 37);
        return t;
    }();
    return t;
}

struct ControllerOptions : Object {};
const Table<11>& controllerOptionsTable() {
    static Table<11> t = [] {
        Table<11> t;
        t.set(6, +[](ControllerOptions*, BOOL value) -> HRESULT {
            log("controller-options IsInPrivateModeEnabled=" + boolText(value));
            return S_OK;
        });
        t.set(10, +[](ControllerOptions*, Color color) -> HRESULT {
            log("controller-options DefaultBackgroundColor=" + std::to_string(color.A) + "," + std::to_string(color.R) +
                "," + std::to_string(color.G) + "," + std::to_string(color.B));
            return S_OK;
        });
        return t;
    }();
    return t;
}

HRESULT createController(Environment* self, HWND parent, void* handler, bool withOptions) {
    if (!handler) return E_POINTER;
    log(std::string("controller create") + (withOptions ? " with-options" : "") + " parent-class=" +
        windowClassOf(parent) + " parent-is-child=" + boolText((GetWindowLongPtrW(parent, GWL_STYLE) & WS_CHILD) != 0));
    Completion done;
    if (!takeCompletion(handler, iid::CreateControllerCompletedHandler, "CreateCoreWebView2ControllerCompleted", done))
        return E_NOINTERFACE;
    const bool failing = g_failControllers > 0;
    if (failing) --g_failControllers;
    auto finish = [self, done, parent, failing] {
        if (failing) {
            log("controller create fails");
            complete(done, E_FAIL, static_cast<void*>(nullptr));
            return;
        }
        if (!IsWindow(parent)) {
            // Nothing to put the engine's window into.
            log("controller create fails: the parent window is gone");
            complete(done, HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), static_cast<void*>(nullptr));
            return;
        }
        auto* controller = make<Controller>(
            controllerTable().slots,
            answers({&iid::Controller, &iid::Controller2, &iid::Controller3, &iid::Controller4}), "controller");
        controller->webview = makeWebView(self);
        // The engine's own window fills the host window; external drops are
        // the engine's until the host says otherwise.
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PeloStandInEngine";
        RegisterClassW(&wc);
        RECT client{};
        GetClientRect(parent, &client);
        WebView* view = controller->webview;
        view->content = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                        client.bottom, parent, nullptr, wc.hInstance, nullptr);
        view->engineDrops = new EngineDropTarget();
        if (!view->content || FAILED(RegisterDragDrop(view->content, view->engineDrops)))
            log("ERROR the engine's window or its drop target");
        g_controller = controller;
        g_hostWindow = parent;
        char made[160];
        std::snprintf(made, sizeof made, "controller made in window %p of top-level %p", static_cast<void*>(parent),
                      static_cast<void*>(GetAncestor(parent, GA_ROOT)));
        log(made);
        complete(done, S_OK, static_cast<void*>(controller));
        release(controller);
    };
    if (scenarioHas("close-during-create")) {
        // The user closes the window while the engine starts: the close
        // comes first, the controller half a second later.
        log("the user closes the window while the controller is made");
        PostMessageW(GetAncestor(parent, GA_ROOT), WM_CLOSE, 0, 0);
        laterAfter(500, finish);
    } else {
        later(finish);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE makeResponse(Environment*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                       Response** out) {
    auto* response = make<Response>(responseTable().slots, {&iid::WebResourceResponse}, "response");
    if (content) content->AddRef();
    response->content = content;
    response->status = status;
    response->reason = reason ? reason : L"";
    response->headers = headers ? headers : L"";
    *out = response;
    return S_OK;
}

const Table<23>& environmentTable() {
    static Table<23> t = [] {
        Table<23> t;
        t.set(3, +[](Environment* self, HWND parent, void* handler) {
            return createController(self, parent, handler, false);
        });
        t.set(4, &makeResponse);
        t.set(5, +[](Environment*, LPWSTR* out) { return taskString(L"130.0.1.0", out); });
        t.set(20, +[](Environment*, ControllerOptions** out) -> HRESULT {
            const std::string how = switchValue("controller-options");
            if (how == "fail") {
                log("controller-options fails");
                *out = nullptr;
                return E_FAIL;
            }
            if (how == "null") {
                log("controller-options none");
                *out = nullptr;
                return S_OK;
            }
            *out = make<ControllerOptions>(controllerOptionsTable().slots,
                                           {&iid::ControllerOptions, &iid::ControllerOptions2,
                                            &iid::ControllerOptions3},
                                           "controller-options");
            return S_OK;
        });
        t.set(21, +[](Environment* self, HWND parent, ControllerOptions*, void* handler) {
            return createController(self, parent, handler, true);
        });
        t.withhold(20, 22);
        return t;
    }();
    return t;
}

// The app's options object: read through its own tables.
void logOptions(IUnknown* options) {
    if (!options) {
        log("options none");
        return;
    }
    void* o1 = nullptr;
    if (SUCCEEDED(options->QueryInterface(iid::EnvironmentOptions, &o1)) && o1) {
        LPWSTR text = nullptr;
        callSlot<HRESULT>(o1, 3, &text);
        log("options AdditionalBrowserArguments=" + utf8(text));
        CoTaskMemFree(text);
        text = nullptr;
        callSlot<HRESULT>(o1, 5, &text);
        log("options Language=" + utf8(text));
        CoTaskMemFree(text);
        release(o1);
    } else {
        log("options without ICoreWebView2EnvironmentOptions");
    }
    void* o6 = nullptr;
    if (SUCCEEDED(options->QueryInterface(iid::EnvironmentOptions6, &o6)) && o6) {
        BOOL on = TRUE;
        callSlot<HRESULT>(o6, 3, &on);
        log("options AreBrowserExtensionsEnabled=" + boolText(on));
        release(o6);
    }
    void* o8 = nullptr;
    if (SUCCEEDED(options->QueryInterface(iid::EnvironmentOptions8, &o8)) && o8) {
        int style = -1;
        callSlot<HRESULT>(o8, 3, &style);
        log("options ScrollBarStyle=" + std::to_string(style));
        release(o8);
    }
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL checkRunningInstance, int runtimeKind, PCWSTR userDataFolder, IUnknown* options, void* handler) {
    // The environment and every object made from it belong to this thread.
    g_uiThread = GetCurrentThreadId();
    if (!g_queueWindow) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = queueProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PeloStandInQueue";
        RegisterClassW(&wc);
        g_queueWindow = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const bool sta = SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
    log("environment check=" + boolText(checkRunningInstance) + " kind=" + std::to_string(runtimeKind) +
        " userDataFolder=" + utf8(userDataFolder) + " sta=" + boolText(sta));
    logOptions(options);
    if (g_oldRuntime) log("runtime old: no Environment10, ICoreWebView2_13 and later, Controller4, Settings9, Profile2");
    if (!handler) return E_POINTER;
    Completion done;
    if (!takeCompletion(handler, iid::CreateEnvironmentCompletedHandler, "CreateCoreWebView2EnvironmentCompleted", done))
        return E_NOINTERFACE;
    const bool failing = scenarioHas("fail-environment");
    later([done, failing] {
        if (failing) {
            log("environment fails");
            complete(done, E_FAIL, static_cast<void*>(nullptr));
        } else {
            auto* environment = make<Environment>(
                environmentTable().slots,
                answers({&iid::Environment, &iid::Environment2, &iid::Environment3, &iid::Environment4,
                         &iid::Environment5, &iid::Environment6, &iid::Environment7, &iid::Environment8,
                         &iid::Environment9, &iid::Environment10}),
                "environment");
            complete(done, S_OK, static_cast<void*>(environment));
            release(environment);
        }
    });
    return S_OK;
}

// COM's rule: the client may be unloaded once none of its objects lives and
// nothing of it is still to run.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    const bool idle = g_liveObjects == 0 && g_queue.empty() && g_timers.empty();
    log(std::string("DllCanUnloadNow ") + (idle ? "S_OK" : "S_FALSE"));
    return idle ? S_OK : S_FALSE;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && !reserved) {
        // FreeLibrary, not the end of the process.
        log("unloaded");
        if (g_liveObjects != 0 || !g_queue.empty() || !g_timers.empty())
            log("ERROR the client was unloaded while its objects live");
    }
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(instance, path, MAX_PATH);
        std::wstring folder(path);
        folder.resize(folder.find_last_of(L'\\'));
        // The DLL lives in <runtime>\EBWebView\x64: the log and the scenario
        // are in <runtime>.
        for (int up = 0; up < 2; ++up) folder.resize(folder.find_last_of(L'\\'));
        g_folder = folder;
        loadScenario();
        g_oldRuntime = scenarioHas("old-runtime");
    }
    return TRUE;
}
