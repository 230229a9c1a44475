// The live view's input on its own thread: a clip (looped), a picture, a camera or a pattern, decoded ahead of
// the drawing. Paced, it delivers pictures at the input's own rate and drawing takes whichever is newest (a
// frame that is not ready repeats the last one); in step, frame n is decoded only after frame n-1 was taken, so
// a scripted run sees exactly the pictures `render` sees.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "Image.h"
#include "RenderInput.h"
#include "RenderOptions.h"

namespace host {

class LiveInput {
public:
    LiveInput() = default;
    ~LiveInput() { Stop(); }
    LiveInput(const LiveInput&) = delete;
    LiveInput& operator=(const LiveInput&) = delete;

    // Learns the input's size and rate (o.input or o.pattern); o.width/height/fps are filled where unset.
    bool Describe(RenderOptions& o, std::string& error);
    // Starts the decoding thread.
    bool Start(bool inStep, std::string& error);
    void Stop();

    // Paced: the newest picture when one arrived since the last call. In step: waits for the next one.
    // False with `error` set when the input failed (a camera unplugged, a clip that cannot be read again).
    bool Take(Image& picture, bool& fresh, std::string& error);

private:
    void Run();
    bool Produce(int frame, Image& picture, bool& fresh, std::string& error);

    RenderOptions o_;
    RenderInput input_;
    bool inStep_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Image ready_;
    bool hasReady_ = false;
    bool tookFirst_ = false;
    bool stop_ = false;
    bool finished_ = false;  // a still: nothing more will come
    std::string error_;
};

}  // namespace host
