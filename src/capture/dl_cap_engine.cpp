/*
 * Adapts the capture library object cap_ to the CaptureEngine interface. Open stores the caller's
 * callback and picks a window, the extended desktop screen or the default target; Start and Stop
 * then control the grabbing. Each grabbed image enters through the static OnImageBlock, which gets
 * the engine back from its context pointer and passes a DLCapFrame on to the callback.
 */
#include "capture/dl_cap_engine.h"

#include "capture/app_log.h"

#include "platform/display_lib.h"

using capture_detail::AppLog;
using lumacast::platform::DLCapImageBlock;

void DLCapEngine::Initialize(int32_t screen, int32_t)
{
    cap_.SetRotation(0);
    cap_.SetBitBltFlag(kSrcCopy);
    cap_.SetRectDist(10000);
    cap_.SetScreenCapture(screen);
    cap_.SetCursorMode(true);
    cap_.SetMaxFPS(30, 1);
    cap_.SetBitCount(4);
}

void DLCapEngine::SetCaptureBltMode(int32_t mode)
{
    // Any other mode leaves the current flag in place.
    if (mode == kBltCopy)
        cap_.SetBitBltFlag(kSrcCopy);
    else if (mode == kBltCopyLayered)
        cap_.SetBitBltFlag(kSrcCopyCaptureBlt);
}

void DLCapEngine::SetExtendMode(int32_t mode) { extendMode_ = mode; }

void DLCapEngine::SetScreenCapture(int32_t& width, int32_t& height)
{
    if (extendMode_ == 1) {
        AppLog() << "SetScreenCapture: extend";
        cap_.SetScreenCapture(lumacast::platform::GetExtendedDesktopScreenNo());
    } else {
        AppLog() << "SetScreenCapture: extend:0";
        cap_.SetScreenCapture(0);
    }
    int w = 0, h = 0;
    cap_.GetWindowSize(w, h);
    width_ = w;
    height_ = h;
    width = w;
    height = h;
}

void DLCapEngine::GetWindowBitCount(uint16_t& bits) { cap_.GetWindowBitCount(bits); }

int32_t DLCapEngine::Open(CaptureCallback callback, void* user, int32_t width, int32_t height,
                          uintptr_t window)
{
    // Ends an earlier session before its callback and user pointer are replaced.
    Close();
    callback_ = callback;
    user_ = user;
    cap_.GetWindowBitCount(bitCount_);
    // A window handle takes precedence over the extend mode, which counts only when window is 0.
    if (window != 0) {
        AppLog() << "SetWindowCapture " << static_cast<unsigned long long>(window) << "...";
        cap_.SetWindowCapture(window, false);
    } else if (extendMode_ == 1) {
        AppLog() << "SetScreenCapture: extend";
        cap_.SetScreenCapture(lumacast::platform::GetExtendedDesktopScreenNo());
    } else {
        AppLog() << "SetWindowCapture";
        cap_.SetWindowCapture(0, false);
    }
    width_ = width;
    height_ = height;
    return cap_.Open(&DLCapEngine::OnImageBlock, this, width, height);
}

void DLCapEngine::Start()
{
    AppLog() << "DLCapEngine: Starting capture engine " << width_ << " x " << height_ << "...";
    cap_.Start();
}

void DLCapEngine::Stop()
{
    AppLog() << "DLCapEngine: Stop capture engine ...";
    cap_.Stop();
}

void DLCapEngine::Close()
{
    AppLog() << "DLCapEngine: Closing capture engine ...";
    cap_.Close();
}

int DLCapEngine::OnImageBlock(DLCapImageBlock* block, void* engine)
{
    auto* self = static_cast<DLCapEngine*>(engine);
    // A null user pointer also drops the image, so Open needs a non-null one for frames to arrive.
    if (!self || !block || !self->callback_ || !self->user_)
        return 0;
    // The frame lives on this stack and data still points at the block's pixels, so the callback
    // must not keep the frame's address.
    DLCapFrame frame;
    frame.data = block->data;
    frame.flag = block->flag;
    frame.timestamp = 0;
    // Four bytes per pixel without row padding: 1920 x 1080 gives 8,294,400.
    frame.size = block->width * block->height * 4;
    frame.width = block->width;
    frame.height = block->height;
    return self->callback_(&frame, self->user_);
}
