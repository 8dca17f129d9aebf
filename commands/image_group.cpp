/*
 * Lets pages create RGBA images and read them back by resource id. Each image lives in the
 * resource table of the web view that made the call: "new" stores it there through keep, and
 * "rgba" and "size" find it again through lookup. The two commands for encoded files answer with a
 * fixed error.
 */
#include "commands/image_group.hpp"

#include "bridge/args.hpp"
#include "commands/image.hpp"
#include "commands/resource_table.hpp"

namespace pelo::commands {

namespace {

using bridge::Args;

// Takes the Result of Image::create unopened, so a size error becomes the command's error and
// nothing is stored.
CommandResult keep(const ShellServices& services, const bridge::Invocation& call,
                   Result<std::shared_ptr<Image>> image) {
    if (!image) return std::unexpected(image.error());
    return ok(services.resources->webview(call.webviewLabel)->add(std::move(*image)));
}

// The id is looked up in the calling web view's own table, and get<Image> asks for that type, so
// the id has to name an image there.
Result<std::shared_ptr<Image>> lookup(const ShellServices& services, const bridge::Invocation& call) {
    auto rid = Args(call).u32("rid");
    if (!rid) return std::unexpected(rid.error());
    return services.resources->webview(call.webviewLabel)->get<Image>(*rid);
}

}  // namespace

std::shared_ptr<bridge::CommandGroup> makeImageGroup(const ShellServices& services) {
    auto group = std::make_shared<TableGroup>("image", services.pool);
    // The handler captures services by value because it runs long after the reference given to
    // makeImageGroup may have ended.
    group->add("new", [services](const bridge::Invocation& call) -> CommandResult {
        const Args args(call);
        // Decoding goes in the order rgba, width, height, and the first failure is the one the
        // page sees.
        auto rgba = args.decode<std::vector<std::uint8_t>>("rgba", decodeByteArray);
        if (!rgba) return std::unexpected(rgba.error());
        auto width = args.u32("width");
        if (!width) return std::unexpected(width.error());
        auto height = args.u32("height");
        if (!height) return std::unexpected(height.error());
        return keep(services, call, Image::create(std::move(*rgba), *width, *height));
    });
    // This shell offers no decoding of encoded image files: both commands
    // always fail, saying which build option the decoding would need.
    group->add("from_bytes", [](const bridge::Invocation&) -> CommandResult {
        return std::unexpected(
            Error("expected the image-decoding build options (png, ico) to be enabled to use `from_bytes`"));
    });
    group->add("from_path", [](const bridge::Invocation&) -> CommandResult {
        return std::unexpected(
            Error("expected the image-decoding build options (png, ico) to be enabled to use `from_path`"));
    });
    group->add("rgba", [services](const bridge::Invocation& call) -> CommandResult {
        auto image = lookup(services, call);
        if (!image) return std::unexpected(image.error());
        // The pixels are already written out as JSON text by writeByteArray, so they skip the Json
        // value that ok would take.
        return bridge::Answer::json(writeByteArray((*image)->rgba()));
    });
    group->add("size", [services](const bridge::Invocation& call) -> CommandResult {
        auto image = lookup(services, call);
        if (!image) return std::unexpected(image.error());
        return ok(Json{{"width", (*image)->width()}, {"height", (*image)->height()}});
    });
    return group;
}

}  // namespace pelo::commands
