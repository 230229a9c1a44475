// The plugin object a host talks to through plugMain: the parameter list and the virtual
// operations of an FFGL 2.x instance, with the host state every instance keeps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "ffgl/Params.h"

namespace ffgl {

using FFResult = uint32_t;

// The ordered parameter list; index = host parameter index.
class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    unsigned GetNumParams() const { return static_cast<unsigned>(params.size()); }
    // Null when the index is beyond the list.
    ffglqs::Param* GetParamAt(unsigned index) const;

protected:
    void RegisterParam(std::shared_ptr<ffglqs::Param> param) { params.push_back(std::move(param)); }

    std::vector<std::shared_ptr<ffglqs::Param>> params;
};

class CFFGLPlugin : public CFFGLPluginManager {
public:
    CFFGLPlugin(unsigned minInputs, unsigned maxInputs);
    ~CFFGLPlugin() override = default;

    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    virtual FFResult DeInitGL();
    virtual const char* GetParameterDisplay(unsigned index);
    virtual FFResult SetFloatParameter(unsigned index, float value);
    virtual FFResult SetTextParameter(unsigned index, const char* value);
    virtual float GetFloatParameter(unsigned index);
    virtual const char* GetTextParameter(unsigned index);
    virtual FFResult ProcessOpenGL(const ProcessOpenGLStruct* frame);
    virtual FFResult SetTime(double time);
    virtual FFResult SetBeatInfo(float bpm, float barPhase);
    virtual FFResult SetHostInfo(const char* name, const char* version);
    virtual FFResult SetSampleRate(unsigned rate);
    virtual FFResult GetInputStatus(unsigned input);
    virtual FFResult Connect();
    virtual FFResult Disconnect();
    virtual FFResult Resize(const FFGLViewportStruct* viewport);

    const FFGLViewportStruct& GetViewport() const { return currentViewport; }
    double GetHostTime() const { return hostTime; }
    float GetBpm() const { return bpm; }
    float GetBarPhase() const { return barPhase; }
    bool IsConnected() const { return connected; }

protected:
    unsigned minInputs;
    unsigned maxInputs;
    FFGLViewportStruct currentViewport{0, 0, 0, 0};
    double hostTime = 0.0;
    float bpm = 120.0f;
    float barPhase = 0.0f;
    std::string hostName;
    std::string hostVersion;
    unsigned sampleRate = 0;
    bool connected = false;
};

}  // namespace ffgl
