// quarn_host: a headless FFGL 2.x host for testing and rendering with the plugin without a VJ application.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "Commands.h"

namespace host {

void PrintUsage() {
    std::cerr << "usage:\n"
                 "  quarn_host info <plugin> [--markdown] [--check-state]\n"
                 "  quarn_host render <plugin> [--input FILE | --pattern NAME] [--size WxH] [--input-hw WxH]\n"
                 "             [--viewport x,y,w,h] [--set Name=Value|Label]... [--frames N] [--fps F]\n"
                 "             [--time-start T] [--bpm B] [--bar-phase P] [--clear r,g,b,a]\n"
                 "             [--out FILE.png|FILE.pam] [--out-every DIR] [--out-video FILE]\n"
                 "             [--check-state | --dirty-state] [--pass-times]\n"
                 "  quarn_host compare A B [--tolerance N]\n"
                 "  quarn_host pattern NAME [--size WxH] [--frame N] [--fps F] --out FILE.png|FILE.pam\n"
                 "  quarn_host bench <plugin> [--size WxH] [--frames N] [--warmup N] [--pattern NAME | --input FILE]\n"
                 "             [--set Name=Value|Label]...\n"
                 "patterns: grey:<level>[:<alpha>], gradient, bars, performer[:still|walk|startstop|jitter]\n";
}

}  // namespace host

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Plain LF line ends, so the output of the Windows build under wine compares byte for byte with Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc < 2) {
        host::PrintUsage();
        return 1;
    }
    const std::string command = argv[1];
    const host::Arguments args(argv + 2, argv + argc);
    if (command == "info") return host::RunInfo(args);
    if (command == "render") return host::RunRender(args);
    if (command == "compare") return host::RunCompare(args);
    if (command == "pattern") return host::RunPattern(args);
    if (command == "bench") return host::RunBench(args);
    host::PrintUsage();
    return command == "help" || command == "--help" ? 0 : 1;
}
