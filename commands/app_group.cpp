#include "commands/app_group.hpp"

#include <array>

#include "bridge/args.hpp"
#include "commands/image.hpp"
#include "commands/resource_table.hpp"

namespace pelo::commands {

namespace {

using bridge::Args;

// The bundle marker. Layout (27 characters and a terminating NUL):
//
//   offset 0..23  "__MIREL_BUNDLE_TYPE_VAR_"   fixed, how a packager finds it
//   offset 24..26 "NSS"                        the installer code
//
// A packaging step searches the finished executable for the 24-character
// prefix and overwrites the three code bytes (DEB, RPM, APP, MSI or NSS). The
// array is `used` so the linker keeps it and `volatile` so the compiler reads
// it from the file's data at run time instead of folding in the value seen
// here.
//
// The prefix is written only here: a second copy of it anywhere in the
// executable (an unoptimised build keeps every literal) would leave the
// packager unable to tell which one the program reads.
[[gnu::used]] volatile const char kBundleMarker[] = "__MIREL_BUNDLE_TYPE_VAR_NSS";

constexpr std::size_t kBundleCodeOffset = 24;
static_assert(sizeof(kBundleMarker) == kBundleCodeOffset + 3 + 1);

Result<std::optional<host::Theme>> decodeTheme(const Json& value) {
    if (value.is_null()) return std::optional<host::Theme>{};
    if (!value.is_string()) return fail(bridge::invalidType(value, "a theme: `light` or `dark`"));
    const auto& text = value.get_ref<const std::string&>();
    if (text == "light") return std::optional<host::Theme>(host::Theme::Light);
    if (text == "dark") return std::optional<host::Theme>(host::Theme::Dark);
    return fail("unknown variant `" + text + "`, expected `light` or `dark`");
}

Result<bool> decodeUuid(const Json& value) {
    if (!value.is_array()) return fail(bridge::invalidType(value, "an array of 16 bytes"));
    if (value.size() != 16) return fail("invalid length " + std::to_string(value.size()) + ", expected 16 bytes");
    for (const Json& item : value)
        if (auto byte = decodeByte(item); !byte) return std::unexpected(byte.error());
    return true;
}

}  // namespace

std::optional<std::string> bundleTypeFromMarker(std::string_view marker) {
    if (marker.size() != kBundleCodeOffset + 3) return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCodes = {{
        {"DEB", "deb"}, {"RPM", "rpm"}, {"APP", "appimage"}, {"MSI", "msi"}, {"NSS", "nsis"}}};
    const std::string_view code = marker.substr(kBundleCodeOffset);
    for (const auto& [c, kind] : kCodes)
        if (c == code) return std::string(kind);
    return std::nullopt;
}

std::string bundleMarker() {
    std::string out;
    for (std::size_t i = 0; i < sizeof(kBundleMarker) && kBundleMarker[i] != '\0'; ++i) out += kBundleMarker[i];
    return out;
}

std::shared_ptr<bridge::CommandGroup> makeAppGroup(const ShellServices& services) {
    auto group = std::make_shared<TableGroup>("app", services.pool);
    auto answer = [&](const char* command, Json value) {
        group->add(command, [value = std::move(value)](const bridge::Invocation&) -> CommandResult { return ok(value); });
    };
    const auto& settings = services.context->settings;
    answer("name", settings.productName);
    answer("version", settings.version);
    answer("identifier", settings.identifier);
    answer("mirel_version", std::string(kMirelVersion));
    answer("app_show", nullptr);
    answer("app_hide", nullptr);
    answer("fetch_data_store_identifiers", Json::array());

    group->add("bundle_type", [](const bridge::Invocation&) -> CommandResult {
        auto kind = bundleTypeFromMarker(bundleMarker());
        return ok(kind ? Json(*kind) : Json(nullptr));
    });
    group->add("default_window_icon", [services](const bridge::Invocation& call) -> CommandResult {
        const context::Icon& icon = services.context->defaultWindowIcon;
        if (icon.width == 0 || icon.height == 0 || icon.rgba.empty()) return okNull();
        return ok(services.resources->webview(call.webviewLabel)->add(Image::fromIcon(icon)));
    });
    group->add("set_app_theme", [services](const bridge::Invocation& call) -> CommandResult {
        const Args args(call);
        auto theme = args.decodeOptional<std::optional<host::Theme>>("theme", decodeTheme);
        if (!theme) return std::unexpected(theme.error());
        const std::optional<host::Theme> chosen = theme->value_or(std::nullopt);
        // Every window gets the theme; the first failure is reported after
        // all of them were tried.
        auto applied = services.runtime->call([&]() -> Result<void> {
            Result<void> first;
            for (host::Window* window : services.runtime->windows()) {
                auto done = window->setTheme(chosen);
                if (!done && first) first = std::unexpected(done.error());
            }
            return first;
        });
        if (!applied) return std::unexpected(applied.error());
        if (!*applied) return std::unexpected(applied->error());
        return okNull();
    });
    group->add("remove_data_store", [](const bridge::Invocation& call) -> CommandResult {
        auto uuid = Args(call).decode<bool>("uuid", decodeUuid);
        if (!uuid) return std::unexpected(uuid.error());
        return okNull();
    });
    group->add("set_dock_visibility", [](const bridge::Invocation& call) -> CommandResult {
        auto visible = Args(call).boolean("visible");
        if (!visible) return std::unexpected(visible.error());
        return okNull();
    });
    return group;
}

}  // namespace pelo::commands
