/*
 * Checks how a JSON record becomes a `WindowSettings` value through two entry points, one taking a
 * parsed `Json` value and one taking raw text. Many tests run both on the same input and expect
 * the same outcome; others cover what is visible only in the text, such as a repeated key, broken
 * syntax or too deep nesting. A table of fields, with a change to the default record for each,
 * drives the tests of key names, and parameterized tables hold exact error messages. The last
 * group calls the window effects reader directly, without the field prefix that the settings
 * reader puts before its messages.
 */
#include "context/window_settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelo::context {
namespace {

using W = WindowSettings;

// Parses before reading, so a key written twice in the text is already reduced to one when the
// settings reader runs. Pass only well-formed JSON; tests of broken text call
// `readWindowSettingsText` directly.
Result<W> read(std::string_view jsonText) { return readWindowSettings(Json::parse(jsonText)); }

TEST(WindowSettingsDefaults, EmptyObjectGivesTheDefaults) {
    // Runs the same checks on the result of each entry point, so the two cannot drift apart on
    // defaults.
    for (auto settings : {read("{}"), readWindowSettingsText("{}")}) {
        ASSERT_TRUE(settings.has_value()) << settings.error().message;
        const W& s = *settings;
        // Equality with `W{}` shows only that the reader left the defaults alone. The checks after
        // it pin the default values themselves, so changing a default in the struct fails here
        // too.
        EXPECT_EQ(s, W{});
        EXPECT_EQ(s.label, "main");
        EXPECT_TRUE(s.create);
        EXPECT_EQ(s.url, (WebviewUrl{WebviewUrl::Kind::App, "index.html"}));
        EXPECT_EQ(s.title, "Mirel App");
        EXPECT_EQ(s.width, 800);
        EXPECT_EQ(s.height, 600);
        EXPECT_FALSE(s.center);
        // For optional fields the conversion to bool tells whether a value is present, not what it
        // is: an `x` of 0 would count as set. The same holds for `devtools` below, which is absent
        // by default and not false.
        EXPECT_FALSE(s.x || s.y);
        EXPECT_FALSE(s.minWidth || s.minHeight || s.maxWidth || s.maxHeight);
        EXPECT_FALSE(s.preventOverflow);
        EXPECT_TRUE(s.resizable && s.maximizable && s.minimizable && s.closable);
        EXPECT_TRUE(s.decorations && s.visible && s.focus && s.focusable && s.shadow);
        EXPECT_FALSE(s.maximized || s.fullscreen || s.transparent || s.alwaysOnTop || s.alwaysOnBottom);
        EXPECT_FALSE(s.visibleOnAllWorkspaces || s.contentProtected || s.skipTaskbar || s.hiddenTitle);
        EXPECT_FALSE(s.acceptFirstMouse || s.incognito || s.zoomHotkeysEnabled || s.browserExtensionsEnabled);
        EXPECT_FALSE(s.useHttpsScheme || s.javascriptDisabled || s.disableInputAccessoryView);
        EXPECT_TRUE(s.dragDropEnabled && s.allowLinkPreview);
        EXPECT_EQ(s.titleBarStyle, TitleBarStyle::Visible);
        EXPECT_EQ(s.scrollBarStyle, ScrollBarStyle::Default);
        EXPECT_FALSE(s.userAgent || s.windowClassname || s.theme || s.trafficLightPosition || s.tabbingIdentifier);
        EXPECT_FALSE(s.additionalBrowserArgs || s.windowEffects || s.parent || s.proxyUrl || s.devtools);
        EXPECT_FALSE(s.backgroundColor || s.backgroundThrottling || s.dataDirectory || s.dataStoreIdentifier);
    }
}

// One row per field: every name it is accepted under, a non-default JSON
// value, and the change that value makes to a default record.
struct FieldCase {
    // The first name is the one that error messages use, whichever spelling the input had: a bad
    // `min-width` is reported as `minWidth`.
    std::vector<std::string> names;
    std::string json;
    // Applied to a default record to build the full expected result. Comparing whole records also
    // catches a key that writes into a second field by mistake.
    std::function<void(W&)> expect;
};

// Built once on the first call and shared by the tests that loop over it. A new settings field
// needs a row here with all its spellings, otherwise neither its keys nor its place in the
// unknown-key message is checked.
const std::vector<FieldCase>& fieldCases() {
    static const std::vector<FieldCase> cases{
        {{"label"}, R"("second")", [](W& s) { s.label = "second"; }},
        {{"create"}, "false", [](W& s) { s.create = false; }},
        {{"url"}, R"("pages/a.html")", [](W& s) { s.url = {WebviewUrl::Kind::App, "pages/a.html"}; }},
        {{"userAgent", "user-agent"}, R"("UA/1")", [](W& s) { s.userAgent = "UA/1"; }},
        {{"dragDropEnabled", "drag-drop-enabled"}, "false", [](W& s) { s.dragDropEnabled = false; }},
        {{"center"}, "true", [](W& s) { s.center = true; }},
        {{"x"}, "12.5", [](W& s) { s.x = 12.5; }},
        {{"y"}, "-7", [](W& s) { s.y = -7; }},
        {{"width"}, "1280", [](W& s) { s.width = 1280; }},
        {{"height"}, "720.5", [](W& s) { s.height = 720.5; }},
        {{"minWidth", "min-width"}, "100", [](W& s) { s.minWidth = 100; }},
        {{"minHeight", "min-height"}, "101", [](W& s) { s.minHeight = 101; }},
        {{"maxWidth", "max-width"}, "102", [](W& s) { s.maxWidth = 102; }},
        {{"maxHeight", "max-height"}, "103", [](W& s) { s.maxHeight = 103; }},
        {{"preventOverflow", "prevent-overflow"}, "true", [](W& s) { s.preventOverflow = true; }},
        {{"resizable"}, "false", [](W& s) { s.resizable = false; }},
        {{"maximizable"}, "false", [](W& s) { s.maximizable = false; }},
        {{"minimizable"}, "false", [](W& s) { s.minimizable = false; }},
        {{"closable"}, "false", [](W& s) { s.closable = false; }},
        {{"title"}, R"("Hello")", [](W& s) { s.title = "Hello"; }},
        {{"fullscreen"}, "true", [](W& s) { s.fullscreen = true; }},
        {{"focus"}, "false", [](W& s) { s.focus = false; }},
        {{"focusable"}, "false", [](W& s) { s.focusable = false; }},
        {{"transparent"}, "true", [](W& s) { s.transparent = true; }},
        {{"maximized"}, "true", [](W& s) { s.maximized = true; }},
        {{"visible"}, "false", [](W& s) { s.visible = false; }},
        {{"decorations"}, "false", [](W& s) { s.decorations = false; }},
        {{"alwaysOnBottom", "always-on-bottom"}, "true", [](W& s) { s.alwaysOnBottom = true; }},
        {{"alwaysOnTop", "always-on-top"}, "true", [](W& s) { s.alwaysOnTop = true; }},
        {{"visibleOnAllWorkspaces", "visible-on-all-workspaces"}, "true",
         [](W& s) { s.visibleOnAllWorkspaces = true; }},
        {{"contentProtected", "content-protected"}, "true", [](W& s) { s.contentProtected = true; }},
        {{"skipTaskbar", "skip-taskbar"}, "true", [](W& s) { s.skipTaskbar = true; }},
        {{"windowClassname"}, R"("PeloWindow")", [](W& s) { s.windowClassname = "PeloWindow"; }},
        {{"theme"}, R"("dark")", [](W& s) { s.theme = Theme::Dark; }},
        {{"titleBarStyle", "title-bar-style"}, R"("transparent")",
         [](W& s) { s.titleBarStyle = TitleBarStyle::Transparent; }},
        {{"trafficLightPosition", "traffic-light-position"}, R"({"x": 1.5, "y": 2})",
         [](W& s) { s.trafficLightPosition = LogicalPosition{1.5, 2}; }},
        {{"hiddenTitle", "hidden-title"}, "true", [](W& s) { s.hiddenTitle = true; }},
        {{"acceptFirstMouse", "accept-first-mouse"}, "true", [](W& s) { s.acceptFirstMouse = true; }},
        {{"tabbingIdentifier", "tabbing-identifier"}, R"("tabs")", [](W& s) { s.tabbingIdentifier = "tabs"; }},
        {{"additionalBrowserArgs", "additional-browser-args"}, R"("--foo")",
         [](W& s) { s.additionalBrowserArgs = "--foo"; }},
        {{"shadow"}, "false", [](W& s) { s.shadow = false; }},
        {{"windowEffects", "window-effects"}, R"({"effects": ["mica"]})",
         [](W& s) { s.windowEffects = WindowEffectsConfig{{WindowEffect::Mica}, {}, {}, {}}; }},
        {{"incognito"}, "true", [](W& s) { s.incognito = true; }},
        {{"parent"}, R"("main")", [](W& s) { s.parent = "main"; }},
        {{"proxyUrl", "proxy-url"}, R"("http://proxy.example:3128/")",
         [](W& s) { s.proxyUrl = "http://proxy.example:3128/"; }},
        {{"zoomHotkeysEnabled", "zoom-hotkeys-enabled"}, "true", [](W& s) { s.zoomHotkeysEnabled = true; }},
        {{"browserExtensionsEnabled", "browser-extensions-enabled"}, "true",
         [](W& s) { s.browserExtensionsEnabled = true; }},
        {{"useHttpsScheme", "use-https-scheme"}, "true", [](W& s) { s.useHttpsScheme = true; }},
        {{"devtools"}, "false", [](W& s) { s.devtools = false; }},
        {{"backgroundColor", "background-color"}, R"("#10203040")",
         [](W& s) { s.backgroundColor = Color{0x10, 0x20, 0x30, 0x40}; }},
        {{"backgroundThrottling", "background-throttling"}, R"("suspend")",
         [](W& s) { s.backgroundThrottling = BackgroundThrottling::Suspend; }},
        {{"javascriptDisabled", "javascript-disabled"}, "true", [](W& s) { s.javascriptDisabled = true; }},
        {{"allowLinkPreview", "allow-link-preview"}, "false", [](W& s) { s.allowLinkPreview = false; }},
        {{"disableInputAccessoryView", "disable-input-accessory-view", "disable_input_accessory_view"}, "true",
         [](W& s) { s.disableInputAccessoryView = true; }},
        {{"dataDirectory", "data-directory"}, R"("C:\\data\\pelo")",
         [](W& s) { s.dataDirectory = "C:\\data\\pelo"; }},
        {{"dataStoreIdentifier", "data-store-identifier"}, "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255]",
         [](W& s) { s.dataStoreIdentifier = std::array<std::uint8_t, 16>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                                           12, 13, 14, 255}; }},
        {{"scrollBarStyle", "scroll-bar-style"}, R"("fluentOverlay")",
         [](W& s) { s.scrollBarStyle = ScrollBarStyle::FluentOverlay; }},
    };
    return cases;
}

TEST(WindowSettingsFields, EveryKeyAndAlternativeKeyReadsIntoItsOwnField) {
    for (const auto& c : fieldCases()) {
        W expected;
        c.expect(expected);
        // Guards the table itself: a row whose value equals the default would pass even if the
        // reader ignored the key. The `devtools` row may use false because the default there is
        // absent, which compares as different.
        ASSERT_NE(expected, W{}) << c.names[0] << ": the case must change something";
        for (const auto& name : c.names) {
            // Builds a record with one member, for example `{"min-width": 100}`, so the other
            // fields must keep their defaults. Each spelling gets a record of its own, since two
            // spellings together count as a duplicate.
            std::string text = "{\"" + name + "\": " + c.json + "}";
            for (auto settings : {read(text), readWindowSettingsText(text)}) {
                ASSERT_TRUE(settings.has_value()) << text << ": " << settings.error().message;
                EXPECT_EQ(*settings, expected) << text;
            }
        }
    }
}

// The accepted `title` beside `foo` shows that one unknown key is enough to refuse the whole
// record; it is not skipped with the rest kept.
TEST(WindowSettingsFields, UnknownKeyIsRefusedAndTheErrorListsEveryAcceptedKey) {
    auto settings = read(R"({"title": "x", "foo": 1})");
    ASSERT_FALSE(settings.has_value());
    const std::string& message = settings.error().message;
    // Pins the order of the first five names, with the alternative spelling `user-agent` straight
    // after `userAgent`. For the remaining names the loop below checks presence but not order.
    EXPECT_TRUE(message.starts_with("unknown field `foo`, expected one of `label`, `create`, `url`, `userAgent`, "
                                    "`user-agent`, "))
        << message;
    // The backticks are part of the search text. Without them the short name `x` would be found
    // inside `maxWidth`, and a missing entry would go unnoticed.
    for (const auto& c : fieldCases())
        for (const auto& name : c.names) EXPECT_NE(message.find("`" + name + "`"), std::string::npos) << name;
}

TEST(WindowSettingsFields, KeysMatchOnlyExactly) {
    // Near misses of accepted keys: other letter case, underscores in place of hyphens, a trailing
    // space, an empty key and mixed separators. `window-classname` is here because
    // `windowClassname` has no hyphenated form, and `min_width` because underscores are accepted
    // only in `disable_input_accessory_view`.
    for (const char* key :
         {"window-classname", "Width", "minwidth", "min_width", "title ", "", "disable-input_accessory_view"}) {
        // The value 1 would be the wrong type for several of the similar real keys. Getting the
        // unknown-field message shows that the key is judged before its value.
        std::string text = std::string("{\"") + key + "\": 1}";
        auto settings = read(text);
        ASSERT_FALSE(settings.has_value()) << text;
        EXPECT_TRUE(settings.error().message.starts_with(std::string("unknown field `") + key + "`, expected one of"))
            << settings.error().message;
    }
}

// `message` is the whole error text. `json` must parse, since each row also goes through the
// reader that takes a parsed value.
struct ErrorCase {
    std::string json;
    std::string message;
};

class WindowSettingsErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WindowSettingsErrors, RecordIsRefusedWithTheFieldNamed) {
    // Both entry points have to refuse the record with identical wording, so callers see the same
    // message whichever one they use.
    for (auto settings : {read(GetParam().json), readWindowSettingsText(GetParam().json)}) {
        ASSERT_FALSE(settings.has_value()) << GetParam().json;
        EXPECT_EQ(settings.error().message, GetParam().message) << GetParam().json;
    }
}

// Two spellings of one field are different keys to the JSON parser, so both survive parsing and
// the settings reader has to notice the clash. Equal values don't excuse it, as the second row
// shows. In the fourth row the duplicate must be reported before the wrong type of "x" is looked
// at. That row also relies on members keeping their written order: sorted by key, `min-width`
// would come before `minWidth` and its string value would be met first.
INSTANTIATE_TEST_SUITE_P(
    Duplicates, WindowSettingsErrors,
    ::testing::Values(
        ErrorCase{R"({"min-width": 1, "minWidth": 2})", "duplicate field `minWidth`"},
        ErrorCase{R"({"minWidth": 1, "title": "t", "min-width": 1})", "duplicate field `minWidth`"},
        ErrorCase{R"({"disable-input-accessory-view": true, "disable_input_accessory_view": true})",
                  "duplicate field `disableInputAccessoryView`"},
        // walked in order: the first problem met is the one reported
        ErrorCase{R"({"minWidth": 1, "min-width": "x"})", "duplicate field `minWidth`"},
        ErrorCase{R"({"width": "x", "minWidth": 1, "min-width": 2})",
                  "invalid type for field `width`: expected a number"}));

// "Invalid type" is used when the JSON type itself does not fit the field, "invalid value" when
// the type fits but the content does not. `width`, `label` and `url` are not optional, so null is
// refused for `width` and `url` instead of meaning absent. `titleBarStyle` tolerates unknown
// strings but not a number. A string of 16 characters is not taken as the 16 bytes of
// `dataStoreIdentifier`.
INSTANTIATE_TEST_SUITE_P(
    WrongTypes, WindowSettingsErrors,
    ::testing::Values(
        ErrorCase{R"({"width": "800"})", "invalid type for field `width`: expected a number"},
        ErrorCase{R"({"width": null})", "invalid type for field `width`: expected a number"},
        ErrorCase{R"({"min-width": true})", "invalid type for field `minWidth`: expected a number"},
        ErrorCase{R"({"label": 1})", "invalid type for field `label`: expected a string"},
        ErrorCase{R"({"url": 5})", "invalid type for field `url`: expected a string"},
        ErrorCase{R"({"url": null})", "invalid type for field `url`: expected a string"},
        ErrorCase{R"({"resizable": "yes"})", "invalid type for field `resizable`: expected a boolean"},
        ErrorCase{R"({"devtools": 1})", "invalid type for field `devtools`: expected a boolean"},
        ErrorCase{R"({"user-agent": ["a"]})", "invalid type for field `userAgent`: expected a string"},
        ErrorCase{R"({"theme": 1})", "invalid type for field `theme`: expected a string"},
        ErrorCase{R"({"titleBarStyle": 2})", "invalid type for field `titleBarStyle`: expected a string"},
        ErrorCase{R"({"preventOverflow": "yes"})",
                  "invalid type for field `preventOverflow`: expected a boolean or a margin object with `width` "
                  "and `height`"},
        ErrorCase{R"({"trafficLightPosition": [1, 2]})",
                  "invalid type for field `trafficLightPosition`: expected a position object with the numbers `x` "
                  "and `y`"},
        ErrorCase{R"({"backgroundColor": 5})",
                  "invalid type for field `backgroundColor`: expected a color: a hex string, an array of 3 or 4 "
                  "integers, or an object with `red`, `green`, `blue` and `alpha`"},
        ErrorCase{R"({"windowEffects": ["mica"]})",
                  "invalid type for field `windowEffects`: expected an effects object"},
        ErrorCase{R"({"dataStoreIdentifier": "0123456789abcdef"})",
                  "invalid type for field `dataStoreIdentifier`: expected an array of 16 integers from 0 to 255"},
        ErrorCase{R"({"proxyUrl": 3128})", "invalid type for field `proxyUrl`: expected a string"}));

// Errors from nested readers are kept word for word behind the outer field name: `glass` yields
// the `windowEffects` prefix, then the `effects` prefix, then the list of names. Margins must fit
// an unsigned 32-bit integer, so 4294967295 passes and 4294967296 is refused. Bytes are counted
// from zero: with 256 as the last of 16 entries the message says byte 15. A list of the wrong
// length is reported by its length, 3 in the example. `Dark` is refused because theme names are
// matched with their case.
INSTANTIATE_TEST_SUITE_P(
    BadValues, WindowSettingsErrors,
    ::testing::Values(
        ErrorCase{R"({"theme": "Dark"})",
                  "invalid value for field `theme`: unknown variant `Dark`, expected one of `light`, `dark`"},
        ErrorCase{R"({"backgroundThrottling": "off"})",
                  "invalid value for field `backgroundThrottling`: unknown variant `off`, expected one of "
                  "`disabled`, `suspend`, `throttle`"},
        ErrorCase{R"({"scrollBarStyle": "fluent"})",
                  "invalid value for field `scrollBarStyle`: unknown variant `fluent`, expected one of `default`, "
                  "`fluentOverlay`"},
        ErrorCase{R"({"preventOverflow": {"width": 10}})",
                  "invalid value for field `preventOverflow`: missing margin member `height`"},
        ErrorCase{R"({"preventOverflow": {"width": -1, "height": 0}})",
                  "invalid value for field `preventOverflow`: margin member `width`: expected an integer from 0 to "
                  "4294967295"},
        ErrorCase{R"({"preventOverflow": {"width": 0, "height": 4294967296}})",
                  "invalid value for field `preventOverflow`: margin member `height`: expected an integer from 0 "
                  "to 4294967295"},
        ErrorCase{R"({"preventOverflow": {"width": 10.5, "height": 0}})",
                  "invalid value for field `preventOverflow`: margin member `width`: expected an integer from 0 to "
                  "4294967295"},
        ErrorCase{R"({"trafficLightPosition": {"x": 1}})",
                  "invalid value for field `trafficLightPosition`: missing position member `y`"},
        ErrorCase{R"({"trafficLightPosition": {"x": "1", "y": 2}})",
                  "invalid value for field `trafficLightPosition`: position member `x`: expected a number"},
        ErrorCase{R"({"backgroundColor": "#ffff"})",
                  "invalid value for field `backgroundColor`: Invalid hex color length, must be either 3, 6 or 8, "
                  "for example: #fff, #ffffff, or #ffffffff"},
        ErrorCase{R"({"backgroundColor": [1, 2, 256]})",
                  "invalid value for field `backgroundColor`: invalid color component `blue`: expected an integer "
                  "from 0 to 255, got 256"},
        ErrorCase{R"({"windowEffects": {"effects": ["glass"]}})",
                  "invalid value for field `windowEffects`: invalid value for field `effects`: unknown variant "
                  "`glass`, expected one of `appearanceBased`, `light`, `dark`, `mediumLight`, `ultraDark`, "
                  "`titlebar`, `selection`, `menu`, `popover`, `sidebar`, `headerView`, `sheet`, "
                  "`windowBackground`, `hudWindow`, `fullScreenUI`, `tooltip`, `contentBackground`, "
                  "`underWindowBackground`, `underPageBackground`, `mica`, `micaDark`, `micaLight`, `tabbed`, "
                  "`tabbedDark`, `tabbedLight`, `blur`, `acrylic`"},
        ErrorCase{R"({"dataStoreIdentifier": [1, 2, 3]})",
                  "invalid value for field `dataStoreIdentifier`: expected 16 bytes, got 3"},
        ErrorCase{R"({"dataStoreIdentifier": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,256]})",
                  "invalid value for field `dataStoreIdentifier`: byte 15: expected an integer from 0 to 255"},
        ErrorCase{R"({"dataStoreIdentifier": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,-1,0]})",
                  "invalid value for field `dataStoreIdentifier`: byte 14: expected an integer from 0 to 255"}));

// No field can be named here, so the message describes the record as a whole. The last row shows
// that an array holding one valid object is not unwrapped.
INSTANTIATE_TEST_SUITE_P(
    NotAnObject, WindowSettingsErrors,
    ::testing::Values(ErrorCase{"[]", "invalid type: expected a window settings object"},
                      ErrorCase{"null", "invalid type: expected a window settings object"},
                      ErrorCase{R"("main")", "invalid type: expected a window settings object"},
                      ErrorCase{"[{}]", "invalid type: expected a window settings object"}));

// `proxy.example` has no scheme, so it is not an absolute URL. The page `url` field behaves
// differently: there such text is accepted as an app path. Only the start of the message is
// compared, which leaves the detail after the second colon free to change.
TEST(WindowSettingsErrors, ProxyUrlMustBeAnAbsoluteUrl) {
    auto settings = read(R"({"proxyUrl": "proxy.example"})");
    ASSERT_FALSE(settings.has_value());
    EXPECT_TRUE(settings.error().message.starts_with("invalid value for field `proxyUrl`: expected an absolute URL: "))
        << settings.error().message;
}

// For these fields null means the same as leaving the key out. Fields that always hold a value,
// such as `width`, refuse null instead, as the wrong-type table shows.
TEST(WindowSettingsValues, OptionalFieldsGivenAsNullStayAbsent) {
    auto settings = read(R"({"minWidth": null, "theme": null, "backgroundColor": null, "windowEffects": null,
                             "preventOverflow": null, "proxyUrl": null, "devtools": null, "x": null})");
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(*settings, W{});
}

// The field takes either a boolean or a margin object, and both forms end up in the same
// `PreventOverflow` type.
TEST(WindowSettingsValues, PreventOverflowForms) {
    struct Case {
        std::string json;
        PreventOverflow expected;
    };
    // The last row uses both ends of the margin range, 0 and 4294967295, and adds the member
    // `unit`, which must be ignored.
    for (const auto& c : {Case{"true", true}, Case{"false", false},
                          Case{R"({"width": 10, "height": 20})", PreventOverflowMargin{10, 20}},
                          Case{R"({"width": 0, "height": 4294967295, "unit": "px"})",
                               PreventOverflowMargin{0, 4294967295u}}}) {
        auto settings = read(R"({"preventOverflow": )" + c.json + "}");
        ASSERT_TRUE(settings.has_value()) << c.json << ": " << settings.error().message;
        // An explicit `false` has to be stored as a present value, distinct from a field that was
        // never given. The check also has to stop the test before the next line dereferences the
        // optional.
        ASSERT_TRUE(settings->preventOverflow.has_value()) << c.json;
        EXPECT_EQ(*settings->preventOverflow, c.expected) << c.json;
    }
}

TEST(WindowSettingsValues, TitleBarStyleIgnoresCaseAndFallsBackToVisible) {
    struct Case {
        std::string text;
        TitleBarStyle expected;
    };
    // Unknown names fall back to `Visible` without an error, unlike the theme and scroll bar
    // names, which are refused. Case is ignored but spaces are not trimmed: `overlay ` with a
    // trailing space is an unknown name and gives `Visible`.
    for (const auto& c : {Case{"Overlay", TitleBarStyle::Overlay}, Case{"overlay", TitleBarStyle::Overlay},
                          Case{"TRANSPARENT", TitleBarStyle::Transparent}, Case{"visible", TitleBarStyle::Visible},
                          Case{"hidden", TitleBarStyle::Visible}, Case{"", TitleBarStyle::Visible},
                          Case{"overlay ", TitleBarStyle::Visible}}) {
        // The case text is placed between quotes, giving for example `{"title-bar-style":
        // "Overlay"}`. It is not escaped, so a case must not contain quotes or backslashes of its
        // own.
        auto settings = read(R"({"title-bar-style": ")" + c.text + "\"}");
        ASSERT_TRUE(settings.has_value()) << c.text << ": " << settings.error().message;
        EXPECT_EQ(settings->titleBarStyle, c.expected) << c.text;
    }
}

TEST(WindowSettingsValues, NumbersMayBeIntegersOrFloats) {
    // Mixes the number forms JSON allows: positive and negative integers, a fraction and an
    // exponent, where `1e3` must read as 1000. The value of `minWidth` is the largest unsigned
    // 64-bit integer, which would become -1 if it passed through a signed type.
    auto settings = read(R"({"width": 1280, "height": 800.25, "x": -20, "y": 1e3, "minWidth": 18446744073709551615})");
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(settings->width, 1280);
    EXPECT_EQ(settings->height, 800.25);
    EXPECT_EQ(settings->x, -20);
    EXPECT_EQ(settings->y, 1000);
    // A double cannot hold this integer exactly and rounds it to 18446744073709551616. The literal
    // on the right rounds the same way, so the exact comparison holds.
    EXPECT_EQ(settings->minWidth, 18446744073709551615.0);
}

// Nested objects are more lenient than the record around them: an unknown member here is ignored,
// while an unknown key at the top level refuses the whole record.
TEST(WindowSettingsValues, PositionObjectsMayCarryExtraMembers) {
    // A logical position as page scripts serialise it carries its kind too.
    auto settings = read(R"({"trafficLightPosition": {"type": "Logical", "x": 4, "y": 5.5}})");
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(settings->trafficLightPosition, (LogicalPosition{4, 5.5}));
}

// The kind of page depends on whether the text is an absolute URL and on its
// scheme; this needs a URL parser that recognises absolute URLs.
TEST(WindowSettingsValues, UrlKinds) {
    struct Case {
        std::string text;
        WebviewUrl expected;
    };
    using K = WebviewUrl::Kind;
    // `http` and `https` give an external page, the other absolute URL gives a custom protocol,
    // and text without a scheme is an app path. A leading slash, `../` and even an empty string
    // stay app paths. The text must be stored exactly as written, with no path resolved and no
    // slash added.
    for (const auto& c : {Case{"https://erp.example.com/pelo", {K::External, "https://erp.example.com/pelo"}},
                          Case{"http://localhost:8080/a?b=c", {K::External, "http://localhost:8080/a?b=c"}},
                          Case{"mirel://localhost/index.html", {K::CustomProtocol, "mirel://localhost/index.html"}},
                          Case{"pages/start.html", {K::App, "pages/start.html"}},
                          Case{"/index.html", {K::App, "/index.html"}},
                          Case{"../up.html", {K::App, "../up.html"}},
                          Case{"", {K::App, ""}}}) {
        auto settings = read(R"({"url": ")" + c.text + "\"}");
        ASSERT_TRUE(settings.has_value()) << c.text << ": " << settings.error().message;
        EXPECT_EQ(settings->url, c.expected) << c.text;
    }
}

TEST(WindowSettingsText, KeyWrittenTwiceIsADuplicate) {
    struct Case {
        std::string json;
        std::string message;
    };
    // Order decides between two errors: with `foo` first the unknown key is reported, and with
    // `foo` last the repeated `width` comes first. A repeat inside a nested object names only the
    // inner key, without the outer field prefix. The last row has an object where an effect name
    // belongs, yet the repeated `a` must be reported and not the wrong type.
    for (const auto& c : {
             Case{R"({"width": 1, "width": 2})", "duplicate field `width`"},
             Case{R"({"disable_input_accessory_view": true, "disable_input_accessory_view": true})",
                  "duplicate field `disableInputAccessoryView`"},
             // members are still walked in order
             Case{R"({"foo": 1, "width": 1, "width": 2})", "unknown field `foo`, expected one of"},
             Case{R"({"width": 1, "width": 2, "foo": 1})", "duplicate field `width`"},
             // nested objects keep their keys unique too
             Case{R"({"backgroundColor": {"red": 1, "red": 2, "green": 0, "blue": 0}})", "duplicate field `red`"},
             Case{R"({"windowEffects": {"effects": [], "radius": 1, "radius": 2}})", "duplicate field `radius`"},
             Case{R"({"windowEffects": {"effects": [{"a": 1, "a": 1}]}})", "duplicate field `a`"},
         }) {
        auto settings = readWindowSettingsText(c.json);
        ASSERT_FALSE(settings.has_value()) << c.json;
        // Compared as a prefix because the unknown-field message goes on with the long list of
        // accepted keys.
        EXPECT_TRUE(settings.error().message.starts_with(c.message)) << c.json << ": " << settings.error().message;
        // The parsed value has lost the repeated key; the object reader sees none.
        if (!c.json.starts_with(R"({"foo")")) {
            // Reading the parsed value may still fail for another reason: one row also has the
            // unknown key `foo`, and the last has an object in the effects list. So success is not
            // required, only that a failure does not speak of a duplicate.
            auto parsed = read(c.json);
            if (!parsed) {
                EXPECT_EQ(parsed.error().message.find("duplicate"), std::string::npos) << c.json;
            }
        }
    }
}

TEST(WindowSettingsText, ReadsNestedValuesLikeTheObjectReader) {
    // One record touches each kind of nested value: strings in an array, numbers in an array,
    // objects, a color inside the effects, and an escaped character in a string.
    const std::string text = R"({"title": "T", "windowEffects": {"effects": ["blur", "acrylic"], "state": "active",
        "radius": 3, "color": [1, 2, 3]}, "dataStoreIdentifier": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15],
        "preventOverflow": {"width": 1, "height": 2}, "trafficLightPosition": {"x": 1, "y": -2.5},
        "user-agent": "ua \u00e9", "x": 1.5, "y": -3, "devtools": true})";
    auto fromText = readWindowSettingsText(text);
    auto fromObject = read(text);
    ASSERT_TRUE(fromText.has_value()) << fromText.error().message;
    ASSERT_TRUE(fromObject.has_value()) << fromObject.error().message;
    // Agreement alone would also hold if both readers dropped the same value, so the two checks
    // after it compare fields with fixed results.
    EXPECT_EQ(*fromText, *fromObject);
    EXPECT_EQ(fromText->userAgent, "ua \xc3\xa9");
    EXPECT_EQ(fromText->windowEffects->radius, 3);
}

TEST(WindowSettingsText, MalformedTextIsAnError) {
    // Covers empty input, an object cut short, a missing value, a trailing comma, text after the
    // closing brace, a byte that is never valid in UTF-8, and single quotes. In the row with `a`
    // the key is unknown as well, but the syntax error must win, so a record is not judged by its
    // keys while its text is broken.
    for (const char* text : {"", "{", R"({"width": })", R"({"width": 1,})", R"({"a": 1} trailing)",
                             "{\"title\": \"\xff\"}", "{'title': 1}"}) {
        auto settings = readWindowSettingsText(text);
        ASSERT_FALSE(settings.has_value()) << text;
        EXPECT_TRUE(settings.error().message.starts_with("invalid JSON: ")) << settings.error().message;
    }
}

TEST(WindowSettingsText, NestingIsLimitedAsForAllOutsideJson) {
    // The settings object and the effects object are two levels.
    auto nested = [](int arrays) {
        // Total depth is the number of arrays plus two: with three arrays the text is
        // `{"windowEffects": {"effects": [[[]]]}}`, five levels deep.
        return R"({"windowEffects": {"effects": )" + std::string(arrays, '[') + std::string(arrays, ']') + "}}";
    };
    // Lands exactly on the limit, which is still allowed. The record is refused all the same, but
    // for its content: the first element of `effects` is an array and not a string. That message
    // shows that parsing got through.
    auto atLimit = readWindowSettingsText(nested(kMaxJsonDepth - 2));
    ASSERT_FALSE(atLimit.has_value());
    EXPECT_EQ(atLimit.error().message,
              "invalid value for field `windowEffects`: invalid type for field `effects`: expected a string");

    // The first count is one level past the limit. The second is far beyond it and must give the
    // same plain error, so the depth has to be checked while descending; recursing through 200000
    // levels first could exhaust the stack.
    for (int arrays : {kMaxJsonDepth - 1, 200000}) {
        auto tooDeep = readWindowSettingsText(nested(arrays));
        ASSERT_FALSE(tooDeep.has_value());
        EXPECT_EQ(tooDeep.error().message,
                  "invalid JSON: recursion limit exceeded (more than " + std::to_string(kMaxJsonDepth) +
                      " nested arrays and objects)");
    }
}

TEST(WindowEffects, ReadsAFullEffectsObject) {
    auto effects = readWindowEffects(Json::parse(
        R"({"effects": ["mica", "tabbedDark", "acrylic"], "state": "followsWindowActiveState", "radius": 8.5,
            "color": {"red": 1, "green": 2, "blue": 3}})"));
    ASSERT_TRUE(effects.has_value()) << effects.error().message;
    // The effects must keep the order in which they were written. The color has no alpha member,
    // so it gets 255, as in a color read on its own.
    EXPECT_EQ(*effects, (WindowEffectsConfig{{WindowEffect::Mica, WindowEffect::TabbedDark, WindowEffect::Acrylic},
                                             WindowEffectState::FollowsWindowActiveState,
                                             8.5,
                                             Color{1, 2, 3, 255}}));
}

// An empty list is enough, but the key itself must be there. Null counts as absent for `state`,
// `radius` and `color`, while the error table below shows that `effects` refuses it.
TEST(WindowEffects, OnlyTheEffectListIsRequired) {
    for (const char* json :
         {R"({"effects": []})", R"({"effects": [], "state": null, "radius": null, "color": null})"}) {
        auto effects = readWindowEffects(Json::parse(json));
        ASSERT_TRUE(effects.has_value()) << json << ": " << effects.error().message;
        EXPECT_EQ(*effects, WindowEffectsConfig{}) << json;
    }
}

TEST(WindowEffects, EveryEffectAndStateName) {
    using E = WindowEffect;
    // Written out by hand instead of taken from the reader's own table, so a name mapped to the
    // wrong effect shows up as a mismatch. A new effect needs an entry here and in the expected
    // `glass` message above, which lists the names in the reader's order.
    const std::vector<std::pair<const char*, E>> effects{
        {"appearanceBased", E::AppearanceBased}, {"light", E::Light}, {"dark", E::Dark},
        {"mediumLight", E::MediumLight}, {"ultraDark", E::UltraDark}, {"titlebar", E::Titlebar},
        {"selection", E::Selection}, {"menu", E::Menu}, {"popover", E::Popover}, {"sidebar", E::Sidebar},
        {"headerView", E::HeaderView}, {"sheet", E::Sheet}, {"windowBackground", E::WindowBackground},
        {"hudWindow", E::HudWindow}, {"fullScreenUI", E::FullScreenUI}, {"tooltip", E::Tooltip},
        {"contentBackground", E::ContentBackground}, {"underWindowBackground", E::UnderWindowBackground},
        {"underPageBackground", E::UnderPageBackground}, {"mica", E::Mica}, {"micaDark", E::MicaDark},
        {"micaLight", E::MicaLight}, {"tabbed", E::Tabbed}, {"tabbedDark", E::TabbedDark},
        {"tabbedLight", E::TabbedLight}, {"blur", E::Blur}, {"acrylic", E::Acrylic}};
    for (const auto& [name, effect] : effects) {
        // The inner pair of a key and a value makes this an object, for example `{"effects":
        // ["mica"]}`. The local `read` hides the helper function of the same name inside the loop.
        auto read = readWindowEffects(Json{{"effects", Json::array({name})}});
        ASSERT_TRUE(read.has_value()) << name << ": " << read.error().message;
        EXPECT_EQ(read->effects, std::vector<E>{effect}) << name;
    }
    using S = WindowEffectState;
    // The vector is a temporary, which the range-based loop keeps alive until it ends, so the
    // references in `name` and `state` stay valid.
    for (const auto& [name, state] : std::vector<std::pair<const char*, S>>{
             {"followsWindowActiveState", S::FollowsWindowActiveState}, {"active", S::Active},
             {"inactive", S::Inactive}}) {
        // `effects` is passed as an empty array because the reader refuses an object without it,
        // and the state would then never be looked at.
        auto read = readWindowEffects(Json{{"effects", Json::array()}, {"state", name}});
        ASSERT_TRUE(read.has_value()) << name << ": " << read.error().message;
        EXPECT_EQ(read->state, state) << name;
    }
}

TEST(WindowEffects, Errors) {
    struct Case {
        std::string json;
        std::string message;
    };
    // Expected texts are prefixes, so the `Mica` and `color` rows can stop before the long
    // remainder of their messages. `Mica` shows that effect names are matched with their case, and
    // the radius "4" that a number in quotes is not converted. The `#12` row keeps the color
    // reader's own message after the field prefix.
    for (const auto& c : {
             Case{"[]", "invalid type: expected an effects object"},
             Case{R"({"state": "active"})", "missing field `effects`"},
             Case{R"({"effects": "mica"})", "invalid type for field `effects`: expected an array of effect names"},
             Case{R"({"effects": null})", "invalid type for field `effects`: expected an array of effect names"},
             Case{R"({"effects": [1]})", "invalid type for field `effects`: expected a string"},
             Case{R"({"effects": ["Mica"]})",
                  "invalid value for field `effects`: unknown variant `Mica`, expected one of `appearanceBased`, "},
             Case{R"({"effects": [], "state": "on"})",
                  "invalid value for field `state`: unknown variant `on`, expected one of "
                  "`followsWindowActiveState`, `active`, `inactive`"},
             Case{R"({"effects": [], "radius": "4"})", "invalid type for field `radius`: expected a number"},
             Case{R"({"effects": [], "color": "#12"})",
                  "invalid value for field `color`: Invalid hex color length, must be either 3, 6 or 8, for "
                  "example: #fff, #ffffff, or #ffffffff"},
             Case{R"({"effects": [], "color": true})", "invalid type for field `color`: expected a color: "},
         }) {
        auto effects = readWindowEffects(Json::parse(c.json));
        ASSERT_FALSE(effects.has_value()) << c.json;
        EXPECT_TRUE(effects.error().message.starts_with(c.message)) << c.json << ": " << effects.error().message;
    }
}

}  // namespace
}  // namespace pelo::context
