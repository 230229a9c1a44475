// End-to-end fixture: the built plugin loaded as a host loads it (dlopen + plugMain only), on a headless
// OpenGL 4.1 core debug context whose driver messages fail or annotate the test (GLDebugListener), with the
// host framebuffer bound as a host binds it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "../common/GLDebugListener.h"
#include "GLDebug.h"
#include "GLState.h"
#include "HostContext.h"
#include "HostTargets.h"
#include "PluginHost.h"
#include "PluginLibrary.h"

#ifndef QUARN_PLUGIN_PATH
#error "QUARN_PLUGIN_PATH must name the built plugin"
#endif

namespace e2e {

class PluginSession : public ::testing::Test {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 90;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(context.Create(error, DebugContext())) << error;
        quarn::testing::GLDebugListener::Install(debugOutput);
        ASSERT_TRUE(library.Load(QUARN_PLUGIN_PATH, error)) << error;
        host = std::make_unique<host::PluginHost>(library);
        ASSERT_TRUE(framebuffer.Create(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(input.Upload(OpaqueGrey(kWidth, kHeight, 140), 0, 0, error)) << error;
        BindHostFramebuffer({0, 0, kWidth, kHeight});
    }

    void TearDown() override {
        if (instance) host->Deinstantiate(instance);
        instance = nullptr;
        if (host) host->Deinitialise();
        input.Release();
        framebuffer.Release();
        host.reset();
        library.Unload();
        debugOutput.Uninstall();
        context.Destroy();
    }

    // A debug context, as the tests use unless they check a plain one.
    virtual bool DebugContext() const { return true; }

    static host::Image OpaqueGrey(int w, int h, uint8_t level) {
        host::Image image(w, h);
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = level;
            image.rgba[i + 3] = 255;
        }
        return image;
    }

    // The FFGL default state with the host framebuffer and viewport, plus legal non-default extras.
    void BindHostFramebuffer(const std::array<int, 4>& viewport) {
        host::ApplyLegalHostState(static_cast<int>(framebuffer.framebuffer()), viewport);
    }

    // Steps 1-3 of a host: GET_INFO, INITIALISE_V2 and the global queries.
    void Initialise() {
        std::string error;
        ASSERT_TRUE(host->Initialise(description, error)) << error;
        ASSERT_TRUE(host->QueryGlobals(description, error)) << error;
    }

    // Step 4: INSTANTIATE_GL with the host framebuffer bound and the viewport set.
    void Instantiate(const std::array<int, 4>& viewport = {0, 0, kWidth, kHeight}) {
        BindHostFramebuffer(viewport);
        instance = host->Instantiate({static_cast<uint32_t>(viewport[0]), static_cast<uint32_t>(viewport[1]),
                                      static_cast<uint32_t>(viewport[2]), static_cast<uint32_t>(viewport[3])});
        ASSERT_NE(instance, nullptr) << "INSTANTIATE_GL failed";
    }

    // Index of a parameter by name, from the plugin's own answers.
    uint32_t IndexOf(const std::string& name) const {
        for (const host::ParameterInfo& p : description.parameters) {
            if (p.name == name) return p.index;
        }
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }

    // One host frame: time, beat, PROCESS_OPENGL with the host framebuffer.
    bool Frame(double seconds) {
        hostabi::FFGLTextureStruct texture = input.Describe();
        return host->SetTime(instance, seconds) && host->SetBeatInfo(instance, 120.0f, 0.25f) &&
               host->Process(instance, &texture, framebuffer.framebuffer());
    }

    host::HostContext context;
    host::GLDebugOutput debugOutput;
    host::PluginLibrary library;
    std::unique_ptr<host::PluginHost> host;
    host::HostFramebuffer framebuffer;
    host::InputTexture input;
    host::PluginDescription description;
    hostabi::FFInstanceID instance = nullptr;
};

}  // namespace e2e
