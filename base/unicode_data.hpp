#pragma once
// The Unicode tables that tools/unicode_tables.cpp generates from ICU at build
// time. Every table is sorted by code point; runs do not overlap.
#include <cstddef>
#include <cstdint>

namespace pelo::unicode::data {

struct Range {
    char32_t first, last;
};

struct ValueRange {
    char32_t first, last;
    int value;
};

// What UTS #46 maps a run of code points to, already in canonical
// decomposition. Code points in no run map to themselves.
enum class MappingKind : std::uint8_t { Disallowed = 1, Ignored = 2, Sequence = 3 };
struct Mapping {
    char32_t first, last;
    std::uint32_t offset;  // into kMappingPool (Sequence only, first == last)
    std::uint8_t length;
    std::uint8_t kind;     // MappingKind
};

// A canonical composition: first + second compose to `composite`. Sorted by
// (first, second).
struct Composition {
    char32_t first, second, composite;
};

extern const char kIcuVersion[];
extern const char32_t kMappingPool[];
extern const Mapping kMappings[];
extern const std::size_t kMappingsCount;
extern const Composition kCompositions[];
extern const std::size_t kCompositionsCount;
extern const ValueRange kCombiningClasses[];   // non-zero classes only
extern const std::size_t kCombiningClassesCount;
extern const ValueRange kBidiClasses[];        // ICU's UCharDirection numbers
extern const std::size_t kBidiClassesCount;
extern const ValueRange kJoiningTypes[];       // ICU's UJoiningType numbers, non-joining left out
extern const std::size_t kJoiningTypesCount;
extern const Range kMarks[];                   // general category M
extern const std::size_t kMarksCount;
extern const Range kIdStart[];
extern const std::size_t kIdStartCount;
extern const Range kIdContinue[];
extern const std::size_t kIdContinueCount;
extern const Range kAlphabetic[];
extern const std::size_t kAlphabeticCount;
extern const Range kNumeric[];                 // general categories Nd, Nl, No
extern const std::size_t kNumericCount;

}  // namespace pelo::unicode::data
