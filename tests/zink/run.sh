#!/usr/bin/env bash
# The second OpenGL implementation: Mesa's zink (OpenGL translated to Vulkan) on lavapipe, Debian's
# mesa-vulkan-drivers. It compiles every shader through another path (GLSL -> NIR -> SPIR-V -> the Vulkan
# driver) and maps GL state onto Vulkan's stricter model, so it shows faults llvmpipe tolerates.
#   1. The GL and end-to-end tests whose outcome depends on the driver run again on zink (the lists below).
#   2. A fixed set of control combinations is rendered on llvmpipe and on zink and compared: at least 99.9 % of
#      the pixels within 2/255 (tests/gl/test_cross_driver.cpp).
# Usage: tests/zink/run.sh [BUILD_DIR]   (default build/linux; needs gl_tests, e2e_tests and quarn_host)
set -euo pipefail
build=${1:-build/linux}

# Left out on zink, because the driver does not change what they check and they cost most of the time there:
# every main-program variant against the full program (MainVariants: compiling ~40 programs is slow on zink; the
# variants the control sets use are compiled below, and every text is checked by glslangValidator), the
# diagnostics (files, wall-clock intervals and timer queries whose values are wrong on both drivers), GL object
# and query counting, and the host-state bookkeeping of the end-to-end tests (the plugin's own record, no driver
# behaviour), the long debris run and the full control sweep (both draw the same passes as the shorter tests), and
# the recorded picture hashes (recorded on llvmpipe: zink rounds differently; step 2 compares the drivers).
gl_skip='MainVariants.*:PerfLogTest.*:PassTimesTest.*:GLObjects.*:SteadyFrame.*:CrossDriver.*'
gl_skip+=':FrameDriver.HostStateOutsideTheDefaultsNeitherBreaksTheFrameNorIsChanged'
gl_skip+=':EffectMemoryTest.DeInitialisationDeletesEveryTargetAndProgramAndTheNextFrameStartsAfresh'
gl_skip+=':EffectMemoryTest.EveryProductRendersAsRecorded'
e2e_skip='HostStates/*:HostView.*:BadInput.*:DebrisEndToEnd.PiecesOffTheWalkingPerformerGiveValidFrames'
e2e_skip+=':Reliability.EveryPixelIsPremultipliedOverControlSweep:GoldenPictures.*'

runtime=$(mktemp -d)
pictures=$(mktemp -d)
trap 'rm -rf "$runtime" "$pictures"' EXIT
chmod 700 "$runtime"
# NOTE: zink needs a private runtime folder; without XDG_RUNTIME_DIR EGL cannot create its screen.
zink=(env EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=zink XDG_RUNTIME_DIR="$runtime")
llvmpipe=(env EGL_PLATFORM=surfaceless)

# The driver really is zink: its renderer string names it.
renderer=$("${zink[@]}" "$build/tools/host/quarn_host" render "$build/Quarn_ASCII.so" --size 32x18 --frames 1 \
    --verbose -q 2>&1 | sed -n 's/^GL: //p' || true)
echo "zink: $renderer"
case $renderer in *zink*) ;; *)
    echo "zink is not in use (is mesa-vulkan-drivers installed?)"
    exit 1
    ;;
esac

"${zink[@]}" "$build/gl_tests" --gtest_brief=1 --gtest_filter="-$gl_skip"
"${zink[@]}" "$build/e2e_tests" --gtest_brief=1 --gtest_filter="-$e2e_skip"

echo "pictures of the control sets: llvmpipe, then zink compared with them"
"${llvmpipe[@]}" FX_DEMO_CLOCK=1 QUARN_CROSS_DRIVER_SAVE="$pictures" "$build/gl_tests" --gtest_brief=1 \
    --gtest_filter='CrossDriver.*'
"${zink[@]}" FX_DEMO_CLOCK=1 QUARN_CROSS_DRIVER_COMPARE="$pictures" "$build/gl_tests" --gtest_filter='CrossDriver.*'
