#pragma once
// The settings record of one window and its web view, and its JSON reader.
// The same record describes the windows the shell opens at start and the
// "options" object of the commands that create windows.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "context/color.hpp"

namespace pelo::context {

// The page a window starts on.
struct WebviewUrl {
    enum class Kind { External, App, CustomProtocol };
    Kind kind = Kind::App;
    std::string text;  // the URL (external, custom protocol) or the app path

    bool operator==(const WebviewUrl&) const = default;
};

// A margin kept free at the edges of the work area, in logical pixels.
struct PreventOverflowMargin {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const PreventOverflowMargin&) const = default;
};

// Keep a new window inside the monitor's work area: `true` does so, `false`
// does not, a margin does so and keeps the margin free as well.
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct LogicalPosition {
    double x = 0;
    double y = 0;

    bool operator==(const LogicalPosition&) const = default;
};

// Background effects of a window, in the order of their JSON names
// ("appearanceBased", "light", ..., "acrylic").
enum class WindowEffect {
    AppearanceBased,
    Light,
    Dark,
    MediumLight,
    UltraDark,
    Titlebar,
    Selection,
    Menu,
    Popover,
    Sidebar,
    HeaderView,
    Sheet,
    WindowBackground,
    HudWindow,
    FullScreenUI,
    Tooltip,
    ContentBackground,
    UnderWindowBackground,
    UnderPageBackground,
    Mica,
    MicaDark,
    MicaLight,
    Tabbed,
    TabbedDark,
    TabbedLight,
    Blur,
    Acrylic,
};

enum class WindowEffectState { FollowsWindowActiveState, Active, Inactive };

struct WindowEffectsConfig {
    std::vector<WindowEffect> effects;
    std::optional<WindowEffectState> state;
    std::optional<double> radius;
    std::optional<Color> color;

    bool operator==(const WindowEffectsConfig&) const = default;
};

// Sizes and positions are logical pixels. An absent optional is a state of
// its own ("not set"), distinct from any value.
struct WindowSettings {
    std::string label = "main";
    bool create = true;
    WebviewUrl url{WebviewUrl::Kind::App, "index.html"};
    std::optional<std::string> userAgent;
    bool dragDropEnabled = true;
    bool center = false;
    std::optional<double> x, y;
    double width = 800;
    double height = 600;
    std::optional<double> minWidth, minHeight;
    std::optional<double> maxWidth, maxHeight;
    std::optional<PreventOverflow> preventOverflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = "Mirel App";
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool alwaysOnBottom = false;
    bool alwaysOnTop = false;
    bool visibleOnAllWorkspaces = false;
    bool contentProtected = false;
    bool skipTaskbar = false;
    std::optional<std::string> windowClassname;
    std::optional<Theme> theme;
    TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
    std::optional<LogicalPosition> trafficLightPosition;
    bool hiddenTitle = false;
    bool acceptFirstMouse = false;
    std::optional<std::string> tabbingIdentifier;
    std::optional<std::string> additionalBrowserArgs;
    bool shadow = true;
    std::optional<WindowEffectsConfig> windowEffects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxyUrl;  // an absolute URL, serialized
    bool zoomHotkeysEnabled = false;
    bool browserExtensionsEnabled = false;
    bool useHttpsScheme = false;
    std::optional<bool> devtools;
    std::optional<Color> backgroundColor;
    std::optional<BackgroundThrottling> backgroundThrottling;
    bool javascriptDisabled = false;
    bool allowLinkPreview = true;
    bool disableInputAccessoryView = false;
    std::optional<std::string> dataDirectory;  // UTF-8 path
    std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
    ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;

    bool operator==(const WindowSettings&) const = default;
};

// Reads a settings record from a JSON object. Keys are matched exactly; an
// unknown key, a field given twice (under any of its names) or a value of the
// wrong type rejects the whole record. Absent fields take their defaults.
Result<WindowSettings> readWindowSettings(const Json& object);

// Same, from JSON text. Unlike a parsed Json value, which keeps only one of
// two equal keys, the text still shows a key written twice: that is reported
// as a duplicate field too (in nested objects as well).
Result<WindowSettings> readWindowSettingsText(std::string_view jsonText);

// Reads a window effects object: {"effects": [names], "state": name,
// "radius": number, "color": colour}; only "effects" is required.
Result<WindowEffectsConfig> readWindowEffects(const Json& value);

}  // namespace pelo::context
