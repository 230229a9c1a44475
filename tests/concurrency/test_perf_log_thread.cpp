// The performance log's writer thread beside the host's render thread: the render thread hands the marker scans and
// the lines over while it renders, the writer makes its file calls, and the library is unloaded while the log is on.
// Meaningful under the ThreadSanitizer preset (no race, no deadlock at unload); in every build it checks that the
// lines arrive in the folder of the marker.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../common/TestFiles.h"
#include "PluginSession.h"

namespace e2e {
namespace {

class PerfLogThread : public PluginSession {
protected:
    void SetUp() override {
        folder = temp.Path();
        ASSERT_FALSE(folder.empty());
        ASSERT_EQ(mkdir((folder + "/QuarnFX").c_str(), 0700), 0);
        std::ofstream(folder + "/QuarnFX/perf_on").close();
        // The documents folder the Linux build looks in; read by the writer thread when it scans.
        setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
        PluginSession::SetUp();
    }
    void TearDown() override {
        PluginSession::TearDown();
        unsetenv("XDG_DOCUMENTS_DIR");
    }

    quarn::testing::TempFolder temp{"quarn_perf_thread"};
    std::string folder;
};

// The first line comes 5 s after the log has gone on, which is at most 3 s after the first frame: frames until it
// is there (at most a minute), and a few more while the writer may be at the next one; then the library is unloaded
// with the log still on.
TEST_F(PerfLogThread, LinesArriveAndTheLibraryUnloadsWithTheLogOn) {
    Initialise();
    Instantiate();
    const std::string log = folder + "/QuarnFX/perf.log";
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0.0;
    while (quarn::testing::ReadFile(log).find("Quarn ASCII") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        ASSERT_TRUE(Frame(seconds += 1.0 / 30.0));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame(seconds += 1.0 / 30.0));
    host->Deinstantiate(instance);
    instance = nullptr;
    host->Deinitialise();
    host.reset();
    library.Unload();  // waits for the writer only as long as it has lines to write
    EXPECT_NE(quarn::testing::ReadFile(log).find("Quarn ASCII"), std::string::npos) << "no line in " << folder;
}

}  // namespace
}  // namespace e2e
