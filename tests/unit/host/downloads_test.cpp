/*
 * Pins down how a download gets its place on disk: a suggested name is reduced to a plain file
 * name and cut to a byte limit, a number goes in before the extension until a free name is found,
 * and a folder is chosen. Tables of inputs are run against expected results. The search for a free
 * name learns what exists from a predicate, so a set of strings can stand in for a folder. Cutting
 * and numbering are checked together, because a cut name is already close to the limit when its
 * number is added.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/browser/downloads.hpp"

namespace pelo::host {
namespace {

// Used on names that were cut, where a cut inside a character would leave a sequence short of its
// last bytes. An empty text counts as well formed.
bool wellFormedUtf8(const std::string& text) {
    // Every byte that starts a sequence is followed by as many continuation
    // bytes as it announces.
    for (std::size_t i = 0; i < text.size();) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass for ASCII in the
        // comparisons below, hence the cast.
        const auto lead = static_cast<unsigned char>(text[i]);
        // For "ü", bytes C3 BC, the lead C3 gives 2. A continuation byte such as BC in the lead
        // position falls through to 0, which the next line rejects.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        // Testing the end here, before the loop, keeps text[i + k] in range when the last sequence
        // is cut off.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// The rows also fix the order of the steps. "\n.bashrc" must give "bashrc", so the control
// character has to be gone before leading dots are looked for. Folders go first of all, so "dir/"
// leaves nothing and falls back to "download".
TEST(UnitDownloads, SuggestedNamesComeDownToAPlainFileName) {
    struct Case {
        std::string suggested;
        std::string plain;
    };
    // The NUL row passes its length, 12, because a string built from the bare literal would end at
    // "nul". In the escape row only the ESC byte is dropped; the printable "[31m" after it stays.
    const Case cases[] = {
        {"report.txt", "report.txt"},
        {"Quarterly report (final).pdf", "Quarterly report (final).pdf"},
        {"Zürich – Übersicht.xlsx", "Zürich – Übersicht.xlsx"},
        // No folders, either separator, wherever they lead.
        {"../../x.txt", "x.txt"},
        {"/etc/passwd", "passwd"},
        {"a\\b\\c.txt", "c.txt"},
        {"..\\..\\Windows\\evil.dll", "evil.dll"},
        {"dir/", "download"},
        // No hidden files, no "." or "..".
        {".bashrc", "bashrc"},
        {"...hidden.tar.gz", "hidden.tar.gz"},
        {". .profile", "profile"},
        {".", "download"},
        {"..", "download"},
        {"...", "download"},
        {"", "download"},
        {"   ", "download"},
        {"  spaced name.txt  ", "spaced name.txt"},
        // No control characters, no reordering marks.
        {std::string("line\nbreak\r\t.txt"), "linebreak.txt"},
        {std::string("nul\0byte.txt", 12), "nulbyte.txt"},
        {"bell\x07\x1b[31m.txt", "bell[31m.txt"},
        {"del\x7f.txt", "del.txt"},
        {"c1\xc2\x85\xc2\x9f.txt", "c1.txt"},
        {"invoice\xe2\x80\xaetxt.exe", "invoicetxt.exe"},  // U+202E
        {"iso\xe2\x81\xa6late\xe2\x81\xa9.txt", "isolate.txt"},
        {"\n.bashrc", "bashrc"},
        {"\x01\x02", "download"},
        // Ill-formed UTF-8 becomes U+FFFD.
        {"bad\xff.txt", "bad\xef\xbf\xbd.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainDownloadName(c.suggested), c.plain) << c.suggested;
}

// The limit counts bytes, not characters, so the inputs are built from one-, two- and four-byte
// characters. The extension survives the cut and the stem pays for it.
TEST(UnitDownloads, LongNamesAreCutInTheStemOnWholeCharacters) {
    struct Case {
        const char* what;
        std::string suggested;
        std::string extension;  // kept at the end
    };
    // The three fillers are 400 bytes long each: 400 times one byte, 200 times two and 100 times
    // four.
    const std::string ascii(400, 'a');
    std::string umlauts;
    for (int i = 0; i < 200; ++i) umlauts += "ü";  // two bytes each
    std::string emoji;
    for (int i = 0; i < 100; ++i) emoji += "\xf0\x9f\x93\x84";  // U+1F4C4, four bytes each
    // The "x" in the odd-room row shifts the two-byte characters by one. Whether the room for the
    // stem is even or odd, one of the two umlaut rows therefore has its limit in the middle of a
    // character.
    const Case cases[] = {
        {"ascii with extension", ascii + ".pdf", ".pdf"},
        {"ascii without extension", ascii, ""},
        {"two-byte characters", umlauts + ".txt", ".txt"},
        {"two-byte characters, odd room", "x" + umlauts + ".txt", ".txt"},
        {"four-byte characters", emoji + ".tar.gz", ".tar.gz"},
        {"a folder in front", "dir/" + emoji, ""},
        {"a long extension is part of the stem", "a." + ascii, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = plainDownloadName(c.suggested);
        EXPECT_LE(name.size(), kMaxFileNameBytes);
        // Backing off to the start of a four-byte character gives up at most 3 bytes, so the
        // result is never shorter than the limit less 3.
        EXPECT_GT(name.size(), kMaxFileNameBytes - 4);  // no more than one character short
        EXPECT_TRUE(wellFormedUtf8(name)) << name;
        EXPECT_TRUE(name.ends_with(c.extension)) << name;
        // It is the start of the name it came from.
        const std::string stem = name.substr(0, name.size() - c.extension.size());
        // The stem is searched for anywhere, not just at the front, because in the row with a
        // folder the name begins after "dir/".
        EXPECT_NE(c.suggested.find(stem), std::string::npos);
        // Numbered, it still fits and keeps its extension.
        const std::string numbered = numberedFileName(name, 12);
        // " (12)" adds 5 bytes to a name at most 3 short of the limit, so simply inserting it
        // would overflow. The stem has to be cut a second time.
        EXPECT_LE(numbered.size(), kMaxFileNameBytes);
        EXPECT_TRUE(wellFormedUtf8(numbered)) << numbered;
        EXPECT_TRUE(numbered.ends_with(" (12)" + c.extension)) << numbered;
    }
}

// Splitting and numbering share one table, since the number goes exactly where splitFileName
// divides the name.
TEST(UnitDownloads, NumberedNamesGoBeforeTheExtension) {
    struct Case {
        const char* name;
        const char* stem;
        const char* extension;
        const char* second;  // numbered 1
    };
    // A compression suffix takes a short suffix before it along, as in ".tar.gz" and ".csv.zst",
    // and letter case is kept. A final dot with nothing after it, a suffix with a space in it, and
    // a very long one all count as part of the stem.
    const Case cases[] = {
        {"report.pdf", "report", ".pdf", "report (1).pdf"},
        {"README", "README", "", "README (1)"},
        {"archive.tar.gz", "archive", ".tar.gz", "archive (1).tar.gz"},
        {"backup.TAR.XZ", "backup", ".TAR.XZ", "backup (1).TAR.XZ"},
        {"data.csv.zst", "data", ".csv.zst", "data (1).csv.zst"},
        {"photo.2024.jpg", "photo.2024", ".jpg", "photo.2024 (1).jpg"},
        {"notes.backup.gz", "notes.backup", ".gz", "notes.backup (1).gz"},  // too long to go with .gz
        {"logs.gz", "logs", ".gz", "logs (1).gz"},
        {"name.", "name.", "", "name. (1)"},
        {"gz", "gz", "", "gz (1)"},
        {"Mr. Smith's letter", "Mr. Smith's letter", "", "Mr. Smith's letter (1)"},
        {"v1.2 final.docx", "v1.2 final", ".docx", "v1.2 final (1).docx"},
        {"page.averyveryverylongextension", "page.averyveryverylongextension", "",
         "page.averyveryverylongextension (1)"},
    };
    for (const auto& c : cases) {
        const auto parts = splitFileName(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
        // Number 0 means the name as it is, with no " (0)" added.
        EXPECT_EQ(numberedFileName(c.name, 0), c.name);
        EXPECT_EQ(numberedFileName(c.name, 1), c.second);
    }
    EXPECT_EQ(numberedFileName("report.pdf", 2), "report (2).pdf");
    EXPECT_EQ(numberedFileName("report.pdf", 10), "report (10).pdf");
}

// Numbers are tried upwards from the bare name, so the lowest free one wins, even when higher ones
// are taken.
TEST(UnitDownloads, TheFirstFreeNameIsTakenAndTheSearchEnds) {
    struct Case {
        std::set<std::string> present;
        std::string chosen;
    };
    const Case cases[] = {
        {{}, "report.pdf"},
        {{"report.pdf"}, "report (1).pdf"},
        {{"report.pdf", "report (1).pdf"}, "report (2).pdf"},
        {{"report.pdf", "report (2).pdf"}, "report (1).pdf"},  // a gap is filled
        {{"report (1).pdf", "other.pdf"}, "report.pdf"},
    };
    for (const auto& c : cases) {
        // The predicate answers true for a name that is taken.
        auto name = freeFileName("report.pdf", [&](const std::string& n) { return c.present.contains(n); });
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, c.chosen);
    }
    // With a predicate that calls everything taken, the search must give up by itself. The counter
    // shows that it stops after exactly kMaxNumberedNames questions, the bare name being one of
    // them.
    unsigned asked = 0;
    EXPECT_EQ(freeFileName("report.pdf",
                           [&](const std::string&) {
                               ++asked;
                               return true;
                           }),
              std::nullopt);
    EXPECT_EQ(asked, kMaxNumberedNames);
}

// A user's folder is used only if it is absolute and differs from the home folder; otherwise
// "Downloads" under the home folder is taken.
TEST(UnitDownloads, TheDownloadsFolderIsNeverTheHomeFolder) {
    struct Case {
        const char* what;
        std::optional<std::string> user;  // the XDG download folder
        std::string home;
        std::string folder;  // empty: fails
    };
    // Paths are compared in normal form: "/home/ana//./" and "/home/ana/x/.." both come down to
    // "/home/ana". A trailing slash is dropped from the result. A relative home counts as no home,
    // which is an error only if the user's folder cannot be used either.
    const Case cases[] = {
        {"the user's folder", "/home/ana/Téléchargements", "/home/ana", "/home/ana/Téléchargements"},
        {"the user's folder elsewhere", "/data/incoming/", "/home/ana", "/data/incoming"},
        {"unset", std::nullopt, "/home/ana", "/home/ana/Downloads"},
        {"the home folder", "/home/ana", "/home/ana", "/home/ana/Downloads"},
        {"the home folder, spelled otherwise", "/home/ana//./", "/home/ana/", "/home/ana/Downloads"},
        {"the home folder by a step back", "/home/ana/x/..", "/home/ana", "/home/ana/Downloads"},
        {"a relative folder", "Downloads", "/home/ana", "/home/ana/Downloads"},
        {"empty", "", "/home/ana", "/home/ana/Downloads"},
        {"home is the root", std::nullopt, "/", "/Downloads"},
        {"no home, the user's folder", "/srv/downloads", "", "/srv/downloads"},
        {"no home", std::nullopt, "", ""},
        {"a relative home", "relative", "home/ana", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto folder = downloadsFolder(c.user, c.home);
        if (c.folder.empty()) {
            // The message after the assertion is evaluated only when it fails, and then the folder
            // holds a value to print.
            ASSERT_FALSE(folder) << *folder;
            EXPECT_EQ(folder.error().message, "no home folder to keep downloads in");
        } else {
            ASSERT_TRUE(folder) << folder.error().message;
            EXPECT_EQ(*folder, c.folder);
        }
    }
}

}  // namespace
}  // namespace pelo::host
