// App-origin path handling and serving. Input: a request URL, a newline, and
// a content security policy for the pages. Every request is answered: the
// loading page is the last fallback, so without a policy it is always a 200.
#include <brotli/encode.h>

#include <memory>
#include <vector>

#include "bridge/app_origin.hpp"
#include "fuzz_input.hpp"

using namespace pelo;

namespace {

// Packs one asset body into a brotli stream, the form in which the store's table holds its
// entries.
std::string compress(std::string_view input) {
    // `size` goes into the encoder as the room in `out` and comes back as the length written, so
    // the resize below cuts off the unused tail. Without it the stream would end in zero bytes.
    std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 64, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, input.size(),
                               reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        std::abort();
    out.resize(size);
    return out;
}

struct Store {
    std::vector<std::string> keys, streams;
    std::vector<generated::PackedAsset> table;
    std::shared_ptr<const context::AssetStore> assets;

    Store() {
        // Bodies are C strings, so one with a zero byte would be cut short there. The key with
        // `%41` holds a literal percent sequence: decoding it would give "/a b/A.txt", a different
        // key.
        const std::pair<const char*, const char*> files[] = {
            {"/index.html",
             "<!doctype html><html><head><script>var a=1</script><style>p{}</style></head>"
             "<body><script nonce=\"__MIREL_SCRIPT_NONCE__\">b()</script></body></html>"},
            {"/app.js", "export const x = 1;"},
            {"/img/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"},
            {"/docs/index.html", "<p>docs</p>"},
            {"/a b/%41.txt", "text"},
            {"/raw.bin", "\x89PNG\r\n\x1a\n...."},
        };
        for (const auto& [key, body] : files) {
            keys.emplace_back(key);
            streams.push_back(compress(body));
        }
        // The table is filled only once both vectors have stopped growing. Growth can move the
        // strings, which would break any entry that refers to their storage.
        for (std::size_t i = 0; i < keys.size(); ++i) table.push_back({keys[i], streams[i]});
        assets = std::make_shared<const context::AssetStore>(table);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and shared by later ones, so the compression runs once per process.
    static const Store store;
    std::string_view rest = fuzz::text(data, size);
    host::HttpRequest request;
    request.method = "GET";
    // For the input "/app.js", newline, "img-src x", the URL is "/app.js" and `rest` keeps
    // "img-src x". With no newline the whole input is the URL and the policy is empty.
    request.url = std::string(fuzz::takeUntil(rest, "\n"));

    (void)bridge::appOriginRequestPath(request.url);
    const bridge::AppOriginHandler plain("mirel://localhost", store.assets);
    const host::HttpResponse answer = plain.serve(request);
    if (answer.status != 200) fuzz::broken("a request without a policy was not answered with a page");

    const bridge::CspDirectives directives = bridge::parseCspDirectives(rest);
    const std::string written = bridge::writeCspDirectives(directives);
    // The comparison is between two written texts, not with `rest`, because the first parse may
    // drop or rearrange parts of arbitrary input.
    if (bridge::writeCspDirectives(bridge::parseCspDirectives(written)) != written)
        fuzz::broken("written directives do not read back to themselves");

    // The same policy is served once as raw text and once as parsed directives. The status is not
    // checked here, unlike for the handler without a policy.
    for (bool asDirectives : {false, true}) {
        bridge::AppOriginPolicy policy;
        if (asDirectives)
            policy.policy = directives;
        else
            policy.policy = std::string(rest);
        const bridge::AppOriginHandler guarded("mirel://localhost", store.assets, policy);
        (void)guarded.serve(request);
    }
    return 0;
}
