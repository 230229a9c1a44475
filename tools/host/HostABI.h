// The FFGL 2.x binary interface as the host side sees it: the entry points it looks up, the function codes it
// sends, and the structures it hands to plugMain. Declared here on its own, from the interface's published
// layout, and never shared with the plugin's declarations, so a mistake on either side shows as a failing
// call instead of being mirrored. Sizes and offsets are those of a 64-bit build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostabi {

// Eight bytes on 64-bit: numbers travel in the low 32 bits, pointers in all of them.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};

using FFInstanceID = void*;
using PlugMainFunc = FFMixed (*)(uint32_t functionCode, FFMixed inputValue, FFInstanceID instanceID);
using LogCallbackFunc = void (*)(const char* message);
using SetLogCallbackFunc = void (*)(LogCallbackFunc callback);

enum : uint32_t {
    FF_SUCCESS = 0,
    FF_FAIL = 0xFFFFFFFFu,
    FF_FALSE = 0,
    FF_TRUE = 1,
};

// Function codes.
enum : uint32_t {
    FF_GET_INFO = 0,
    FF_INITIALISE = 1,  // the 1.x initialise, which a 2.x plugin refuses
    FF_DEINITIALISE = 2,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_GET_EXTENDED_INFO = 13,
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

// Capabilities asked with FF_GET_PLUGIN_CAPS.
enum : uint32_t {
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// Plugin types (PluginInfoStruct::PluginType).
enum : uint32_t { FF_EFFECT = 0, FF_SOURCE = 1, FF_MIXER = 2 };

// Parameter types.
enum : uint32_t {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_BUFFER = 12,
    FF_TYPE_INTEGER = 13,
    FF_TYPE_FILE = 14,
    FF_TYPE_TEXT = 100,
};

struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];  // no terminator
    char PluginName[16];     // no terminator when all 16 are used
    uint32_t PluginType;
};

struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
    uint32_t x, y, width, height;  // x and y: the lower left corner
};

struct FFGLTextureStruct {
    uint32_t Width, Height;                  // the picture
    uint32_t HardwareWidth, HardwareHeight;  // the texture as allocated
    uint32_t Handle;                         // GL texture name
};

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    FFGLTextureStruct** inputTextures;  // one pointer per input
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
    uint32_t parameterNumber;  // in
    RangeStruct range;         // out
};

struct StringBufferStruct {
    char* address;        // the host's buffer
    uint32_t maxToWrite;  // characters, the terminator not counted
};

struct GetStringStruct {
    uint32_t parameterNumber;
    StringBufferStruct stringBuffer;
};

struct ThumbnailStruct {
    uint32_t width, height;
    void* rgbaPixelBuffer;  // null asks for the size only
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
    uint32_t numEvents;  // in: room in `events`; out: events written
    ParamEventStruct* events;
};

// The published 64-bit layout.
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(FFMixed) == 8 && alignof(FFMixed) == 8, "FFMixed");
static_assert(sizeof(PluginInfoStruct) == 32 && offsetof(PluginInfoStruct, PluginUniqueID) == 8 &&
                  offsetof(PluginInfoStruct, PluginName) == 12 && offsetof(PluginInfoStruct, PluginType) == 28,
              "PluginInfoStruct");
static_assert(sizeof(PluginExtendedInfoStruct) == 40 && offsetof(PluginExtendedInfoStruct, Description) == 8 &&
                  offsetof(PluginExtendedInfoStruct, About) == 16 &&
                  offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24 &&
                  offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32,
              "PluginExtendedInfoStruct");
static_assert(sizeof(FFGLViewportStruct) == 16, "FFGLViewportStruct");
static_assert(sizeof(FFGLTextureStruct) == 20 && offsetof(FFGLTextureStruct, HardwareWidth) == 8 &&
                  offsetof(FFGLTextureStruct, Handle) == 16,
              "FFGLTextureStruct");
static_assert(sizeof(ProcessOpenGLStruct) == 24 && offsetof(ProcessOpenGLStruct, inputTextures) == 8 &&
                  offsetof(ProcessOpenGLStruct, HostFBO) == 16,
              "ProcessOpenGLStruct");
static_assert(sizeof(SetParameterStruct) == 16 && offsetof(SetParameterStruct, NewParameterValue) == 8,
              "SetParameterStruct");
static_assert(sizeof(SetBeatinfoStruct) == 8 && offsetof(SetBeatinfoStruct, barPhase) == 4, "SetBeatinfoStruct");
static_assert(sizeof(SetHostinfoStruct) == 16 && offsetof(SetHostinfoStruct, version) == 8, "SetHostinfoStruct");
static_assert(sizeof(GetRangeStruct) == 12 && offsetof(GetRangeStruct, range) == 4, "GetRangeStruct");
static_assert(sizeof(StringBufferStruct) == 16 && offsetof(StringBufferStruct, maxToWrite) == 8, "StringBufferStruct");
static_assert(sizeof(GetStringStruct) == 24 && offsetof(GetStringStruct, stringBuffer) == 8, "GetStringStruct");
static_assert(sizeof(ThumbnailStruct) == 16 && offsetof(ThumbnailStruct, rgbaPixelBuffer) == 8, "ThumbnailStruct");
static_assert(sizeof(ElementQueryStruct) == 8 && offsetof(ElementQueryStruct, ElementNumber) == 4,
              "ElementQueryStruct");
static_assert(sizeof(SetParameterElementValueStruct) == 16 &&
                  offsetof(SetParameterElementValueStruct, NewParameterValue) == 8,
              "SetParameterElementValueStruct");
static_assert(sizeof(ParamEventStruct) == 16 && offsetof(ParamEventStruct, eventFlags) == 8, "ParamEventStruct");
static_assert(sizeof(GetParamEventsStruct) == 16 && offsetof(GetParamEventsStruct, events) == 8,
              "GetParamEventsStruct");
#endif

}  // namespace hostabi
