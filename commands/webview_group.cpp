/*
 * Fills the command table through which pages query, change and create web views. The constructor
 * adds every entry, and an entry that needs the services holds its own shared pointer to one
 * constant set of them, so it does not depend on the group object. A command aimed at one web view
 * reads its arguments first, then has onWebview find the label's web view and run the operation,
 * and the host's result becomes JSON or an error. Creation is handed to createWindowFromOptions,
 * the same function the window group uses.
 */
#include "commands/webview_group.hpp"

#include <string>
#include <utility>

#include "bridge/args.hpp"
#include "commands/targets.hpp"
#include "context/color.hpp"

namespace pelo::commands {

namespace {

using bridge::Args;
using bridge::Invocation;

// The failure of "create_webview": web views inside an existing window need
// a build option this shell is not built with.
constexpr std::string_view kCreateWebviewText =
    "creating a web view inside an existing window needs the shell's unstable build option, which this build "
    "does not have";

using Shared = TargetServices;
using SharedPtr = std::shared_ptr<const Shared>;

class WebviewGroup final : public TableGroup {
public:
    // shared_ must be set before the add functions run, because the handlers copy that pointer at
    // the moment they are added.
    WebviewGroup(const ShellServices& services, WebviewSetupFactory webviewSetup)
        : TableGroup("webview", services.pool),
          shared_(std::make_shared<const Shared>(Shared{services, std::move(webviewSetup)})) {
        addQueries();
        addActions();
        addSetters();
        addCreation();
    }

private:
    // Adds a command that reads its arguments with Args.
    void command(std::string name, ArgsHandler handler) {
        add(std::move(name), argsCommand(std::move(handler)));
    }

    // A command that takes only "label" and runs `op` with the target.
    void onTarget(std::string name, std::function<Result<Json>(const FoundWebview&)> op) {
        // T the handler holds shared_ and op by value and not `this`. Without a usable "label" the
        // target is the calling web view, so the fallback is webviewLabel, where the window group
        // takes windowLabel.
        command(std::move(name),
                [s = shared_, op = std::move(op)](const Invocation& call, const Args& args) -> Result<Json> {
                    auto label = targetLabel(args, call.webviewLabel);
                    if (!label) return std::unexpected(label.error());
                    return onWebview(s->runtime(), *label, op);
                });
    }

    // A command with "label" and a required "value" read by `decode`.
    template <class T, class Decode>
    void withValue(std::string name, Decode decode, std::function<Result<void>(const FoundWebview&, const T&)> op) {
        // Label and value are both read before the web view is looked up, so a bad argument is
        // reported even when the target does not exist. T has to be named at the call, as in
        // withValue<Position>, because it cannot be deduced from a lambda.
        command(std::move(name),
                [s = shared_, decode, op = std::move(op)](const Invocation& call, const Args& args) -> Result<Json> {
                    auto label = targetLabel(args, call.webviewLabel);
                    if (!label) return std::unexpected(label.error());
                    auto value = args.decode<T>("value", decode);
                    if (!value) return std::unexpected(value.error());
                    return onWebview(s->runtime(), *label,
                                     [&](const FoundWebview& f) { return nullAnswer(op(f, *value)); });
                });
    }

    void addQueries() {
        // This command has no target, so it enters the runtime directly instead of through
        // onWebview. Starting from an explicit array makes the answer [] and not null when no
        // window holds a web view; windows without one are skipped.
        command("get_all_webviews", [s = shared_](const Invocation&, const Args&) -> Result<Json> {
            auto all = s->runtime().call([&s] {
                Json out = Json::array();
                for (host::Window* w : s->runtime().windows())
                    if (host::WebView* view = w->webview())
                        out.push_back(Json{{"window_label", w->label()}, {"label", view->label()}});
                return out;
            });
            if (!all) return std::unexpected(runtimeError(all.error()));
            // The explicit move is needed because `*all` is not a plain local variable, so
            // returning it would otherwise copy the JSON.
            return std::move(*all);
        });
        onTarget("webview_position", [](const FoundWebview& f) -> Result<Json> {
            auto at = platform(f.webview->position());
            if (!at) return std::unexpected(at.error());
            return positionJson(*at);
        });
        onTarget("webview_size", [](const FoundWebview& f) -> Result<Json> {
            auto size = platform(f.webview->size());
            if (!size) return std::unexpected(size.error());
            return sizeJson(*size);
        });
    }

    void addActions() {
        using Action = Result<void> (host::WebView::*)();
        const std::pair<const char*, Action> actions[] = {
            {"set_webview_focus", &host::WebView::setFocus},
            {"webview_show", &host::WebView::show},
            {"webview_hide", &host::WebView::hide},
            {"webview_close", &host::WebView::close},
            {"print", &host::WebView::print},
            {"clear_all_browsing_data", &host::WebView::clearAllBrowsingData},
        };
        // The member pointer is captured by value, as the table is a local array that is gone when
        // the handler runs.
        for (const auto& [name, action] : actions)
            onTarget(name, [action](const FoundWebview& f) { return nullAnswer(platform((f.webview->*action)())); });

        // Every web view here is the single content of a window created with
        // it, so none can move to another window.
        command("reparent", [s = shared_](const Invocation& call, const Args& args) -> Result<Json> {
            // This command has no successful outcome. An unknown "window" gives "window not
            // found", an existing one gives the reparent text, and errors in the arguments or the
            // target come before both.
            auto label = targetLabel(args, call.webviewLabel);
            if (!label) return std::unexpected(label.error());
            auto target = args.string("window");
            if (!target) return std::unexpected(target.error());
            return onWebview(s->runtime(), *label, [&](const FoundWebview&) -> Result<Json> {
                if (!s->runtime().findWindow(*target)) return fail("window not found");
                return fail("cannot reparent when using a WebviewWindow");
            });
        });
    }

    void addSetters() {
        // The conversion waits until the target is found, because the scale factor belongs to that
        // window. At a factor of 1.5 a Logical position of 100, 50 becomes 150, 75, while a
        // Physical one keeps its numbers.
        withValue<Position>("set_webview_position", readPosition,
                            [](const FoundWebview& f, const Position& at) -> Result<void> {
                                auto physical = at.toPhysical(f.window->scaleFactor());
                                if (!physical) return valueError("set_webview_position", physical.error());
                                return platform(f.webview->setPosition(*physical));
                            });
        withValue<Size>("set_webview_size", readSize, [](const FoundWebview& f, const Size& size) -> Result<void> {
            auto physical = size.toPhysical(f.window->scaleFactor());
            if (!physical) return valueError("set_webview_size", physical.error());
            return platform(f.webview->setSize(*physical));
        });
        withValue<bool>("set_webview_auto_resize", bridge::decodeBool,
                        [](const FoundWebview& f, const bool& on) { return platform(f.webview->setAutoResize(on)); });
        withValue<double>("set_webview_zoom", bridge::decodeNumber,
                          [](const FoundWebview& f, const double& zoom) { return platform(f.webview->setZoom(zoom)); });
        // Written out because withValue insists on a value, and here null or an absent one is
        // allowed. In `*color ? &**color : nullptr` the first star opens the result and the second
        // the optional, so no color reaches the host as a null pointer.
        command("set_webview_background_color",
                [s = shared_](const Invocation& call, const Args& args) -> Result<Json> {
                    auto label = targetLabel(args, call.webviewLabel);
                    if (!label) return std::unexpected(label.error());
                    auto color = args.decodeOptional<context::Color>("value", context::readColor);
                    if (!color) return std::unexpected(color.error());
                    return onWebview(s->runtime(), *label, [&](const FoundWebview& f) {
                        return nullAnswer(platform(f.webview->setBackgroundColor(*color ? &**color : nullptr)));
                    });
                });
    }

    // A conversion fails after Args has finished decoding, so the invalid-args text that Args
    // would add is built here by hand.
    static std::unexpected<Error> valueError(const char* command, const Error& error) {
        return std::unexpected(Error("invalid args `value` for command `" + std::string(command) +
                                     "`: " + error.message));
    }

    void addCreation() {
        // No "label" is read here: the new window's label is part of "options", which
        // createWindowFromOptions decodes from the call itself.
        command("create_webview_window", [s = shared_](const Invocation& call, const Args&) {
            return createWindowFromOptions(s->services, s->webviewSetup, call, true);
        });
        // Added without the Args wrapper, so the arguments are not looked at and any call gets the
        // same failure.
        add("create_webview", [](const Invocation&) -> CommandResult { return fail(std::string(kCreateWebviewText)); });
    }

    SharedPtr shared_;
};

}  // namespace

std::shared_ptr<bridge::CommandGroup> makeWebviewGroup(const ShellServices& services,
                                                       WebviewSetupFactory webviewSetup) {
    return std::make_shared<WebviewGroup>(services, std::move(webviewSetup));
}

}  // namespace pelo::commands
