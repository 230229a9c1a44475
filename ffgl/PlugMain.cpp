#include "ffgl/PlugMain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "gl/ContextProof.h"
#include "gl/GLLoader.h"

namespace ffgl {
namespace {

using PluginPtr = std::shared_ptr<CFFGLPlugin>;

struct DispatchState {
    PluginRegistration registration{};
    PluginExtendedInfoStruct extendedInfo{};
    bool registered = false;
    // Query-only, no GL. Made on first need by whichever thread asks first, so under a lock.
    std::mutex prototypeMutex;
    PluginPtr prototype;
    // Live GL instances handed to the host. Instance calls come on the render thread, but a host's
    // interface may ask for display texts from another. Every call takes its own reference under the
    // lock and drops it when it returns, so a query running while the render thread de-instantiates
    // keeps the object alive until it is done; the lock is held only for the lookup, so neither thread
    // ever waits for the other's call.
    std::mutex instancesMutex;
    std::vector<PluginPtr> instances;
    LogCallbackFunc logCallback = nullptr;
    char shortName[17] = {0};
};

DispatchState& State() {
    static DispatchState state;
    return state;
}

FFMixed Result(uint32_t value) {
    FFMixed result;
    result.PointerValue = nullptr;  // clears all eight bytes
    result.UIntValue = value;
    return result;
}

FFMixed Pointer(const void* pointer) {
    FFMixed result;
    result.PointerValue = const_cast<void*>(pointer);
    return result;
}

FFMixed FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return Result(bits);
}

float AsFloat(uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

const FFMixed kFail = Result(FF_FAIL);

PluginPtr Prototype() {
    DispatchState& state = State();
    std::lock_guard<std::mutex> lock(state.prototypeMutex);
    if (!state.prototype && state.registered && state.registration.factory)
        state.prototype.reset(state.registration.factory());
    return state.prototype;
}

void DestroyPrototype() {
    DispatchState& state = State();
    PluginPtr released;
    {
        std::lock_guard<std::mutex> lock(state.prototypeMutex);
        released.swap(state.prototype);
    }
}

// The instance the host's id names, or null; the id is only compared, never followed.
PluginPtr LiveInstance(FFInstanceID id) {
    if (!id) return nullptr;
    DispatchState& state = State();
    std::lock_guard<std::mutex> lock(state.instancesMutex);
    for (const PluginPtr& live : state.instances)
        if (live.get() == id) return live;
    return nullptr;
}

// Takes the instance out of the registry; false when another call took it out first.
bool Unregister(const CFFGLPlugin* instance) {
    DispatchState& state = State();
    std::lock_guard<std::mutex> lock(state.instancesMutex);
    auto& live = state.instances;
    auto it = std::find_if(live.begin(), live.end(), [instance](const PluginPtr& p) { return p.get() == instance; });
    if (it == live.end()) return false;
    live.erase(it);
    return true;
}

// Per-instance queries use the instance when the host gives one, otherwise the prototype.
PluginPtr QueryTarget(FFInstanceID id) {
    PluginPtr instance = LiveInstance(id);
    return instance ? instance : Prototype();
}

const ffglqs::Param* ParamOf(const PluginPtr& plugin, uint32_t index) {
    return plugin ? plugin->GetParamAt(index) : nullptr;
}

// The texts a host gets as pointers and copies after the call has returned. The control set is fixed, so they are
// built once, from an instance made for that alone, and live until the library is unloaded: no instance that a
// render thread destroys, and no query-only instance that de-initialisation drops, can take them away while an
// interface thread is still reading.
struct ControlNames {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> labels;
};

const ControlNames& Names() {
    static const ControlNames names = [] {
        ControlNames built;
        const DispatchState& state = State();
        const std::unique_ptr<CFFGLPlugin> source(
            state.registered && state.registration.factory ? state.registration.factory() : nullptr);
        for (unsigned i = 0; source && i < source->GetNumParams(); ++i) {
            built.names.push_back(source->GetParamAt(i)->GetName());
            built.labels.push_back(source->GetParamAt(i)->GetLabels());
        }
        return built;
    }();
    return names;
}

const char* NameOf(uint32_t index) {
    const ControlNames& names = Names();
    return index < names.names.size() ? names.names[index].c_str() : nullptr;
}

const char* LabelOf(uint32_t index, uint32_t element) {
    const ControlNames& names = Names();
    if (index >= names.labels.size() || element >= names.labels[index].size()) return nullptr;
    return names.labels[index][element].c_str();
}

// Copies at most maxToWrite characters and terminates inside that limit when there is room.
void WriteString(const StringBufferStruct& buffer, const std::string& text) {
    const size_t count = std::min<size_t>(text.size(), buffer.maxToWrite);
    std::memcpy(buffer.address, text.data(), count);
    if (count < buffer.maxToWrite) buffer.address[count] = '\0';
}

FFMixed Instantiate(const FFGLViewportStruct* viewport) {
    DispatchState& state = State();
    if (!viewport || !state.registered || !state.registration.factory) return kFail;
    PluginPtr instance(state.registration.factory());
    if (!instance) return kFail;
    for (unsigned i = 0; i < instance->GetNumParams(); ++i) {
        const ffglqs::Param* param = instance->GetParamAt(i);
        const uint32_t type = param->GetType();
        const FFResult r = (type == FF_TYPE_TEXT || type == FF_TYPE_FILE)
                               ? instance->SetTextParameter(i, "")
                               : instance->SetFloatParameter(i, param->GetDefault());
        if (r != FF_SUCCESS) return kFail;
    }
    if (!LoadGL()) return kFail;
    DeleteQueuedObjects();
    if (instance->InitGL(viewport) != FF_SUCCESS) {
        instance->DeInitGL();
        return kFail;
    }
    const void* id = instance.get();
    std::lock_guard<std::mutex> lock(state.instancesMutex);
    state.instances.push_back(std::move(instance));
    return Pointer(id);
}

// The GL side is released here, on the render thread with the context current. The object itself goes
// when the last call holding it returns: usually at the end of this call, or at the end of a query that
// another thread is running at this moment.
FFMixed Deinstantiate(CFFGLPlugin* instance) {
    if (!Unregister(instance)) return kFail;
    if (instance->IsConnected()) instance->Disconnect();
    instance->DeInitGL();
    return Result(FF_SUCCESS);
}

FFMixed GlobalQuery(uint32_t code, FFMixed input, FFInstanceID id);
FFMixed InstanceCall(uint32_t code, FFMixed input, CFFGLPlugin* instance);

FFMixed ParameterQuery(uint32_t code, FFMixed input, FFInstanceID id) {
    const PluginPtr plugin =
        (code == FF_GET_NUM_PARAMETER_ELEMENTS || code == FF_GET_PARAMETER_VISIBILITY) ? QueryTarget(id) : Prototype();
    const uint32_t index = input.UIntValue;
    const ffglqs::Param* param = ParamOf(plugin, index);
    switch (code) {
        case FF_GET_NUM_PARAMETERS:
            return plugin ? Result(plugin->GetNumParams()) : kFail;
        case FF_GET_PARAMETER_NAME:
            return Pointer(param ? NameOf(index) : nullptr);
        case FF_GET_PARAMETER_DEFAULT:
            return param ? FloatBits(param->GetDefault()) : kFail;
        case FF_GET_PARAMETER_TYPE:
            return param ? Result(param->GetType()) : kFail;
        case FF_GET_NUM_PARAMETER_ELEMENTS: {
            if (!param) return kFail;
            const uint32_t type = param->GetType();
            if (type == FF_TYPE_OPTION) return Result(static_cast<uint32_t>(param->GetLabels().size()));
            return Result(type == FF_TYPE_BOOLEAN || type == FF_TYPE_FILE ? 0u : 1u);
        }
        case FF_GET_PARAMETER_USAGE:
        case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
        case FF_GET_NUM_ELEMENT_SEPARATORS:
            return param ? Result(0) : kFail;
        case FF_GET_PARAMETER_VISIBILITY:
            return param ? Result(1) : kFail;
        default:
            return kFail;
    }
}

// Labels belong to the fixed control set, the same for every instance, so none is looked at.
FFMixed ElementQuery(uint32_t code, FFMixed input) {
    const auto* query = static_cast<const ElementQueryStruct*>(input.PointerValue);
    const char* label = query ? LabelOf(query->ParameterNumber, query->ElementNumber) : nullptr;
    if (code == FF_GET_PARAMETER_ELEMENT_NAME) return Pointer(label);
    return label ? FloatBits(static_cast<float>(query->ElementNumber)) : kFail;
}

FFMixed GlobalQuery(uint32_t code, FFMixed input, FFInstanceID id) {
    DispatchState& state = State();
    switch (code) {
        case FF_GET_INFO:
            return state.registered ? Pointer(&state.registration.info) : kFail;
        case FF_INITIALISE_V2:
            return Result(Prototype() ? FF_SUCCESS : FF_FAIL);
        case FF_DEINITIALISE:
            DestroyPrototype();
            // The last chance for objects of instances destroyed in another context to go in their own.
            DeleteQueuedObjects();
            return Result(FF_SUCCESS);
        case FF_GET_EXTENDED_INFO:
            return state.registered ? Pointer(&state.extendedInfo) : kFail;
        case FF_GET_PLUGIN_CAPS:
            switch (input.UIntValue) {
                case FF_CAP_SET_TIME:
                    return Result(FF_SUPPORTED);
                case FF_CAP_MINIMUM_INPUT_FRAMES:
                    return Result(state.registration.minInputs);
                case FF_CAP_MAXIMUM_INPUT_FRAMES:
                    return Result(state.registration.maxInputs);
                default:
                    return Result(FF_UNSUPPORTED);
            }
        case FF_GET_PLUGIN_SHORT_NAME:
            return Pointer(state.registered ? state.shortName : nullptr);
        case FF_GET_PARAMETER_ELEMENT_NAME:
        case FF_GET_PARAMETER_ELEMENT_VALUE:
            return ElementQuery(code, input);
        case FF_GET_RANGE: {
            auto* range = static_cast<GetRangeStruct*>(input.PointerValue);
            const PluginPtr prototype = range ? Prototype() : nullptr;
            const ffglqs::Param* param = range ? ParamOf(prototype, range->parameterNumber) : nullptr;
            if (!param) return kFail;
            range->range.min = param->GetMin();
            range->range.max = param->GetMax();
            return Result(FF_SUCCESS);
        }
        case FF_GET_PARAM_GROUP: {
            auto* query = static_cast<GetStringStruct*>(input.PointerValue);
            if (!query || !query->stringBuffer.address || query->stringBuffer.maxToWrite == 0) return kFail;
            if (!ParamOf(Prototype(), query->parameterNumber)) return kFail;  // only asks whether it exists
            WriteString(query->stringBuffer, std::string());                  // no groups
            return Result(FF_SUCCESS);
        }
        case FF_GET_FILE_PARAMETER_EXTENSION:
            return Pointer(nullptr);
        case FF_GET_SEPARATOR_ELEMENT_INDEX:
        case FF_GET_THUMBNAIL:
            return kFail;
        default:
            return ParameterQuery(code, input, id);
    }
}

FFMixed InstanceCall(uint32_t code, FFMixed input, CFFGLPlugin* instance) {
    const uint32_t index = input.UIntValue;
    switch (code) {
        case FF_GET_PARAMETER_DISPLAY: {
            const char* text = instance->GetParameterDisplay(index);
            return text ? Pointer(text) : kFail;
        }
        case FF_SET_PARAMETER: {
            const auto* set = static_cast<const SetParameterStruct*>(input.PointerValue);
            const ffglqs::Param* param = set ? instance->GetParamAt(set->ParameterNumber) : nullptr;
            if (!param) return kFail;
            const uint32_t type = param->GetType();
            if (type == FF_TYPE_TEXT || type == FF_TYPE_FILE)
                return Result(instance->SetTextParameter(
                    set->ParameterNumber, static_cast<const char*>(set->NewParameterValue.PointerValue)));
            return Result(instance->SetFloatParameter(set->ParameterNumber, AsFloat(set->NewParameterValue.UIntValue)));
        }
        case FF_GET_PARAMETER: {
            const ffglqs::Param* param = instance->GetParamAt(index);
            return param ? FloatBits(instance->GetFloatParameter(index)) : kFail;
        }
        case FF_GET_INPUT_STATUS:
            return Result(instance->GetInputStatus(index));
        case FF_PROCESS_OPENGL: {
            const auto* frame = static_cast<const ProcessOpenGLStruct*>(input.PointerValue);
            if (!frame) return kFail;
            if (!instance->IsConnected()) instance->Connect();
            return Result(instance->ProcessOpenGL(frame));
        }
        case FF_DEINSTANTIATE_GL:
            return Deinstantiate(instance);
        case FF_SET_TIME: {
            const auto* time = static_cast<const double*>(input.PointerValue);
            return time ? Result(instance->SetTime(*time)) : kFail;
        }
        case FF_CONNECT:
            return Result(instance->Connect());
        case FF_DISCONNECT:
            return Result(instance->Disconnect());
        case FF_RESIZE:
            return Result(instance->Resize(static_cast<const FFGLViewportStruct*>(input.PointerValue)));
        case FF_SET_BEATINFO: {
            const auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
            return beat ? Result(instance->SetBeatInfo(beat->bpm, beat->barPhase)) : kFail;
        }
        case FF_SET_HOSTINFO: {
            const auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
            return host ? Result(instance->SetHostInfo(host->name, host->version)) : kFail;
        }
        case FF_SET_SAMPLERATE:
            return Result(instance->SetSampleRate(index));
        case FF_GET_PARAMETER_EVENTS: {
            auto* events = static_cast<GetParamEventsStruct*>(input.PointerValue);
            if (!events) return kFail;
            events->numEvents = 0;  // nothing ever changes at run time
            return Result(FF_SUCCESS);
        }
        case FF_GET_PARAM_DISPLAY_NAME: {
            auto* query = static_cast<GetStringStruct*>(input.PointerValue);
            if (!query || !query->stringBuffer.address || query->stringBuffer.maxToWrite == 0) return kFail;
            const ffglqs::Param* param = instance->GetParamAt(query->parameterNumber);
            if (!param) return kFail;
            WriteString(query->stringBuffer, param->GetDisplayName());
            return Result(FF_SUCCESS);
        }
        default:
            // Element value setting (no buffer parameters), capability switches (top-left
            // orientation is not offered) and unknown codes.
            return kFail;
    }
}

bool IsGlobal(uint32_t code) {
    switch (code) {
        case FF_GET_INFO:
        case FF_DEINITIALISE:
        case FF_GET_NUM_PARAMETERS:
        case FF_GET_PARAMETER_NAME:
        case FF_GET_PARAMETER_DEFAULT:
        case FF_GET_PLUGIN_CAPS:
        case FF_GET_EXTENDED_INFO:
        case FF_GET_PARAMETER_TYPE:
        case FF_GET_NUM_PARAMETER_ELEMENTS:
        case FF_GET_PARAMETER_USAGE:
        case FF_GET_PLUGIN_SHORT_NAME:
        case FF_INITIALISE_V2:
        case FF_GET_PARAMETER_ELEMENT_NAME:
        case FF_GET_PARAMETER_ELEMENT_VALUE:
        case FF_GET_RANGE:
        case FF_GET_THUMBNAIL:
        case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
        case FF_GET_FILE_PARAMETER_EXTENSION:
        case FF_GET_PARAMETER_VISIBILITY:
        case FF_GET_NUM_ELEMENT_SEPARATORS:
        case FF_GET_SEPARATOR_ELEMENT_INDEX:
        case FF_GET_PARAM_GROUP:
            return true;
        default:
            return false;
    }
}

}  // namespace

PluginInfoStruct MakePluginInfo(const char* id, const char* name, uint32_t type, uint32_t apiMajor, uint32_t apiMinor) {
    PluginInfoStruct info{};
    info.APIMajorVersion = apiMajor;
    info.APIMinorVersion = apiMinor;
    for (size_t i = 0; id && i < sizeof(info.PluginUniqueID) && id[i]; ++i) info.PluginUniqueID[i] = id[i];
    for (size_t i = 0; name && i < sizeof(info.PluginName) && name[i]; ++i) info.PluginName[i] = name[i];
    info.PluginType = type;
    return info;
}

void RegisterPlugin(const PluginRegistration& registration) {
    DispatchState& state = State();
    state.registration = registration;
    state.extendedInfo = PluginExtendedInfoStruct{registration.pluginMajorVersion,
                                                  registration.pluginMinorVersion,
                                                  registration.description,
                                                  registration.about,
                                                  0,
                                                  nullptr};
    std::memcpy(state.shortName, registration.info.PluginName, sizeof(registration.info.PluginName));
    state.registered = true;
}

FFMixed Dispatch(uint32_t code, FFMixed input, FFInstanceID id) {
    try {
        if (code == FF_INSTANTIATE_GL) return Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
        if (IsGlobal(code)) return GlobalQuery(code, input, id);
        const PluginPtr instance = LiveInstance(id);
        if (!instance) return kFail;
        // The calls a host makes with a context current: objects destroyed while another one was current are
        // deleted now when this is their context.
        if (code == FF_PROCESS_OPENGL || code == FF_DEINSTANTIATE_GL) DeleteQueuedObjects();
        return InstanceCall(code, input, instance.get());
    } catch (...) {
        return kFail;
    }
}

void StoreLogCallback(LogCallbackFunc callback) {
    State().logCallback = callback;
}

LogCallbackFunc StoredLogCallback() {
    return State().logCallback;
}

}  // namespace ffgl
