// Packs every file of the front-end folders into a C++ source: each file is
// Brotli-compressed (quality 11, window 2^22) and stored under its asset key,
// the normal form of its path below its folder (context/asset_key.hpp).
//
//   pelo_pack_assets OUT.cpp ERP_URL [--depfile=OUT.d] FRONTEND_DIR [FRONTEND_DIR...]
//
// In HTML files the text __PELO_ERP_URL__ is replaced by the ERP address
// (escaped for a JavaScript string literal) before compression, so the
// loading page always sends the browser to the address this build was made for.
//
// File names reach the generated source only as escaped string literals, so
// any name builds. A file whose name cannot be a key (context::assetKeyProblem),
// or whose key another file already has, stops the packer with a message that
// names the file.
//
// With --depfile the packer writes a make-style dependency file for the build
// tool: every folder it walked (a folder changes when a file is added, removed
// or renamed in it) and every file whose path the format can carry as it is.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_key.hpp"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string jsStringContent(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '\'' || c == '<' || c == '>' || c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string compress(const std::string& input) {
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 64);
    size_t outSize = out.size();
    if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, input.size(),
                               reinterpret_cast<const uint8_t*>(input.data()), &outSize, out.data()))
        throw std::runtime_error("brotli compression failed");
    return std::string(reinterpret_cast<const char*>(out.data()), outSize);
}

std::string hexArray(const std::string& bytes) {
    std::string out;
    char buf[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "0x%02x,", static_cast<unsigned char>(bytes[i]));
        out += buf;
        if (i % 16 == 15) out += "\n    ";
    }
    return out;
}

// Text for a C++ string literal: printable ASCII as is, everything else as a
// three-digit octal escape (which cannot swallow the character after it).
// Also safe inside a // comment: no line break and no trailing backslash.
std::string cppStringContent(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                   static_cast<char>('0' + (c & 7)), 0};
            out += digits;
        }
    }
    return out;
}

// A path in a make-style dependency file, or nothing when the format cannot
// carry it as it is (its folder, which is listed, stands in for it).
std::optional<std::string> depfilePath(const std::string& path) {
    std::string out;
    for (char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("/._-+,@=~%").find(c) != std::string_view::npos;
        if (c == ' ')
            out += "\\ ";
        else if (plain)
            out += c;
        else
            return std::nullopt;
    }
    return out;
}

struct PackedFile {
    std::string key;
    fs::path path;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string depfile;
    if (args.size() > 2 && args[2].starts_with("--depfile=")) {
        depfile = args[2].substr(std::string_view("--depfile=").size());
        args.erase(args.begin() + 2);
    }
    if (args.size() < 3) {
        std::cerr << "usage: pelo_pack_assets OUT.cpp ERP_URL [--depfile=OUT.d] FRONTEND_DIR [FRONTEND_DIR...]\n";
        return 2;
    }
    const std::string& outPath = args[0];
    const std::string& erpUrlText = args[1];
    try {
        const std::string erpUrl = jsStringContent(erpUrlText);
        // Every file of every folder, keyed by its path inside its folder; a
        // key that two files both have is refused rather than shadowed.
        std::vector<PackedFile> files;
        std::vector<std::string> folders;
        std::string sources;
        for (std::size_t i = 2; i < args.size(); ++i) {
            const fs::path root = args[i];
            if (!sources.empty()) sources.append(", ");
            sources.append(root.string());
            folders.push_back(root.string());
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                if (entry.is_directory()) folders.push_back(entry.path().string());
                if (!entry.is_regular_file()) continue;
                const std::string relative = fs::relative(entry.path(), root).generic_string();
                if (auto problem = pelo::context::assetKeyProblem(relative))
                    throw std::runtime_error("the front-end file " + entry.path().string() +
                                             " cannot be packed: " + *problem);
                files.push_back({pelo::context::normalizeAssetKey(relative), entry.path()});
            }
        }
        std::sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) {
            return a.key != b.key ? a.key < b.key : a.path < b.path;
        });
        for (size_t i = 1; i < files.size(); ++i)
            if (files[i].key == files[i - 1].key)
                throw std::runtime_error("the front-end files " + files[i - 1].path.string() + " and " +
                                         files[i].path.string() + " both have the asset key " + files[i].key);

        std::ostringstream out;
        out << "// Generated by pelo_pack_assets from " << cppStringContent(sources) << "; do not edit.\n"
            << "#include \"context/packed_assets.hpp\"\n\nnamespace pelo::generated {\nnamespace {\n";
        for (size_t i = 0; i < files.size(); ++i) {
            std::string bytes = readFile(files[i].path);
            if (files[i].key.ends_with(".html")) replaceAll(bytes, "__PELO_ERP_URL__", erpUrl);
            out << "// " << cppStringContent(files[i].key) << ": " << bytes.size() << " bytes\n"
                << "const unsigned char kAsset" << i << "[] = {\n    " << hexArray(compress(bytes)) << "};\n";
        }
        out << "}  // namespace\n\nconst PackedAsset kPackedAssets[] = {\n";
        for (size_t i = 0; i < files.size(); ++i)
            out << "    {\"" << cppStringContent(files[i].key) << "\", {reinterpret_cast<const char*>(kAsset" << i
                << "), sizeof kAsset" << i << "}},\n";
        if (files.empty()) out << "    {\"\", {}},\n";
        out << "};\nconst std::size_t kPackedAssetCount = " << files.size() << ";\n\n"
            << "const std::string_view kErpUrl = \"" << cppStringContent(erpUrlText) << "\";\n"
            << "\n}  // namespace pelo::generated\n";
        std::ofstream f(outPath, std::ios::binary);
        f << out.str();
        if (!f) throw std::runtime_error("cannot write " + outPath);

        if (!depfile.empty()) {
            auto target = depfilePath(outPath);
            if (!target) throw std::runtime_error("the output path " + outPath + " cannot be written in a depfile");
            std::string deps = *target + ":";
            for (const auto& folder : folders)
                if (auto p = depfilePath(folder)) deps.append(" \\\n  ").append(*p);
            for (const auto& file : files)
                if (auto p = depfilePath(file.path.string())) deps.append(" \\\n  ").append(*p);
            std::ofstream d(depfile, std::ios::binary);
            d << deps << "\n";
            if (!d) throw std::runtime_error("cannot write " + depfile);
        }
    } catch (const std::exception& e) {
        std::cerr << "pelo_pack_assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
