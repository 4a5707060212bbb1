#!/usr/bin/env bash
# Installs what the end-to-end MCP tests drive Pelmox with: Node.js (Debian's nodejs and npm, when
# no node is installed) and the npm packages locked in tests/package-lock.json (the official MCP
# client and conformance suite). Offline-tolerant: when something cannot be installed it says so
# and the tests skip themselves.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tests="$here/../tests"

if ! command -v node >/dev/null 2>&1; then
  echo "installing: nodejs npm"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends nodejs npm ||
    { "${sudo_cmd[@]}" apt-get update -q && "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends nodejs npm; } ||
    echo "warning: Node.js could not be installed; the MCP end-to-end test will be skipped"
fi
command -v npm >/dev/null 2>&1 || exit 0

# Reinstalled only when the lockfile changed since the last install.
stamp="$tests/node_modules/.pelmox-lock"
if cmp -s "$tests/package-lock.json" "$stamp"; then exit 0; fi
if (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error); then
  cp "$tests/package-lock.json" "$stamp"
else
  echo "warning: the npm packages of tests/ could not be installed; the MCP end-to-end test will be skipped"
fi
exit 0
