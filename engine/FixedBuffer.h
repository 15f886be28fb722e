// A buffer whose size is set while preparing and never changes on the audio path.
// Copying is deleted so that an accidental copy (and its allocation) cannot compile.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace glimmerhorn {

template <typename T> class FixedBuffer {
    // Released with the plain aligned operator delete[]: no destructors, no array cookie.
    static_assert(std::is_trivially_destructible_v<T>, "FixedBuffer holds plain data only");

  public:
    FixedBuffer() = default;
    explicit FixedBuffer(std::size_t size) { resize(size); }

    FixedBuffer(const FixedBuffer&) = delete;
    FixedBuffer& operator=(const FixedBuffer&) = delete;
    FixedBuffer(FixedBuffer&&) noexcept = default;
    FixedBuffer& operator=(FixedBuffer&&) noexcept = default;

    // Allocates (64-byte aligned) and value-initialises; only while preparing.
    void resize(std::size_t size)
    {
        data_.reset(size ? new (std::align_val_t{64}) T[size]() : nullptr);
        size_ = size;
    }

    void fill(const T& value) noexcept
    {
        for (std::size_t i = 0; i < size_; ++i)
            data_[i] = value;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return data_.get(); }
    const T* data() const noexcept { return data_.get(); }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T* begin() noexcept { return data_.get(); }
    T* end() noexcept { return data_.get() + size_; }
    const T* begin() const noexcept { return data_.get(); }
    const T* end() const noexcept { return data_.get() + size_; }

  private:
    struct AlignedDelete {
        void operator()(T* p) const noexcept { ::operator delete[](p, std::align_val_t{64}); }
    };
    std::unique_ptr<T[], AlignedDelete> data_;
    std::size_t size_ = 0;
};

} // namespace glimmerhorn
