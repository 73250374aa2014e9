#pragma once

// Threads a decoding library may use for one file, as libheif decodes the
// tiles of a grid picture side by side. The batch driver sets it from the
// processor cores left to each file it converts at once; 1, the default,
// keeps every library on its calling thread, since several files are then
// usually being converted in parallel already. Process-wide.
unsigned DecoderThreadsPerFile();

// Sets DecoderThreadsPerFile (at least 1) while it lives.
class ScopedDecoderThreadsPerFile {
public:
    explicit ScopedDecoderThreadsPerFile(unsigned threads);
    ~ScopedDecoderThreadsPerFile();
    ScopedDecoderThreadsPerFile(const ScopedDecoderThreadsPerFile&) = delete;
    ScopedDecoderThreadsPerFile& operator=(const ScopedDecoderThreadsPerFile&) = delete;

private:
    unsigned previous_;
};
