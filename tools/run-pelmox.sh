#!/usr/bin/env bash
# Starts Pelmox from a build directory on the simulated Mac; offscreen when there is no display.
set -euo pipefail
build_dir=${1:-build/release}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
exec "$build_dir/src/App/Pelmox" "${@:2}"
