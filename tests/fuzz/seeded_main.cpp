// The fuzz target without libFuzzer: random inputs from a fixed seed until a number of plugMain calls is reached.
//   plugmain_fuzz [--calls N] [--seed S]      (defaults: 100000 calls, seed 1)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
unsigned long long FuzzCallCount();

int main(int argc, char** argv) {
    unsigned long long calls = 100000;
    unsigned long long seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--calls") == 0) calls = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoull(argv[i + 1], nullptr, 10);
    }
    std::mt19937_64 random(seed);
    std::vector<uint8_t> input;
    while (FuzzCallCount() < calls) {
        input.resize(16 + random() % 2048);
        for (uint8_t& byte : input) byte = static_cast<uint8_t>(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("seed %llu\n", seed);
    return 0;
}
