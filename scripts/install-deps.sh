#!/usr/bin/env bash
# Installs the Debian packages that build and run the program and its demo (scripts/run.sh);
# with "tests", also those the tests and the builds CI adds need (scripts/test.sh). Skips what
# is there. It starts no service: packages go in under a policy that refuses every start, and
# the FTP server whose binary the tests run with their own settings (vsftpd) is left with its
# system service neither running nor enabled.
#
#   bash scripts/install-deps.sh [tests]
set -euo pipefail
# The whole tree configures (tests and benchmarks included) whatever is built from it.
program=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libxcb1-dev libxcb-xtest0-dev
  libcurl4-openssl-dev libzip-dev libgsf-1-dev libsodium-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pyftpdlib xdg-utils
)
tests=(
  git clang libclang-rt-dev
  xvfb openbox
  vsftpd unzip poppler-utils unrtf
  locales libc-l10n
)
policy=/usr/sbin/policy-rc.d
saved_policy="$policy.taxsync-saved"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Puts back the policy that was there before install_without_starting, or none.
restore_policy() {
  if [ -e "$saved_policy" ]; then
    $sudo_cmd mv -f "$saved_policy" "$policy"
  else
    $sudo_cmd rm -f "$policy"
  fi
}

# apt-get install with the given arguments while policy-rc.d refuses every service action (the
# packages' scripts ask it through invoke-rc.d and deb-systemd-invoke).
install_without_starting() {
  # A saved one is there still when a run was killed: the policy in place then is ours.
  [ -e "$saved_policy" ] || [ ! -e "$policy" ] || $sudo_cmd cp -p "$policy" "$saved_policy"
  trap restore_policy EXIT
  printf '#!/bin/sh\n# No service starts while taxsync'"'"'s packages go in.\nexit 101\n' |
    $sudo_cmd tee "$policy" >/dev/null
  $sudo_cmd chmod 755 "$policy"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "$@"
  restore_policy
  trap - EXIT
}

# The tests run vsftpd's binary with their own settings: the service of a vsftpd this run
# installed stays off (one installed before is the machine's own, left as it is).
keep_vsftpd_service_off() {
  if systemctl is-enabled --quiet vsftpd.service 2>/dev/null; then
    $sudo_cmd systemctl disable --quiet vsftpd.service
    echo "vsftpd.service disabled: the tests run vsftpd with their own settings"
  fi
  if [ -d /run/systemd/system ] && systemctl is-active --quiet vsftpd.service; then
    $sudo_cmd systemctl stop vsftpd.service
    echo "vsftpd.service stopped: the tests run vsftpd with their own settings"
  fi
}

main() {
  local packages=("${program[@]}") missing=() p
  case "${1:-}" in
    "") ;;
    tests) packages+=("${tests[@]}") ;;
    *) echo "usage: bash scripts/install-deps.sh [tests]" >&2 && return 2 ;;
  esac
  for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
  if ((${#missing[@]})); then
    $sudo_cmd apt-get update -qq
    install_without_starting "${missing[@]}"
    [[ " ${missing[*]} " != *" vsftpd "* ]] || keep_vsftpd_service_off
  fi
}

# Sourced (scripts/check-installer-starts-nothing.sh), it only defines its steps.
[[ "${BASH_SOURCE[0]}" != "$0" ]] || main "$@"
