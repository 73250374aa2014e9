#include "formats/ExivMessages.h"

#include <exiv2/exiv2.hpp>
#include <mutex>

namespace {

thread_local std::vector<std::string>* currentSink = nullptr;

void CollectMessage(int level, const char* text)
{
    if (level < Exiv2::LogMsg::warn || !currentSink)
        return;
    std::string message(text ? text : "");
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    currentSink->push_back(std::move(message));
}

std::mutex xmpToolkitMutex;

// The XMP toolkit's shared registry is not safe for threads on its own.
void LockXmpToolkit(void*, bool lock)
{
    if (lock)
        xmpToolkitMutex.lock();
    else
        xmpToolkitMutex.unlock();
}

void SetUpExiv2Once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(CollectMessage);
        Exiv2::XmpParser::initialize(LockXmpToolkit, nullptr);
        // HEIC, AVIF and JPEG XL sources are read through the ISO media reader.
        Exiv2::enableBMFF(true);
    });
}

} // namespace

ExivMessages::ExivMessages() : outerSink(currentSink)
{
    SetUpExiv2Once();
    currentSink = &messages;
}

ExivMessages::~ExivMessages()
{
    currentSink = outerSink;
}
