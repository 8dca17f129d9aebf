#include "host/win32/win32_webview.hpp"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "context/window_settings.hpp"
#include "host/common/body_reader.hpp"
#include "host/webview2/process_failure.hpp"
#include "host/webview2/runtime_detection.hpp"
#include "host/webview2/webview2_records.hpp"
#include "host/common/webview_options.hpp"
#include "host/win32/webview2_abi.hpp"
#include "host/win32/webview2_com.hpp"
#include "host/win32/webview2_loader.hpp"
#include "host/win32/win32_file_drop.hpp"
#include "host/win32/win32_webview_runtime.hpp"

namespace pelo::host::win32 {

namespace {

using namespace wv2;

constexpr const wchar_t* kHostClass = L"PeloWebViewHost";

// The profile contexts of the process, with the environment each one's web
// views share. Made once and never destroyed: no runtime object is let go
// after the program's end.
struct ProfileTable {
    std::mutex lock;
    webview2::ProfileContexts contexts;
    std::vector<std::pair<webview2::ProfileContexts::Folder, Ref<Environment>>> environments;

    Ref<Environment> environmentOf(const webview2::ProfileContexts::Folder& folder) {
        for (const auto& [key, environment] : environments)
            if (key == folder) return environment;
        return {};
    }
};
ProfileTable& profiles() {
    static auto* table = new ProfileTable;
    return *table;
}
constexpr UINT kRunQueued = WM_APP + 20;  // work queued for the UI thread is waiting
constexpr UINT_PTR kParentWatch = 0x50454C4F;

// One caught request waiting for its response. Held by its web view's state
// on the UI thread only: the runtime's objects are single-threaded, so they
// are completed and let go there, whichever thread answers.
struct PendingResponse {
    Ref<WebResourceRequestedEventArgs> args;
    Ref<Deferral> deferral;
    bool done = false;
    PendingResponse() = default;
    PendingResponse(PendingResponse&&) = default;
    PendingResponse& operator=(PendingResponse&&) = default;
    ~PendingResponse() {
        // Unanswered: the runtime goes on without our response.
        if (!done && deferral) deferral->lpVtbl->Complete(deferral.get());
    }
};

// Everything one web view owns. Shared with handlers and with responders
// that other threads may hold; the COM objects are used on the UI thread
// only.
struct State {
    std::string label;
    Win32WindowImpl* window = nullptr;
    HWND parent = nullptr;
    HWND host = nullptr;
    // What the web view was made from, kept to make it again when the
    // runtime's browser process has ended: the window's settings, the
    // profile folder and the options of its environment.
    context::WindowSettings settings;
    std::wstring folder;
    EnvironmentOptionValues environmentValues;
    webview2::ProfileContexts::Folder profileKey;
    Ref<Environment> environment;
    Ref<Controller> controller;
    Ref<WebView> webview;
    WebViewSetup setup;
    std::vector<std::string> schemes;
    // The document shown is the engine's own error page of a failed
    // navigation (known from its commit, or from the failure of the
    // navigation that committed it), and that navigation's id.
    bool errorPage = false;
    std::optional<UINT64> committedNavigation;
    // The engine's address of the last document committed: the new web view
    // made after a browser-process exit loads it.
    std::string lastCommitted;
    // The runtime's web view in use: handlers of an earlier one, which the
    // runtime may still hold, do nothing.
    unsigned generation = 0;
    std::optional<EventRegistrationToken> processFailedToken;
    webview2::ProcessFailures failures;  // browser-process exits, across the web views made
    bool recovering = false;
    HWND message = nullptr;  // the text shown in place of the page that could not be shown again
    // What the seam changed on the runtime's web view since it was made,
    // for a new one: shown or hidden, the zoom, the background colour.
    bool shown = true;
    std::optional<double> zoom;
    std::optional<Color> background;
    bool autoResize = true;
    bool focusOnCreate = true;
    bool live = false;            // the web view was made; its end is reported once
    std::unique_ptr<FileDropTargets> drops;  // the shell takes file drops (dragDropEnabled)
    bool joined = false;  // the web view counts in its profile context
    std::optional<webview2::ProfileContexts::Folder> profileLink;

    ~State() { leaveProfile(); }
    // The web view no longer uses its profile context; the last one to go
    // lets the context and its environment go.
    void leaveProfile() {
        if (!std::exchange(joined, false)) return;
        ProfileTable& table = profiles();
        Ref<Environment> last;  // let go outside the lock
        std::lock_guard guard(table.lock);
        if (!table.contexts.leave(profileLink, label)) return;
        std::erase_if(table.environments, [&](auto& entry) {
            if (entry.first != *profileLink) return false;
            last = std::move(entry.second);
            return true;
        });
    }

    std::mutex lock;  // guards `queue` and `host` against other threads
    std::deque<std::function<void()>> queue;

    // Caught requests by number (UI thread only). A responder on another
    // thread knows only the number.
    std::map<std::uint64_t, PendingResponse> pending;
    std::uint64_t nextPending = 1;

    // Any thread: runs `work` on the UI thread while the web view lives.
    void post(std::function<void()> work) {
        std::lock_guard guard(lock);
        if (!host) return;
        queue.push_back(std::move(work));
        PostMessageW(host, kRunQueued, 0, 0);
    }
    void runQueued() {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard guard(lock);
            ready.swap(queue);
        }
        for (auto& work : ready) work();
    }
    void fitToParent() {
        if (!host || !parent) return;
        RECT client{};
        GetClientRect(parent, &client);
        SetWindowPos(host, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        fitController();
    }
    void fitController() {
        if (!controller || !host) return;
        RECT bounds{};
        GetClientRect(host, &bounds);
        controller->lpVtbl->put_Bounds(controller.get(), bounds);
    }
    void moveFocusIn() {
        if (controller) controller->lpVtbl->MoveFocus(controller.get(), kMoveFocusProgrammatic);
    }
    // The page closed itself, or the seam closes the web view: only the
    // web view goes, the top-level window stays.
    void closeWebView() {
        if (parent) RemoveWindowSubclass(parent, parentWatch, kParentWatch);
        parent = nullptr;
        releaseEngine();
        environment = Ref<Environment>();
        message = nullptr;  // goes with the host window
        HWND gone = nullptr;
        std::deque<std::function<void()>> dropped;  // let go after the lock
        {
            std::lock_guard guard(lock);
            gone = host;
            host = nullptr;
            dropped.swap(queue);
        }
        if (gone) {
            SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
            DestroyWindow(gone);
        }
        leaveProfile();
        // What the page left in the shell goes with the web view.
        if (std::exchange(live, false) && setup.onClosed) setup.onClosed(label);
    }

    // Lets go of the runtime's web view and controller; the host window,
    // the profile context and the environment stay. Safe on a web view the
    // runtime has already closed (its browser process ended): what fails
    // then is ignored.
    void releaseEngine() {
        // Unanswered requests are completed while the runtime still holds them.
        std::map<std::uint64_t, PendingResponse> unanswered = std::move(pending);
        pending.clear();
        unanswered.clear();
        drops.reset();  // before the engine's windows go
        ++generation;
        if (webview && processFailedToken)
            webview->lpVtbl->remove_ProcessFailed(webview.get(), *processFailedToken);
        processFailedToken.reset();
        // Close lets go of every other handler of ours.
        if (controller) controller->lpVtbl->Close(controller.get());
        webview = Ref<WebView>();
        controller = Ref<Controller>();
        errorPage = false;
        committedNavigation.reset();
    }

    static LRESULT CALLBACK parentWatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data) {
        auto* self = reinterpret_cast<State*>(data);
        switch (message) {
            case WM_SIZE:
                if (wParam != SIZE_MINIMIZED && self->autoResize) self->fitToParent();
                break;
            case WM_MOVE:
            case WM_MOVING:
                if (self->controller)
                    self->controller->lpVtbl->NotifyParentWindowPositionChanged(self->controller.get());
                break;
            case WM_SETFOCUS:
            case WM_ENTERSIZEMOVE:
                self->moveFocusIn();
                break;
            default:
                break;
        }
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
};

// The message fills the host window but for a margin.
void fitMessage(HWND host, HWND message) {
    RECT client{};
    GetClientRect(host, &client);
    constexpr int kMargin = 16;
    SetWindowPos(message, nullptr, kMargin, kMargin, std::max(0, static_cast<int>(client.right) - 2 * kMargin),
                 std::max(0, static_cast<int>(client.bottom) - 2 * kMargin), SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == kRunQueued && state) {
        state->runQueued();
        return 0;
    }
    if (message == WM_SIZE && state) {
        state->fitController();
        if (state->message) fitMessage(hwnd, state->message);
    }
    // The text shown in place of a page that could not be shown again, on
    // the window's own background.
    if (state && state->message) {
        if (message == WM_ERASEBKGND) {
            RECT client{};
            GetClientRect(hwnd, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_WINDOW));
            return 1;
        }
        if (message == WM_CTLCOLORSTATIC) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
    }
    // The engine added a window: file drops there come to the shell too.
    if (message == WM_PARENTNOTIFY && LOWORD(wParam) == WM_CREATE && state && state->drops)
        state->drops->registerChildren();
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void registerHostClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = hostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHostClass;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassExW(&wc);  // a second registration fails and is ignored
}

// Serves window messages until `done` or the queue reports quit (then the
// quit is put back for the outer loop). False on quit.
template <class Done>
bool pumpUntil(Done done) {
    MSG msg;
    while (!done()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (got == -1) return false;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

std::wstring userLanguage() {
    wchar_t name[32] = {};
    const LANGID language = GetUserDefaultUILanguage();
    if (LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, 32, LOCALE_ALLOW_NEUTRAL_NAMES) == 0) return {};
    return name;
}

Color colorOf(const context::Color& color) {
    const context::Color forced = webviewBackground(color);
    return Color{forced.alpha, forced.red, forced.green, forced.blue};
}

Result<std::wstring> profileFolder(const context::WindowSettings& settings, const std::string& identifier) {
    std::wstring folder;
    if (settings.dataDirectory) {
        folder = webview2AppDataFolder(*settings.dataDirectory);
    } else {
        PWSTR local = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) && local)
            folder = std::wstring(local) + L"\\" + wide(identifier);
        CoTaskMemFree(local);
    }
    // The system's own text of a failure (UTF-16, so a localised message
    // keeps its letters).
    if (!folder.empty())
        if (auto made = createFolders(folder); !made) return std::unexpected(made.error());
    return folder;
}

// A request body; the stream's size, when it tells it, sizes the string up
// front. A read that reports the end (S_FALSE) is the last.
std::string readStream(IStream* stream) {
    if (!stream) return {};
    std::optional<unsigned long long> declared;
    STATSTG stat{};
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) declared = stat.cbSize.QuadPart;
    bool ended = false;
    return readWholeBody(declared, [stream, &ended](char* data, std::size_t room) -> long long {
        if (ended) return 0;
        ULONG got = 0;
        const HRESULT result =
            stream->Read(data, static_cast<ULONG>(std::min<std::size_t>(room, std::size_t{1} << 30)), &got);
        if (FAILED(result)) return -1;
        if (result == S_FALSE) ended = true;
        return got;
    });
}

Headers requestHeaders(WebResourceRequest* request) {
    Headers out;
    Ref<HttpRequestHeaders> headers;
    if (FAILED(request->lpVtbl->get_Headers(request, headers.put())) || !headers) return out;
    Ref<HttpHeadersIterator> it;
    if (FAILED(headers->lpVtbl->GetIterator(headers.get(), it.put())) || !it) return out;
    BOOL has = FALSE;
    while (SUCCEEDED(it->lpVtbl->get_HasCurrentHeader(it.get(), &has)) && has) {
        TaskString name, value;
        if (SUCCEEDED(it->lpVtbl->GetCurrentHeader(it.get(), name.put(), value.put())))
            out.emplace_back(narrow(name.view()), narrow(value.view()));
        BOOL next = FALSE;
        if (FAILED(it->lpVtbl->MoveNext(it.get(), &next)) || !next) break;
    }
    return out;
}

// An asynchronous step of the runtime.
struct Completion {
    bool done = false;
    HRESULT result = E_FAIL;
};

void answer(State& state, PendingResponse& pending, const HttpResponse& response) {
    if (pending.done || !state.environment) return;
    pending.done = true;
    IStream* body = nullptr;
    if (!response.body.empty())
        body = SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                 static_cast<UINT>(response.body.size()));
    const std::wstring reason = wide(webview2::reasonPhrase(response.status));
    const std::wstring headers = wide(webview2::responseHeaderText(response.headers));
    Ref<WebResourceResponse> out;
    if (SUCCEEDED(state.environment->lpVtbl->CreateWebResourceResponse(state.environment.get(), body,
                                                                       response.status, reason.c_str(),
                                                                       headers.c_str(), out.put())))
        pending.args->lpVtbl->put_Response(pending.args.get(), out.get());
    if (body) body->Release();
    pending.deferral->lpVtbl->Complete(pending.deferral.get());
}

HRESULT onResourceRequested(const std::shared_ptr<State>& state, WebResourceRequestedEventArgs* args) {
    Ref<WebResourceRequest> request;
    if (!args || FAILED(args->lpVtbl->get_Request(args, request.put())) || !request) return S_OK;
    TaskString uri, method;
    request->lpVtbl->get_Uri(request.get(), uri.put());
    request->lpVtbl->get_Method(request.get(), method.put());
    const std::string url = narrow(uri.view());
    const auto coreUrl = webview2::coreUrl(url, state->schemes);
    if (!coreUrl) return S_OK;
    const std::string scheme = webview2::schemeOf(url, state->schemes);
    const SchemeHandler* handler = nullptr;
    for (const auto& [name, fn] : state->setup.schemes)
        if (name == scheme) handler = &fn;
    if (!handler || !*handler) return S_OK;

    HttpRequest record;
    record.method = method.empty() ? "GET" : narrow(method.view());
    record.url = *coreUrl;
    record.headers = requestHeaders(request.get());
    IStream* content = nullptr;
    if (SUCCEEDED(request->lpVtbl->get_Content(request.get(), &content)) && content) {
        record.body = readStream(content);
        content->Release();
    }

    PendingResponse caught;
    args->lpVtbl->AddRef(args);
    caught.args = Ref<WebResourceRequestedEventArgs>(args);
    if (FAILED(args->lpVtbl->GetDeferral(args, caught.deferral.put())) || !caught.deferral) return S_OK;
    const std::uint64_t id = state->nextPending++;
    state->pending.emplace(id, std::move(caught));
    // The responder holds no runtime object: the answer, or the news that
    // there will be none, goes to the UI thread by number. A web view closed
    // meanwhile has completed the request itself.
    struct Guard {
        std::weak_ptr<State> state;
        std::uint64_t id = 0;
        bool answered = false;
        ~Guard() {
            if (answered) return;
            if (auto alive = state.lock())
                alive->post([weak = state, id = id] {
                    if (auto s = weak.lock()) s->pending.erase(id);
                });
        }
    };
    auto guard = std::make_shared<Guard>();  // made in place: a copied Guard would report too
    guard->state = state;
    guard->id = id;
    (*handler)(state->label, std::move(record), [guard](HttpResponse response) {
        if (std::exchange(guard->answered, true)) return;
        auto alive = guard->state.lock();
        if (!alive) return;
        alive->post([weak = guard->state, id = guard->id, response = std::move(response)] {
            auto state = weak.lock();
            if (!state) return;
            auto it = state->pending.find(id);
            if (it == state->pending.end()) return;
            answer(*state, it->second, response);
            state->pending.erase(it);
        });
    });
    return S_OK;
}

// The web view of one window, from the WebView2 runtime.
class Win32WebView final : public host::WebView {
public:
    explicit Win32WebView(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~Win32WebView() override { state_->closeWebView(); }

    const std::string& label() const override { return state_->label; }

    void evaluateScript(std::string script) override {
        std::weak_ptr<State> weak = state_;
        state_->post([weak, script = std::move(script)] {
            auto state = weak.lock();
            if (!state || !state->webview) return;
            state->webview->lpVtbl->ExecuteScript(state->webview.get(), wide(script).c_str(), nullptr);
        });
    }

    std::string url() const override {
        if (!state_->webview) return {};
        TaskString source;
        if (FAILED(state_->webview->lpVtbl->get_Source(state_->webview.get(), source.put()))) return {};
        return narrow(source.view());
    }

    Result<PhysicalPosition> position() const override {
        if (!state_->host) return fail("the web view is closed");
        RECT r{};
        GetWindowRect(state_->host, &r);
        MapWindowPoints(HWND_DESKTOP, GetParent(state_->host), reinterpret_cast<POINT*>(&r), 2);
        return PhysicalPosition{r.left, r.top};
    }
    Result<PhysicalSize> size() const override {
        if (!state_->host) return fail("the web view is closed");
        RECT r{};
        GetClientRect(state_->host, &r);
        return PhysicalSize{static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom)};
    }
    Result<void> setPosition(PhysicalPosition at) override {
        if (!state_->host) return fail("the web view is closed");
        SetWindowPos(state_->host, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return {};
    }
    Result<void> setSize(PhysicalSize size) override {
        if (!state_->host) return fail("the web view is closed");
        SetWindowPos(state_->host, nullptr, 0, 0, static_cast<int>(size.width), static_cast<int>(size.height),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        state_->fitController();
        return {};
    }
    Result<void> setAutoResize(bool on) override {
        state_->autoResize = on;
        return {};
    }
    Result<void> setZoom(double factor) override {
        if (!state_->controller) return fail("the web view is closed");
        auto done = check(ctl()->put_ZoomFactor(state_->controller.get(), factor));
        if (done) state_->zoom = factor;
        return done;
    }
    Result<void> setFocus() override {
        if (!state_->controller) return fail("the web view is closed");
        state_->moveFocusIn();
        return {};
    }
    Result<void> show() override { return visible(true); }
    Result<void> hide() override { return visible(false); }
    Result<void> close() override {
        state_->closeWebView();
        return {};
    }
    // The page's own print dialog; the caller does not wait for it.
    Result<void> print() override {
        if (!state_->webview) return fail("the web view is closed");
        evaluateScript("window.print()");
        return {};
    }
    // Clears the data of the web view's profile (every web view that shares
    // it); answers once the runtime reports the end.
    Result<void> clearAllBrowsingData() override {
        if (!state_->webview) return fail("the web view is closed");
        auto* w13 = query<WebView_13>(state_->webview.get(), kIID_WebView_13);
        Ref<WebView_13> hold13(w13);
        Ref<Profile> profile;
        if (w13) w13->lpVtbl->get_Profile(w13, profile.put());
        auto* p2 = query<Profile2>(profile.get(), kIID_Profile2);
        if (!p2) return fail("the web view's runtime cannot clear browsing data");
        Ref<Profile2> hold2(p2);
        auto done = std::make_shared<Completion>();
        auto finished = handler<ClearBrowsingDataCompletedHandler, HRESULT>(
            kIID_ClearBrowsingDataCompletedHandler, [done](HRESULT error) {
                if (!done->done) {
                    done->done = true;
                    done->result = error;
                }
                return S_OK;
            });
        if (auto started = check(p2->lpVtbl->ClearBrowsingDataAll(p2, finished.get())); !started) return started;
        // The web view may close while the runtime works; then nothing waits.
        std::shared_ptr<State> state = state_;
        if (!pumpUntil([&] { return done->done || !state->webview; }))
            return fail("failed to clear browsing data: the event loop ended");
        if (!done->done) return fail("the web view is closed");
        return check(done->result);
    }
    Result<void> setBackgroundColor(const context::Color* color) override {
        auto* second = query<Controller2>(state_->controller.get(), kIID_Controller2);
        if (!second) return fail("the web view's runtime has no background colour");
        Ref<Controller2> hold(second);
        const Color value = color ? colorOf(*color) : Color{255, 255, 255, 255};
        auto done = check(second->lpVtbl->put_DefaultBackgroundColor(second, value));
        if (done) state_->background = value;
        return done;
    }

private:
    const ControllerVtbl* ctl() const { return state_->controller->lpVtbl; }
    Result<void> check(HRESULT result) const {
        if (FAILED(result)) return fail("WebView2 error: " + systemErrorText(static_cast<DWORD>(result)));
        return {};
    }
    Result<void> visible(bool on) {
        if (!state_->controller) return fail("the web view is closed");
        ShowWindow(state_->host, on ? SW_SHOWNA : SW_HIDE);
        state_->shown = on;
        return check(ctl()->put_IsVisible(state_->controller.get(), on ? TRUE : FALSE));
    }

    std::shared_ptr<State> state_;
};

// The page's preferred colour scheme follows the window's theme; a runtime
// without profiles keeps its own.
void setColorScheme(State& state, Theme theme) {
    if (!state.webview) return;
    if (auto* w13 = query<WebView_13>(state.webview.get(), kIID_WebView_13)) {
        Ref<WebView_13> hold(w13);
        Ref<Profile> profile;
        if (SUCCEEDED(w13->lpVtbl->get_Profile(w13, profile.put())) && profile)
            profile->lpVtbl->put_PreferredColorScheme(profile.get(),
                                                      theme == Theme::Dark ? kColorSchemeDark : kColorSchemeLight);
    }
}

// The settings of a new web view, in the order they are applied. A runtime
// that gives no settings object fails the web view's creation.
HRESULT applySettings(State& state, const context::WindowSettings& settings, Theme theme) {
    WebView* webview = state.webview.get();
    setColorScheme(state, theme);
    if (auto* c2 = query<Controller2>(state.controller.get(), kIID_Controller2)) {
        Ref<Controller2> hold(c2);
        if (settings.transparent) {
            if (windowsBuild() >= 9200) c2->lpVtbl->put_DefaultBackgroundColor(c2, Color{0, 0, 0, 0});
        } else if (settings.backgroundColor) {
            c2->lpVtbl->put_DefaultBackgroundColor(c2, colorOf(*settings.backgroundColor));
        }
    }
    Ref<Settings> base;
    if (const HRESULT got = webview->lpVtbl->get_Settings(webview, base.put()); FAILED(got) || !base)
        return FAILED(got) ? got : E_POINTER;
    Settings* s = base.get();
    s->lpVtbl->put_IsStatusBarEnabled(s, FALSE);
    s->lpVtbl->put_AreDefaultContextMenusEnabled(s, TRUE);
    s->lpVtbl->put_IsZoomControlEnabled(s, settings.zoomHotkeysEnabled ? TRUE : FALSE);
    s->lpVtbl->put_AreDevToolsEnabled(s, FALSE);
    s->lpVtbl->put_IsScriptEnabled(s, settings.javascriptDisabled ? FALSE : TRUE);
    if (settings.userAgent) {
        if (auto* s2 = query<Settings2>(s, kIID_Settings2)) {
            Ref<Settings2> hold(s2);
            s2->lpVtbl->put_UserAgent(s2, wide(*settings.userAgent).c_str());
        }
    }
    // Browser accelerator keys stay as they are (on).
    if (auto* s4 = query<Settings4>(s, kIID_Settings4)) {
        Ref<Settings4> hold(s4);
        s4->lpVtbl->put_IsGeneralAutofillEnabled(s4, TRUE);
    }
    if (auto* s5 = query<Settings5>(s, kIID_Settings5)) {
        Ref<Settings5> hold(s5);
        s5->lpVtbl->put_IsPinchZoomEnabled(s5, settings.zoomHotkeysEnabled ? TRUE : FALSE);
    }
    if (auto* s6 = query<Settings6>(s, kIID_Settings6)) {
        Ref<Settings6> hold(s6);
        s6->lpVtbl->put_IsSwipeNavigationEnabled(s6, FALSE);
    }
    if (auto* s9 = query<Settings9>(s, kIID_Settings9)) {
        Ref<Settings9> hold(s9);
        s9->lpVtbl->put_IsNonClientRegionSupportEnabled(s9, TRUE);
    }
    return S_OK;
}

// A handler's hold on its web view's state: none once the state is gone or
// has gone on to a newer runtime web view.
struct StateOfGeneration {
    std::weak_ptr<State> state;
    unsigned generation = 0;
    std::shared_ptr<State> lock() const {
        auto alive = state.lock();
        return alive && alive->generation == generation ? alive : nullptr;
    }
};

void recover(const std::shared_ptr<State>& state, webview2::ProcessFailureStep step);

// The handlers of step "handlers": close, new windows, messages, focus,
// fullscreen, caught requests, failed processes.
HRESULT installHandlers(const std::shared_ptr<State>& state) {
    WebView* webview = state->webview.get();
    const StateOfGeneration weak{state, state->generation};
    EventRegistrationToken token{};
    HRESULT result = S_OK;

    auto close = handler<WindowCloseRequestedHandler, WebView*, IUnknown*>(
        kIID_WindowCloseRequestedHandler, [weak](WebView*, IUnknown*) {
            if (auto state = weak.lock()) {
                state->post([weak] {
                    if (auto s = weak.lock()) s->closeWebView();
                });
            }
            return S_OK;
        });
    if (FAILED(result = webview->lpVtbl->add_WindowCloseRequested(webview, close.get(), &token))) return result;

    // No new-window hook: every request is handled and nothing opens.
    auto newWindow = handler<NewWindowRequestedHandler, WebView*, NewWindowRequestedEventArgs*>(
        kIID_NewWindowRequestedHandler, [](WebView*, NewWindowRequestedEventArgs* args) {
            if (args) args->lpVtbl->put_Handled(args, TRUE);
            return S_OK;
        });
    if (FAILED(result = webview->lpVtbl->add_NewWindowRequested(webview, newWindow.get(), &token))) return result;

    auto message = handler<WebMessageReceivedHandler, WebView*, WebMessageReceivedEventArgs*>(
        kIID_WebMessageReceivedHandler, [weak](WebView*, WebMessageReceivedEventArgs* args) {
            auto state = weak.lock();
            if (!state || !args || !state->setup.onMessage) return S_OK;
            TaskString text, source;
            // Only string messages are calls.
            if (FAILED(args->lpVtbl->TryGetWebMessageAsString(args, text.put())) || text.empty()) return S_OK;
            if (FAILED(args->lpVtbl->get_Source(args, source.put()))) return S_OK;
            std::string page = narrow(source.view());
            // The engine's error page is shown under the failing address;
            // under one of our schemes it is neither the scheme's page nor
            // local, and what it posts is credited to no address of ours.
            if (state->errorPage && webview2::coreUrl(page, state->schemes)) page = "about:blank";
            state->setup.onMessage(state->label, PageMessage{narrow(text.view()), std::move(page)});
            return S_OK;
        });
    if (FAILED(result = webview->lpVtbl->add_WebMessageReceived(webview, message.get(), &token))) return result;

    // A new document: what the previous one left in the shell goes before
    // anything of the new one (its scripts, its messages) arrives.
    auto loading = handler<ContentLoadingHandler, WebView*, ContentLoadingEventArgs*>(
        kIID_ContentLoadingHandler, [weak](WebView* sender, ContentLoadingEventArgs* args) {
            auto state = weak.lock();
            if (!state) return S_OK;
            BOOL errorPage = FALSE;
            UINT64 navigation = 0;
            state->errorPage = args && SUCCEEDED(args->lpVtbl->get_IsErrorPage(args, &errorPage)) && errorPage;
            state->committedNavigation.reset();
            if (args && SUCCEEDED(args->lpVtbl->get_NavigationId(args, &navigation)))
                state->committedNavigation = navigation;
            // The engine may have made its windows by now.
            if (state->drops) state->drops->registerChildren();
            if (!sender || !state->setup.onDocumentCommitted) return S_OK;
            TaskString source;
            std::string url;
            if (SUCCEEDED(sender->lpVtbl->get_Source(sender, source.put()))) url = narrow(source.view());
            state->lastCommitted = url;
            state->setup.onDocumentCommitted(state->label, url);
            return S_OK;
        });
    if (FAILED(result = webview->lpVtbl->add_ContentLoading(webview, loading.get(), &token))) return result;

    // A navigation that failed after committing its document: what was
    // committed is the engine's error page.
    auto completed = handler<NavigationCompletedHandler, WebView*, NavigationCompletedEventArgs*>(
        kIID_NavigationCompletedHandler, [weak](WebView*, NavigationCompletedEventArgs* args) {
            auto state = weak.lock();
            if (!state || !args) return S_OK;
            BOOL success = TRUE;
            UINT64 navigation = 0;
            if (SUCCEEDED(args->lpVtbl->get_IsSuccess(args, &success)) && !success &&
                SUCCEEDED(args->lpVtbl->get_NavigationId(args, &navigation)) && state->committedNavigation == navigation)
                state->errorPage = true;
            return S_OK;
        });
    if (FAILED(result = webview->lpVtbl->add_NavigationCompleted(webview, completed.get(), &token))) return result;

    auto fullscreen = handler<FullScreenChangedHandler, WebView*, IUnknown*>(
        kIID_FullScreenChangedHandler, [weak](WebView* sender, IUnknown*) {
            auto state = weak.lock();
            if (!state || !sender || !state->window) return S_OK;
            BOOL on = FALSE;
            if (SUCCEEDED(sender->lpVtbl->get_ContainsFullScreenElement(sender, &on))) {
                Win32WindowImpl* window = state->window;
                state->post([window, on] { (void)window->setFullscreen(on != FALSE); });
            }
            return S_OK;
        });
    if (FAILED(result = webview->lpVtbl->add_ContainsFullScreenElementChanged(webview, fullscreen.get(), &token)))
        return result;

    auto resource = handler<WebResourceRequestedHandler, WebView*, WebResourceRequestedEventArgs*>(
        kIID_WebResourceRequestedHandler, [weak](WebView*, WebResourceRequestedEventArgs* args) {
            auto state = weak.lock();
            return state ? onResourceRequested(state, args) : S_OK;
        });
    if (FAILED(result = webview->lpVtbl->add_WebResourceRequested(webview, resource.get(), &token))) return result;

    // A failed process of the runtime: the rule says what it asks of the
    // window. The new web view is made from the window's queue, not inside
    // the runtime's call.
    auto failed = handler<ProcessFailedHandler, WebView*, ProcessFailedEventArgs*>(
        kIID_ProcessFailedHandler, [weak](WebView*, ProcessFailedEventArgs* args) {
            auto state = weak.lock();
            int kind = -1;
            if (!state || !args || FAILED(args->lpVtbl->get_ProcessFailedKind(args, &kind))) return S_OK;
            if (state->recovering) return S_OK;
            const auto step = state->failures.onFailure(kind, webview2::ProcessFailures::Clock::now());
            if (step == webview2::ProcessFailureStep::Nothing) return S_OK;
            state->recovering = true;
            state->post([weak, step] {
                if (auto s = weak.lock()) recover(s, step);
            });
            return S_OK;
        });
    EventRegistrationToken failedToken{};
    if (FAILED(result = webview->lpVtbl->add_ProcessFailed(webview, failed.get(), &failedToken))) return result;
    state->processFailedToken = failedToken;

    Controller* controller = state->controller.get();
    // Keys the engine treats as shortcuts never reach the message loop while
    // the page has the focus: a key-down goes to the window's menu
    // accelerators here, and is the page's only when no menu item took it.
    auto keys = handler<AcceleratorKeyPressedHandler, Controller*, AcceleratorKeyPressedEventArgs*>(
        kIID_AcceleratorKeyPressedHandler, [weak](Controller*, AcceleratorKeyPressedEventArgs* args) {
            auto state = weak.lock();
            if (!state || !args || !state->window) return S_OK;
            KeyEventKind kind = kKeyUp;
            UINT key = 0;
            INT keyData = 0;
            if (FAILED(args->lpVtbl->get_KeyEventKind(args, &kind)) || (kind != kKeyDown && kind != kSystemKeyDown))
                return S_OK;
            if (FAILED(args->lpVtbl->get_VirtualKey(args, &key))) return S_OK;
            args->lpVtbl->get_KeyEventLParam(args, &keyData);
            MSG message{};
            message.hwnd = state->window->native();
            message.message = kind == kKeyDown ? WM_KEYDOWN : WM_SYSKEYDOWN;
            message.wParam = key;
            message.lParam = static_cast<LPARAM>(keyData);
            message.time = static_cast<DWORD>(GetMessageTime());
            if (state->window->translateAccelerator(message)) args->lpVtbl->put_Handled(args, TRUE);
            return S_OK;
        });
    if (FAILED(result = controller->lpVtbl->add_AcceleratorKeyPressed(controller, keys.get(), &token))) return result;

    for (bool gained : {true, false}) {
        auto focus = handler<FocusChangedHandler, Controller*, IUnknown*>(
            kIID_FocusChangedHandler, [weak, gained](Controller*, IUnknown*) {
                if (auto state = weak.lock(); state && state->window)
                    state->window->webviewFocusChanged(state->label, gained);
                return S_OK;
            });
        result = gained ? controller->lpVtbl->add_GotFocus(controller, focus.get(), &token)
                        : controller->lpVtbl->add_LostFocus(controller, focus.get(), &token);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

// File drops: the engine stops taking external drops itself (else a page's
// own drop handling would see them and ours would not), and the shell's
// drop target goes on every window inside the host window. The events reach
// the window's listeners from the UI thread's queue, after the OLE callback.
void takeFileDrops(const std::shared_ptr<State>& state) {
    if (auto* c4 = query<Controller4>(state->controller.get(), kIID_Controller4)) {
        Ref<Controller4> hold(c4);
        c4->lpVtbl->put_AllowExternalDrop(c4, FALSE);
    }
    std::weak_ptr<State> weak = state;
    state->drops = std::make_unique<FileDropTargets>(state->host, [weak](WindowEvent event) {
        auto alive = weak.lock();
        if (!alive || !alive->window) return;
        Win32WindowImpl* window = alive->window;
        alive->post([window, event = std::move(event)] { window->emit(event); });
    });
    state->drops->registerChildren();
}

// Makes the web view's environment from its profile folder and options.
Result<void> makeEnvironment(State& state) {
    auto options = makeEnvironmentOptions(state.environmentValues);
    struct Made : Completion {
        Ref<Environment> environment;
    };
    auto done = std::make_shared<Made>();
    auto finished = handler<EnvironmentCompletedHandler, HRESULT, Environment*>(
        kIID_EnvironmentCompletedHandler, [done](HRESULT error, Environment* environment) {
            if (done->done) return S_OK;
            done->done = true;
            done->result = error;
            if (SUCCEEDED(error)) {
                if (auto* got = query<Environment>(environment, kIID_Environment))
                    done->environment = Ref<Environment>(got);
                else
                    done->result = E_NOINTERFACE;
            }
            return S_OK;
        });
    const HRESULT result = createWebView2Environment(state.folder, options.get(), finished.get());
    if (FAILED(result)) return fail(webview2Failure(result));
    if (!pumpUntil([&] { return done->done; })) return fail("failed to create webview: the event loop ended");
    if (FAILED(done->result)) return fail(webview2Failure(done->result));
    state.environment = std::move(done->environment);
    return {};
}

// Makes the runtime's controller and web view in the host window, from the
// state's environment, and sets them up: settings, handlers, file drops, the
// page scripts, the request filters, then `address` is loaded and the web
// view fills the host window. `first`: the web view's first runtime web view
// (a later one keeps the window's theme follower and the profile's schemes).
Result<void> startEngine(const std::shared_ptr<State>& state, const std::string& address, bool first) {
    const context::WindowSettings& settings = state->settings;
    auto controllerDone = std::make_shared<Completion>();
    auto controllerHandler = handler<ControllerCompletedHandler, HRESULT, Controller*>(
        kIID_ControllerCompletedHandler, [controllerDone, state](HRESULT error, Controller* controller) {
            if (controllerDone->done) return S_OK;
            controllerDone->done = true;
            controllerDone->result = error;
            if (SUCCEEDED(error)) {
                if (auto* got = query<Controller>(controller, kIID_Controller))
                    state->controller = Ref<Controller>(got);
                else
                    controllerDone->result = E_NOINTERFACE;
            }
            return S_OK;
        });
    Environment* environment = state->environment.get();
    HRESULT result = S_OK;
    // With options where the runtime has them; a runtime that makes no
    // options object (a failure, or success with none) gets the plain call.
    bool started = false;
    if (auto* e10 = query<Environment10>(environment, kIID_Environment10)) {
        Ref<Environment10> hold(e10);
        Ref<ControllerOptions> controllerOptions;
        result = e10->lpVtbl->CreateCoreWebView2ControllerOptions(e10, controllerOptions.put());
        if (SUCCEEDED(result) && controllerOptions) {
            started = true;
            controllerOptions->lpVtbl->put_IsInPrivateModeEnabled(controllerOptions.get(),
                                                                 settings.incognito ? TRUE : FALSE);
            if (settings.backgroundColor) {
                if (auto* o3 = query<ControllerOptions3>(controllerOptions.get(), kIID_ControllerOptions3)) {
                    Ref<ControllerOptions3> hold3(o3);
                    o3->lpVtbl->put_DefaultBackgroundColor(o3, colorOf(*settings.backgroundColor));
                }
            }
            result = e10->lpVtbl->CreateCoreWebView2ControllerWithOptions(e10, state->host, controllerOptions.get(),
                                                                         controllerHandler.get());
        }
    }
    if (!started)
        result = environment->lpVtbl->CreateCoreWebView2Controller(environment, state->host, controllerHandler.get());
    if (FAILED(result)) return fail(webview2Failure(result));
    if (!pumpUntil([&] { return controllerDone->done; }))
        return fail("failed to create webview: the event loop ended");
    if (FAILED(controllerDone->result)) return fail(webview2Failure(controllerDone->result));
    // The web view closed while the runtime made the controller.
    if (!state->host) return fail("the web view is closed");
    result = state->controller->lpVtbl->get_CoreWebView2(state->controller.get(), state->webview.put());
    if (FAILED(result) || !state->webview) return fail(webview2Failure(FAILED(result) ? result : E_POINTER));
    state->live = true;

    if (FAILED(result = applySettings(*state, settings, state->window->theme().value_or(Theme::Light))))
        return fail(webview2Failure(result));
    // A later runtime web view takes over what the seam changed on the one before.
    if (state->zoom) state->controller->lpVtbl->put_ZoomFactor(state->controller.get(), *state->zoom);
    if (state->background) {
        if (auto* c2 = query<Controller2>(state->controller.get(), kIID_Controller2)) {
            Ref<Controller2> hold(c2);
            c2->lpVtbl->put_DefaultBackgroundColor(c2, *state->background);
        }
    }
    if (first)
        state->window->setThemeFollower([weak = std::weak_ptr<State>(state)](Theme theme) {
            if (auto alive = weak.lock()) setColorScheme(*alive, theme);
        });
    if (FAILED(result = installHandlers(state))) return fail(webview2Failure(result));
    if (settings.dragDropEnabled) takeFileDrops(state);

    // Page-facing channels: the bootstrap first, then the page scripts.
    WebView* webview = state->webview.get();
    result = webview->lpVtbl->AddScriptToExecuteOnDocumentCreated(
        webview, wide(webview2::kHostChannelBootstrap).c_str(), nullptr);
    if (FAILED(result)) return fail(webview2Failure(result));
    for (const auto& script : state->setup.scripts) {
        result = webview->lpVtbl->AddScriptToExecuteOnDocumentCreated(webview, wide(script.source).c_str(), nullptr);
        if (FAILED(result)) return fail(webview2Failure(result));
    }
    auto* w22 = query<WebView_22>(webview, kIID_WebView_22);
    Ref<WebView_22> hold22(w22);
    for (const auto& scheme : state->schemes) {
        if (first) {
            ProfileTable& table = profiles();
            std::lock_guard guard(table.lock);
            table.contexts.addScheme(state->profileKey, scheme);
        }
        const std::wstring pattern = wide(webview2::filterPattern(scheme, settings.useHttpsScheme));
        result = w22 ? w22->lpVtbl->AddWebResourceRequestedFilterWithRequestSourceKinds(
                           w22, pattern.c_str(), kResourceContextAll, kRequestSourceAll)
                     : webview->lpVtbl->AddWebResourceRequestedFilter(webview, pattern.c_str(), kResourceContextAll);
        if (FAILED(result)) return fail(webview2Failure(result));
    }

    if (address != "about:blank" && !address.empty()) {
        result = webview->lpVtbl->Navigate(webview, wide(address).c_str());
        if (FAILED(result)) return fail(webview2Failure(result));
    }

    // Size, visibility and focus; from now on the web view follows its window.
    if (first)
        SetWindowSubclass(state->parent, State::parentWatch, kParentWatch, reinterpret_cast<DWORD_PTR>(state.get()));
    state->fitToParent();
    state->controller->lpVtbl->put_IsVisible(state->controller.get(), state->shown ? TRUE : FALSE);
    return {};
}

// The web view's first address as the engine is given it.
std::string firstAddress(const State& state) {
    if (state.setup.url == "about:blank" || state.setup.url.empty()) return {};
    return webview2::webviewUrl(state.setup.url, state.schemes, state.settings.useHttpsScheme);
}

// Shows `text` in the host window in place of the page.
void showMessage(State& state, const std::string& text) {
    if (!state.host) return;
    if (!state.message) {
        state.message = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                                        state.host, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!state.message) return;
        SendMessageW(state.message, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        fitMessage(state.host, state.message);
    }
    SetWindowTextW(state.message, wide(text).c_str());
    InvalidateRect(state.host, nullptr, TRUE);
}

// The runtime's browser process ended: the web view it had is closed for
// good. The window keeps its web view at the seam; a new runtime web view
// takes the old one's place (from the same environment, else from a new one
// on the same profile folder), or the window says why there is none.
void recover(const std::shared_ptr<State>& state, webview2::ProcessFailureStep step) {
    struct Done {
        State& state;
        ~Done() { state.recovering = false; }
    } done{*state};
    if (!state->host) return;
    state->releaseEngine();
    // The document shown went with the browser process: nothing meant for
    // it reaches the next one (which reports its own commit as well).
    if (state->setup.onDocumentCommitted) state->setup.onDocumentCommitted(state->label, "");
    if (step == webview2::ProcessFailureStep::GiveUp) {
        showMessage(*state,
                    webview2::notShownAgainText(webview2::tooManyExitsReason(state->failures.recentExits())));
        return;
    }
    const std::string address = webview2::recoveryAddress(state->lastCommitted, firstAddress(*state));
    auto made = startEngine(state, address, false);
    if (!made && state->host) {
        state->releaseEngine();
        if (auto fresh = makeEnvironment(*state); fresh && state->host) {
            Ref<Environment> old;  // let go outside the lock
            {
                ProfileTable& table = profiles();
                std::lock_guard guard(table.lock);
                for (auto& [key, environment] : table.environments)
                    if (key == state->profileKey) old = std::exchange(environment, state->environment);
            }
            made = startEngine(state, address, false);
        } else if (!fresh) {
            made = std::unexpected(fresh.error());
        }
    }
    if (!state->host) {
        // The web view closed meanwhile; what was made goes too.
        state->releaseEngine();
        return;
    }
    if (!made) {
        state->releaseEngine();
        showMessage(*state, webview2::notShownAgainText(made.error().message));
        return;
    }
    if (state->message) {
        DestroyWindow(state->message);
        state->message = nullptr;
    }
    if (GetForegroundWindow() == GetAncestor(state->parent, GA_ROOT)) state->moveFocusIn();
}

}  // namespace

Result<std::unique_ptr<host::WebView>> createWebView(WindowTable& table, Win32WindowImpl& window,
                                                     const context::WindowSettings& settings, WebViewSetup setup,
                                                     const std::string& identifier) {
    if (!table.webRuntimeInstalled()) {
        showRuntimeMissingDialog();
        return fail(std::string(kRuntimeMissingError));
    }
    auto folder = profileFolder(settings, identifier);
    if (!folder) return std::unexpected(folder.error());
    auto arguments = webview2::browserArguments(settings);
    if (!arguments) return std::unexpected(arguments.error());

    auto state = std::make_shared<State>();
    state->label = settings.label;
    state->window = &window;
    state->parent = window.native();
    state->settings = settings;
    state->folder = *folder;
    state->autoResize = true;
    state->focusOnCreate = settings.focus;
    for (const auto& scheme : setup.schemes) state->schemes.push_back(scheme.first);
    state->setup = std::move(setup);

    // Profile context: web views of one profile folder share its record and
    // its environment.
    state->profileKey = folder->empty() ? std::nullopt : std::optional<std::string>(narrow(*folder));
    {
        wchar_t value[8] = {};
        const DWORD length = GetEnvironmentVariableW(L"MIREL_WEBVIEW_AUTOMATION", value, 8);
        const std::optional<std::string> automation =
            length > 0 && length < 8 ? std::optional<std::string>(narrow(value)) : std::nullopt;
        ProfileTable& table = profiles();
        std::lock_guard guard(table.lock);
        auto joined = table.contexts.join(state->profileKey, state->label, webview2::automationRequested(automation));
        state->joined = true;
        state->profileLink = joined.link;
        state->environment = table.environmentOf(state->profileKey);
    }

    // Environment, unless the profile context has one.
    state->environmentValues.additionalBrowserArguments = wide(webview2ArgumentsWithOverride(*arguments));
    state->environmentValues.language = userLanguage();
    state->environmentValues.browserExtensions = settings.browserExtensionsEnabled;
    state->environmentValues.scrollBarStyle = settings.scrollBarStyle == context::ScrollBarStyle::FluentOverlay
                                                  ? kScrollBarFluentOverlay
                                                  : kScrollBarDefault;
    if (!state->environment) {
        if (auto made = makeEnvironment(*state); !made) return std::unexpected(made.error());
        ProfileTable& table = profiles();
        std::lock_guard guard(table.lock);
        if (!table.environmentOf(state->profileKey) && table.contexts.find(state->profileKey))
            table.environments.emplace_back(state->profileKey, state->environment);
    }

    // Host window and controller.
    registerHostClass();
    RECT client{};
    GetClientRect(state->parent, &client);
    state->host = CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, client.right,
                                  client.bottom, state->parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!state->host) return fail("failed to create webview: " + lastError("host window").message);
    SetWindowLongPtrW(state->host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
    SetWindowPos(state->host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::unique_ptr<host::WebView> view = std::make_unique<Win32WebView>(state);  // closes all on failure

    if (auto started = startEngine(state, firstAddress(*state), true); !started)
        return std::unexpected(started.error());
    if (state->focusOnCreate) state->moveFocusIn();
    return view;
}

}  // namespace pelo::host::win32
