#pragma once

#include <string>
#include <vector>

// Collects what Exiv2 warns about on this thread while it exists (a damaged
// block it skipped), instead of letting it print to the standard error
// stream. Also sets Exiv2 up for use from several threads on first use.
class ExivMessages {
public:
    ExivMessages();
    ~ExivMessages();
    ExivMessages(const ExivMessages&) = delete;
    ExivMessages& operator=(const ExivMessages&) = delete;

    // The messages so far, oldest first.
    const std::vector<std::string>& Taken() const { return messages; }

private:
    std::vector<std::string> messages;
    std::vector<std::string>* outerSink;
};
