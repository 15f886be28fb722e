/*
 * Replaces the global operator new and delete so that a request is counted and measured before
 * malloc serves it. The counters are thread_local and shared between the operators and
 * AllocationScope: a scope saves their values when it opens and reports against them, so it must
 * be read on the thread that opened it. Scopes may nest but must close in reverse order of
 * opening, because the destructor puts back what its own constructor saved.
 */
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <new>

namespace {
thread_local std::size_t allocations = 0;
thread_local std::size_t largestAllocation = 0;
thread_local std::size_t allocationLimit = static_cast<std::size_t>(-1);

// False when the size is above the open scope's limit.
bool note(std::size_t size)
{
    // Counted before the limit is checked, so a refused request still shows in count() and
    // largest().
    ++allocations;
    largestAllocation = std::max(largestAllocation, size);
    return size <= allocationLimit;
}

// The Windows C runtime has no aligned_alloc; its aligned blocks need their own free.
#ifdef _WIN32
void* alignedMalloc(std::size_t align, std::size_t size)
{
    return _aligned_malloc(size, align);
}
void alignedFree(void* p) noexcept
{
    _aligned_free(p);
}
#else
void* alignedMalloc(std::size_t align, std::size_t size)
{
    return std::aligned_alloc(align, size);
}
void alignedFree(void* p) noexcept
{
    std::free(p);
}
#endif

void* countedAllocate(std::size_t size)
{
    if (!note(size))
        throw std::bad_alloc();
    // malloc(0) may return null, which would be taken for a failed allocation below.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
        return p;
    throw std::bad_alloc();
}

void* countedAllocateAligned(std::size_t size, std::align_val_t align)
{
    if (!note(size))
        throw std::bad_alloc();
    const std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    // note() has already recorded the 100.
    const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (void* p = alignedMalloc(a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return countedAllocate(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocate(size);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return countedAllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return countedAllocateAligned(size, a);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return note(size) ? std::malloc(size == 0 ? 1 : size) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return note(size) ? std::malloc(size == 0 ? 1 : size) : nullptr;
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    alignedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    alignedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    alignedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    alignedFree(p);
}

namespace testsupport {

AllocationScope::AllocationScope()
    : start_(allocations), outerLargest_(largestAllocation), outerLimit_(allocationLimit)
{
    // The outer scope's largest is saved by the initializers before this reset.
    largestAllocation = 0;
}
AllocationScope::~AllocationScope()
{
    // Gives the enclosing scope the larger figure: 400 before and 100 inside leaves 400.
    largestAllocation = std::max(largestAllocation, outerLargest_);
    allocationLimit = outerLimit_;
}
std::size_t AllocationScope::count() const
{
    return allocations - start_;
}
std::size_t AllocationScope::largest() const
{
    return largestAllocation;
}
void AllocationScope::refuseAbove(std::size_t bytes)
{
    // The minimum lets an inner scope tighten an outer limit but not lift it.
    allocationLimit = std::min(allocationLimit, bytes);
}

} // namespace testsupport
