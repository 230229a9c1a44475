// The GL driver's own messages in the GL and end-to-end tests: an error or undefined behaviour fails the running
// test, naming the message and the pass that was drawing; every other message (performance above all) is
// gathered and printed once when the test ends, with how often it came.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "GLDebug.h"

namespace quarn::testing {

class GLDebugListener : public ::testing::EmptyTestEventListener {
public:
    // The process's one listener; joins gtest's listeners on first use.
    static GLDebugListener& Get() {
        static GLDebugListener* listener = [] {
            auto* made = new GLDebugListener;  // gtest owns its listeners
            ::testing::UnitTest::GetInstance()->listeners().Append(made);
            return made;
        }();
        return *listener;
    }

    // Routes the current context's messages here; false when the context offers no debug output.
    static bool Install(host::GLDebugOutput& output) {
        GLDebugListener& self = Get();
        return output.Install([&self](const host::GLDebugMessage& m) { self.Receive(m); });
    }

    void Receive(const host::GLDebugMessage& message) {
        const std::string line = host::FormatGLDebugMessage(message);
        if (!host::IsGLDebugFault(message))
            ++notes[line];
        else if (expected && expected->source == message.source)
            expected->messages.push_back(message);
        else
            ADD_FAILURE() << line;
    }

    // While one lives, errors and undefined behaviour from `source` (a GL_DEBUG_SOURCE_*) are what the test
    // provokes on purpose, such as a shader that does not compile: they are kept for it to check instead of
    // failing it. Messages from other sources still fail.
    class Expected {
    public:
        explicit Expected(unsigned source) : source(source), previous(Get().expected) { Get().expected = this; }
        ~Expected() { Get().expected = previous; }
        Expected(const Expected&) = delete;
        Expected& operator=(const Expected&) = delete;
        const std::vector<host::GLDebugMessage>& Messages() const { return messages; }

    private:
        friend class GLDebugListener;
        unsigned source;
        Expected* previous;
        std::vector<host::GLDebugMessage> messages;
    };

    // The messages gathered in the running test so far, each with its count.
    const std::map<std::string, int>& Pending() const { return notes; }

    void OnTestEnd(const ::testing::TestInfo&) override {
        for (const auto& [line, count] : notes) std::printf("  %s (%dx)\n", line.c_str(), count);
        std::fflush(stdout);
        notes.clear();
    }

private:
    GLDebugListener() = default;
    std::map<std::string, int> notes;
    Expected* expected = nullptr;
};

}  // namespace quarn::testing
