#!/usr/bin/env bash
# Builds and runs the system on this machine: the stand-in application server qbnode on
# loopback with the demo database, and the client rollcall connected to it.
#
# The first run creates the server's folder <build>/run/server (settings with a fresh transfer
# key and account, the module list "rollcall" naming main.dll) and writes the
# client's parameter file <build>/bin/rollcall.sys and its account key <build>/bin/rollcall.key
# (mode 0600). qbnode fills an empty database with the demo data. Later runs reuse all of it;
# delete <build>/run to start afresh.
# qbnode is stopped when rollcall ends. Without a display the client runs on Qt's offscreen
# platform; it then shows nothing and runs until it is stopped (Ctrl+C).
#
# ROLLCALL_BUILD_DIR: the build folder (default build); ROLLCALL_NO_BUILD=1 skips installing and
# building.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ROLLCALL_BUILD_DIR:-build}

if [ "${ROLLCALL_NO_BUILD:-0}" != 1 ]; then
  ./scripts/install-deps.sh
  # Only what runs: the program, its modules, qbnode and the stand-ins (no tests, no benchmarks).
  ROLLCALL_BUILD_TARGET=rollcall_system ./scripts/build.sh
fi

bin=$(cd "$build/bin" && pwd)
run=$(mkdir -p "$build/run" && cd "$build/run" && pwd)
server=$run/server
settings=$server/qbnode.json
params=$bin/rollcall.sys
key=$bin/rollcall.key
umask 077

if [ ! -f "$settings" ] || [ ! -f "$params" ] || [ ! -f "$key" ]; then
  echo "Setting up qbnode in $server and the client's parameter file $params"
  rm -rf "$server"
  init=$("$bin/qbnode" --init "$server" --user rollcall)
  # The module list names the main window module; the server serves the built modules.
  jq --arg modules "$bin/modules" \
     '.ModuleFolder = $modules
      | .ModuleLists.rollcall = [{"ModuleFileName": "main.dll", "ModuleType": 5, "ModuleVersion": "auto"}]' \
     "$settings" > "$settings.new"
  mv "$settings.new" "$settings"
  jq '.Parameters' <<<"$init" > "$params.new"
  jq -r '.AccountKey' <<<"$init" > "$key.new"
  chmod 600 "$key.new"
  mv "$params.new" "$params"
  mv "$key.new" "$key"
fi

# qbnode fills an empty register with the demo data and prints "qbnode ready ..." once it
# listens.
out=$run/qbnode.out
: > "$out"
"$bin/qbnode" --config "$settings" --seed-demo > "$out" 2> "$run/qbnode.log" &
qbnode_pid=$!
trap 'kill "$qbnode_pid" 2>/dev/null || true; wait "$qbnode_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 150); do
  grep -q ready "$out" && break
  kill -0 "$qbnode_pid" 2>/dev/null || { echo "qbnode did not start:" >&2; cat "$run/qbnode.log" >&2; exit 1; }
  sleep 0.1
done
grep -q ready "$out" || { echo "qbnode did not become ready" >&2; exit 1; }
cat "$out"

# The bulk SMS module's short links come from a local stand-in service.
. ./scripts/shortlink.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: rollcall runs offscreen (stop it with Ctrl+C)."
  export QT_QPA_PLATFORM=offscreen
fi
echo "Starting rollcall; its log is in $bin/logs"
# Ctrl+C or a TERM reaches rollcall as a stop request: it ends in order, its log complete.
"$bin/rollcall" &
rollcall_pid=$!
trap 'kill -TERM "$rollcall_pid" 2>/dev/null || true' INT TERM
status=0
wait "$rollcall_pid" || status=$?
if kill -0 "$rollcall_pid" 2>/dev/null; then
  status=0
  wait "$rollcall_pid" || status=$?
fi
echo "rollcall ended ($status); the last log lines:"
# Log names sort by time, so the glob's last name is this run's file.
logs=("$bin"/logs/*.log)
[ -e "${logs[-1]}" ] && tail -n 3 "${logs[-1]}"
exit "$status"
