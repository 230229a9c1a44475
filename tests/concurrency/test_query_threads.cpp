// A host's interface thread asks for names, labels, display texts and values while its render thread sets values,
// renders and creates and destroys instances; and two threads may be first to ask anything of a fresh library at once.
// Nothing may read freed memory or race. Meaningful under the ThreadSanitizer and AddressSanitizer presets; in a plain
// build it checks that every answer is either a failure or a well-formed text or value.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "PluginSession.h"

namespace e2e {
namespace {

using host::FloatFromMixed;
using host::IsFailPointer;
using host::LowBits;
using host::MixedFromPointer;
using host::MixedFromUInt;

class QueryThreads : public PluginSession {};

// Copies a returned name as a host does; a name is a terminated, non-empty text shorter than 64 characters.
void CopyName(const hostabi::FFMixed answer, std::atomic<int>& bad) {
    if (IsFailPointer(answer)) return;
    const char* text = static_cast<const char*>(answer.PointerValue);
    char copy[64];
    const size_t length = strnlen(text, sizeof(copy));
    std::memcpy(copy, text, std::min(length, sizeof(copy) - 1));
    if (length == 0 || length == sizeof(copy)) bad.fetch_add(1);
}

// The interface thread's view of one instance id: every answer is a failure (the instance is gone) or sensible.
void QueryOnce(const host::PluginLibrary& library, hostabi::FFInstanceID id, uint32_t index, std::atomic<int>& bad) {
    const auto plugMain = [&library](uint32_t code, hostabi::FFMixed input, hostabi::FFInstanceID instance) {
        return library.PlugMain(code, input, instance);
    };
    const hostabi::FFMixed display = plugMain(hostabi::FF_GET_PARAMETER_DISPLAY, MixedFromUInt(index), id);
    if (!IsFailPointer(display)) {
        // Copy at once, as a host does; the text must be a terminated number of at most 15 characters.
        const char* text = static_cast<const char*>(display.PointerValue);
        const size_t length = strnlen(text, 16);
        if (length == 0 || length > 15) bad.fetch_add(1);
    }
    const hostabi::FFMixed value = plugMain(hostabi::FF_GET_PARAMETER, MixedFromUInt(index), id);
    if (LowBits(value) != hostabi::FF_FAIL && !(FloatFromMixed(value) >= 0.0f)) bad.fetch_add(1);
    char buffer[32] = {};
    hostabi::GetStringStruct name{index, {buffer, sizeof(buffer) - 1}};
    if (LowBits(plugMain(hostabi::FF_GET_PARAM_DISPLAY_NAME, MixedFromPointer(&name), id)) == hostabi::FF_SUCCESS &&
        buffer[0] == '\0')
        bad.fetch_add(1);
    // Names, the plugin's short name and option labels come back as pointers that the host copies after the call
    // has returned, by which time the render thread may have destroyed the instance the call named.
    CopyName(plugMain(hostabi::FF_GET_PARAMETER_NAME, MixedFromUInt(index), id), bad);
    CopyName(plugMain(hostabi::FF_GET_PLUGIN_SHORT_NAME, MixedFromUInt(0), id), bad);
    for (uint32_t element : {0u, 1u, index % 12u}) {
        hostabi::ElementQueryStruct label{index, element};
        CopyName(plugMain(hostabi::FF_GET_PARAMETER_ELEMENT_NAME, MixedFromPointer(&label), id), bad);
    }
}

TEST_F(QueryThreads, QueriesInterleaveWithDeinstantiation) {
    Initialise();
    // An instance that lives throughout keeps the shared programs compiled, so each cycle below is quick.
    Instantiate();
    const hostabi::FFInstanceID anchor = instance;
    const uint32_t cellSize = IndexOf("Cell_Size");

    // Relaxed on purpose: the test's own hand-over must not order the threads' accesses to the plugin's memory,
    // or ThreadSanitizer could not see an access to an instance being destroyed.
    std::atomic<hostabi::FFInstanceID> current{nullptr};
    std::atomic<hostabi::FFInstanceID> seen{nullptr};
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<long> queries{0};
    std::thread interface([&] {
        uint32_t index = 0;
        while (!done.load()) {
            const hostabi::FFInstanceID id = current.load(std::memory_order_relaxed);
            seen.store(id, std::memory_order_relaxed);
            QueryOnce(library, id, index, bad);
            if (index % 4 == 0) QueryOnce(library, anchor, index, bad);
            index = (index + 1) % 26;  // 25 is beyond the list: must fail cleanly
            queries.fetch_add(1);
        }
    });

    constexpr int kCycles = 150;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        BindHostFramebuffer({0, 0, kWidth, kHeight});
        hostabi::FFInstanceID id = host->Instantiate({0, 0, kWidth, kHeight});
        ASSERT_NE(id, nullptr);
        current.store(id, std::memory_order_relaxed);
        // The render thread's stores race the interface thread's reads of the same values.
        for (int k = 0; k < 8; ++k) {
            EXPECT_TRUE(host->SetParameter(id, cellSize, 4.0f + static_cast<float>((cycle + k) % 36)));
            EXPECT_TRUE(host->SetParameter(anchor, cellSize, 4.0f + static_cast<float>(k)));
        }
        if (cycle % 25 == 0) {
            hostabi::FFGLTextureStruct texture = input.Describe();
            EXPECT_TRUE(host->Process(id, &texture, framebuffer.framebuffer()));
        }
        // De-instantiate while the interface thread is in the middle of its queries on this instance.
        while (seen.load(std::memory_order_relaxed) != id) std::this_thread::yield();
        EXPECT_TRUE(host->Deinstantiate(id));
        // The id stays published for a moment after it died: queries on it must fail, not touch freed memory.
        std::this_thread::yield();
        current.store(nullptr, std::memory_order_relaxed);
    }
    done.store(true);
    interface.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(queries.load(), 0);
    EXPECT_TRUE(Frame(1.0));  // the anchor still works
}

// The query-only instance is made by whichever thread asks first; two threads asking at once after
// de-initialise must see one consistent list.
TEST_F(QueryThreads, FirstQueriesFromTwoThreads) {
    const auto plugMain = [this](uint32_t code, hostabi::FFMixed input, hostabi::FFInstanceID instance) {
        return library.PlugMain(code, input, instance);
    };
    for (int round = 0; round < 50; ++round) {
        plugMain(hostabi::FF_DEINITIALISE, MixedFromUInt(0), nullptr);
        std::atomic<int> ready{0};
        std::atomic<int> bad{0};
        auto ask = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {}
            if (LowBits(plugMain(hostabi::FF_GET_NUM_PARAMETERS, MixedFromUInt(0), nullptr)) != 25) bad.fetch_add(1);
            const hostabi::FFMixed name = plugMain(hostabi::FF_GET_PARAMETER_NAME, MixedFromUInt(1), nullptr);
            if (IsFailPointer(name) || std::string(static_cast<const char*>(name.PointerValue)) != "Cell_Size")
                bad.fetch_add(1);
        };
        std::thread first(ask);
        std::thread second(ask);
        first.join();
        second.join();
        ASSERT_EQ(bad.load(), 0) << "round " << round;
    }
}

}  // namespace
}  // namespace e2e
