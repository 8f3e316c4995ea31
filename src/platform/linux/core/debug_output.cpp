#include "platform/debug_output.h"

#include <mutex>

namespace lumacast::platform {
namespace {

std::mutex gMutex;
std::function<void(const std::string&)>* gListener = nullptr;

} // namespace

void OutputDebugText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gListener)
        (*gListener)(text);
}

void SetDebugOutputListener(std::function<void(const std::string&)> listener)
{
    std::lock_guard<std::mutex> lock(gMutex);
    delete gListener;
    gListener = listener ? new std::function<void(const std::string&)>(std::move(listener)) : nullptr;
}

} // namespace lumacast::platform
