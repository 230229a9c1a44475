// The plugin prints its pass timings to standard error; the live view shows the latest line in its panel. While
// started, standard error runs through a pipe whose reader passes every byte on to the real standard error and
// keeps the last "passes ms:" line.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class PassTimesTap {
public:
    PassTimesTap() = default;
    ~PassTimesTap() { Stop(); }
    PassTimesTap(const PassTimesTap&) = delete;
    PassTimesTap& operator=(const PassTimesTap&) = delete;

    // Leaves standard error as it was when the pipe cannot be made.
    void Start();
    void Stop();
    std::string LastLine();

private:
    void Run();

    int original_ = -1;  // the real standard error
    int read_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::string last_;
};

}  // namespace host
