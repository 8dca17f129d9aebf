/*
 * Turns menu commands from a webview into work on a tree of `MenuNode` objects. A command passes
 * through three steps: its arguments are decoded into plans or looked-up nodes, `MenuSystem` is
 * then called inside `onUi`, and the answer goes back as JSON, often with a resource id and the
 * item's own id. Decoding a new menu builds a `MenuPlan`, nested for submenus, so a malformed
 * argument is reported before a node is made from it. Resource ids belong to the table of the
 * calling webview, while the one `MenuSystem` is shared by the handlers that need it.
 */
#include "commands/menu_group.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bridge/args.hpp"
#include "commands/image.hpp"
#include "commands/menu.hpp"
#include "commands/resource_table.hpp"

namespace pelo::commands {

namespace {

using bridge::Args;
using bridge::Invocation;

// ---- argument decoding -------------------------------------------------------

// Reads the members of one argument (`key`): errors in the form of the value
// become "invalid args `key` ..."; a resource id that names nothing, or the
// wrong kind, fails with its own plain message.
struct Decoder {
    // The members are references into the running call, so a `Decoder` is built for one argument
    // and must not outlive the handler that made it.
    const Invocation& call;
    const ShellServices& services;
    ResourceTable& table;
    // The name of the top-level argument, not of the member being read: a fault deep in a nested
    // submenu of "options" is still reported against `options`.
    std::string key;

    // `Args` is built here only to format the error, so the text has the same form as errors
    // raised by `Args` itself.
    Error invalid(std::string_view message) const { return Args(call).invalid(key, message); }

    // An optional member: nullptr when absent or null.
    const Json* member(const Json& object, const char* name) const { return bridge::Fields(object).optional(name); }
    // A member that is optional, or `required`: then an absent one is
    // "missing field", and null is handed on to be decoded.
    Result<const Json*> member(const Json& object, const char* name, bool required) const {
        // Here absent and null both end as nullptr inside a successful result, so callers test the
        // result first and the pointer second.
        if (!required) return member(object, name);
        auto value = bridge::Fields(object).required(name);
        if (!value) return std::unexpected(invalid(value.error().message));
        return value;
    }
    // Has three outcomes: an error, an empty optional for a member that is not there, or the
    // decoded text. The `required` flag changes only how absent and null are treated.
    Result<std::optional<std::string>> optString(const Json& object, const char* name, bool required = false) const {
        auto v = member(object, name, required);
        if (!v) return std::unexpected(v.error());
        if (!*v) return std::optional<std::string>{};
        auto text = bridge::decodeString(**v);
        if (!text) return std::unexpected(invalid(text.error().message));
        return std::optional<std::string>(std::move(*text));
    }
    Result<std::optional<bool>> optBool(const Json& object, const char* name, bool required = false) const {
        auto v = member(object, name, required);
        if (!v) return std::unexpected(v.error());
        if (!*v) return std::optional<bool>{};
        auto flag = bridge::decodeBool(**v);
        if (!flag) return std::unexpected(invalid(flag.error().message));
        return std::optional<bool>(*flag);
    }
    // Works in two stages: `decodeJsImage` checks the form of the value, then `resolveJsImage`
    // turns that form into an image, with the table at hand for images named by resource id. The
    // stages fail differently, which is why their errors are not handled alike.
    Result<context::Icon> image(const Json& value) const {
        auto form = decodeJsImage(value);
        if (!form) return std::unexpected(invalid(form.error().message));
        auto image = resolveJsImage(*form, table);
        if (!image) {
            // Rgba data that does not fit its size is a fault of the argument's value.
            if (std::holds_alternative<JsImage::Rgba>(form->value)) return std::unexpected(invalid(image.error().message));
            return std::unexpected(image.error());
        }
        return (*image)->toIcon();
    }
    Result<std::optional<bridge::Channel>> handler(const Json& object) const {
        const Json* v = member(object, "handler");
        if (!v) return std::optional<bridge::Channel>{};
        // The channel reader gets the name "handler" rather than `key`, and its error is returned
        // unchanged instead of going through `invalid`.
        auto channel = bridge::readChannelArgument(*v, "handler", call.command, call.document(),
                                                   services.pages, services.channelQueue);
        if (!channel) return std::unexpected(channel.error());
        return std::optional<bridge::Channel>(std::move(*channel));
    }
    // An existing item: [rid, kind], which must be an item of that kind.
    Result<std::shared_ptr<MenuNode>> existing(const Json& value) const {
        if (!value.is_array() || value.size() != 2)
            return std::unexpected(invalid(bridge::invalidType(value, "an item [rid, kind]")));
        auto rid = bridge::decodeU32(value[0]);
        if (!rid) return std::unexpected(invalid(rid.error().message));
        auto kind = decodeMenuItemKind(value[1]);
        if (!kind) return std::unexpected(invalid(kind.error().message));
        // A top-level menu cannot be an item of another menu. This is tested before the lookup, so
        // [5, "Menu"] fails with the kind error whether or not 5 is in the table.
        if (*kind == MenuItemKind::Menu) return std::unexpected(unexpectedMenuItemKind());
        auto node = table.get<MenuNode>(*rid);
        // An unknown id and an id of another kind give the same error. The caller's idea of the
        // kind must match the node, since later code relies on it.
        if (!node || (*node)->kind() != *kind) return std::unexpected(invalidResource(*rid));
        return node;
    }
};

// Null is a valid value and gives metadata with nothing filled in. Otherwise the texts are read
// first, then the authors, then the icon, and the first fault ends the decoding.
Result<host::AboutMetadata> decodeAbout(const Json& value, const Decoder& d) {
    host::AboutMetadata about;
    if (value.is_null()) return about;
    if (!value.is_object()) return std::unexpected(d.invalid(bridge::invalidType(value, "AboutMetadata")));
    // Pairs each JSON name with the address of its field in the local `about`, so one loop fills
    // them all. A new text field needs only a row here. An absent member stores an empty optional.
    const std::pair<const char*, std::optional<std::string>*> texts[] = {
        {"name", &about.name},           {"version", &about.version},   {"shortVersion", &about.shortVersion},
        {"comments", &about.comments},   {"copyright", &about.copyright}, {"license", &about.license},
        {"website", &about.website},     {"websiteLabel", &about.websiteLabel}, {"credits", &about.credits},
    };
    for (const auto& [name, target] : texts) {
        auto text = d.optString(value, name);
        if (!text) return std::unexpected(text.error());
        *target = std::move(*text);
    }
    if (const Json* authors = d.member(value, "authors")) {
        if (!authors->is_array()) return std::unexpected(d.invalid(bridge::invalidType(*authors, "a sequence")));
        // One entry that is not a string fails the whole list; entries are not skipped.
        for (const Json& author : *authors) {
            if (!author.is_string()) return std::unexpected(d.invalid(bridge::invalidType(author, "a string")));
            about.authors.push_back(author.get<std::string>());
        }
    }
    if (const Json* icon = d.member(value, "icon")) {
        auto image = d.image(*icon);
        if (!image) return std::unexpected(image.error());
        about.icon = std::move(*image);
    }
    return about;
}

// "Copy", ... or {"About": AboutMetadata or null}.
Result<void> decodePredefined(const Json& value, host::MenuNodeState& state, const Decoder& d) {
    using P = host::PredefinedMenuItem;
    // "About" is not in this table because it carries data: the plain string "About" ends in the
    // unknown variant error, and {"About": null} is the form without metadata.
    static constexpr std::pair<std::string_view, P> kItems[] = {
        {"Separator", P::Separator}, {"Copy", P::Copy},
        {"Cut", P::Cut},             {"Paste", P::Paste},
        {"SelectAll", P::SelectAll}, {"Undo", P::Undo},
        {"Redo", P::Redo},           {"Minimize", P::Minimize},
        {"Maximize", P::Maximize},   {"Fullscreen", P::Fullscreen},
        {"Hide", P::Hide},           {"HideOthers", P::HideOthers},
        {"ShowAll", P::ShowAll},     {"CloseWindow", P::CloseWindow},
        {"Quit", P::Quit},           {"Services", P::Services},
    };
    if (value.is_string()) {
        for (const auto& [name, item] : kItems)
            if (name == value.get_ref<const std::string&>()) {
                state.predefined = item;
                return {};
            }
        return std::unexpected(d.invalid("unknown variant `" + value.get<std::string>() + "` of predefined menu item"));
    }
    // The size test refuses objects with further members next to "About". `contains` must come
    // before value["About"], because indexing a const object cannot add a missing key.
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        auto about = decodeAbout(value["About"], d);
        if (!about) return std::unexpected(about.error());
        // The item and its metadata are stored together, and only after the metadata has decoded,
        // so a failure leaves `state` as it was.
        state.predefined = P::About;
        state.about = std::move(*about);
        return {};
    }
    return std::unexpected(d.invalid(bridge::invalidType(value, "a predefined menu item")));
}

// Declared ahead because the decoders are mutually recursive: `decodePlan` reads "items" through
// `decodeEntries`, which calls `decodeEntry`, which calls `decodePlan` again for a payload.
Result<std::vector<MenuPlan::Entry>> decodeEntries(const Json& value, const Decoder& d);

// Whether a menu or item of `kind` needs the member `name`: an item payload
// needs the members that make its kind; a predefined item needs "item" in
// NewOptions too.
bool needs(MenuItemKind kind, std::string_view name, bool payload) {
    // Tested before `payload`, since a predefined item has no meaning without "item". Its text is
    // not needed even in a payload, as `decodePlan` has a fallback for it.
    if (kind == MenuItemKind::Predefined) return name == "item";
    // Outside a payload the kind was named by the command itself, so the other members can fall
    // back to defaults.
    if (!payload) return false;
    switch (kind) {
        case MenuItemKind::MenuItem: return name == "text";
        case MenuItemKind::Check: return name == "text" || name == "checked";
        case MenuItemKind::Icon: return name == "text" || name == "icon";
        case MenuItemKind::Submenu: return name == "text" || name == "items";
        // Reached for `Menu`, which `decodeEntry` does not choose for a payload.
        default: return false;
    }
}

// A menu or item of `kind` from an options object (NewOptions, or an item
// payload when `payload` is set, which then needs the members that make it).
Result<MenuPlan> decodePlan(MenuItemKind kind, const Json& object, const Decoder& d, bool payload) {
    // Members are read in a fixed order, and the first error is returned. Members that do not
    // apply to `kind` are ignored rather than refused, for example "accelerator" on a submenu.
    MenuPlan plan;
    plan.kind = kind;
    // The loop below uses this to test presence only. For the payload {"checked": 5},
    // `decodeEntry` picks a check item, which needs "text", so the caller hears of the missing
    // "text" before the 5 is looked at.
    auto need = [&](std::string_view name) { return needs(kind, name, payload); };
    // A needed member that is absent is named before any member is decoded.
    for (const char* name : {"text", "checked", "icon", "items", "item"})
        if (need(name))
            if (auto present = d.member(object, name, true); !present) return std::unexpected(present.error());

    auto id = d.optString(object, "id");
    if (!id) return std::unexpected(id.error());
    plan.id = std::move(*id);
    // Passing `need("text")` matters for null: where the text is needed, null reaches the string
    // decoder, and elsewhere it counts as absent and the default further down applies.
    auto text = d.optString(object, "text", need("text"));
    if (!text) return std::unexpected(text.error());
    auto enabled = d.optBool(object, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    // An item is enabled unless the options say otherwise.
    plan.state.enabled = enabled->value_or(true);

    // These are the same kinds that "set_accelerator" accepts; keep the two lists in step.
    const bool hasAccelerator = kind == MenuItemKind::MenuItem || kind == MenuItemKind::Check ||
                                kind == MenuItemKind::Icon;
    if (hasAccelerator) {
        auto accelerator = d.optString(object, "accelerator");
        if (!accelerator) return std::unexpected(accelerator.error());
        plan.state.accelerator = std::move(*accelerator);
    }
    if (kind == MenuItemKind::Check) {
        auto checked = d.optBool(object, "checked", need("checked"));
        if (!checked) return std::unexpected(checked.error());
        // The fallback is used for a check item made by "new" without "checked". In a payload the
        // member is needed, and its presence is what made the entry a check item.
        plan.state.checked = checked->value_or(false);
    }
    // A submenu may have an icon but does not need one. `decodeEntry` tries "items" before "icon",
    // so a payload with both becomes a submenu with an icon.
    if (kind == MenuItemKind::Icon || kind == MenuItemKind::Submenu) {
        auto icon = d.member(object, "icon", need("icon"));
        if (!icon) return std::unexpected(icon.error());
        if (*icon) {
            auto image = d.image(**icon);
            if (!image) return std::unexpected(image.error());
            plan.state.icon = std::move(*image);
        }
    }
    if (kind == MenuItemKind::Menu || kind == MenuItemKind::Submenu) {
        auto items = d.member(object, "items", need("items"));
        if (!items) return std::unexpected(items.error());
        // Without "items" the plan keeps an empty list, so "new" can make an empty menu or submenu
        // to be filled later by "append" or "insert".
        if (*items) {
            auto entries = decodeEntries(**items, d);
            if (!entries) return std::unexpected(entries.error());
            plan.items = std::move(*entries);
        }
    }
    if (kind == MenuItemKind::Predefined) {
        auto item = d.member(object, "item", true);
        if (!item) return std::unexpected(item.error());
        // Must run before the text is chosen, because it sets `predefined`, which the next
        // statement dereferences. That happens even when a text is given, as the argument of
        // `value_or` is evaluated either way.
        if (auto done = decodePredefined(**item, plan.state, d); !done) return std::unexpected(done.error());
        // A given text wins: {"item": "Copy", "text": "Duplicate"} is labelled "Duplicate".
        // Without it the label is derived from the item and the About metadata, so both must be
        // decoded by now.
        plan.state.text = text->value_or(predefinedText(*plan.state.predefined, plan.state.about));
    } else {
        plan.state.text = text->value_or("");
    }
    // Read for every kind, and left empty when absent or null. For "new" this is the handler
    // inside "options", which a separate "handler" argument may still replace.
    auto handler = d.handler(object);
    if (!handler) return std::unexpected(handler.error());
    plan.handler = std::move(*handler);
    return plan;
}

// One entry of "items": an existing item [rid, kind], or a payload whose
// members say what it makes (tried in this order): "item" a predefined item,
// "checked" a check item, "items" a submenu, "icon" an icon item, else a
// plain item. A null member makes nothing: {"text": "a", "icon": null} is a
// plain item.
Result<MenuPlan::Entry> decodeEntry(const Json& value, const Decoder& d) {
    // The JSON type alone tells the two forms apart: an array names a node that exists, an object
    // describes one to be made. The resulting entry has exactly one of its two pointers set.
    if (value.is_array()) {
        auto node = d.existing(value);
        if (!node) return std::unexpected(node.error());
        return MenuPlan::Entry{std::move(*node), nullptr};
    }
    if (!value.is_object())
        return std::unexpected(d.invalid(bridge::invalidType(value, "an existing item [rid, kind] or a menu item payload")));
    // The order of the tests settles payloads with several telling members: {"item": "Copy",
    // "checked": true} is a predefined item, and its "checked" is then ignored. Since `member`
    // gives nullptr for null, a null member does not select a kind.
    MenuItemKind kind = MenuItemKind::MenuItem;
    if (d.member(value, "item"))
        kind = MenuItemKind::Predefined;
    else if (d.member(value, "checked"))
        kind = MenuItemKind::Check;
    else if (d.member(value, "items"))
        kind = MenuItemKind::Submenu;
    else if (d.member(value, "icon"))
        kind = MenuItemKind::Icon;
    // `payload` is true, so members such as "text" become necessary for the chosen kind.
    auto plan = decodePlan(kind, value, d, true);
    if (!plan) return std::unexpected(plan.error());
    return MenuPlan::Entry{nullptr, std::make_shared<MenuPlan>(std::move(*plan))};
}

// Keeps the order of the array and stops at the first bad entry. No nodes are made here, so a
// fault in the third entry does not leave the first two in a menu.
Result<std::vector<MenuPlan::Entry>> decodeEntries(const Json& value, const Decoder& d) {
    if (!value.is_array()) return std::unexpected(d.invalid(bridge::invalidType(value, "a sequence")));
    std::vector<MenuPlan::Entry> out;
    for (const Json& item : value) {
        auto entry = decodeEntry(item, d);
        if (!entry) return std::unexpected(entry.error());
        out.push_back(std::move(*entry));
    }
    return out;
}

// A `Position`: {"Physical": {x, y}} or {"Logical": {x, y}}.
struct PositionArg {
    // Tells whether x and y still have to be multiplied by the window's scale factor, which is not
    // known until "popup" has found the window.
    bool logical = false;
    double x = 0, y = 0;
};

// Errors are plain messages without the argument's name, because this function, unlike `Decoder`,
// does not know it. Exactly one member is accepted, so giving both forms at once is refused.
Result<PositionArg> decodePosition(const Json& value) {
    if (!value.is_object() || value.size() != 1)
        return fail(bridge::invalidType(value, "a position {\"Physical\": {x, y}} or {\"Logical\": {x, y}}"));
    // The iterator is kept: a binding to *items().begin() would outlive it.
    const auto member = value.begin();
    const std::string& name = member.key();
    const Json& inner = member.value();
    if (name != "Physical" && name != "Logical")
        return fail("unknown variant `" + name + "`, expected `Physical` or `Logical`");
    if (!inner.is_object()) return fail(bridge::invalidType(inner, "a position {x, y}"));
    PositionArg out;
    out.logical = name == "Logical";
    const bridge::Fields fields(inner);
    for (const char* axis : {"x", "y"}) {
        auto it = fields.required(axis);
        if (!it) return std::unexpected(it.error());
        // Holds either form without loss: logical coordinates may have fractions, while physical
        // ones go through the 32-bit integer decoder, and a double represents each such integer
        // exactly.
        double v = 0;
        if (out.logical) {
            auto n = bridge::decodeNumber(**it);
            if (!n) return std::unexpected(n.error());
            v = *n;
        } else {
            auto n = bridge::decodeI32(**it);
            if (!n) return std::unexpected(n.error());
            v = *n;
        }
        (axis[0] == 'x' ? out.x : out.y) = v;
    }
    return out;
}

std::int32_t toPhysical(double v) {
    const double r = std::round(v);
    // Written as a negated comparison so that NaN, for which each comparison is false, also ends
    // here and does not reach the cast.
    if (!(r >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (r > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

// ---- helpers -------------------------------------------------------------------

// Runs `work` (which answers a CommandResult) on the UI thread.
template <class F>
CommandResult onUi(const ShellServices& services, F work) {
    // Two results are nested: the outer one tells whether the call to the UI thread worked, the
    // inner one is the answer of `work`. The lambdas passed in capture locals by reference, so
    // `work` must not run after this call has returned.
    auto result = services.runtime->call(std::move(work));
    if (!result) return std::unexpected(result.error());
    return std::move(*result);
}

// Gives [rid, id, kind], the form in which items are listed to the caller. `addOrFind` is used
// because the node may already have an id in this table; the callers run this inside `onUi`.
Json describe(ResourceTable& table, const std::shared_ptr<MenuNode>& node) {
    return Json::array({table.addOrFind(node), node->id(), std::string(menuItemKindName(node->kind()))});
}

Json ridAndId(ResourceTable& table, const std::shared_ptr<MenuNode>& node) {
    // No node becomes JSON null, as when no menu was set before.
    if (!node) return nullptr;
    return Json::array({table.addOrFind(node), node->id()});
}

// The object named by "rid", which must be of the kind named by "kind" (or
// of `fixed` for commands without "kind").
Result<std::shared_ptr<MenuNode>> target(const Args& args, ResourceTable& table,
                                         std::optional<MenuItemKind> fixed = std::nullopt) {
    // Reads "rid", then "kind" unless it is fixed, and only then looks in the table. With `fixed`,
    // a "kind" sent by the caller is not read at all.
    auto rid = args.u32("rid");
    if (!rid) return std::unexpected(rid.error());
    MenuItemKind kind;
    if (fixed) {
        kind = *fixed;
    } else {
        auto named = args.decode<MenuItemKind>("kind", decodeMenuItemKind);
        if (!named) return std::unexpected(named.error());
        kind = *named;
    }
    auto node = table.get<MenuNode>(*rid);
    // With a fixed kind this is the only kind test the caller needs: a submenu passed to
    // "set_as_app_menu" fails here as an invalid resource.
    if (!node || (*node)->kind() != kind) return std::unexpected(invalidResource(*rid));
    return node;
}

// Needs "kind" to be sent, and it must match the node before the container test is made. A
// correctly named plain item therefore gets the kind error, a wrongly named one the resource
// error.
Result<std::shared_ptr<MenuNode>> container(const Args& args, ResourceTable& table) {
    auto node = target(args, table);
    if (!node) return node;
    if (!(*node)->isContainer()) return std::unexpected(unexpectedMenuItemKind());
    return node;
}

// The window named by "window", or the caller's; UI thread.
Result<host::Window*> windowArg(const ShellServices& services, const Invocation& call,
                                const std::optional<std::string>& label) {
    // An empty label is treated like an absent one and selects the window the call came from.
    host::Window* window = services.runtime->findWindow(label && !label->empty() ? *label : call.windowLabel);
    if (!window) return fail("window not found");
    return window;
}

// ---- the group -------------------------------------------------------------------

class MenuGroup final : public TableGroup {
public:
    // A menu host passed in takes precedence over the one of the runtime; with neither,
    // `MenuSystem::create` is given a null host. `addCommands` copies both members, so it runs in
    // the body, after they have been initialized.
    MenuGroup(const ShellServices& services, host::MenuHost* menus)
        : TableGroup("menu", services.pool),
          services_(services),
          system_(MenuSystem::create(services.runtime,
                                     menus ? menus : (services.runtime ? services.runtime->menus() : nullptr))) {
        addCommands();
    }

private:
    using Handler = std::function<CommandResult(const Invocation&, const Args&, ResourceTable&)>;
    // Wraps a handler so that it receives ready-made `Args` and the right resource table. The
    // services are captured by copy, so the wrapper does not depend on this object.
    void on(std::string name, Handler handler) {
        add(std::move(name), [services = services_, handler = std::move(handler)](const Invocation& call) {
            const Args args(call);
            // The table is chosen by the calling webview, so an id means something only to the
            // webview that received it. The local keeps its hold on the table while the handler
            // runs; handlers get a reference and must not store it.
            auto table = services.resources->webview(call.webviewLabel);
            return handler(call, args, *table);
        });
    }

    void addCommands();

    ShellServices services_;
    std::shared_ptr<MenuSystem> system_;
};

void MenuGroup::addCommands() {
    // Copies for the handlers to capture by value, which keeps `this` out of every handler below.
    const ShellServices s = services_;
    const std::shared_ptr<MenuSystem> system = system_;

    on("new", [s, system](const Invocation& call, const Args& args, ResourceTable& table) -> CommandResult {
        auto kind = args.decode<MenuItemKind>("kind", decodeMenuItemKind);
        if (!kind) return std::unexpected(kind.error());
        auto optionsArg = args.optional("options");
        if (!optionsArg) return std::unexpected(optionsArg.error());
        const Json* options = *optionsArg;
        if (options && !options->is_object())
            return std::unexpected(args.invalid("options", bridge::invalidType(*options, "NewOptions")));
        // Lets absent options run through the same decoder as an empty object. Defaults then
        // apply, but kind `Predefined` still fails, with "item" reported missing from `options`.
        static const Json kNoOptions = Json::object();
        auto plan = decodePlan(*kind, options ? *options : kNoOptions, Decoder{call, s, table, "options"}, false);
        if (!plan) return std::unexpected(plan.error());
        // A "handler" argument next to "options" replaces the one inside the options; when it is
        // absent or null, the inner one stays.
        auto handlerArg = args.optional("handler");
        if (!handlerArg) return std::unexpected(handlerArg.error());
        if (const Json* handler = *handlerArg) {
            auto channel = bridge::readChannelArgument(*handler, "handler", call.command, call.document(), s.pages,
                                                       s.channelQueue);
            if (!channel) return std::unexpected(channel.error());
            plan->handler = std::move(*channel);
        }
        return onUi(s, [&]() -> CommandResult {
            auto node = system->make(*plan);
            if (!node) return std::unexpected(node.error());
            // The node was just made and cannot be in the table yet, so `add` is enough. Only this
            // root gets an id here; its children get theirs when a command such as "items" or
            // "get" describes them.
            return ok(Json::array({table.add(*node), (*node)->id()}));
        });
    });

    on("create_default", [s, system](const Invocation&, const Args&, ResourceTable& table) -> CommandResult {
        const auto& settings = s.context->settings;
        // The plan comes from the product name and version in the settings instead of from
        // arguments, and is then made and registered just as in "new".
        MenuPlan plan = defaultMenuPlan(settings.productName, settings.version);
        return onUi(s, [&]() -> CommandResult {
            auto node = system->make(plan);
            if (!node) return std::unexpected(node.error());
            return ok(Json::array({table.add(*node), (*node)->id()}));
        });
    });

    // append, prepend and insert differ only in where the items go.
    auto adder = [s, system](std::optional<std::size_t> fixedAt, bool useEnd) {
        // Three setups share this handler: "append" sets `useEnd`, "prepend" fixes the position at
        // 0, and "insert" sets neither and so reads "position" from the arguments.
        return [s, system, fixedAt, useEnd](const Invocation& call, const Args& args,
                                            ResourceTable& table) -> CommandResult {
            auto menu = container(args, table);
            if (!menu) return std::unexpected(menu.error());
            // decodeEntries gives complete error texts, so "items" is not read
            // through Args::decode (which would wrap them once more).
            auto value = args.required("items");
            if (!value) return std::unexpected(value.error());
            auto entries = decodeEntries(**value, Decoder{call, s, table, "items"});
            if (!entries) return std::unexpected(entries.error());
            // After this block `position` holds a value whenever `useEnd` is false, which the
            // dereference in the UI lambda relies on.
            std::optional<std::size_t> position = fixedAt;
            if (!fixedAt && !useEnd) {
                auto at = args.u32("position");
                if (!at) return std::unexpected(at.error());
                position = *at;
            }
            return onUi(s, [&]() -> CommandResult {
                // The end is taken on the UI thread, in the same piece of work as the insertion.
                // Counting the children earlier could give a stale index if another change ran in
                // between.
                const std::size_t at = useEnd ? (*menu)->children().size() : *position;
                auto done = system->insert(**menu, at, *entries);
                if (!done) return std::unexpected(done.error());
                return okNull();
            });
        };
    };
    on("append", adder(std::nullopt, true));
    on("prepend", adder(std::size_t{0}, false));
    on("insert", adder(std::nullopt, false));

    on("remove", [s, system](const Invocation& call, const Args& args, ResourceTable& table) -> CommandResult {
        auto menu = container(args, table);
        if (!menu) return std::unexpected(menu.error());
        auto value = args.required("item");
        if (!value) return std::unexpected(value.error());
        // Only the [rid, kind] form is accepted here, not a payload, since the item must already
        // exist. Whether it is in this menu is left to `MenuSystem::remove`, whose error is passed
        // on.
        auto item = Decoder{call, s, table, "item"}.existing(**value);
        if (!item) return std::unexpected(item.error());
        return onUi(s, [&]() -> CommandResult {
            auto done = system->remove(**menu, **item);
            if (!done) return std::unexpected(done.error());
            return okNull();
        });
    });

    on("remove_at", [s, system](const Invocation&, const Args& args, ResourceTable& table) -> CommandResult {
        auto menu = container(args, table);
        if (!menu) return std::unexpected(menu.error());
        auto position = args.u32("position");
        if (!position) return std::unexpected(position.error());
        return onUi(s, [&]() -> CommandResult {
            auto removed = system->removeAt(**menu, *position);
            if (!removed) return std::unexpected(removed.error());
            // A null result is answered with null, not with an error. Otherwise the removed item
            // is described, which makes sure it has an id and can be used again, for example in
            // "insert".
            return ok(*removed ? describe(table, *removed) : Json(nullptr));
        });
    });

    on("items", [s](const Invocation&, const Args& args, ResourceTable& table) -> CommandResult {
        auto menu = container(args, table);
        if (!menu) return std::unexpected(menu.error());
        return onUi(s, [&]() -> CommandResult {
            Json out = Json::array();
            // Describing a child also registers it if it has no id yet, so listing a menu can add
            // entries to the table.
            for (const auto& child : (*menu)->children()) out.push_back(describe(table, child));
            return ok(out);
        });
    });

    on("get", [s](const Invocation&, const Args& args, ResourceTable& table) -> CommandResult {
        auto menu = container(args, table);
        if (!menu) return std::unexpected(menu.error());
        auto id = args.string("id");
        if (!id) return std::unexpected(id.error());
        return onUi(s, [&]() -> CommandResult {
            // Looks at direct children only, not inside submenus, and returns the first match if
            // several share an id. No match is answered with null.
            for (const auto& child : (*menu)->children())
                if (child->id() == *id) return ok(describe(table, child));
            return okNull();
        });
    });

    on("popup", [s, system](const Invocation& call, const Args& args, ResourceTable& table) -> CommandResult {
        auto menu = container(args, table);
        if (!menu) return std::unexpected(menu.error());
        auto label = args.optString("window");
        if (!label) return std::unexpected(label.error());
        // The position is decoded before the UI thread is involved, but converted later, as the
        // conversion needs the window.
        auto at = args.decodeOptional<PositionArg>("at", decodePosition);
        if (!at) return std::unexpected(at.error());
        return onUi(s, [&]() -> CommandResult {
            auto window = windowArg(s, call, *label);
            if (!window) return std::unexpected(window.error());
            std::optional<host::PhysicalPosition> point;
            if (*at) {
                // A logical position depends on the window's scale: x = 101 at scale 1.5 gives
                // 151.5, rounded to 152. A physical position uses 1.0 and keeps its value. Without
                // "at", `point` stays empty and `popup` receives no position.
                const double scale = (*at)->logical ? (*window)->scaleFactor() : 1.0;
                point = host::PhysicalPosition{toPhysical((*at)->x * scale), toPhysical((*at)->y * scale)};
            }
            auto done = system->popup(**menu, **window, point);
            if (!done) return std::unexpected(done.error());
            return okNull();
        });
    });

    on("set_as_app_menu", [s, system](const Invocation&, const Args& args, ResourceTable& table) -> CommandResult {
        // The kind is fixed, so the command takes "rid" without "kind" and accepts only a
        // top-level menu.
        auto menu = target(args, table, MenuItemKind::Menu);
        if (!menu) return std::unexpected(menu.error());
        return onUi(s, [&]() -> CommandResult {
            auto previous = system->setAppMenu(*menu);
            if (!previous) return std::unexpected(previous.error());
            // Answers with the menu that was replaced, as [rid, id], or null if there was none. It
            // gets an id here if needed, so the caller can refer to it afterwards.
            return ok(ridAndId(table, *previous));
        });
    });

    on("set_as_window_menu",
       [s, system](const Invocation& call, const Args& args, ResourceTable& table) -> CommandResult {
           auto menu = target(args, table, MenuItemKind::Menu);
           if (!menu) return std::unexpected(menu.error());
           auto label = args.optString("window");
           if (!label) return std::unexpected(label.error());
           return onUi(s, [&]() -> CommandResult {
               // The window is looked up inside the UI work, as `windowArg` requires, so an
               // unknown label is reported only after the menu has been accepted.
               auto window = windowArg(s, call, *label);
               if (!window) return std::unexpected(window.error());
               auto previous = system->setWindowMenu(**window, *menu);
               if (!previous) return std::unexpected(previous.error());
               return ok(ridAndId(table, *previous));
           });
       });

    // Item state: the kinds each one applies to.
    using K = MenuItemKind;
    // `Menu` is in neither list, as it has no label or enabled state to offer through these
    // commands. `Predefined` has a text but is left out of the enabled list, so "is_enabled" on it
    // gives the kind error.
    const std::initializer_list<K> textKinds = {K::MenuItem, K::Predefined, K::Submenu, K::Check, K::Icon};
    const std::initializer_list<K> enabledKinds = {K::MenuItem, K::Submenu, K::Check, K::Icon};
    auto read = [s](std::initializer_list<K> kinds, std::optional<K> fixed, auto field) {
        // The kinds are copied into a vector because an initializer_list does not own its
        // elements: the array behind {K::Check} is gone by the time the handler runs.
        std::vector<K> allowed(kinds);
        return [s, allowed, fixed, field](const Invocation&, const Args& args,
                                                ResourceTable& table) -> CommandResult {
            auto node = target(args, table, fixed);
            if (!node) return std::unexpected(node.error());
            if (std::find(allowed.begin(), allowed.end(), (*node)->kind()) == allowed.end())
                return std::unexpected(unexpectedMenuItemKind());
            // `field` picks one value out of the state and runs on the UI thread, where the
            // setters also change it.
            return onUi(s, [&]() -> CommandResult { return ok(field((*node)->state())); });
        };
    };
    on("text", read(textKinds, std::nullopt, [](const host::MenuNodeState& st) { return Json(st.text); }));
    on("is_enabled", read(enabledKinds, std::nullopt, [](const host::MenuNodeState& st) { return Json(st.enabled); }));
    // With the kind fixed, "kind" is not read, and another sort of item fails as an invalid
    // resource instead of with the kind error.
    on("is_checked", read({K::Check}, K::Check, [](const host::MenuNodeState& st) { return Json(st.checked); }));

    // Setters read their value, then change the state on the UI thread.
    auto write = [s, system](std::initializer_list<K> kinds, std::optional<K> fixed, auto decodeAndApply) {
        // Copied for the same reason as in `read`: the handler outlives the list.
        std::vector<K> allowed(kinds);
        return [s, system, allowed, fixed, decodeAndApply](const Invocation& call, const Args& args,
                                                           ResourceTable& table) -> CommandResult {
            auto node = target(args, table, fixed);
            if (!node) return std::unexpected(node.error());
            if (std::find(allowed.begin(), allowed.end(), (*node)->kind()) == allowed.end())
                return std::unexpected(unexpectedMenuItemKind());
            // The value is decoded into a `Change` first and applied later through
            // `MenuSystem::update`. A bad value is therefore reported without touching the item.
            auto apply = decodeAndApply(call, args, table);
            if (!apply) return std::unexpected(apply.error());
            return onUi(s, [&]() -> CommandResult {
                auto done = system->update(**node, *apply);
                if (!done) return std::unexpected(done.error());
                return okNull();
            });
        };
    };
    using Change = std::function<void(host::MenuNodeState&)>;
    on("set_text", write(textKinds, std::nullopt, [](const Invocation&, const Args& args, ResourceTable&) -> Result<Change> {
           auto text = args.string("text");
           if (!text) return std::unexpected(text.error());
           // The change owns its copy of the text and does not refer to the arguments.
           return Change([text = *text](host::MenuNodeState& st) { st.text = text; });
       }));
    on("set_enabled",
       write(enabledKinds, std::nullopt, [](const Invocation&, const Args& args, ResourceTable&) -> Result<Change> {
           auto enabled = args.boolean("enabled");
           if (!enabled) return std::unexpected(enabled.error());
           return Change([enabled = *enabled](host::MenuNodeState& st) { st.enabled = enabled; });
       }));
    on("set_checked", write({K::Check}, K::Check, [](const Invocation&, const Args& args, ResourceTable&) -> Result<Change> {
           auto checked = args.boolean("checked");
           if (!checked) return std::unexpected(checked.error());
           return Change([checked = *checked](host::MenuNodeState& st) { st.checked = checked; });
       }));
    // When no accelerator is given, the empty optional itself is stored, which clears the current
    // one. Submenus and predefined items are refused, in line with `decodePlan`.
    on("set_accelerator", write({K::MenuItem, K::Check, K::Icon}, std::nullopt,
                                [](const Invocation&, const Args& args, ResourceTable&) -> Result<Change> {
                                    auto accelerator = args.optString("accelerator");
                                    if (!accelerator) return std::unexpected(accelerator.error());
                                    return Change([accelerator = *accelerator](host::MenuNodeState& st) {
                                        st.accelerator = accelerator;
                                    });
                                }));
    on("set_icon", write({K::Icon, K::Submenu}, std::nullopt,
                         [s](const Invocation& call, const Args& args, ResourceTable& table) -> Result<Change> {
                             // Stays empty when "icon" is absent or null, and applying the change
                             // then removes the icon from the item.
                             std::optional<context::Icon> icon;
                             auto iconArg = args.optional("icon");
                             if (!iconArg) return std::unexpected(iconArg.error());
                             if (const Json* value = *iconArg) {
                                 auto image = Decoder{call, s, table, "icon"}.image(*value);
                                 if (!image) return std::unexpected(image.error());
                                 icon = std::move(*image);
                             }
                             // The icon is moved into the change but copied into the state, since
                             // the lambda's captures are const; the change can thus be applied
                             // more than once.
                             return Change([icon = std::move(icon)](host::MenuNodeState& st) { st.icon = icon; });
                         }));

    // Menus of another platform's application menu bar: no effect here, so
    // the id is read as an argument but names nothing that is looked up.
    for (const char* name : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"})
        on(name, [](const Invocation&, const Args& args, ResourceTable&) -> CommandResult {
            auto rid = args.u32("rid");
            if (!rid) return std::unexpected(rid.error());
            return okNull();
        });
}

}  // namespace

// `menus` may be null, in which case the runtime's own menu host is used. The commands are already
// registered when the group is returned.
std::shared_ptr<bridge::CommandGroup> makeMenuGroup(const ShellServices& services, host::MenuHost* menus) {
    return std::make_shared<MenuGroup>(services, menus);
}

}  // namespace pelo::commands
