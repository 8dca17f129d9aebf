// The argument decoders of the command groups: a JSON body read through the
// argument reader with the keys the groups use, and the value decoders of
// sizes, positions, enums, menu items and images.
#include "bridge/args.hpp"
#include "commands/image.hpp"
#include "commands/menu.hpp"
#include "commands/path_group.hpp"
#include "commands/values.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

// Most results are discarded: those calls only have to survive whatever JSON arrives. The one
// comparison is between the two u32 readers, which must accept or refuse the same values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto json = parseJson(fuzz::text(data, size));
    if (!json) return 0;
    const bridge::CallBody body = bridge::CallBody::fromJson(*json);
    const bridge::Args args("plugin:window|set_size", body);
    // Each key is read as every type, whatever its value, so a body like {"rid": "x"} also takes
    // the refusal paths of the number readers.
    for (const char* key : {"value", "label", "rid", "id", "width", "items", "options", "path"}) {
        (void)args.string(key);
        (void)args.boolean(key);
        (void)args.number(key);
        (void)args.u32(key);
        (void)args.i32(key);
        (void)args.u64(key);
        (void)args.optString(key);
        (void)args.optU32(key);
        // The first test rules out a failed read, the second an absent value. Only then does the
        // double dereference reach the JSON value itself.
        if (auto value = args.optional(key); value && *value) {
            const Json& v = **value;
            (void)commands::readSize(v);
            (void)commands::readPosition(v);
            (void)commands::readPixelUnit(v);
            // The outer scales push the arithmetic to its limits: 1e10 times 1e300 is beyond the
            // range of a double and becomes infinity.
            if (auto constraints = commands::readWindowSizeConstraints(v))
                for (double scale : {1.0, 1.5, 1e-300, 1e300}) (void)constraints->toPhysical(scale);
            if (auto s = commands::readSize(v)) (void)s->toPhysical(2.0);
            if (auto p = commands::readPosition(v)) (void)p->toPhysical(0.5);
            (void)commands::readUserAttentionType(v);
            (void)commands::readProgressBarState(v);
            (void)commands::readCursorIcon(v);
            (void)commands::readResizeDirection(v);
            (void)commands::readTheme(v);
            (void)commands::readTitleBarStyle(v);
            (void)commands::decodeMenuItemKind(v);
            (void)commands::decodeByteArray(v);
            (void)commands::decodeJsImage(v);
            (void)commands::decodeDirectoryKind(v);
            // The plain decoders agree with the argument reader.
            if (bridge::decodeU32(v).has_value() != args.u32(key).has_value()) fuzz::broken("u32 readers disagree");
        }
    }
    (void)args.bytes();
    (void)bridge::describeJson(*json);
    return 0;
}
