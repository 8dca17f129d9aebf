/*
 * Assembles the application context in one pass: the address is parsed and the access data created
 * first, and a failure of either returns an error before any context exists. Then the settings,
 * product data, icon and access data are filled in, while the asset store comes from its own
 * default constructor.
 */
#include "context/app_context.hpp"

#include "base/url.hpp"
#include "context/packed_assets.hpp"

namespace pelo::context {

std::string SemVer::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

namespace {

WindowSettings mainWindow(std::string erpUrl) {
    WindowSettings w;
    w.label = "main";
    w.title = "Vantorel Pelo";
    w.url = {WebviewUrl::Kind::External, std::move(erpUrl)};
    w.width = 1280;
    w.height = 800;
    w.minWidth = 800;
    w.minHeight = 600;
    w.center = true;
    return w;
}

Icon defaultIcon() {
    const auto& packed = generated::kDefaultWindowIcon;
    // The icon takes its own copy of the pixel bytes, so its lifetime does not depend on the
    // packed data.
    return Icon{packed.width, packed.height, std::vector<std::uint8_t>(packed.rgba.begin(), packed.rgba.end())};
}

}  // namespace

Result<AppContext> createContext(std::string_view erpUrl) {
    auto url = parseUrl(erpUrl);
    if (!url) return fail("invalid URL `" + std::string(erpUrl) + "`: " + url.error().message);

    auto access = createAccessData();
    if (!access) return fail("invalid access data: " + access.error().message);

    AppContext ctx;
    auto& s = ctx.settings;
    s.productName = "Vantorel Pelo";
    s.version = "1.0.0";
    s.identifier = "com.vantorel.pelo";
    // The window gets the address as href() writes it from the parsed URL, not the caller's text.
    s.windows.push_back(mainWindow(url->href()));
    s.frontendDist = "../dist";
    s.bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                     "icons/icon.ico"};

    ctx.product = ProductInfo{"Vantorel Pelo", SemVer{1, 0, 0}, "you",
                              "A desktop shell for the Pelo module of the ERP", "app"};
    ctx.defaultWindowIcon = defaultIcon();
    ctx.access = std::move(*access);
    return ctx;
}

}  // namespace pelo::context
