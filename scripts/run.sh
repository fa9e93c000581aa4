#!/usr/bin/env bash
# Installs what Velmora needs, builds it and starts the application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "${VELMORA_BUILD_DIR:-$root/build}/bin/velmora" "$@"
