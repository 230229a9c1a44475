// Fuzz target for plugMain: each input is read as a sequence of host calls. Codes (known, retired and unknown),
// instance ids (live, destroyed, null, never handed out), structures whose inner pointers are null or point at
// blocks of exactly the size the call may use, and every float bit pattern. A headless GL context is current and
// frames run on small outputs. After every call the GL state the host sees must be unchanged and no GL error may be
// pending; anything else aborts, as a crash or a sanitizer report does.
//
// Built with libFuzzer (clang, -fsanitize=fuzzer) this is LLVMFuzzerTestOneInput; without it, seeded_main.cpp feeds
// it random inputs from a fixed seed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GLState.h"
#include "HostABI.h"
#include "HostContext.h"
#include "gl/GL.h"

extern "C" hostabi::FFMixed plugMain(uint32_t functionCode, hostabi::FFMixed inputValue,
                                     hostabi::FFInstanceID instanceID);

namespace {

using hostabi::FFMixed;

constexpr int kOutputSide = 64;
constexpr size_t kMaxLive = 3;
constexpr size_t kMaxDead = 64;

// Reads the fuzz input front to back; past the end everything is 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
        return v;
    }
    uint32_t Below(uint32_t n) { return n ? U8() % n : 0; }
    // Every bit pattern, with the interesting ones made likely.
    float Float() {
        static const float kSpecial[] = {0.0f,
                                         -0.0f,
                                         1.0f,
                                         -1.0f,
                                         0.5f,
                                         2.0f,
                                         100.0f,
                                         1e-45f,
                                         1e-38f,
                                         3.4e38f,
                                         -3.4e38f,
                                         __builtin_inff(),
                                         -__builtin_inff(),
                                         __builtin_nanf("")};
        const uint8_t mode = U8();
        if (mode < 96) return kSpecial[mode % (sizeof(kSpecial) / sizeof(kSpecial[0]))];
        if (mode < 160) return static_cast<float>(U8()) / 16.0f;  // ordinary values, option indices among them
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Heap blocks of exactly the requested size, freed after the call, so a read or write past a structure or a
// string buffer is caught by AddressSanitizer.
class Blocks {
public:
    template <typename T>
    T* Make(const T& value) {
        T* block = static_cast<T*>(Raw(sizeof(T)));
        std::memcpy(static_cast<void*>(block), &value, sizeof(T));
        return block;
    }
    void* Raw(size_t size) {
        blocks_.emplace_back(static_cast<char*>(std::malloc(size ? size : 1)));
        return blocks_.back().get();
    }
    char* Text(Reader& in) {
        const size_t length = in.Below(24);
        char* text = static_cast<char*>(Raw(length + 1));
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(in.U8() | 1);
        text[length] = '\0';
        return text;
    }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<char, Free>> blocks_;
};

struct World {
    host::HostContext context;
    GLuint output = 0, outputTexture = 0;
    std::vector<hostabi::FFGLTextureStruct> inputs;  // 2D textures of several shapes, and textures of other kinds
    hostabi::FFInstanceID anchor = nullptr;          // keeps the shared programs compiled between inputs
    std::vector<hostabi::FFInstanceID> live, dead;
    std::vector<uint32_t> debrisControls;  // indices of the controls that drive the debris
};

GLuint MakeTexture(GLenum kind, int w, int h) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(kind, texture);
    if (kind == GL_TEXTURE_2D) {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 37) & 0xFF);
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i - 1] = std::min(pixels[i - 1], pixels[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else if (kind == GL_TEXTURE_3D) {
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, w, h, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    } else if (kind == GL_TEXTURE_RECTANGLE) {
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(kind, 0);
    return texture;
}

unsigned long long callCount = 0;

void Fatal(const std::string& what) {
    std::fprintf(stderr, "plugmain_fuzz: %s after %llu calls\n", what.c_str(), callCount);
    std::abort();
}

void ReportCalls() {
    std::fprintf(stderr, "plugmain_fuzz: %llu plugMain calls, no crash, no GL error, host GL state kept\n", callCount);
}

void ApplyHostState(World& w, Reader* in) {
    const int vw = in ? 1 + static_cast<int>(in->Below(kOutputSide)) : kOutputSide;
    const int vh = in ? 1 + static_cast<int>(in->Below(kOutputSide)) : kOutputSide;
    host::ApplyLegalHostState(static_cast<int>(w.output), {0, 0, vw, vh});
}

World& TheWorld() {
    static World* world = [] {
        auto* w = new World();  // lives as long as the process: the fuzzer never returns to tear it down
        std::string error;
        if (!w->context.Create(error)) Fatal("no GL context: " + error);
        w->outputTexture = MakeTexture(GL_TEXTURE_2D, kOutputSide, kOutputSide);
        glGenFramebuffers(1, &w->output);
        glBindFramebuffer(GL_FRAMEBUFFER, w->output);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, w->outputTexture, 0);
        const struct {
            GLenum kind;
            uint32_t width, height, hardwareWidth, hardwareHeight;
        } shapes[] = {{GL_TEXTURE_2D, 64, 36, 64, 36}, {GL_TEXTURE_2D, 13, 7, 16, 8},
                      {GL_TEXTURE_2D, 1, 1, 1, 1},     {GL_TEXTURE_2D, 8, 48, 8, 48},
                      {GL_TEXTURE_3D, 8, 8, 8, 8},     {GL_TEXTURE_RECTANGLE, 16, 9, 16, 9}};
        for (const auto& s : shapes) {
            const auto side = [](uint32_t v) { return static_cast<int>(v); };
            const GLuint name = MakeTexture(s.kind, side(s.hardwareWidth), side(s.hardwareHeight));
            w->inputs.push_back({s.width, s.height, s.hardwareWidth, s.hardwareHeight, name});
        }
        ApplyHostState(*w, nullptr);
        FFMixed none{};
        plugMain(hostabi::FF_INITIALISE_V2, none, nullptr);
        hostabi::FFGLViewportStruct viewport{0, 0, kOutputSide, kOutputSide / 4};
        FFMixed in{};
        in.PointerValue = &viewport;
        w->anchor = plugMain(hostabi::FF_INSTANTIATE_GL, in, nullptr).PointerValue;
        if (!w->anchor) Fatal("the anchor instance could not be made");
        for (uint32_t i = 0; i < 64; ++i) {
            FFMixed index{};
            index.PointerValue = nullptr;
            index.UIntValue = i;
            const FFMixed name = plugMain(hostabi::FF_GET_PARAMETER_NAME, index, nullptr);
            if (!name.PointerValue) break;
            for (const char* debris : {"Material", "Debris", "Collide", "Ground", "Inertia"})
                if (std::strcmp(static_cast<const char*>(name.PointerValue), debris) == 0)
                    w->debrisControls.push_back(i);
        }
        while (glGetError() != GL_NO_ERROR) {}
        std::atexit(ReportCalls);
        return w;
    }();
    return *world;
}

FFMixed Integer(Reader& in) {
    FFMixed value{};
    value.PointerValue = reinterpret_cast<void*>(static_cast<uintptr_t>(in.U32()) << 32);  // garbage upper half
    value.UIntValue = in.U8() < 200 ? in.Below(30) : in.U32();
    return value;
}

FFMixed Pointer(const void* p) {
    FFMixed value{};
    value.PointerValue = const_cast<void*>(p);
    return value;
}

FFMixed FloatBits(Reader& in) {
    const float f = in.Float();
    FFMixed value = Integer(in);
    std::memcpy(&value.UIntValue, &f, sizeof(f));
    return value;
}

// A finite value far outside its range for one of the debris controls, which a third of the parameter sets aim at:
// no such value may make the simulation's state or the picture other than finite.
hostabi::SetParameterStruct HostileDebrisValue(World& w, Reader& in) {
    static const float kHostile[] = {3.4e38f, -3.4e38f, 1e30f, -1e30f, 1e6f, -1e6f, 2.5f, -0.5f, 1e-38f, 11.0f};
    const uint32_t index = w.debrisControls[in.Below(static_cast<uint32_t>(w.debrisControls.size()))];
    FFMixed value = Integer(in);
    const float f = kHostile[in.Below(sizeof(kHostile) / sizeof(kHostile[0]))];
    std::memcpy(&value.UIntValue, &f, sizeof(f));
    return hostabi::SetParameterStruct{index, value};
}

hostabi::FFInstanceID PickInstance(World& w, Reader& in) {
    switch (in.Below(8)) {
        case 0:
            return nullptr;
        case 1:
        case 2:
            return w.dead.empty() ? nullptr : w.dead[in.Below(static_cast<uint32_t>(w.dead.size()))];
        case 3:  // a pointer the plugin never handed out; it must only be compared, never followed
            return reinterpret_cast<hostabi::FFInstanceID>(static_cast<uintptr_t>(in.U32()) | 0x10000u);
        case 4:
            return w.anchor;
        default:
            return w.live.empty() ? w.anchor : w.live[in.Below(static_cast<uint32_t>(w.live.size()))];
    }
}

hostabi::FFGLViewportStruct Viewport(Reader& in) {
    if (in.Below(64) == 0) return {in.U32(), in.U32(), in.U32(), in.U32()};  // anything at all
    // Mostly wider than tall: the analysis field is 480 wide with the output's aspect, and a tall field makes
    // every frame slow without reaching any other code.
    const uint32_t width = in.Below(kOutputSide + 1);
    return {in.Below(4), in.Below(4), width, in.Below(4) == 0 ? in.Below(kOutputSide + 1) : width / 4};
}

hostabi::FFGLTextureStruct* TextureRecord(World& w, Reader& in, Blocks& blocks) {
    const uint32_t pick = in.Below(static_cast<uint32_t>(w.inputs.size()) + 2);
    if (pick == w.inputs.size()) return nullptr;
    if (pick > w.inputs.size()) {  // sizes and a name from the input
        return blocks.Make(
            hostabi::FFGLTextureStruct{in.U8() % 70u, in.U8() % 70u, in.U8() % 70u, in.U8() % 70u, in.Below(40)});
    }
    hostabi::FFGLTextureStruct record = w.inputs[pick];
    if (in.Below(8) == 0) record.Width = in.U32();  // a size beyond the allocation
    return blocks.Make(record);
}

FFMixed ProcessInput(World& w, Reader& in, Blocks& blocks) {
    if (in.Below(16) == 0) return Pointer(nullptr);
    const uint32_t count = in.Below(3);
    hostabi::FFGLTextureStruct** array = nullptr;
    if (count > 0 && in.Below(8) != 0) {
        array = static_cast<hostabi::FFGLTextureStruct**>(blocks.Raw(count * sizeof(void*)));
        for (uint32_t i = 0; i < count; ++i) array[i] = TextureRecord(w, in, blocks);
    }
    return Pointer(blocks.Make(hostabi::ProcessOpenGLStruct{count, array, w.output}));
}

hostabi::GetStringStruct StringQuery(Reader& in, Blocks& blocks) {
    const uint32_t size = in.Below(40);
    char* address = in.Below(8) == 0 ? nullptr : static_cast<char*>(blocks.Raw(size));
    return hostabi::GetStringStruct{in.Below(30), {address, size}};
}

// The input of one call, shaped as the code wants it (null half the time where a pointer is wanted).
FFMixed InputFor(uint32_t code, World& w, Reader& in, Blocks& blocks) {
    const bool null = in.Below(10) == 0;
    switch (code) {
        case hostabi::FF_INSTANTIATE_GL:
        case hostabi::FF_RESIZE:
            return null ? Pointer(nullptr) : Pointer(blocks.Make(Viewport(in)));
        case hostabi::FF_SET_PARAMETER:
            if (null) return Pointer(nullptr);
            if (in.Below(3) == 0 && !w.debrisControls.empty()) return Pointer(blocks.Make(HostileDebrisValue(w, in)));
            return Pointer(blocks.Make(hostabi::SetParameterStruct{in.Below(30), FloatBits(in)}));
        case hostabi::FF_PROCESS_OPENGL:
            return ProcessInput(w, in, blocks);
        case hostabi::FF_SET_TIME: {
            double seconds = in.Below(4) == 0 ? static_cast<double>(in.Float()) : in.U8() / 8.0;
            return null ? Pointer(nullptr) : Pointer(blocks.Make(seconds));
        }
        case hostabi::FF_SET_BEATINFO:
            return null ? Pointer(nullptr) : Pointer(blocks.Make(hostabi::SetBeatinfoStruct{in.Float(), in.Float()}));
        case hostabi::FF_SET_HOSTINFO: {
            const char* name = in.Below(4) == 0 ? nullptr : blocks.Text(in);
            const char* version = in.Below(4) == 0 ? nullptr : blocks.Text(in);
            return null ? Pointer(nullptr) : Pointer(blocks.Make(hostabi::SetHostinfoStruct{name, version}));
        }
        case hostabi::FF_GET_PARAMETER_EVENTS: {
            auto* events = in.Below(4) == 0 ? nullptr : static_cast<hostabi::ParamEventStruct*>(blocks.Raw(0));
            return null ? Pointer(nullptr) : Pointer(blocks.Make(hostabi::GetParamEventsStruct{0, events}));
        }
        case hostabi::FF_GET_PARAM_DISPLAY_NAME:
        case hostabi::FF_GET_PARAM_GROUP:
            return null ? Pointer(nullptr) : Pointer(blocks.Make(StringQuery(in, blocks)));
        case hostabi::FF_GET_PARAMETER_ELEMENT_NAME:
        case hostabi::FF_GET_PARAMETER_ELEMENT_VALUE:
            return null ? Pointer(nullptr)
                        : Pointer(blocks.Make(hostabi::ElementQueryStruct{in.Below(30), in.Below(14)}));
        case hostabi::FF_GET_RANGE:
            return null ? Pointer(nullptr)
                        : Pointer(blocks.Make(hostabi::GetRangeStruct{in.Below(30), {in.Float(), in.Float()}}));
        case hostabi::FF_SET_PARAMETER_ELEMENT_VALUE:
            return null ? Pointer(nullptr)
                        : Pointer(blocks.Make(
                              hostabi::SetParameterElementValueStruct{in.Below(30), in.Below(14), FloatBits(in)}));
        case hostabi::FF_GET_THUMBNAIL:
        case hostabi::FF_GET_FILE_PARAMETER_EXTENSION:
            return Pointer(nullptr);  // the plugin answers these without looking at the input
        default:
            return Integer(in);
    }
}

uint32_t PickCode(Reader& in) {
    const uint8_t b = in.U8();
    if (b >= 240) return in.U32();  // unknown codes
    return b % 56;
}

void CheckHostView(const host::GLState& before, uint32_t code) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) Fatal("GL error " + std::to_string(error) + " left by code " + std::to_string(code));
    const std::vector<std::string> diff = host::DiffGLState(before, host::CaptureGLState());
    if (!diff.empty()) Fatal("code " + std::to_string(code) + " changed " + diff.front());
    ++callCount;
}

void OneCall(World& w, Reader& in) {
    uint32_t code = PickCode(in);
    hostabi::FFInstanceID id = PickInstance(w, in);
    if (code == hostabi::FF_DEINSTANTIATE_GL && id == w.anchor) id = nullptr;  // the anchor stays
    if (code == hostabi::FF_INSTANTIATE_GL && w.live.size() >= kMaxLive) code = hostabi::FF_GET_PARAMETER_DISPLAY;
    Blocks blocks;
    const FFMixed input = InputFor(code, w, in, blocks);
    ApplyHostState(w, &in);
    const host::GLState before = host::CaptureGLState();
    const FFMixed result = plugMain(code, input, id);
    CheckHostView(before, code);

    if (code == hostabi::FF_INSTANTIATE_GL && result.PointerValue != nullptr &&
        (result.UIntValue != hostabi::FF_FAIL)) {
        w.live.push_back(result.PointerValue);
    } else if (code == hostabi::FF_DEINSTANTIATE_GL && result.UIntValue == hostabi::FF_SUCCESS) {
        for (size_t i = 0; i < w.live.size(); ++i) {
            if (w.live[i] != id) continue;
            w.live.erase(w.live.begin() + static_cast<std::ptrdiff_t>(i));
            if (w.dead.size() < kMaxDead) w.dead.push_back(id);
            break;
        }
    }
}

}  // namespace

// Calls made so far in this process, for the drivers' reports.
unsigned long long FuzzCallCount() {
    return callCount;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    Reader in(data, size);
    for (int calls = 0; calls < 256 && !in.Done(); ++calls) OneCall(w, in);
    // Each input starts from the same place: only the anchor is left.
    for (hostabi::FFInstanceID id : w.live) {
        ApplyHostState(w, nullptr);
        const host::GLState before = host::CaptureGLState();
        plugMain(hostabi::FF_DEINSTANTIATE_GL, Pointer(nullptr), id);
        CheckHostView(before, hostabi::FF_DEINSTANTIATE_GL);
        if (w.dead.size() < kMaxDead) w.dead.push_back(id);
    }
    w.live.clear();
    return 0;
}
