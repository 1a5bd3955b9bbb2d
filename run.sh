#!/usr/bin/env bash
# Installs what is missing, builds, and starts Korvantis on its default collection.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-deps.sh
tools/build.sh --target korvantis
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
exec build/korvantis "$@"
