/*
 * Checks the path from a requested file name to its bytes: the name is normalised to a key, the
 * key is looked up in a table, and the brotli stream found there is decompressed. A store built
 * without arguments serves the assets generated by the build, while other tests hand it a table of
 * streams made with compress(). A lookup yields an empty optional both for an unknown key and for
 * a stream that cannot be decoded in full, so callers see one kind of failure. The key rules are
 * also tested on their own, without a store.
 */
#include "context/asset_store.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "context/packed_assets.hpp"

namespace pelo::context {
namespace {

using generated::PackedAsset;

std::string compress(std::string_view input, int quality = 11) {
    // The output buffer is sized for the worst case before encoding. `size` goes in as the
    // capacity and comes back as the number of bytes written, which is why the string is cut to it
    // afterwards; leftover zero bytes would count as data after the stream.
    std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 64, '\0');
    std::size_t size = out.size();
    const bool ok = BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, input.size(),
                                          reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    EXPECT_TRUE(ok);
    out.resize(size);
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text that a compressor cannot shrink much, so streams span several 4 KiB buffers.
std::string noise(std::size_t size) {
    std::string out(size, '\0');
    // The start value is constant, so each run gets the same bytes. Unsigned arithmetic wraps at
    // 2^32: the first step gives 87628868, whose top byte is 5, so the first character is '\x05'.
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    std::uint32_t x = 12345;
    for (auto& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

TEST(NormalizeAssetKey, NormalForms) {
    // Backslashes count as separators, empty and "." segments drop out, and one leading slash is
    // put in front. "a/b\c//" splits into a, b, c and two empty segments, giving "/a/b/c". A ".."
    // segment is kept rather than resolved, so "a/../b" does not turn into "/b".
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"docs\\a.html", "/docs/a.html"},
        {"\\docs\\a.html", "/docs/a.html"},
        {"a//b/./c", "/a/b/c"},
        {"../x", "/../x"},
        {"a/../b", "/a/../b"},
        {"/", "/"},
        {"", "/"},
        {".", "/"},
        {"./", "/"},
        {"\\", "/"},
        {"a/", "/a"},
        {"docs/", "/docs"},
        {"a/b\\c//", "/a/b/c"},
        {"...", "/..."},
        {".hidden/.x", "/.hidden/.x"},
        {"C:\\dir\\f.txt", "/C:/dir/f.txt"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(normalizeAssetKey(input), expected) << input;
}

// Which front-end file paths the packer can store: a key must be reachable
// by a request and stay inside the folder.
TEST(AssetKeyProblem, RefusesPathsThatCannotBeKeys) {
    // Spaces, quotes, line feeds and percent signs are allowed, and so are dots that do not form a
    // whole ".." segment: "a..b/c" passes. "dir/.\" passes too, since it normalises to "/dir".
    for (std::string_view path : {"index.html", "docs/a b.html", "say\"hi\".html", "a\\b.html", "two\nlines.txt",
                                  "caf\xC3\xA9.html", "100%.css", "...", "a..b/c", ".hidden", "\xF0\x9F\x98\x80.svg",
                                  "dir/.\\"})
        EXPECT_EQ(assetKeyProblem(path), std::nullopt) << path;
    // The second column need only be part of the reported text. Rows with backslashes show that
    // the normalised key is judged: "dir/a\.." contains no "/../" as written, but its key is
    // "/dir/a/..".
    const std::vector<std::pair<std::string_view, std::string_view>> refused = {
        {"caf\xE9.html", "its name is not UTF-8"},                 // Latin-1
        {"\xC0\xAF.html", "its name is not UTF-8"},               // overlong "/"
        {"\xED\xA0\x80.html", "its name is not UTF-8"},           // a surrogate
        {"cut\xE2\x82", "its name is not UTF-8"},                 // truncated
        {"\\", "its name leaves nothing to look up"},
        {"..\\secret.html", "its key /../secret.html holds a \"..\" segment"},
        {"dir/..\\..\\x", "holds a \"..\" segment"},
        {"dir/a\\..", "holds a \"..\" segment"},
    };
    for (const auto& [path, problem] : refused) {
        const auto found = assetKeyProblem(path);
        ASSERT_TRUE(found) << path;
        EXPECT_NE(found->find(problem), std::string::npos) << path << ": " << *found;
    }
}

TEST(PackedAssetStore, ServesTheLoadingPage) {
    const std::string erpUrl(generated::kErpUrl);
    // The packer escapes these characters for a script string; the build's address has none.
    ASSERT_EQ(erpUrl.find_first_of("\"'\\<>"), std::string::npos) << erpUrl;
    std::string expected = readFile(PELO_SOURCE_DIR "/frontend/index.html");
    const std::string placeholder = "__PELO_ERP_URL__";
    // Only the first occurrence is replaced below, so a second placeholder in the source page
    // would stay in the expected text.
    const auto at = expected.find(placeholder);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, placeholder.size(), erpUrl);

    AssetStore store;
    auto page = store.get("/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, expected);
    EXPECT_NE(page->find("window.location.href = \"" + erpUrl + "\";"), std::string::npos);

    // 20 lines, each ending in CR LF, and no bare line feed.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < page->size(); ++i) {
        if ((*page)[i] != '\n') continue;
        ++lines;
        EXPECT_TRUE(i > 0 && (*page)[i - 1] == '\r') << "bare LF at byte " << i;
    }
    EXPECT_EQ(lines, 20u);
    EXPECT_TRUE(page->ends_with("</html>\r\n"));

    // Keys are normalised before lookup; every lookup decompresses afresh.
    for (const char* key : {"index.html", "\\index.html", "./index.html", "//index.html/", "/./index.html"})
        EXPECT_EQ(store.get(key), page) << key;
    // Matching is case-sensitive and exact. "/" and "" both normalise to "/", which is not mapped
    // to the index page, and "/../index.html" keeps its ".." segment and so differs from the
    // stored key.
    for (const char* key : {"/", "", "/index.htm", "/Index.html", "/index.html/x", "/../index.html"})
        EXPECT_FALSE(store.get(key)) << key;
}

TEST(PackedAssetStore, HasNoHashesAndNothingToSetUp) {
    AssetStore store;
    store.setup();
    // A stored key and an unknown one give the same empty result, so callers need not check that
    // the page exists before asking for hashes.
    for (const char* key : {"/index.html", "/missing"}) {
        const CspHashes hashes = store.hashes(key);
        EXPECT_TRUE(hashes.global.empty());
        EXPECT_TRUE(hashes.page.empty());
    }
}

TEST(AssetStore, BrokenStreamsLookLikeMissingEntries) {
    const std::string text = "hello, asset store";
    const std::string good = compress(text);
    const std::string big = noise(50000);
    const std::string bigStream = compress(big);
    // Guards the test data: a stream of more than 12288 bytes cannot fit in three 4 KiB buffers,
    // so decoding it has to carry on across buffer limits.
    ASSERT_GT(bigStream.size(), 3 * 4096u);

    const std::string corrupt = "\x1b\xff\xff\xff not brotli at all";
    const std::string truncated = good.substr(0, good.size() - 2);
    // Half of a long stream can already decode to a good deal of text. The lookup must still fail
    // instead of returning that beginning.
    const std::string bigTruncated = bigStream.substr(0, bigStream.size() / 2);
    // A complete stream followed by four extra bytes: the whole entry has to be one stream, so
    // this counts as broken too.
    const std::string trailing = good + "junk";
    const std::vector<PackedAsset> table = {
        {"/good.txt", good},
        {"/big.bin", bigStream},
        {"/corrupt.txt", corrupt},
        {"/truncated.txt", truncated},
        {"/big-truncated.bin", bigTruncated},
        {"/trailing.txt", trailing},
        {"/empty.txt", {}},
    };
    AssetStore store(table);
    EXPECT_EQ(store.get("/good.txt"), text);
    EXPECT_EQ(store.get("big.bin"), big);
    for (const char* key : {"/corrupt.txt", "/truncated.txt", "/big-truncated.bin", "/trailing.txt", "/empty.txt",
                            "/missing.txt"})
        EXPECT_FALSE(store.get(key)) << key;
}

TEST(AssetStore, FindsEveryKeyOfALargeTable) {
    std::vector<std::string> keys;
    // The number in the file name keeps the 700 keys distinct while 13 directories give them long
    // common beginnings; i = 14 yields "/dir1/file14.js".
    for (int i = 0; i < 700; ++i) keys.push_back("/dir" + std::to_string(i % 13) + "/file" + std::to_string(i) + ".js");
    const std::string stream = compress("x", 1);
    std::vector<std::string> streams;
    // Each entry's content is its own key, so a search that lands on a neighbouring entry returns
    // visibly wrong text.
    for (std::size_t i = 0; i < keys.size(); ++i) streams.push_back(compress(keys[i], 1));
    std::vector<PackedAsset> table;
    for (std::size_t i = 0; i < keys.size(); ++i) table.push_back({keys[i], streams[i]});
    // A repeated key: the first entry counts.
    table.push_back({keys[5], stream});

    AssetStore store(table);
    // The table has 701 entries but 700 distinct keys; the repeated one is not counted. Its later
    // content "x" must not appear either, which the next loop checks for keys[5].
    EXPECT_EQ(store.size(), keys.size());
    for (const auto& key : keys) EXPECT_EQ(store.get(key), key);
    // Near misses: a number one past the last, a stored key cut by one character, a file name
    // without its directory, and the bare root.
    for (const char* key : {"/dir0/file700.js", "/dir1/file1.j", "/file1.js", "/"}) EXPECT_FALSE(store.get(key)) << key;

    AssetStore empty(std::span<const PackedAsset>{});
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_FALSE(empty.get("/index.html"));
}

TEST(AssetStore, ConcurrentLookupsAgree) {
    const std::string big = noise(20000);
    const std::string stream = compress(big, 5);
    const std::vector<PackedAsset> table = {{"/a.bin", stream}};
    const AssetStore store(table);
    std::vector<std::thread> threads;
    // One counter per thread, so the threads write to separate elements and need no lock. The
    // totals are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                if (store.get("/a.bin") != big) ++failures[t];
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace pelo::context
