/*
 * Fills the command table for windows and holds the creation routine that the web-view group also
 * calls. A typical command reads "label" and perhaps "value", then lets onWindow find the window
 * and run a small operation, whose host result becomes JSON or an error. Arguments are decoded
 * before the lookup, but anything that depends on the window's scale factor is converted inside
 * the operation. Handlers share one constant set of services through a shared pointer. Creation
 * checks the label, builds the window and attaches its events within a single runtime call, and
 * announces the new window only after that call has succeeded.
 */
#include "commands/window_group.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "bridge/event_bus.hpp"
#include "bridge/event_name.hpp"
#include "bridge/page_scripts.hpp"
#include "commands/image.hpp"
#include "commands/resource_table.hpp"
#include "commands/targets.hpp"
#include "context/color.hpp"

namespace pelo::commands {

using bridge::Args;
using bridge::Invocation;

// The empty label is refused by its own test, so the result for it does not depend on how the
// event name rule treats empty text.
bool isValidWindowLabel(std::string_view label) {
    // Labels follow the character rule of event names.
    return !label.empty() && bridge::isValidEventName(label);
}

namespace {

// A signed 64-bit integer.
Result<std::int64_t> decodeI64(const Json& value) {
    // The JSON library counts unsigned numbers as integers too, so they are excluded here and get
    // their own range check. Parsed text such as -5 is stored as signed and returns here, while 5
    // is stored as unsigned and goes on to the next branch.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        // Comparing as unsigned avoids a wrapped result: 9223372036854775807 is accepted, while
        // 9223372036854775808 would turn negative in the cast and is reported as an error instead.
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(v);
        return fail("invalid value: integer `" + std::to_string(v) + "`, expected i64");
    }
    // Reached by fractions as well as by texts, booleans and other types: 3.0 is a floating-point
    // value in JSON and is not accepted as an integer.
    return fail(bridge::invalidType(value, "i64"));
}

using Shared = TargetServices;
using SharedPtr = std::shared_ptr<const Shared>;
using BoolQuery = Result<bool> (host::Window::*)() const;
using BoolSetter = Result<void> (host::Window::*)(bool);

// The add functions only register closures; the work happens later, when a command is called.
// Three helpers cover the usual shapes (label only, required value, optional value), and commands
// that need more arguments or the caller's resources are written out with `command`.
class WindowGroup final : public TableGroup {
public:
    // The handlers copy shared_ while they are being added, so it has to be initialized before the
    // body starts.
    WindowGroup(const ShellServices& services, WebviewSetupFactory webviewSetup)
        : TableGroup("window", services.pool),
          shared_(std::make_shared<const Shared>(Shared{services, std::move(webviewSetup)})) {
        addQueries();
        addActions();
        addSetters();
        addCreation();
    }

    // The script text depends on the platform, which is asked of the runtime. With no runtime
    // there is therefore no script, and the test has to come before runtime() is used.
    std::optional<host::UserScript> pageScript() const override {
        if (!shared_->services.runtime) return std::nullopt;
        return host::UserScript{bridge::windowGroupScript(shared_->runtime().platform()), true};
    }

private:
    // Adds a command that reads its arguments with Args.
    void command(std::string name, ArgsHandler handler) {
        add(std::move(name), argsCommand(std::move(handler)));
    }

    // A command that takes only "label" and runs `op` with the target window.
    void onTarget(std::string name, std::function<Result<Json>(host::Window&)> op) {
        // The handler outlives this function, so op is moved into it and the services are kept
        // alive by the copied pointer. The fallback label is that of the window the call came
        // from.
        command(std::move(name), [s = shared_, op = std::move(op)](const Invocation& call, const Args& args) {
            auto label = targetLabel(args, call.windowLabel);
            if (!label) return Result<Json>(std::unexpected(label.error()));
            return onWindow(s->runtime(), *label, op);
        });
    }

    // A command with "label" and a required "value" read by `decode`.
    template <class T, class Decode>
    void withValue(std::string name, Decode decode, std::function<Result<void>(host::Window&, const T&)> op) {
        // A missing or null "value" is an error here, unlike in withOptionalValue. The inner
        // lambda refers to the decoded value by reference, which works because onWindow returns
        // the operation's answer and so has finished with it by then.
        command(std::move(name),
                [s = shared_, decode, op = std::move(op)](const Invocation& call, const Args& args) -> Result<Json> {
                    auto label = targetLabel(args, call.windowLabel);
                    if (!label) return std::unexpected(label.error());
                    auto value = args.decode<T>("value", decode);
                    if (!value) return std::unexpected(value.error());
                    return onWindow(s->runtime(), *label,
                                    [&](host::Window& w) { return nullAnswer(op(w, *value)); });
                });
    }

    // A command with "label" and a "value" that may be absent or null.
    template <class T, class Decode>
    void withOptionalValue(std::string name, Decode decode,
                           std::function<Result<void>(host::Window&, const std::optional<T>&)> op) {
        // `value` is a result around an optional, so `*value` is still an optional. Absent and
        // null both arrive at op as an empty one, and op decides what that means; a value that is
        // present but malformed is still an error.
        command(std::move(name),
                [s = shared_, decode, op = std::move(op)](const Invocation& call, const Args& args) -> Result<Json> {
                    auto label = targetLabel(args, call.windowLabel);
                    if (!label) return std::unexpected(label.error());
                    auto value = args.decodeOptional<T>("value", decode);
                    if (!value) return std::unexpected(value.error());
                    return onWindow(s->runtime(), *label,
                                    [&](host::Window& w) { return nullAnswer(op(w, *value)); });
                });
    }

    void addQueries() {
        command("get_all_windows", [s = shared_](const Invocation&, const Args&) -> Result<Json> {
            // The window list is read inside the runtime call and only the finished JSON leaves
            // it, so no window pointer is used outside. With no windows the answer is [] and not
            // null.
            auto labels = s->runtime().call([&s] {
                Json out = Json::array();
                for (host::Window* w : s->runtime().windows()) out.push_back(w->label());
                return out;
            });
            if (!labels) return std::unexpected(runtimeError(labels.error()));
            // `*labels` is part of the result object, so it needs the explicit move to avoid a
            // copy.
            return std::move(*labels);
        });
        onTarget("scale_factor", [](host::Window& w) -> Result<Json> { return Json(w.scaleFactor()); });
        onTarget("inner_position", [](host::Window& w) -> Result<Json> { return positionJson(w.innerPosition()); });
        onTarget("outer_position", [](host::Window& w) -> Result<Json> { return positionJson(w.outerPosition()); });
        onTarget("inner_size", [](host::Window& w) -> Result<Json> { return sizeJson(w.innerSize()); });
        onTarget("outer_size", [](host::Window& w) -> Result<Json> { return sizeJson(w.outerSize()); });
        onTarget("title", [](host::Window& w) -> Result<Json> { return Json(w.title()); });

        const std::pair<const char*, BoolQuery> flags[] = {
            {"is_fullscreen", &host::Window::isFullscreen},   {"is_minimized", &host::Window::isMinimized},
            {"is_maximized", &host::Window::isMaximized},     {"is_focused", &host::Window::isFocused},
            {"is_decorated", &host::Window::isDecorated},     {"is_resizable", &host::Window::isResizable},
            {"is_maximizable", &host::Window::isMaximizable}, {"is_minimizable", &host::Window::isMinimizable},
            {"is_closable", &host::Window::isClosable},       {"is_visible", &host::Window::isVisible},
            {"is_enabled", &host::Window::isEnabled},         {"is_always_on_top", &host::Window::isAlwaysOnTop},
        };
        // Each query can fail on the host side, so the flag is unwrapped before it is turned into
        // JSON; a failure is reported as an error and not as false. The member pointer is captured
        // by value because the table ends with this function.
        for (const auto& [name, query] : flags)
            onTarget(name, [query](host::Window& w) -> Result<Json> {
                auto value = platform((w.*query)());
                if (!value) return std::unexpected(value.error());
                return Json(*value);
            });

        onTarget("theme", [](host::Window& w) -> Result<Json> {
            auto theme = platform(w.theme());
            if (!theme) return std::unexpected(theme.error());
            return themeJson(*theme);
        });
        // The host result holds an optional monitor, which selects the monitorJson overload that
        // answers null when there is none. A window on no monitor is thus a null answer, and only
        // a failed query is an error.
        onTarget("current_monitor", [](host::Window& w) -> Result<Json> {
            auto monitor = platform(w.currentMonitor());
            if (!monitor) return std::unexpected(monitor.error());
            return monitorJson(*monitor);
        });
        // The answer does not depend on the window, but going through onTarget keeps the "label"
        // handling the same as for the other queries. The same holds for available_monitors and
        // cursor_position.
        onTarget("primary_monitor", [s = shared_](host::Window&) -> Result<Json> {
            auto monitor = platform(s->runtime().primaryMonitor());
            if (!monitor) return std::unexpected(monitor.error());
            return monitorJson(*monitor);
        });
        onTarget("available_monitors", [s = shared_](host::Window&) -> Result<Json> {
            auto monitors = platform(s->runtime().availableMonitors());
            if (!monitors) return std::unexpected(monitors.error());
            Json out = Json::array();
            for (const auto& m : *monitors) out.push_back(monitorJson(m));
            return out;
        });
        onTarget("cursor_position", [s = shared_](host::Window&) -> Result<Json> {
            auto at = platform(s->runtime().cursorPosition());
            if (!at) return std::unexpected(at.error());
            // The casts make both coordinates floating-point numbers in the JSON, so 120, 45 is
            // written as 120.0, 45.0. positionJson is not used for this answer.
            return Json{{"x", static_cast<double>(at->x)}, {"y", static_cast<double>(at->y)}};
        });
        // Needs two numbers besides the label, so no helper fits. They are checked in the order
        // label, x, y, and the first bad one is reported. The point is passed on as given, without
        // applying a scale factor, and a point on no monitor answers null.
        command("monitor_from_point", [s = shared_](const Invocation& call, const Args& args) -> Result<Json> {
            auto label = targetLabel(args, call.windowLabel);
            if (!label) return std::unexpected(label.error());
            auto x = args.number("x");
            if (!x) return std::unexpected(x.error());
            auto y = args.number("y");
            if (!y) return std::unexpected(y.error());
            return onWindow(s->runtime(), *label, [&](host::Window&) -> Result<Json> {
                auto monitor = platform(s->runtime().monitorFromPoint(*x, *y));
                if (!monitor) return std::unexpected(monitor.error());
                return monitorJson(*monitor);
            });
        });
    }

    void addActions() {
        using Action = Result<void> (host::Window::*)();
        const std::pair<const char*, Action> actions[] = {
            {"center", &host::Window::center},         {"maximize", &host::Window::maximize},
            {"unmaximize", &host::Window::unmaximize}, {"minimize", &host::Window::minimize},
            {"unminimize", &host::Window::unminimize}, {"show", &host::Window::show},
            {"hide", &host::Window::hide},             {"set_focus", &host::Window::setFocus},
            {"start_dragging", &host::Window::startDragging},
        };
        for (const auto& [name, action] : actions)
            onTarget(name, [action](host::Window& w) { return nullAnswer(platform((w.*action)())); });

        onTarget("close", [](host::Window& w) -> Result<Json> {
            w.close();
            return Json(nullptr);
        });
        onTarget("destroy", [](host::Window& w) -> Result<Json> {
            w.destroy();
            return Json(nullptr);
        });
        onTarget("toggle_maximize", [](host::Window& w) { return nullAnswer(toggleMaximize(w)); });
        // Unlike toggle_maximize, this one respects the resizable flag. A window that cannot be
        // resized is left alone and the answer is null, not an error.
        onTarget("internal_toggle_maximize", [](host::Window& w) -> Result<Json> {
            auto resizable = platform(w.isResizable());
            if (!resizable) return std::unexpected(resizable.error());
            if (!*resizable) return Json(nullptr);
            return nullAnswer(toggleMaximize(w));
        });
    }

    // Reads the current state and then calls the opposite operation. If the state cannot be read,
    // neither operation is tried, so the window stays as it was.
    static Result<void> toggleMaximize(host::Window& w) {
        auto maximized = platform(w.isMaximized());
        if (!maximized) return std::unexpected(maximized.error());
        return platform(*maximized ? w.unmaximize() : w.maximize());
    }

    void addSetters() {
        withValue<std::string>("set_title", bridge::decodeString,
                               [](host::Window& w, const std::string& title) { return platform(w.setTitle(title)); });

        const std::pair<const char*, BoolSetter> switches[] = {
            {"set_resizable", &host::Window::setResizable},
            {"set_maximizable", &host::Window::setMaximizable},
            {"set_minimizable", &host::Window::setMinimizable},
            {"set_closable", &host::Window::setClosable},
            {"set_enabled", &host::Window::setEnabled},
            {"set_decorations", &host::Window::setDecorations},
            {"set_shadow", &host::Window::setShadow},
            {"set_always_on_top", &host::Window::setAlwaysOnTop},
            {"set_always_on_bottom", &host::Window::setAlwaysOnBottom},
            {"set_content_protected", &host::Window::setContentProtected},
            {"set_fullscreen", &host::Window::setFullscreen},
            // Simple full screen differs from full screen only on macOS.
            {"set_simple_fullscreen", &host::Window::setFullscreen},
            {"set_focusable", &host::Window::setFocusable},
            {"set_skip_taskbar", &host::Window::setSkipTaskbar},
            {"set_visible_on_all_workspaces", &host::Window::setVisibleOnAllWorkspaces},
            {"set_cursor_grab", &host::Window::setCursorGrab},
            {"set_cursor_visible", &host::Window::setCursorVisible},
            {"set_ignore_cursor_events", &host::Window::setIgnoreCursorEvents},
        };
        // Each switch becomes a command with a required boolean, so leaving out "value" is an
        // error and does not count as false. A new switch needs only a table row, provided its
        // setter has the BoolSetter signature.
        for (const auto& [name, setter] : switches)
            withValue<bool>(name, bridge::decodeBool,
                            [setter](host::Window& w, const bool& on) { return platform((w.*setter)(on)); });

        withValue<host::CursorIcon>("set_cursor_icon", readCursorIcon, [](host::Window& w, const host::CursorIcon& icon) {
            return platform(w.setCursorIcon(icon));
        });
        withValue<host::ResizeDirection>(
            "start_resize_dragging", readResizeDirection,
            [](host::Window& w, const host::ResizeDirection& d) { return platform(w.startResizeDragging(d)); });
        withValue<host::TitleBarStyle>(
            "set_title_bar_style", readTitleBarStyle,
            [](host::Window& w, const host::TitleBarStyle& style) { return platform(w.setTitleBarStyle(style)); });
        withValue<host::ProgressBarState>(
            "set_progress_bar", readProgressBarState,
            [](host::Window& w, const host::ProgressBarState& state) { return platform(w.setProgressBar(state)); });
        // From here on the value may be missing. The theme, attention and badge setters receive
        // the empty optional itself, while the color and effects setters receive a null pointer in
        // its place.
        withOptionalValue<host::Theme>("set_theme", readTheme,
                                       [](host::Window& w, const std::optional<host::Theme>& theme) {
                                           return platform(w.setTheme(theme));
                                       });
        withOptionalValue<host::UserAttentionType>(
            "request_user_attention", readUserAttentionType,
            [](host::Window& w, const std::optional<host::UserAttentionType>& type) {
                return platform(w.requestUserAttention(type));
            });
        // Zero and null stay distinct: 0 reaches the host as a count of 0, null as no count at
        // all.
        withOptionalValue<std::int64_t>("set_badge_count", decodeI64,
                                        [](host::Window& w, const std::optional<std::int64_t>& count) {
                                            return platform(w.setBadgeCount(count));
                                        });
        // The pointer refers into the decoded argument, which lives only until the handler
        // returns.
        withOptionalValue<context::Color>("set_background_color", context::readColor,
                                          [](host::Window& w, const std::optional<context::Color>& color) {
                                              return platform(w.setBackgroundColor(color ? &*color : nullptr));
                                          });
        withOptionalValue<context::WindowEffectsConfig>(
            "set_effects", context::readWindowEffects,
            [](host::Window& w, const std::optional<context::WindowEffectsConfig>& effects) {
                return platform(w.setEffects(effects ? &*effects : nullptr));
            });

        addGeometrySetters();
        addIconSetters();
    }

    // Sizes and positions: a "Logical" value is converted with the target
    // window's scale factor on the UI thread.
    void addGeometrySetters() {
        // The size is decoded before the window is known, so conversion to physical pixels has to
        // happen here. At a factor of 2, Logical 800 by 600 becomes 1600 by 1200; Physical 800 by
        // 600 is used unchanged.
        withValue<Size>("set_size", readSize, [](host::Window& w, const Size& size) -> Result<void> {
            auto physical = size.toPhysical(w.scaleFactor());
            if (!physical) return valueError("set_size", physical.error());
            return platform(w.setSize(*physical));
        });
        withValue<Position>("set_position", readPosition, [](host::Window& w, const Position& at) -> Result<void> {
            auto physical = at.toPhysical(w.scaleFactor());
            if (!physical) return valueError("set_position", physical.error());
            return platform(w.setPosition(*physical));
        });
        withValue<Position>("set_cursor_position", readPosition,
                            [](host::Window& w, const Position& at) -> Result<void> {
                                auto physical = at.toPhysical(w.scaleFactor());
                                if (!physical) return valueError("set_cursor_position", physical.error());
                                return platform(w.setCursorPosition(*physical));
                            });
        // Replaces all four limits in one step. A side missing from the value ends up without a
        // limit, even if it had one before; set_min_size and set_max_size change just their own
        // pair.
        withValue<WindowSizeConstraints>(
            "set_size_constraints", readWindowSizeConstraints,
            [](host::Window& w, const WindowSizeConstraints& limits) -> Result<void> {
                auto physical = limits.toPhysical(w.scaleFactor());
                if (!physical) return valueError("set_size_constraints", physical.error());
                return platform(w.setSizeConstraints(*physical));
            });
        // The member pointers tell setLimit which pair to replace, so the minimum and maximum
        // commands share one body. A null or absent size removes that pair.
        withOptionalValue<Size>("set_min_size", readSize, [](host::Window& w, const std::optional<Size>& size) {
            return setLimit(w, "set_min_size", size, &host::SizeConstraints::minWidth,
                            &host::SizeConstraints::minHeight);
        });
        withOptionalValue<Size>("set_max_size", readSize, [](host::Window& w, const std::optional<Size>& size) {
            return setLimit(w, "set_max_size", size, &host::SizeConstraints::maxWidth,
                            &host::SizeConstraints::maxHeight);
        });
    }

    // An out-of-range conversion, as the argument error of "value".
    static std::unexpected<Error> valueError(const char* command, const Error& error) {
        // Produces, for example, "invalid args `value` for command `set_size`: ..." followed by
        // the conversion's own message. The command name is passed in because the operation runs
        // without access to the call.
        return std::unexpected(Error("invalid args `value` for command `" + std::string(command) +
                                     "`: " + error.message));
    }

    // Replaces the minimum or maximum pair of the window's limits; the other
    // pair stays as it is.
    static Result<void> setLimit(host::Window& w, const char* command, const std::optional<Size>& size,
                                 std::optional<std::uint32_t> host::SizeConstraints::*width,
                                 std::optional<std::uint32_t> host::SizeConstraints::*height) {
        // The host takes the limits as one set, so the current ones are read first to carry the
        // other pair over. With a minimum of 400 by 300 and a maximum of 1200 by 900, a null
        // set_min_size clears the first and sends the second back unchanged.
        auto limits = platform(w.sizeConstraints());
        if (!limits) return std::unexpected(limits.error());
        (*limits).*width = std::nullopt;
        (*limits).*height = std::nullopt;
        // Both members were cleared above, so skipping this block is what removes the limit. If
        // the conversion fails, only the local copy has changed and the window keeps its old
        // limits.
        if (size) {
            auto physical = size->toPhysical(w.scaleFactor());
            if (!physical) return valueError(command, physical.error());
            (*limits).*width = physical->width;
            (*limits).*height = physical->height;
        }
        return platform(w.setSizeConstraints(*limits));
    }

    // The image of a "value" argument: its form read here, a kept image
    // found in the caller's resource table, then checked as an icon.
    static Result<std::optional<context::Icon>> iconArgument(const Shared& s, const Invocation& call,
                                                             const Args& args, bool optional) {
        // The flag decides whether a missing value is an error. With `optional` false, every
        // successful return holds an icon, and set_icon relies on that when it dereferences twice.
        std::optional<JsImage> image;
        if (optional) {
            auto value = args.decodeOptional<JsImage>("value", decodeJsImage);
            if (!value) return std::unexpected(value.error());
            image = std::move(*value);
        } else {
            auto value = args.decode<JsImage>("value", decodeJsImage);
            if (!value) return std::unexpected(value.error());
            image = std::move(*value);
        }
        // Only the optional form can get here without an image; the empty result then means "no
        // icon" and skips the icon check.
        if (!image) return std::optional<context::Icon>{};
        context::Icon icon;
        if (auto* pixels = std::get_if<JsImage::Rgba>(&image->value)) {
            // Given pixels go straight to the icon check, which names a byte
            // count that does not fit the size ("invalid icon: ...").
            icon = context::Icon{pixels->width, pixels->height, std::move(pixels->rgba)};
        } else {
            // Stands in when there is no resource store or the caller has no table, so that
            // resolveJsImage has a table to refer to in either case.
            static const ResourceTable kNoTable;
            // The table is chosen by the calling web view, not by the "label" argument: a page
            // that sets another window's icon still refers to images it keeps itself.
            auto table = s.services.resources ? s.services.resources->webview(call.webviewLabel) : nullptr;
            auto found = resolveJsImage(*image, table ? *table : kNoTable);
            if (!found) return std::unexpected(found.error());
            icon = (*found)->toIcon();
        }
        // Both routes meet here, so pixels given directly and images resolved through the table
        // pass the same check before a window sees them.
        if (auto usable = checkIcon(icon); !usable) return std::unexpected(usable.error());
        return std::optional<context::Icon>(std::move(icon));
    }

    void addIconSetters() {
        // The image is read and checked before the window is looked up, so a bad image is reported
        // first when both are wrong. iconArgument also needs the call itself to find the caller's
        // resources, which withValue does not hand to its operation.
        command("set_icon", [s = shared_](const Invocation& call, const Args& args) -> Result<Json> {
            auto label = targetLabel(args, call.windowLabel);
            if (!label) return std::unexpected(label.error());
            auto icon = iconArgument(*s, call, args, false);
            if (!icon) return std::unexpected(icon.error());
            return onWindow(s->runtime(), *label, [&](host::Window& w) { return nullAnswer(platform(w.setIcon(**icon))); });
        });
        // Here null or an absent value is allowed and reaches the host as a null pointer. The
        // first star opens the result, the second the optional.
        command("set_overlay_icon", [s = shared_](const Invocation& call, const Args& args) -> Result<Json> {
            auto label = targetLabel(args, call.windowLabel);
            if (!label) return std::unexpected(label.error());
            auto icon = iconArgument(*s, call, args, true);
            if (!icon) return std::unexpected(icon.error());
            return onWindow(s->runtime(), *label, [&](host::Window& w) {
                return nullAnswer(platform(w.setOverlayIcon(*icon ? &**icon : nullptr)));
            });
        });
    }

    void addCreation() {
        // Passes false, so only window labels are checked for duplicates; create_webview_window
        // passes true to have web-view labels checked as well.
        command("create", [s = shared_](const Invocation& call, const Args&) {
            return createWindowFromOptions(s->services, s->webviewSetup, call, false);
        });
    }

    SharedPtr shared_;
};

}  // namespace

// Decodes "options" from the call, so handlers need not pass their Args on. services.runtime must
// be set; the setup factory, the context and the event bus may each be missing, and a default or a
// skipped step takes their place.
Result<Json> createWindowFromOptions(const ShellServices& services, const WebviewSetupFactory& webviewSetup,
                                     const Invocation& call, bool checkWebviews) {
    const Args args(call);
    auto settings = args.decode<context::WindowSettings>("options", context::readWindowSettings);
    if (!settings) return std::unexpected(settings.error());
    // The label is checked before the setup factory runs and before the runtime is entered, so a
    // bad label has no side effects here.
    if (!isValidWindowLabel(settings->label)) return fail(std::string(kInvalidLabelText));
    host::WebViewSetup setup = webviewSetup ? webviewSetup(*settings) : host::WebViewSetup{};
    // A static object, because `icon` is a reference and must still refer to something valid when
    // createWindow reads it below.
    static const context::Icon kNoIcon;
    const context::Icon& icon = services.context ? services.context->defaultWindowIcon : kNoIcon;

    host::Runtime& runtime = *services.runtime;
    // The duplicate checks and the creation share one runtime call, so the answer of the checks is
    // still current when the window is made. The captured locals may be references because the
    // outcome is examined right after the call.
    auto created = runtime.call([&]() -> Result<void> {
        const std::string& label = settings->label;
        if (runtime.findWindow(label)) return fail("a window with label `" + label + "` already exists");
        // The window check comes first, so a label used by both a window and its web view gives
        // the window message. This scan catches a web view whose label is taken although no window
        // bears it.
        if (checkWebviews)
            for (host::Window* w : runtime.windows())
                if (host::WebView* view = w->webview(); view && view->label() == label)
                    return fail("a webview with label `" + label + "` already exists");
        auto window = runtime.createWindow(*settings, icon, std::move(setup));
        if (!window) return std::unexpected(window.error());
        // A created window sends its events to pages like a configured one.
        if (services.events) bridge::attachWindowEvents(services.events, **window);
        // Done in the same call as the creation, so the window's resources are tied to it before
        // the call returns. A failed creation has already returned above and reaches neither this
        // nor the event hookup.
        commands::dropWithWindow(services.resources, **window);
        return {};
    });
    // There are two layers of failure: the outer one means the runtime call itself did not go
    // through, the inner one carries the duplicate-label or creation error. The inner result may
    // be read only once the outer one is known to hold a value.
    if (!created) return std::unexpected(runtimeError(created.error()));
    if (!*created) return std::unexpected(created->error());
    // Announced only after success, the window before its web view, and with the same label for
    // both.
    if (services.events) {
        services.events->announceWindowCreated(settings->label);
        services.events->announceWebviewCreated(settings->label);
    }
    return Json(nullptr);
}

// The command table is complete when this returns, since the constructor registers everything.
std::shared_ptr<bridge::CommandGroup> makeWindowGroup(const ShellServices& services,
                                                      WebviewSetupFactory webviewSetup) {
    return std::make_shared<WindowGroup>(services, std::move(webviewSetup));
}

}  // namespace pelo::commands
