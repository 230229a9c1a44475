/*
 * Turns each host step into a request to the plugin's single entry point: arguments are packed
 * into an FFMixed, sent through `Call`, and the answer is read back as an integer, a float or a
 * pointer. Since `Call` is the one way to that entry point here, the optional GL state check
 * covers each request. Initialise, QueryGlobals and QueryDisplayNames fill one PluginDescription
 * in that order, the last one walking the parameter list the second one built. Structs handed over
 * by address belong to the calling side and are promised only for the length of the call.
 */
#include "PluginHost.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Lives outside the class because the log callback is a plain function with no host object to
// reach; atomic so that calls from several threads are all counted.
std::atomic<int> gLogCount{0};

// The fallback text is needed because passing null to a %s conversion is undefined.
void HostLog(const char* message) {
    ++gLogCount;
    std::fprintf(stderr, "plugin log: %s\n", message ? message : "(null)");
}

// Zero-filled, as the plugin writes no terminator into string buffers (codes 50, 51).
constexpr uint32_t kStringBufferSize = 256;

// Reads a character array that may be filled to its last byte with no terminator, so the size
// bounds the scan. With size 4, 'A','B','C','D' gives "ABCD" and 'A','B',0,0 gives "AB".
std::string FixedText(const char* text, size_t size) {
    size_t n = 0;
    while (n < size && text[n] != '\0') ++n;
    return std::string(text, n);
}

}  // namespace

// The count is shared by all hosts in the process and nothing here resets it, so the calls made
// during one step are the difference between two readings.
int LogCallbackCount() {
    return gLogCount.load();
}

// Gives `Call` a readable name for its violation messages. A code without a case yields "code",
// and the number printed after it still identifies the request. The results are string literals,
// so nobody frees them.
const char* FunctionName(uint32_t code) {
    switch (code) {
        case hostabi::FF_GET_INFO:
            return "GET_INFO";
        case hostabi::FF_INITIALISE:
            return "INITIALISE";
        case hostabi::FF_DEINITIALISE:
            return "DEINITIALISE";
        case hostabi::FF_GET_NUM_PARAMETERS:
            return "GET_NUM_PARAMETERS";
        case hostabi::FF_GET_PARAMETER_NAME:
            return "GET_PARAMETER_NAME";
        case hostabi::FF_GET_PARAMETER_DEFAULT:
            return "GET_PARAMETER_DEFAULT";
        case hostabi::FF_GET_PARAMETER_DISPLAY:
            return "GET_PARAMETER_DISPLAY";
        case hostabi::FF_SET_PARAMETER:
            return "SET_PARAMETER";
        case hostabi::FF_GET_PARAMETER:
            return "GET_PARAMETER";
        case hostabi::FF_GET_PLUGIN_CAPS:
            return "GET_PLUGIN_CAPS";
        case hostabi::FF_GET_EXTENDED_INFO:
            return "GET_EXTENDED_INFO";
        case hostabi::FF_GET_PARAMETER_TYPE:
            return "GET_PARAMETER_TYPE";
        case hostabi::FF_GET_INPUT_STATUS:
            return "GET_INPUT_STATUS";
        case hostabi::FF_PROCESS_OPENGL:
            return "PROCESS_OPENGL";
        case hostabi::FF_INSTANTIATE_GL:
            return "INSTANTIATE_GL";
        case hostabi::FF_DEINSTANTIATE_GL:
            return "DEINSTANTIATE_GL";
        case hostabi::FF_SET_TIME:
            return "SET_TIME";
        case hostabi::FF_CONNECT:
            return "CONNECT";
        case hostabi::FF_DISCONNECT:
            return "DISCONNECT";
        case hostabi::FF_RESIZE:
            return "RESIZE";
        case hostabi::FF_GET_NUM_PARAMETER_ELEMENTS:
            return "GET_NUM_PARAMETER_ELEMENTS";
        case hostabi::FF_GET_PARAMETER_USAGE:
            return "GET_PARAMETER_USAGE";
        case hostabi::FF_GET_PLUGIN_SHORT_NAME:
            return "GET_PLUGIN_SHORT_NAME";
        case hostabi::FF_INITIALISE_V2:
            return "INITIALISE_V2";
        case hostabi::FF_GET_PARAMETER_ELEMENT_NAME:
            return "GET_PARAMETER_ELEMENT_NAME";
        case hostabi::FF_GET_PARAMETER_ELEMENT_VALUE:
            return "GET_PARAMETER_ELEMENT_VALUE";
        case hostabi::FF_SET_PARAMETER_ELEMENT_VALUE:
            return "SET_PARAMETER_ELEMENT_VALUE";
        case hostabi::FF_SET_BEATINFO:
            return "SET_BEATINFO";
        case hostabi::FF_SET_HOSTINFO:
            return "SET_HOSTINFO";
        case hostabi::FF_SET_SAMPLERATE:
            return "SET_SAMPLERATE";
        case hostabi::FF_GET_RANGE:
            return "GET_RANGE";
        case hostabi::FF_GET_THUMBNAIL:
            return "GET_THUMBNAIL";
        case hostabi::FF_GET_PARAMETER_VISIBILITY:
            return "GET_PARAMETER_VISIBILITY";
        case hostabi::FF_GET_PARAMETER_EVENTS:
            return "GET_PARAMETER_EVENTS";
        case hostabi::FF_ENABLE_PLUGIN_CAP:
            return "ENABLE_PLUGIN_CAP";
        case hostabi::FF_GET_PARAM_GROUP:
            return "GET_PARAM_GROUP";
        case hostabi::FF_GET_PARAM_DISPLAY_NAME:
            return "GET_PARAM_DISPLAY_NAME";
        default:
            return "code";
    }
}

const char* ParameterTypeName(uint32_t type) {
    switch (type) {
        case hostabi::FF_TYPE_BOOLEAN:
            return "boolean";
        case hostabi::FF_TYPE_EVENT:
            return "event";
        case hostabi::FF_TYPE_STANDARD:
            return "standard";
        case hostabi::FF_TYPE_OPTION:
            return "option";
        case hostabi::FF_TYPE_BUFFER:
            return "buffer";
        case hostabi::FF_TYPE_INTEGER:
            return "integer";
        case hostabi::FF_TYPE_FILE:
            return "file";
        case hostabi::FF_TYPE_TEXT:
            return "text";
        default:
            return "other";
    }
}

// Initialise stores the plugin's type number without checking it, so the default case can be
// reached.
const char* PluginTypeName(uint32_t type) {
    switch (type) {
        case hostabi::FF_EFFECT:
            return "effect";
        case hostabi::FF_SOURCE:
            return "source";
        case hostabi::FF_MIXER:
            return "mixer";
        default:
            return "unknown";
    }
}

// The result is passed back untouched: a state difference is recorded, never turned into a failure
// of the call. Whoever enables the check has to look at StateViolations as well as at the return
// values.
hostabi::FFMixed PluginHost::Call(uint32_t code, hostabi::FFMixed input, hostabi::FFInstanceID instance) {
    GLState before;
    // The snapshot has to be taken before the plugin runs. With the check off, no GL state is
    // captured, so the queries also work without a current context.
    if (checkState_) before = CaptureGLState();
    hostabi::FFMixed result = library_.PlugMain(code, input, instance);
    if (checkState_) {
        // One call can add several entries, one for each differing item, and they pile up over
        // calls until ClearStateViolations.
        for (const std::string& item : DiffGLState(before, CaptureGLState())) {
            violations_.push_back(std::string("after ") + FunctionName(code) + " (" + std::to_string(code) +
                                  "): " + item);
        }
    }
    return result;
}

// Fills the description before it judges the version, so after an "API" error the caller can still
// show the plugin's name and id.
bool PluginHost::Initialise(PluginDescription& d, std::string& error) {
    // Comes first so that anything the plugin logs during GET_INFO already reaches HostLog. It
    // does nothing when the plugin has no such export.
    library_.SetLogCallback(HostLog);
    hostabi::FFMixed info = Call(hostabi::FF_GET_INFO, MixedFromUInt(0), nullptr);
    if (IsFailPointer(info)) {
        error = "GET_INFO failed";
        return false;
    }
    hostabi::PluginInfoStruct record;
    // Works on a copy, so the fields below don't depend on the plugin's memory staying unchanged
    // during later calls.
    std::memcpy(&record, info.PointerValue, sizeof(record));
    d.apiMajor = record.APIMajorVersion;
    d.apiMinor = record.APIMinorVersion;
    d.id = FixedText(record.PluginUniqueID, sizeof(record.PluginUniqueID));
    d.name = FixedText(record.PluginName, sizeof(record.PluginName));
    d.type = record.PluginType;
    // Checked before INITIALISE_V2, so a plugin with API major 1 is turned away without being
    // initialised.
    if (d.apiMajor < 2) {
        error = "not an FFGL 2.x plugin (API " + std::to_string(d.apiMajor) + ")";
        return false;
    }
    // Status answers are compared by their low 32 bits only, as the upper half of an FFMixed
    // holding an integer is undefined.
    if (LowBits(Call(hostabi::FF_INITIALISE_V2, MixedFromUInt(0), nullptr)) != hostabi::FF_SUCCESS) {
        error = "INITIALISE_V2 failed";
        return false;
    }
    return true;
}

// Copies the text up to its terminator, so the caller keeps nothing of the plugin's memory. `ok`
// tells a failed query from an empty string, since both return "".
std::string PluginHost::QueryString(uint32_t code, hostabi::FFMixed input, hostabi::FFInstanceID instance, bool& ok) {
    hostabi::FFMixed result = Call(code, input, instance);
    ok = !IsFailPointer(result);
    return ok ? std::string(static_cast<const char*>(result.PointerValue)) : std::string();
}

// Only a failed name or a failed option list ends the query. Type, default and visibility are
// stored as answered, while a missing range or group merely leaves its field marked or empty.
bool PluginHost::QueryParameter(uint32_t index, ParameterInfo& p, std::string& error) {
    p.index = index;
    bool ok = false;
    p.name = QueryString(hostabi::FF_GET_PARAMETER_NAME, MixedFromUInt(index), nullptr, ok);
    if (!ok) {
        error = "GET_PARAMETER_NAME failed for parameter " + std::to_string(index);
        return false;
    }
    p.type = LowBits(Call(hostabi::FF_GET_PARAMETER_TYPE, MixedFromUInt(index), nullptr));
    p.defaultValue = FloatFromMixed(Call(hostabi::FF_GET_PARAMETER_DEFAULT, MixedFromUInt(index), nullptr));
    // The index goes in and the range comes back in the same struct. The zeros stand if the plugin
    // writes nothing, so rangeMin and rangeMax mean something only when hasRange is set.
    hostabi::GetRangeStruct range = {index, {0.0f, 0.0f}};
    p.hasRange = LowBits(Call(hostabi::FF_GET_RANGE, MixedFromPointer(&range), nullptr)) == hostabi::FF_SUCCESS;
    p.rangeMin = range.range.min;
    p.rangeMax = range.range.max;
    p.visibility = LowBits(Call(hostabi::FF_GET_PARAMETER_VISIBILITY, MixedFromUInt(index), nullptr));
    char group[kStringBufferSize] = {};
    // Offers 255 of the 256 bytes, so the last zero survives as terminator even when the plugin
    // fills all it was offered.
    hostabi::GetStringStruct groupQuery = {index, {group, kStringBufferSize - 1}};
    if (LowBits(Call(hostabi::FF_GET_PARAM_GROUP, MixedFromPointer(&groupQuery), nullptr)) == hostabi::FF_SUCCESS) {
        p.group = group;
    }
    if (p.type == hostabi::FF_TYPE_OPTION) {
        uint32_t count = LowBits(Call(hostabi::FF_GET_NUM_PARAMETER_ELEMENTS, MixedFromUInt(index), nullptr));
        // The upper limit keeps a nonsensical count from driving the loop below; 4096 itself is
        // still accepted.
        if (count == hostabi::FF_FAIL || count > 4096) {
            error = "GET_NUM_PARAMETER_ELEMENTS failed for parameter " + std::to_string(index);
            return false;
        }
        for (uint32_t e = 0; e < count; ++e) {
            // One query struct serves both the label and the value of element `e`. Each round
            // appends to both lists, so equal positions in elementNames and elementValues belong
            // together, which FormatPreset relies on.
            hostabi::ElementQueryStruct query = {index, e};
            std::string label =
                QueryString(hostabi::FF_GET_PARAMETER_ELEMENT_NAME, MixedFromPointer(&query), nullptr, ok);
            if (!ok) {
                error = "GET_PARAMETER_ELEMENT_NAME failed for parameter " + std::to_string(index);
                return false;
            }
            p.elementNames.push_back(label);
            hostabi::FFMixed value = Call(hostabi::FF_GET_PARAMETER_ELEMENT_VALUE, MixedFromPointer(&query), nullptr);
            p.elementValues.push_back(FloatFromMixed(value));
        }
    }
    return true;
}

// Needs no instance, but Initialise must have succeeded. On a parameter error the entries before
// the failing one are filled and those after it keep their defaults.
bool PluginHost::QueryGlobals(PluginDescription& d, std::string& error) {
    hostabi::FFMixed extended = Call(hostabi::FF_GET_EXTENDED_INFO, MixedFromUInt(0), nullptr);
    // Extended info is optional: without it the version, description and about fields keep what
    // they held, and the query goes on.
    d.hasExtendedInfo = !IsFailPointer(extended);
    if (d.hasExtendedInfo) {
        const auto* info = static_cast<const hostabi::PluginExtendedInfoStruct*>(extended.PointerValue);
        d.versionMajor = info->PluginMajorVersion;
        d.versionMinor = info->PluginMinorVersion;
        d.description = info->Description ? info->Description : "";
        d.about = info->About ? info->About : "";
    }
    auto caps = [&](uint32_t cap) { return LowBits(Call(hostabi::FF_GET_PLUGIN_CAPS, MixedFromUInt(cap), nullptr)); };
    d.minInputs = caps(hostabi::FF_CAP_MINIMUM_INPUT_FRAMES);
    d.maxInputs = caps(hostabi::FF_CAP_MAXIMUM_INPUT_FRAMES);
    // Yes/no capabilities count only when the answer is exactly FF_TRUE, whereas the input counts
    // above are taken as plain numbers.
    d.setTime = caps(hostabi::FF_CAP_SET_TIME) == hostabi::FF_TRUE;
    d.topLeft = caps(hostabi::FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION) == hostabi::FF_TRUE;
    bool ok = false;
    // `ok` is not looked at: a plugin without a short name just gets an empty one.
    d.shortName = QueryString(hostabi::FF_GET_PLUGIN_SHORT_NAME, MixedFromUInt(0), nullptr, ok);
    uint32_t count = LowBits(Call(hostabi::FF_GET_NUM_PARAMETERS, MixedFromUInt(0), nullptr));
    if (count == hostabi::FF_FAIL || count > 4096) {
        error = "GET_NUM_PARAMETERS failed";
        return false;
    }
    // Replaces the whole list, so a repeated query starts from fresh entries instead of appending
    // option elements twice.
    d.parameters.assign(count, ParameterInfo());
    for (uint32_t i = 0; i < count; ++i) {
        if (!QueryParameter(i, d.parameters[i], error)) return false;
    }
    return true;
}

// Walks the list QueryGlobals built; with an empty list it succeeds without a call.
bool PluginHost::QueryDisplayNames(hostabi::FFInstanceID instance, PluginDescription& d, std::string& error) {
    for (ParameterInfo& p : d.parameters) {
        // Zeroed anew for each parameter, so a short name can't keep the tail of a longer one
        // before it.
        char buffer[kStringBufferSize] = {};
        hostabi::GetStringStruct query = {p.index, {buffer, kStringBufferSize - 1}};
        if (LowBits(Call(hostabi::FF_GET_PARAM_DISPLAY_NAME, MixedFromPointer(&query), instance)) !=
            hostabi::FF_SUCCESS) {
            error = "GET_PARAM_DISPLAY_NAME failed for parameter " + std::to_string(p.index);
            return false;
        }
        // An empty display name means "show the name".
        p.displayName = buffer[0] ? std::string(buffer) : p.name;
    }
    return true;
}

// Folds both failure forms, null and the FF_FAIL pattern, into nullptr, so callers have one value
// to test.
hostabi::FFInstanceID PluginHost::Instantiate(const hostabi::FFGLViewportStruct& viewport) {
    hostabi::FFMixed result = Call(hostabi::FF_INSTANTIATE_GL, MixedFromPointer(&viewport), nullptr);
    return IsFailPointer(result) ? nullptr : result.PointerValue;
}

bool PluginHost::SetParameter(hostabi::FFInstanceID instance, uint32_t index, float value) {
    hostabi::SetParameterStruct set;
    set.ParameterNumber = index;
    set.NewParameterValue = MixedFromFloat(value);
    return LowBits(Call(hostabi::FF_SET_PARAMETER, MixedFromPointer(&set), instance)) == hostabi::FF_SUCCESS;
}

// `value` is written even on failure, so test the result first. The FF_FAIL bits 0xFFFFFFFF read
// as a float are a NaN, so an ordinary value such as 0.5 (0x3F000000) can't be mistaken for a
// failure.
bool PluginHost::GetParameter(hostabi::FFInstanceID instance, uint32_t index, float& value) {
    hostabi::FFMixed result = Call(hostabi::FF_GET_PARAMETER, MixedFromUInt(index), instance);
    value = FloatFromMixed(result);
    return LowBits(result) != hostabi::FF_FAIL;
}

// The plugin receives the address of this method's own copy, which is gone once the call returns.
bool PluginHost::SetTime(hostabi::FFInstanceID instance, double seconds) {
    return LowBits(Call(hostabi::FF_SET_TIME, MixedFromPointer(&seconds), instance)) == hostabi::FF_SUCCESS;
}

bool PluginHost::SetBeatInfo(hostabi::FFInstanceID instance, float bpm, float barPhase) {
    hostabi::SetBeatinfoStruct beat = {bpm, barPhase};
    return LowBits(Call(hostabi::FF_SET_BEATINFO, MixedFromPointer(&beat), instance)) == hostabi::FF_SUCCESS;
}

bool PluginHost::Resize(hostabi::FFInstanceID instance, const hostabi::FFGLViewportStruct& viewport) {
    return LowBits(Call(hostabi::FF_RESIZE, MixedFromPointer(&viewport), instance)) == hostabi::FF_SUCCESS;
}

// A null input means no texture: the count is 0 and the array pointer null, as a source plugin
// expects. Otherwise exactly one texture is passed.
bool PluginHost::Process(hostabi::FFInstanceID instance, const hostabi::FFGLTextureStruct* input,
                         uint32_t hostFramebuffer) {
    // The cast is there only because the interface struct takes non-const pointers; this method
    // itself doesn't modify the texture record.
    hostabi::FFGLTextureStruct* inputs[1] = {const_cast<hostabi::FFGLTextureStruct*>(input)};
    hostabi::ProcessOpenGLStruct process;
    process.numInputTextures = input ? 1u : 0u;
    process.inputTextures = input ? inputs : nullptr;
    process.HostFBO = hostFramebuffer;
    return LowBits(Call(hostabi::FF_PROCESS_OPENGL, MixedFromPointer(&process), instance)) == hostabi::FF_SUCCESS;
}

// The handle must not be used in further calls after this.
bool PluginHost::Deinstantiate(hostabi::FFInstanceID instance) {
    return LowBits(Call(hostabi::FF_DEINSTANTIATE_GL, MixedFromUInt(0), instance)) == hostabi::FF_SUCCESS;
}

// Addresses the plugin as a whole, hence the null instance; it belongs after the last
// Deinstantiate.
bool PluginHost::Deinitialise() {
    return LowBits(Call(hostabi::FF_DEINITIALISE, MixedFromUInt(0), nullptr)) == hostabi::FF_SUCCESS;
}

}  // namespace host
