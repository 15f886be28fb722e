#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <new>

namespace {
thread_local std::size_t allocations = 0;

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
    ++allocations;
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
        return p;
    throw std::bad_alloc();
}

void* countedAllocateAligned(std::size_t size, std::align_val_t align)
{
    ++allocations;
    const std::size_t a = static_cast<std::size_t>(align);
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
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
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

AllocationScope::AllocationScope() : start_(allocations) {}
AllocationScope::~AllocationScope() = default;
std::size_t AllocationScope::count() const
{
    return allocations - start_;
}

} // namespace testsupport
