// The host's commands. Each takes the arguments after its name and returns the process exit code:
// 0 success, 1 usage or plugin failure, 3 the plugin changed the host's GL state (--check-state).
#pragma once

#include <string>
#include <vector>

namespace host {

using Arguments = std::vector<std::string>;

int RunInfo(const Arguments& args);
int RunRender(const Arguments& args);
int RunCompare(const Arguments& args);
int RunPattern(const Arguments& args);
int RunBench(const Arguments& args);

void PrintUsage();

}  // namespace host
