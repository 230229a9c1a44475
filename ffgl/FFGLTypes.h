// Binary interface of an FFGL 2.x plugin: function codes, result codes and the
// structures a host passes through plugMain. Shared by the plugin and the headless host.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// C linkage keeps the exported name unmangled, so a host can look the entry point up by name.
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#else
// Keeps the symbol exported even when the library is built with hidden visibility by default.
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace ffgl {

// Eight bytes on 64-bit targets. Integers and floats travel in the low 32 bits;
// the upper half is undefined when a host only wrote the integer member.
union FFMixed {
    // A float goes in by its bits, not by conversion: 1.0f travels as 0x3F800000, not as 1.
    uint32_t UIntValue;
    void* PointerValue;
};
// The union crosses plugMain by value, so a size that differs from the host's would break the call
// itself.
static_assert(sizeof(FFMixed) == sizeof(void*), "FFMixed is pointer-sized");

using FFInstanceID = void*;
using PlugMainFunc = FFMixed (*)(uint32_t functionCode, FFMixed inputValue, FFInstanceID instanceID);
using LogCallbackFunc = void (*)(const char* message);
using SetLogCallbackFunc = void (*)(LogCallbackFunc callback);

// Zero is also FF_FALSE and FF_UNSUPPORTED, so an answer can be read only together with the
// function code it answers.
constexpr uint32_t FF_SUCCESS = 0;
constexpr uint32_t FF_FAIL = 0xFFFFFFFFu;
constexpr uint32_t FF_TRUE = 1;
constexpr uint32_t FF_FALSE = 0;
constexpr uint32_t FF_SUPPORTED = 1;
constexpr uint32_t FF_UNSUPPORTED = 0;

// The numbers are the contract with separately built hosts, so existing codes, retired ones
// included, must keep their values. The fixed underlying type lets a code that is not listed here,
// such as 24 to 30, be converted to the enum without undefined behaviour.
enum FunctionCode : uint32_t {
    FF_GET_INFO = 0,
    FF_INITIALISE = 1,  // retired; a 2.x plugin answers FF_FAIL
    FF_DEINITIALISE = 2,
    FF_PROCESSFRAME = 3,  // retired
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_INSTANTIATE = 11,    // retired
    FF_DEINSTANTIATE = 12,  // retired
    FF_GET_EXTENDED_INFO = 13,
    FF_PROCESSFRAMECOPY = 14,  // retired
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_VALUE = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAMETER_VISIBILITY = 45,
    FF_GET_PARAMETER_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAM_GROUP = 50,
    FF_GET_PARAM_DISPLAY_NAME = 51,
};

// The two input-frame codes are answered with a count, the others with FF_SUPPORTED or
// FF_UNSUPPORTED.
enum CapabilityCode : uint32_t {
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

enum ParameterType : uint32_t {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_BUFFER = 12,
    FF_TYPE_INTEGER = 13,
    FF_TYPE_FILE = 14,
    FF_TYPE_TEXT = 100,
};

enum PluginType : uint32_t {
    FF_EFFECT = 0,
    FF_SOURCE = 1,
    FF_MIXER = 2,
};

// The fields add up to 4 + 4 + 4 + 16 + 4 = 32 bytes without padding. A name of 16 characters
// leaves no NUL, so a reader must stop at the array's size.
struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];  // not NUL-terminated
    char PluginName[16];     // not NUL-terminated, padded with NUL
    // Inside this struct the name means the field and hides the enum of the same name.
    uint32_t PluginType;
};

struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    // Only the pointer is handed over, so the text must outlive the call that returns it.
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
    uint32_t x, y, width, height;
};

// The picture may fill only part of the allocated texture, so the largest texture coordinate is
// Width / HardwareWidth: 1920 in 2048 gives 0.9375, and sampling up to 1.0 would read past the
// picture.
struct FFGLTextureStruct {
    uint32_t Width, Height;
    uint32_t HardwareWidth, HardwareHeight;
    uint32_t Handle;
};

// On 64-bit targets padding follows both 32-bit fields: 4 + 4 + 8 + 4 + 4 = 24 bytes.
struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    FFGLTextureStruct** inputTextures;  // an array of pointers
    uint32_t HostFBO;
};

struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct RangeStruct {
    float min, max;
};

struct GetRangeStruct {
    uint32_t parameterNumber;
    RangeStruct range;
};

struct StringBufferStruct {
    char* address;
    uint32_t maxToWrite;  // characters, excluding the terminator
};

// The nested struct is aligned to 8 for its pointer, so on 64-bit targets it starts at offset 8
// and takes 16 bytes, 24 in all.
struct GetStringStruct {
    uint32_t parameterNumber;
    StringBufferStruct stringBuffer;
};

struct ThumbnailStruct {
    uint32_t width, height;
    void* rgbaPixelBuffer;
};

struct ElementQueryStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

struct ParamEventStruct {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};

struct GetParamEventsStruct {
    uint32_t numEvents;
    ParamEventStruct* events;
};

// Both sides of plugMain read these structs by offset, so a changed size has to stop the build.
// Only sizes are checked: swapping two fields of equal size still compiles. These five hold no
// pointers and keep their size on 32-bit targets too.
static_assert(sizeof(PluginInfoStruct) == 32, "layout");
static_assert(sizeof(FFGLTextureStruct) == 20, "layout");
static_assert(sizeof(FFGLViewportStruct) == 16, "layout");
static_assert(sizeof(GetRangeStruct) == 12, "layout");
static_assert(sizeof(SetBeatinfoStruct) == 8, "layout");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// These contain pointers or an FFMixed, so the sizes hold only where a pointer has eight bytes.
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "layout");
static_assert(sizeof(ProcessOpenGLStruct) == 24, "layout");
static_assert(sizeof(SetParameterStruct) == 16, "layout");
static_assert(sizeof(GetStringStruct) == 24, "layout");
static_assert(sizeof(SetParameterElementValueStruct) == 16, "layout");
static_assert(sizeof(GetParamEventsStruct) == 16, "layout");
#endif

}  // namespace ffgl
