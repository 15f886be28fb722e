// Counts heap allocations made through the global operator new on the calling thread while
// a scope is open, so that a test can show that an audio path does not allocate.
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

  private:
    std::size_t start_;
};

} // namespace testsupport
