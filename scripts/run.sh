#!/usr/bin/env bash
# Builds the program and starts it.
#
#   bash scripts/run.sh          in a demo environment of its own under build/demo, reset at
#                                every start, with a loopback FTP server holding two town
#                                archives (stopped when the program exits)
#   bash scripts/run.sh --real   on the user's own settings: drive root $TAXSYNC_ROOT
#                                (default ~/.taxsync), program folder $TAXSYNC_WORKDIR (default
#                                the executable's folder), Windows folder $TAXSYNC_WINDIR
#                                (default C:\Windows\ under the drive root), network folder
#                                $TAXSYNC_UNC, registry file $TAXSYNC_REGISTRY
#
# The demo's FTP server listens on a free port of 127.0.0.1 (TAXSYNC_DEMO_FTP_PORT picks one);
# "Tax.Ini" names it as 127.0.0.1:PORT.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

real=false
args=()
for arg in "$@"; do
  case "$arg" in
    --real) real=true ;;
    *) args+=("$arg") ;;
  esac
done

bash "$root/scripts/build.sh"
if $real; then
  exec "$build/app/taxsync" "${args[@]}"
fi

# The layout written by taxsync_demo_setup (scripts/demo/demo_setup.h).
demo="$build/demo"
user=demo
port="${TAXSYNC_DEMO_FTP_PORT:-$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}"
TAXSYNC_DEMO_PASSWORD="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
export TAXSYNC_DEMO_PASSWORD
TAXSYNC_DEMO_USER="$user" TAXSYNC_DEMO_SERVER="127.0.0.1:$port" "$build/scripts/demo/taxsync_demo_setup" "$demo"

ftp_pid=
stop_ftp() {
  if [[ -n "$ftp_pid" ]]; then
    kill "$ftp_pid" 2>/dev/null || true
    wait "$ftp_pid" 2>/dev/null || true
  fi
}
trap stop_ftp EXIT

FTP_SERVER_PASSWORD="$TAXSYNC_DEMO_PASSWORD" \
  /usr/bin/python3 "$root/scripts/ftp_server.py" "$demo/ftp" "$user" "$port" \
  >"$demo/ftp.port" 2>"$demo/ftp.log" &
ftp_pid=$!
for _ in $(seq 300); do  # a minute at most: a loaded machine starts it slowly
  [[ -s "$demo/ftp.port" ]] && break
  kill -0 "$ftp_pid" 2>/dev/null || break
  sleep 0.2
done
if [[ -s "$demo/ftp.port" ]]; then
  echo "Demo FTP server on 127.0.0.1:$(head -n 1 "$demo/ftp.port"), user $user, folder $demo/ftp"
else
  echo "The demo FTP server did not start on 127.0.0.1:$port:" >&2
  tail -n 1 "$demo/ftp.log" >&2
  echo "The program starts without a server: downloads and uploads will fail." >&2
  stop_ftp
  ftp_pid=
fi
unset TAXSYNC_DEMO_PASSWORD

# Network names and the registry stand-in fall under the demo's drive root too.
unset TAXSYNC_UNC TAXSYNC_REGISTRY
TAXSYNC_ROOT="$demo/drives" TAXSYNC_WINDIR="$demo/drives/drive_c/Windows" \
  TAXSYNC_WORKDIR="$demo/program" "$build/app/taxsync" "${args[@]}"
