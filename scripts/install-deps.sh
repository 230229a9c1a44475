#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on a fresh Debian 12 machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake pkg-config ninja-build clang-format \
  libegl-dev libegl1 libegl-mesa0 libgl1-mesa-dri libgbm1 mesa-vulkan-drivers \
  python3 python3-glad glslang-tools spirv-tools \
  g++-mingw-w64-x86-64 mingw-w64-tools binutils-mingw-w64-x86-64 \
  wine wine64 xvfb xauth libgl1 libglx-mesa0 \
  libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxfixes3 libxinerama1 libxxf86vm1 \
  libglfw3 libglfw3-dev libimgui-dev libx11-6 libxtst6 \
  ffmpeg \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libstb-dev libcli11-dev \
  clang libclang-rt-14-dev
