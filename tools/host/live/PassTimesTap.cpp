#include "PassTimesTap.h"

#include <poll.h>
#include <unistd.h>

namespace host {

void PassTimesTap::Start() {
    int ends[2];
    if (original_ >= 0 || pipe(ends) != 0) return;
    original_ = dup(STDERR_FILENO);
    if (original_ < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
        close(ends[0]);
        close(ends[1]);
        if (original_ >= 0) close(original_);
        original_ = -1;
        return;
    }
    close(ends[1]);
    read_ = ends[0];
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void PassTimesTap::Stop() {
    if (original_ < 0) return;
    // Put the real standard error back first, so nothing written from now on waits for the reader.
    dup2(original_, STDERR_FILENO);
    stop_ = true;
    thread_.join();
    close(read_);
    close(original_);
    read_ = original_ = -1;
}

std::string PassTimesTap::LastLine() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

void PassTimesTap::Run() {
    std::string line;
    char buffer[4096];
    // A child process may still hold the write end; the stop flag ends the reading all the same.
    for (;;) {
        pollfd ready = {read_, POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (polled == 0) {
            if (stop_) return;
            continue;
        }
        const ssize_t got = polled > 0 ? read(read_, buffer, sizeof(buffer)) : -1;
        if (got <= 0) return;
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = write(original_, buffer + written, static_cast<size_t>(got - written));
            if (n <= 0) break;
            written += n;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (line.rfind("passes ms:", 0) == 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                last_ = line;
            }
            line.clear();
        }
    }
}

}  // namespace host
