// Whatever a host sends, the plugin answers and keeps running: null instances, null structures, indices beyond
// the list, unknown and retired codes, NaN values, calls before initialise and after de-initialise.
#include <cmath>
#include <limits>
#include <vector>

#include "PluginSession.h"

namespace e2e {
namespace {

using host::FloatFromMixed;
using host::IsFailPointer;
using host::LowBits;
using host::MixedFromPointer;
using host::MixedFromUInt;

// How a failure shows for a code: a result code, or a pointer that is null or the FF_FAIL pattern.
enum class Answer { FailCode, FailPointer };

// The input value is not part of the entry, so the same kind of entry serves for null structures,
// bad indices and missing instances alike.
struct BadCall {
    const char* what;
    uint32_t code;
    Answer answer;
};

// A code answer is judged by its LowBits alone and a pointer answer by IsFailPointer, so an entry
// with the wrong Answer would test the wrong property of the result.
bool Failed(hostabi::FFMixed result, Answer answer) {
    return answer == Answer::FailPointer ? IsFailPointer(result) : LowBits(result) == hostabi::FF_FAIL;
}

// Adds two helpers to the session: ExpectFails sends one call that must be refused, and
// ExpectStillWorking closes a test by showing that the refusals left the instance usable.
class BadInput : public PluginSession {
protected:
    // EXPECT rather than ASSERT, so one wrong answer does not hide the rest of a table. The tables
    // run in loops, where all failures report this same line, hence the label and code in the
    // message.
    void ExpectFails(const BadCall& call, hostabi::FFMixed input, hostabi::FFInstanceID id) {
        EXPECT_TRUE(Failed(host->Call(call.code, input, id), call.answer))
            << call.what << " (code " << call.code << ") did not fail";
    }

    // The instance still works after the bad calls.
    void ExpectStillWorking() {
        // A fatal failure here leaves only this helper, not the calling test; the tests therefore
        // call it last.
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(Frame(1.0));
        float cellSize = 0.0f;
        // Only the success of the call counts here; the value read is not compared.
        EXPECT_TRUE(host->GetParameter(instance, IndexOf("Cell_Size"), cellSize));
    }
};

// No Instantiate here, and the structures are filled in as for a real call, so that the missing
// instance is the reason for the refusal rather than a null structure.
TEST_F(BadInput, InstanceOperationsFailWithoutAnInstance) {
    Initialise();
    hostabi::SetParameterStruct set{1, host::MixedFromFloat(20.0f)};
    double seconds = 1.0;
    hostabi::SetBeatinfoStruct beat{120.0f, 0.5f};
    hostabi::FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    hostabi::FFGLTextureStruct texture = input.Describe();
    // The process structure holds a pointer to this array, so both must live until the loop below
    // has sent the call.
    hostabi::FFGLTextureStruct* textures[1] = {&texture};
    hostabi::ProcessOpenGLStruct process{1, textures, framebuffer.framebuffer()};
    hostabi::SetHostinfoStruct hostInfo{"quarn_host", "1"};
    char buffer[64] = {};
    // One byte is held back, 63 of 64, so a text that fills the whole stated room still ends in
    // the zero the buffer was cleared with.
    hostabi::GetStringStruct displayName{1, {buffer, sizeof(buffer) - 1}};
    hostabi::GetParamEventsStruct events{0, nullptr};
    hostabi::SetParameterElementValueStruct element{1, 0, host::MixedFromFloat(0.5f)};
    const struct {
        BadCall call;
        hostabi::FFMixed input;
    } cases[] = {
        {{"parameter display", hostabi::FF_GET_PARAMETER_DISPLAY, Answer::FailPointer}, MixedFromUInt(1)},
        {{"set parameter", hostabi::FF_SET_PARAMETER, Answer::FailCode}, MixedFromPointer(&set)},
        {{"get parameter", hostabi::FF_GET_PARAMETER, Answer::FailCode}, MixedFromUInt(1)},
        {{"input status", hostabi::FF_GET_INPUT_STATUS, Answer::FailCode}, MixedFromUInt(0)},
        {{"process", hostabi::FF_PROCESS_OPENGL, Answer::FailCode}, MixedFromPointer(&process)},
        {{"de-instantiate", hostabi::FF_DEINSTANTIATE_GL, Answer::FailCode}, MixedFromUInt(0)},
        {{"set time", hostabi::FF_SET_TIME, Answer::FailCode}, MixedFromPointer(&seconds)},
        {{"connect", hostabi::FF_CONNECT, Answer::FailCode}, MixedFromUInt(0)},
        {{"disconnect", hostabi::FF_DISCONNECT, Answer::FailCode}, MixedFromUInt(0)},
        {{"resize", hostabi::FF_RESIZE, Answer::FailCode}, MixedFromPointer(&viewport)},
        {{"beat info", hostabi::FF_SET_BEATINFO, Answer::FailCode}, MixedFromPointer(&beat)},
        {{"host info", hostabi::FF_SET_HOSTINFO, Answer::FailCode}, MixedFromPointer(&hostInfo)},
        {{"sample rate", hostabi::FF_SET_SAMPLERATE, Answer::FailCode}, MixedFromUInt(48000)},
        {{"parameter events", hostabi::FF_GET_PARAMETER_EVENTS, Answer::FailCode}, MixedFromPointer(&events)},
        {{"display name", hostabi::FF_GET_PARAM_DISPLAY_NAME, Answer::FailCode}, MixedFromPointer(&displayName)},
        {{"set element value", hostabi::FF_SET_PARAMETER_ELEMENT_VALUE, Answer::FailCode}, MixedFromPointer(&element)},
    };
    for (const auto& c : cases) ExpectFails(c.call, c.input, nullptr);
    // An instance pointer the plugin never handed out is no instance either.
    int stranger = 0;
    // The address is non-null and points at a real int, so a null check does not catch it. The
    // plugin has to recognise its own instances without first reading through the pointer.
    ExpectFails({"get parameter, unknown instance", hostabi::FF_GET_PARAMETER, Answer::FailCode}, MixedFromUInt(1),
                &stranger);
}

// The tables are split by what each call needs. Those in the first get a live instance, so that
// the null structure is what is wrong with them; those in the second go out without an instance.
// The element queries stand in both, because they are asked either way.
TEST_F(BadInput, NullStructuresFail) {
    Initialise();
    const BadCall instanceCalls[] = {
        {"set parameter", hostabi::FF_SET_PARAMETER, Answer::FailCode},
        {"process", hostabi::FF_PROCESS_OPENGL, Answer::FailCode},
        {"set time", hostabi::FF_SET_TIME, Answer::FailCode},
        {"resize", hostabi::FF_RESIZE, Answer::FailCode},
        {"beat info", hostabi::FF_SET_BEATINFO, Answer::FailCode},
        {"host info", hostabi::FF_SET_HOSTINFO, Answer::FailCode},
        {"parameter events", hostabi::FF_GET_PARAMETER_EVENTS, Answer::FailCode},
        {"display name", hostabi::FF_GET_PARAM_DISPLAY_NAME, Answer::FailCode},
        {"set element value", hostabi::FF_SET_PARAMETER_ELEMENT_VALUE, Answer::FailCode},
        {"element name", hostabi::FF_GET_PARAMETER_ELEMENT_NAME, Answer::FailPointer},
        {"element value", hostabi::FF_GET_PARAMETER_ELEMENT_VALUE, Answer::FailCode},
    };
    const BadCall globalCalls[] = {
        {"instantiate", hostabi::FF_INSTANTIATE_GL, Answer::FailPointer},
        {"range", hostabi::FF_GET_RANGE, Answer::FailCode},
        {"group", hostabi::FF_GET_PARAM_GROUP, Answer::FailCode},
        {"element name", hostabi::FF_GET_PARAMETER_ELEMENT_NAME, Answer::FailPointer},
        {"element value", hostabi::FF_GET_PARAMETER_ELEMENT_VALUE, Answer::FailCode},
        {"thumbnail", hostabi::FF_GET_THUMBNAIL, Answer::FailCode},
        {"file extension", hostabi::FF_GET_FILE_PARAMETER_EXTENSION, Answer::FailPointer},
        {"separator index", hostabi::FF_GET_SEPARATOR_ELEMENT_INDEX, Answer::FailCode},
    };
    // Sent before Instantiate, so these refusals are also checked while the plugin has no instance
    // at all.
    for (const BadCall& c : globalCalls) ExpectFails(c, MixedFromPointer(nullptr), nullptr);
    Instantiate();
    for (const BadCall& c : instanceCalls) ExpectFails(c, MixedFromPointer(nullptr), instance);
    // A process call whose structure is there but holds no usable input.
    hostabi::FFGLTextureStruct* noTexture[1] = {nullptr};
    // Three depths of missing input: a count of 0, a count of 1 with no list, and a count of 1
    // with a list whose only entry is null. Checking the count alone, or the count and the list,
    // would let the last one through.
    hostabi::ProcessOpenGLStruct emptyInputs[] = {{0, nullptr, framebuffer.framebuffer()},
                                                  {1, nullptr, framebuffer.framebuffer()},
                                                  {1, noTexture, framebuffer.framebuffer()}};
    for (const auto& process : emptyInputs) {
        ExpectFails({"process without input", hostabi::FF_PROCESS_OPENGL, Answer::FailCode}, MixedFromPointer(&process),
                    instance);
    }
    // String buffers of size 0 cannot take an answer.
    char buffer[8] = {};
    // The buffer pointer and the parameter index 0 are usable; only the size of 0 makes the
    // request impossible.
    hostabi::GetStringStruct empty{0, {buffer, 0}};
    ExpectFails({"display name, no room", hostabi::FF_GET_PARAM_DISPLAY_NAME, Answer::FailCode},
                MixedFromPointer(&empty), instance);
    ExpectFails({"group, no room", hostabi::FF_GET_PARAM_GROUP, Answer::FailCode}, MixedFromPointer(&empty), nullptr);
    ExpectStillWorking();
}

TEST_F(BadInput, FrameWithoutInputLeavesTheHostFramebufferUntouched) {
    Initialise();
    Instantiate();
    // A colour that is neither black nor white, so that a stray clear to either would show up in
    // the comparison.
    framebuffer.Clear(0.2f, 0.4f, 0.6f, 1.0f);
    const host::Image before = framebuffer.Read();
    // The host framebuffer is bound over the full viewport, so anything the refused call drew
    // would land in the pixels read back afterwards.
    BindHostFramebuffer({0, 0, kWidth, kHeight});
    EXPECT_FALSE(host->Process(instance, nullptr, framebuffer.framebuffer()));
    const host::Image after = framebuffer.Read();
    // Both pictures are read from the same target in the same way, so they are compared exactly,
    // with no tolerance for rounding.
    EXPECT_TRUE(before.rgba == after.rgba) << "a frame without input drew into the host framebuffer";
}

TEST_F(BadInput, IndicesBeyondTheListFail) {
    Initialise();
    Instantiate();
    const uint32_t count = static_cast<uint32_t>(description.parameters.size());
    // With 25 parameters the valid indices are 0 to 24, so count is the first bad one and catches
    // a check written with > instead of >=. 0x7FFFFFFF is the largest signed 32-bit value;
    // 0xFFFFFFFF reads as -1 when signed and wraps to 0 when 1 is added.
    for (uint32_t index : {count, count + 1, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        const BadCall globalByIndex[] = {
            {"name", hostabi::FF_GET_PARAMETER_NAME, Answer::FailPointer},
            {"default", hostabi::FF_GET_PARAMETER_DEFAULT, Answer::FailCode},
            {"type", hostabi::FF_GET_PARAMETER_TYPE, Answer::FailCode},
            {"element count", hostabi::FF_GET_NUM_PARAMETER_ELEMENTS, Answer::FailCode},
            {"usage", hostabi::FF_GET_PARAMETER_USAGE, Answer::FailCode},
            {"visibility", hostabi::FF_GET_PARAMETER_VISIBILITY, Answer::FailCode},
        };
        for (const BadCall& c : globalByIndex) ExpectFails(c, MixedFromUInt(index), nullptr);
        // Display, get and set need an instance, so they get the live one and the index remains
        // the only fault.
        ExpectFails({"display", hostabi::FF_GET_PARAMETER_DISPLAY, Answer::FailPointer}, MixedFromUInt(index),
                    instance);
        ExpectFails({"get", hostabi::FF_GET_PARAMETER, Answer::FailCode}, MixedFromUInt(index), instance);
        // The value differs from the Cell_Size default, so a write that strayed into that
        // parameter would show in the check after the loop.
        hostabi::SetParameterStruct set{index, host::MixedFromFloat(1.0f)};
        ExpectFails({"set", hostabi::FF_SET_PARAMETER, Answer::FailCode}, MixedFromPointer(&set), instance);
        hostabi::GetRangeStruct range{index, {0.0f, 0.0f}};
        ExpectFails({"range", hostabi::FF_GET_RANGE, Answer::FailCode}, MixedFromPointer(&range), nullptr);
        char buffer[32] = {};
        hostabi::GetStringStruct text{index, {buffer, sizeof(buffer) - 1}};
        ExpectFails({"display name", hostabi::FF_GET_PARAM_DISPLAY_NAME, Answer::FailCode}, MixedFromPointer(&text),
                    instance);
        ExpectFails({"group", hostabi::FF_GET_PARAM_GROUP, Answer::FailCode}, MixedFromPointer(&text), nullptr);
        // Element 0 is the first of any list, so the refusal has to come from the parameter index.
        hostabi::ElementQueryStruct element{index, 0};
        ExpectFails({"element name", hostabi::FF_GET_PARAMETER_ELEMENT_NAME, Answer::FailPointer},
                    MixedFromPointer(&element), nullptr);
        ExpectFails({"element value", hostabi::FF_GET_PARAMETER_ELEMENT_VALUE, Answer::FailCode},
                    MixedFromPointer(&element), instance);
    }
    // An element beyond an option's labels (Palette has five).
    hostabi::ElementQueryStruct element{IndexOf("Palette"), 5};
    // Five labels are numbered 0 to 4, so 5 is the first one past the end; here the parameter
    // index itself is valid.
    ExpectFails({"element name", hostabi::FF_GET_PARAMETER_ELEMENT_NAME, Answer::FailPointer},
                MixedFromPointer(&element), nullptr);
    ExpectFails({"element value", hostabi::FF_GET_PARAMETER_ELEMENT_VALUE, Answer::FailCode},
                MixedFromPointer(&element), nullptr);
    // Every parameter kept its default.
    float cellSize = 0.0f;
    ASSERT_TRUE(host->GetParameter(instance, IndexOf("Cell_Size"), cellSize));
    // 14 has an exact float representation, so plain equality is enough.
    EXPECT_EQ(cellSize, 14.0f);
    ExpectStillWorking();
}

TEST_F(BadInput, UnknownAndRetiredCodesFail) {
    Initialise();
    Instantiate();
    std::vector<uint32_t> codes = {1, 3, 11, 12, 14, 52, 53, 60, 100, 1000, 0x7FFFFFFF, 0xFFFFFFFF};
    // Both ends are included, which adds seven codes to the twelve above: 19 codes, each sent with
    // and without an instance, 38 calls in all.
    for (uint32_t code = 24; code <= 30; ++code) codes.push_back(code);
    for (uint32_t code : codes) {
        // The cast gives both entries the same type; a bare nullptr beside instance would leave
        // the list without a single element type to deduce.
        for (hostabi::FFInstanceID id : {static_cast<hostabi::FFInstanceID>(nullptr), instance}) {
            EXPECT_EQ(LowBits(host->Call(code, MixedFromUInt(0), id)), hostabi::FF_FAIL) << "code " << code;
        }
    }
    ExpectStillWorking();
}

// Storing a non-finite value and refusing it are both accepted. What must hold is that the return
// value and the value read back agree, and that frames still render with whatever was stored.
TEST_F(BadInput, NonFiniteValuesAreTakenWithoutHarm) {
    Initialise();
    Instantiate();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Either taken as sent or refused with the previous value kept; never half of each.
    for (const host::ParameterInfo& p : description.parameters) {
        for (float value : {nan, inf, -inf}) {
            float before = 0.0f, after = 0.0f;
            // Read again for every value: one taken in the previous round is what a refusal in
            // this round has to keep.
            ASSERT_TRUE(host->GetParameter(instance, p.index, before));
            const bool taken = host->SetParameter(instance, p.index, value);
            ASSERT_TRUE(host->GetParameter(instance, p.index, after));
            // An option either falls back to 0 or keeps its old value, and the latter only if the
            // call reported a refusal. It may not hold the non-finite value itself.
            if (p.type == hostabi::FF_TYPE_OPTION) {
                EXPECT_TRUE(after == 0.0f || (!taken && after == before)) << p.name << " = " << value;
            } else if (taken) {
                // NaN compares unequal even to itself, so a stored NaN needs the isnan pair; the
                // infinities are covered by the plain comparison.
                EXPECT_TRUE(after == value || (std::isnan(after) && std::isnan(value))) << p.name << " = " << value;
            } else {
                EXPECT_EQ(after, before) << p.name << " = " << value;
            }
        }
    }
    // An option whose value has no whole-number part that is a label stores 0.
    float palette = -1.0f;
    // Starts at -1 so that a call that reports success without writing its output cannot pass for
    // a stored 0.
    ASSERT_TRUE(host->GetParameter(instance, IndexOf("Palette"), palette));
    EXPECT_EQ(palette, 0.0f);
    // The two large values are finite as doubles but overflow a float and any 64-bit integer, so a
    // check for finiteness alone does not cover them. The parameters still hold whatever the loop
    // above left in them.
    for (double seconds : {static_cast<double>(nan), static_cast<double>(inf), -1.0e300, 1.0e300}) {
        // The results of the time and beat calls are ignored on purpose, since taking and refusing
        // are both allowed; only the frame that follows has to succeed.
        host->SetTime(instance, seconds);
        host->SetBeatInfo(instance, nan, inf);
        hostabi::FFGLTextureStruct texture = input.Describe();
        EXPECT_TRUE(host->Process(instance, &texture, framebuffer.framebuffer())) << "time " << seconds;
    }
    // Back to sane values: frames go on.
    for (const host::ParameterInfo& p : description.parameters) host->SetParameter(instance, p.index, p.defaultValue);
    EXPECT_TRUE(Frame(2.0));
}

TEST_F(BadInput, CallsBeforeInitialiseAndAfterDeinitialise) {
    // Before INITIALISE_V2: GET_INFO answers; everything else answers correctly or fails, and nothing crashes.
    hostabi::FFMixed info = host->Call(hostabi::FF_GET_INFO, MixedFromUInt(0), nullptr);
    ASSERT_FALSE(IsFailPointer(info));
    // Asks for the parameter count without an instance. The same question is put before initialise
    // and after de-initialise, where either the true count or FF_FAIL will do, but no third
    // answer.
    auto countOrFail = [&] { return LowBits(host->Call(hostabi::FF_GET_NUM_PARAMETERS, MixedFromUInt(0), nullptr)); };
    const uint32_t before = countOrFail();
    // 25 is the length of the parameter list and is written out again below; adding or removing a
    // parameter means changing both.
    EXPECT_TRUE(before == 25u || before == hostabi::FF_FAIL) << before;
    int stranger = 0;
    EXPECT_EQ(LowBits(host->Call(hostabi::FF_PROCESS_OPENGL, MixedFromPointer(nullptr), &stranger)), hostabi::FF_FAIL);

    // A whole session, then DEINITIALISE, then more calls: the same rule.
    Initialise();
    Instantiate();
    ASSERT_TRUE(Frame(0.0));
    ASSERT_TRUE(host->Deinstantiate(instance));
    // The old id is kept for the calls below, while the member is cleared so that the fixture no
    // longer holds a released instance.
    const hostabi::FFInstanceID gone = instance;
    instance = nullptr;
    ASSERT_TRUE(host->Deinitialise());
    const uint32_t after = countOrFail();
    EXPECT_TRUE(after == 25u || after == hostabi::FF_FAIL) << after;
    EXPECT_EQ(LowBits(host->Call(hostabi::FF_GET_PARAMETER, MixedFromUInt(1), gone)), hostabi::FF_FAIL);
    // A second release of the same instance has to be refused, not carried out again.
    EXPECT_EQ(LowBits(host->Call(hostabi::FF_DEINSTANTIATE_GL, MixedFromUInt(0), gone)), hostabi::FF_FAIL);
    EXPECT_TRUE(IsFailPointer(host->Call(hostabi::FF_GET_PARAMETER_DISPLAY, MixedFromUInt(1), gone)));

    // And a host that starts over gets a working plugin.
    Initialise();
    // Sets the member anew, so the closing frame runs on an instance of the second session and not
    // on the stale id.
    Instantiate();
    EXPECT_TRUE(Frame(0.5));
}

}  // namespace
}  // namespace e2e
