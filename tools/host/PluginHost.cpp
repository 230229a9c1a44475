#include "PluginHost.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

std::atomic<int> gLogCount{0};

void HostLog(const char* message) {
    ++gLogCount;
    std::fprintf(stderr, "plugin log: %s\n", message ? message : "(null)");
}

// Zero-filled, as the plugin writes no terminator into string buffers (codes 50, 51).
constexpr uint32_t kStringBufferSize = 256;

std::string FixedText(const char* text, size_t size) {
    size_t n = 0;
    while (n < size && text[n] != '\0') ++n;
    return std::string(text, n);
}

}  // namespace

int LogCallbackCount() {
    return gLogCount.load();
}

const char* FunctionName(uint32_t code) {
    switch (code) {
        case ffgl::FF_GET_INFO:
            return "GET_INFO";
        case ffgl::FF_INITIALISE:
            return "INITIALISE";
        case ffgl::FF_DEINITIALISE:
            return "DEINITIALISE";
        case ffgl::FF_GET_NUM_PARAMETERS:
            return "GET_NUM_PARAMETERS";
        case ffgl::FF_GET_PARAMETER_NAME:
            return "GET_PARAMETER_NAME";
        case ffgl::FF_GET_PARAMETER_DEFAULT:
            return "GET_PARAMETER_DEFAULT";
        case ffgl::FF_GET_PARAMETER_DISPLAY:
            return "GET_PARAMETER_DISPLAY";
        case ffgl::FF_SET_PARAMETER:
            return "SET_PARAMETER";
        case ffgl::FF_GET_PARAMETER:
            return "GET_PARAMETER";
        case ffgl::FF_GET_PLUGIN_CAPS:
            return "GET_PLUGIN_CAPS";
        case ffgl::FF_GET_EXTENDED_INFO:
            return "GET_EXTENDED_INFO";
        case ffgl::FF_GET_PARAMETER_TYPE:
            return "GET_PARAMETER_TYPE";
        case ffgl::FF_GET_INPUT_STATUS:
            return "GET_INPUT_STATUS";
        case ffgl::FF_PROCESS_OPENGL:
            return "PROCESS_OPENGL";
        case ffgl::FF_INSTANTIATE_GL:
            return "INSTANTIATE_GL";
        case ffgl::FF_DEINSTANTIATE_GL:
            return "DEINSTANTIATE_GL";
        case ffgl::FF_SET_TIME:
            return "SET_TIME";
        case ffgl::FF_CONNECT:
            return "CONNECT";
        case ffgl::FF_DISCONNECT:
            return "DISCONNECT";
        case ffgl::FF_RESIZE:
            return "RESIZE";
        case ffgl::FF_GET_NUM_PARAMETER_ELEMENTS:
            return "GET_NUM_PARAMETER_ELEMENTS";
        case ffgl::FF_GET_PARAMETER_USAGE:
            return "GET_PARAMETER_USAGE";
        case ffgl::FF_GET_PLUGIN_SHORT_NAME:
            return "GET_PLUGIN_SHORT_NAME";
        case ffgl::FF_INITIALISE_V2:
            return "INITIALISE_V2";
        case ffgl::FF_GET_PARAMETER_ELEMENT_NAME:
            return "GET_PARAMETER_ELEMENT_NAME";
        case ffgl::FF_GET_PARAMETER_ELEMENT_VALUE:
            return "GET_PARAMETER_ELEMENT_VALUE";
        case ffgl::FF_SET_PARAMETER_ELEMENT_VALUE:
            return "SET_PARAMETER_ELEMENT_VALUE";
        case ffgl::FF_SET_BEATINFO:
            return "SET_BEATINFO";
        case ffgl::FF_SET_HOSTINFO:
            return "SET_HOSTINFO";
        case ffgl::FF_SET_SAMPLERATE:
            return "SET_SAMPLERATE";
        case ffgl::FF_GET_RANGE:
            return "GET_RANGE";
        case ffgl::FF_GET_THUMBNAIL:
            return "GET_THUMBNAIL";
        case ffgl::FF_GET_PARAMETER_VISIBILITY:
            return "GET_PARAMETER_VISIBILITY";
        case ffgl::FF_GET_PARAMETER_EVENTS:
            return "GET_PARAMETER_EVENTS";
        case ffgl::FF_ENABLE_PLUGIN_CAP:
            return "ENABLE_PLUGIN_CAP";
        case ffgl::FF_GET_PARAM_GROUP:
            return "GET_PARAM_GROUP";
        case ffgl::FF_GET_PARAM_DISPLAY_NAME:
            return "GET_PARAM_DISPLAY_NAME";
        default:
            return "code";
    }
}

const char* ParameterTypeName(uint32_t type) {
    switch (type) {
        case ffgl::FF_TYPE_BOOLEAN:
            return "boolean";
        case ffgl::FF_TYPE_EVENT:
            return "event";
        case ffgl::FF_TYPE_STANDARD:
            return "standard";
        case ffgl::FF_TYPE_OPTION:
            return "option";
        case ffgl::FF_TYPE_BUFFER:
            return "buffer";
        case ffgl::FF_TYPE_INTEGER:
            return "integer";
        case ffgl::FF_TYPE_FILE:
            return "file";
        case ffgl::FF_TYPE_TEXT:
            return "text";
        default:
            return "other";
    }
}

const char* PluginTypeName(uint32_t type) {
    switch (type) {
        case ffgl::FF_EFFECT:
            return "effect";
        case ffgl::FF_SOURCE:
            return "source";
        case ffgl::FF_MIXER:
            return "mixer";
        default:
            return "unknown";
    }
}

ffgl::FFMixed PluginHost::Call(uint32_t code, ffgl::FFMixed input, ffgl::FFInstanceID instance) {
    GLState before;
    if (checkState_) before = CaptureGLState();
    ffgl::FFMixed result = library_.plugMain()(code, input, instance);
    if (checkState_) {
        for (const std::string& item : DiffGLState(before, CaptureGLState())) {
            violations_.push_back(std::string("after ") + FunctionName(code) + " (" + std::to_string(code) +
                                  "): " + item);
        }
    }
    return result;
}

bool PluginHost::Initialise(PluginDescription& d, std::string& error) {
    if (library_.setLogCallback()) library_.setLogCallback()(HostLog);
    ffgl::FFMixed info = Call(ffgl::FF_GET_INFO, MixedFromUInt(0), nullptr);
    if (IsFailPointer(info)) {
        error = "GET_INFO failed";
        return false;
    }
    ffgl::PluginInfoStruct record;
    std::memcpy(&record, info.PointerValue, sizeof(record));
    d.apiMajor = record.APIMajorVersion;
    d.apiMinor = record.APIMinorVersion;
    d.id = FixedText(record.PluginUniqueID, sizeof(record.PluginUniqueID));
    d.name = FixedText(record.PluginName, sizeof(record.PluginName));
    d.type = record.PluginType;
    if (d.apiMajor < 2) {
        error = "not an FFGL 2.x plugin (API " + std::to_string(d.apiMajor) + ")";
        return false;
    }
    if (LowBits(Call(ffgl::FF_INITIALISE_V2, MixedFromUInt(0), nullptr)) != ffgl::FF_SUCCESS) {
        error = "INITIALISE_V2 failed";
        return false;
    }
    return true;
}

std::string PluginHost::QueryString(uint32_t code, ffgl::FFMixed input, ffgl::FFInstanceID instance, bool& ok) {
    ffgl::FFMixed result = Call(code, input, instance);
    ok = !IsFailPointer(result);
    return ok ? std::string(static_cast<const char*>(result.PointerValue)) : std::string();
}

bool PluginHost::QueryParameter(uint32_t index, ParameterInfo& p, std::string& error) {
    p.index = index;
    bool ok = false;
    p.name = QueryString(ffgl::FF_GET_PARAMETER_NAME, MixedFromUInt(index), nullptr, ok);
    if (!ok) {
        error = "GET_PARAMETER_NAME failed for parameter " + std::to_string(index);
        return false;
    }
    p.type = LowBits(Call(ffgl::FF_GET_PARAMETER_TYPE, MixedFromUInt(index), nullptr));
    p.defaultValue = FloatFromMixed(Call(ffgl::FF_GET_PARAMETER_DEFAULT, MixedFromUInt(index), nullptr));
    ffgl::GetRangeStruct range = {index, {0.0f, 0.0f}};
    p.hasRange = LowBits(Call(ffgl::FF_GET_RANGE, MixedFromPointer(&range), nullptr)) == ffgl::FF_SUCCESS;
    p.rangeMin = range.range.min;
    p.rangeMax = range.range.max;
    p.visibility = LowBits(Call(ffgl::FF_GET_PARAMETER_VISIBILITY, MixedFromUInt(index), nullptr));
    char group[kStringBufferSize] = {};
    ffgl::GetStringStruct groupQuery = {index, {group, kStringBufferSize - 1}};
    if (LowBits(Call(ffgl::FF_GET_PARAM_GROUP, MixedFromPointer(&groupQuery), nullptr)) == ffgl::FF_SUCCESS) {
        p.group = group;
    }
    if (p.type == ffgl::FF_TYPE_OPTION) {
        uint32_t count = LowBits(Call(ffgl::FF_GET_NUM_PARAMETER_ELEMENTS, MixedFromUInt(index), nullptr));
        if (count == ffgl::FF_FAIL || count > 4096) {
            error = "GET_NUM_PARAMETER_ELEMENTS failed for parameter " + std::to_string(index);
            return false;
        }
        for (uint32_t e = 0; e < count; ++e) {
            ffgl::ElementQueryStruct query = {index, e};
            std::string label = QueryString(ffgl::FF_GET_PARAMETER_ELEMENT_NAME, MixedFromPointer(&query), nullptr, ok);
            if (!ok) {
                error = "GET_PARAMETER_ELEMENT_NAME failed for parameter " + std::to_string(index);
                return false;
            }
            p.elementNames.push_back(label);
            ffgl::FFMixed value = Call(ffgl::FF_GET_PARAMETER_ELEMENT_VALUE, MixedFromPointer(&query), nullptr);
            p.elementValues.push_back(FloatFromMixed(value));
        }
    }
    return true;
}

bool PluginHost::QueryGlobals(PluginDescription& d, std::string& error) {
    ffgl::FFMixed extended = Call(ffgl::FF_GET_EXTENDED_INFO, MixedFromUInt(0), nullptr);
    d.hasExtendedInfo = !IsFailPointer(extended);
    if (d.hasExtendedInfo) {
        const auto* info = static_cast<const ffgl::PluginExtendedInfoStruct*>(extended.PointerValue);
        d.versionMajor = info->PluginMajorVersion;
        d.versionMinor = info->PluginMinorVersion;
        d.description = info->Description ? info->Description : "";
        d.about = info->About ? info->About : "";
    }
    auto caps = [&](uint32_t cap) { return LowBits(Call(ffgl::FF_GET_PLUGIN_CAPS, MixedFromUInt(cap), nullptr)); };
    d.minInputs = caps(ffgl::FF_CAP_MINIMUM_INPUT_FRAMES);
    d.maxInputs = caps(ffgl::FF_CAP_MAXIMUM_INPUT_FRAMES);
    d.setTime = caps(ffgl::FF_CAP_SET_TIME) == ffgl::FF_TRUE;
    d.topLeft = caps(ffgl::FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION) == ffgl::FF_TRUE;
    bool ok = false;
    d.shortName = QueryString(ffgl::FF_GET_PLUGIN_SHORT_NAME, MixedFromUInt(0), nullptr, ok);
    uint32_t count = LowBits(Call(ffgl::FF_GET_NUM_PARAMETERS, MixedFromUInt(0), nullptr));
    if (count == ffgl::FF_FAIL || count > 4096) {
        error = "GET_NUM_PARAMETERS failed";
        return false;
    }
    d.parameters.assign(count, ParameterInfo());
    for (uint32_t i = 0; i < count; ++i) {
        if (!QueryParameter(i, d.parameters[i], error)) return false;
    }
    return true;
}

bool PluginHost::QueryDisplayNames(ffgl::FFInstanceID instance, PluginDescription& d, std::string& error) {
    for (ParameterInfo& p : d.parameters) {
        char buffer[kStringBufferSize] = {};
        ffgl::GetStringStruct query = {p.index, {buffer, kStringBufferSize - 1}};
        if (LowBits(Call(ffgl::FF_GET_PARAM_DISPLAY_NAME, MixedFromPointer(&query), instance)) != ffgl::FF_SUCCESS) {
            error = "GET_PARAM_DISPLAY_NAME failed for parameter " + std::to_string(p.index);
            return false;
        }
        // An empty display name means "show the name".
        p.displayName = buffer[0] ? std::string(buffer) : p.name;
    }
    return true;
}

ffgl::FFInstanceID PluginHost::Instantiate(const ffgl::FFGLViewportStruct& viewport) {
    ffgl::FFMixed result = Call(ffgl::FF_INSTANTIATE_GL, MixedFromPointer(&viewport), nullptr);
    return IsFailPointer(result) ? nullptr : result.PointerValue;
}

bool PluginHost::SetParameter(ffgl::FFInstanceID instance, uint32_t index, float value) {
    ffgl::SetParameterStruct set;
    set.ParameterNumber = index;
    set.NewParameterValue = MixedFromFloat(value);
    return LowBits(Call(ffgl::FF_SET_PARAMETER, MixedFromPointer(&set), instance)) == ffgl::FF_SUCCESS;
}

bool PluginHost::GetParameter(ffgl::FFInstanceID instance, uint32_t index, float& value) {
    ffgl::FFMixed result = Call(ffgl::FF_GET_PARAMETER, MixedFromUInt(index), instance);
    value = FloatFromMixed(result);
    return LowBits(result) != ffgl::FF_FAIL;
}

bool PluginHost::SetTime(ffgl::FFInstanceID instance, double seconds) {
    return LowBits(Call(ffgl::FF_SET_TIME, MixedFromPointer(&seconds), instance)) == ffgl::FF_SUCCESS;
}

bool PluginHost::SetBeatInfo(ffgl::FFInstanceID instance, float bpm, float barPhase) {
    ffgl::SetBeatinfoStruct beat = {bpm, barPhase};
    return LowBits(Call(ffgl::FF_SET_BEATINFO, MixedFromPointer(&beat), instance)) == ffgl::FF_SUCCESS;
}

bool PluginHost::Resize(ffgl::FFInstanceID instance, const ffgl::FFGLViewportStruct& viewport) {
    return LowBits(Call(ffgl::FF_RESIZE, MixedFromPointer(&viewport), instance)) == ffgl::FF_SUCCESS;
}

bool PluginHost::Process(ffgl::FFInstanceID instance, const ffgl::FFGLTextureStruct* input, uint32_t hostFramebuffer) {
    ffgl::FFGLTextureStruct* inputs[1] = {const_cast<ffgl::FFGLTextureStruct*>(input)};
    ffgl::ProcessOpenGLStruct process;
    process.numInputTextures = input ? 1u : 0u;
    process.inputTextures = input ? inputs : nullptr;
    process.HostFBO = hostFramebuffer;
    return LowBits(Call(ffgl::FF_PROCESS_OPENGL, MixedFromPointer(&process), instance)) == ffgl::FF_SUCCESS;
}

bool PluginHost::Deinstantiate(ffgl::FFInstanceID instance) {
    return LowBits(Call(ffgl::FF_DEINSTANTIATE_GL, MixedFromUInt(0), instance)) == ffgl::FF_SUCCESS;
}

bool PluginHost::Deinitialise() {
    return LowBits(Call(ffgl::FF_DEINITIALISE, MixedFromUInt(0), nullptr)) == ffgl::FF_SUCCESS;
}

}  // namespace host
