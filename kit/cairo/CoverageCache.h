// Coverage masks of shapes kept between operations. An editor draws the same shapes at the
// same pixels frame after frame; a shape found here skips rasterising, by far the largest
// cost of drawing it. Bounded in bytes: the least recently used masks go first.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kit::cairo {

class CoverageCache {
  public:
    // An 8-bit mask whose pixel (0, 0) lies at (dx, dy) pixels from the key's anchor.
    struct Mask {
        cairo_surface_t* surface = nullptr;
        int dx = 0, dy = 0;
    };

    explicit CoverageCache(size_t budgetBytes) : budget_(budgetBytes) {}
    ~CoverageCache();
    CoverageCache(const CoverageCache&) = delete;
    CoverageCache& operator=(const CoverageCache&) = delete;

    // The key describes everything the coverage depends on; find() returns a mask owned by
    // the cache (valid until the next insert()) or one with no surface.
    Mask find(const std::vector<double>& key);
    // Takes over the surface; a mask larger than the whole budget is not kept.
    void insert(const std::vector<double>& key, Mask mask);
    void clear();
    size_t bytes() const { return bytes_; }

  private:
    struct Entry {
        std::vector<double> key;
        Mask mask;
        size_t bytes = 0;
        uint64_t lastUse = 0;
    };
    static uint64_t hashOf(const std::vector<double>& key);
    void erase(std::unordered_map<uint64_t, Entry>::iterator it);

    size_t budget_;
    size_t bytes_ = 0;
    uint64_t clock_ = 0;
    std::unordered_map<uint64_t, Entry> entries_;
};

} // namespace kit::cairo
