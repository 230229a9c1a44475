#include "LiveInput.h"

#include <chrono>

namespace host {

bool LiveInput::Describe(RenderOptions& o, std::string& error) {
    o_ = o;
    if (!input_.Describe(o_, error)) return false;
    const InputFacts& in = input_.facts();
    if (o_.width <= 0 || o_.height <= 0) o_.width = in.width, o_.height = in.height;
    if (o_.fps <= 0.0) o_.fps = in.fps > 0.0 && !in.still ? in.fps : kDefaultFps;
    o_.frames = 0;  // a clip plays to its end, then starts again
    o = o_;
    return true;
}

bool LiveInput::Start(bool inStep, std::string& error) {
    inStep_ = inStep;
    if (!input_.Open(o_, error)) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void LiveInput::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool LiveInput::Produce(int frame, Image& picture, bool& fresh, std::string& error) {
    const Image* next = nullptr;
    if (!input_.Next(frame, frame / o_.fps, next, fresh, error)) return false;
    if (fresh) picture = *next;
    return true;
}

void LiveInput::Run() {
    using Clock = std::chrono::steady_clock;
    const InputFacts facts = input_.facts();
    // A camera keeps its own pace; everything else is held to the input's rate.
    const bool paceHere = !inStep_ && o_.input.rfind("/dev/video", 0) != 0;
    const Clock::time_point start = Clock::now();
    long delivered = 0;
    int frame = 0;  // since the input was (re)opened
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
        }
        Image picture;
        bool fresh = false;
        std::string error;
        bool ok = Produce(frame, picture, fresh, error);
        if (ok && !fresh && !facts.still) {
            // The clip ended: play it again from its first frame, with a reader made afresh (one that has
            // read a picture of the render's size would take it for a still).
            frame = 0;
            input_ = RenderInput();
            ok = input_.Describe(o_, error) && input_.Open(o_, error) && Produce(frame, picture, fresh, error);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ok || !fresh) {
            error_ = ok ? "" : error;
            finished_ = true;
            changed_.notify_all();
            return;
        }
        ++frame;
        if (inStep_) changed_.wait(lock, [this] { return !hasReady_ || stop_; });
        ready_ = std::move(picture);
        hasReady_ = true;
        changed_.notify_all();
        ++delivered;
        if (paceHere) {
            const auto due =
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delivered / o_.fps));
            changed_.wait_until(lock, due, [this] { return stop_; });
        }
    }
}

bool LiveInput::Take(Image& picture, bool& fresh, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The plugin needs an input from the first frame on: wait for it even when paced.
    if (inStep_ || !tookFirst_) changed_.wait(lock, [this] { return hasReady_ || finished_ || stop_; });
    fresh = false;
    if (!error_.empty()) return (error = error_, false);
    if (hasReady_) {
        picture = std::move(ready_);
        hasReady_ = false;
        tookFirst_ = fresh = true;
        changed_.notify_all();
    }
    return true;
}

}  // namespace host
