#pragma once

#include <cstddef>
#include <cstdint>

// A picture-sized byte buffer mapped straight from the kernel and backed by
// huge pages where the system gives them on request, so filling it costs a
// few hundred page faults instead of thousands. Not initialised; pages
// never touched never become resident. Throws std::bad_alloc when no memory
// can be mapped.
class LargeBuffer {
public:
    explicit LargeBuffer(std::size_t size);
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    // Gives back the whole pages among the first `size` bytes, for a buffer
    // filled and read front to back: they read as zeros if touched again.
    void DiscardFront(std::size_t size);
    // Gives the memory back before the buffer goes.
    void Release();

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};
