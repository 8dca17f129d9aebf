#pragma once
// Counts every allocation of the program (its own operator new, in
// alloc_counter.cpp), so a benchmark can report allocations per call.
#include <cstdint>

namespace pelo::bench {

struct AllocationCount {
    std::uint64_t allocations = 0;
    std::uint64_t bytes = 0;
};

AllocationCount allocationsSoFar();

}  // namespace pelo::bench
