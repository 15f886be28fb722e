/*
 * Keeps mask surfaces in a map under a 64-bit hash of their key, with the whole key stored beside
 * each so that find() can reject a collision. find() and insert() stamp entries from one rising
 * clock, and insert() evicts the lowest stamps to make room. That relies on bytes_ changing with
 * each entry added or erased.
 */
#include "kit/cairo/CoverageCache.h"

#include <cstring>

namespace kit::cairo {

CoverageCache::~CoverageCache()
{
    clear();
}

void CoverageCache::clear()
{
    for (auto& [hash, entry] : entries_)
        cairo_surface_destroy(entry.mask.surface);
    entries_.clear();
    bytes_ = 0;
}

uint64_t CoverageCache::hashOf(const std::vector<double>& key)
{
    // Hashes bit patterns, so 0.0 and -0.0 differ here though they compare equal; such a key
    // merely misses.
    uint64_t h = 0xcbf29ce484222325ull ^ key.size();
    for (double v : key) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    return h;
}

CoverageCache::Mask CoverageCache::find(const std::vector<double>& key)
{
    const auto it = entries_.find(hashOf(key));
    if (it == entries_.end() || it->second.key != key)
        return {};
    it->second.lastUse = ++clock_;
    return it->second.mask;
}

void CoverageCache::erase(std::unordered_map<uint64_t, Entry>::iterator it)
{
    bytes_ -= it->second.bytes;
    cairo_surface_destroy(it->second.mask.surface);
    entries_.erase(it);
}

void CoverageCache::insert(const std::vector<double>& key, Mask mask)
{
    const size_t bytes = size_t(cairo_image_surface_get_stride(mask.surface)) *
                         size_t(cairo_image_surface_get_height(mask.surface));
    if (bytes > budget_) {
        cairo_surface_destroy(mask.surface);
        return;
    }
    const uint64_t hash = hashOf(key);
    // Must go first: emplace() would keep an existing entry, and the new surface would leak.
    if (const auto it = entries_.find(hash); it != entries_.end())
        erase(it); // the same key again, or another key with its hash
    // With a budget of 100, 90 held and 30 coming, evicts until at most 70 remain. The map can't
    // run empty here, since bytes alone fits the budget.
    while (bytes_ + bytes > budget_) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        erase(oldest);
    }
    entries_.emplace(hash, Entry{key, mask, bytes, ++clock_});
    bytes_ += bytes;
}

} // namespace kit::cairo
