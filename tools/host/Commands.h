// The host's commands. Each adds itself to the command line parser; its callback stores the exit code:
// 0 success, 1 usage or plugin failure, 3 the plugin changed the host's GL state (--check-state),
// 130/143 a render stopped by SIGINT/SIGTERM.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace host {

void AddInfoCommand(CLI::App& app, int& exitCode);
void AddRenderCommand(CLI::App& app, int& exitCode);
void AddCompareCommand(CLI::App& app, int& exitCode);
void AddPatternCommand(CLI::App& app, int& exitCode);
void AddBenchCommand(CLI::App& app, int& exitCode);
void AddCostCommand(CLI::App& app, int& exitCode);
// Built where GLFW and Dear ImGui are (QUARN_HOST_LIVE).
void AddLiveCommand(CLI::App& app, int& exitCode);

}  // namespace host
