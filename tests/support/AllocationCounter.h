// Counts heap allocations made through the global operator new on the calling thread while
// a scope is open, so that a test can show that an audio path does not allocate, or that
// nothing is sized by an absurd request.
#pragma once

#include <cstddef>

namespace testsupport {

class AllocationScope {
  public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Allocations seen on this thread since the scope opened.
    std::size_t count() const;
    // The largest of them, in bytes.
    std::size_t largest() const;
    // From now until the scope closes, allocations of more than `bytes` on this thread fail
    // with std::bad_alloc, so that a runaway size shows as a refusal instead of taking the
    // machine's memory.
    void refuseAbove(std::size_t bytes);

  private:
    std::size_t start_;
    std::size_t outerLargest_;
    std::size_t outerLimit_;
};

} // namespace testsupport
