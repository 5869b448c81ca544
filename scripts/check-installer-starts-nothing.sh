#!/usr/bin/env bash
# Checks by hand that the installer (scripts/install-deps.sh) starts no service: run as root on a
# Debian machine with its package mirror at hand; it reinstalls vsftpd twice. The machine's
# /usr/sbin/policy-rc.d is swapped for one that records every service action a package's
# scripts ask for, and refuses it (so nothing starts either way). A plain `apt-get install
# --reinstall vsftpd` must ask to start vsftpd (the record works); the installer's own step must
# ask nothing, and leave vsftpd.service not enabled, nothing listening on the FTP port and the
# machine's policy as it was. The machine's policy is put back at the end.
#
#   sudo bash scripts/check-installer-starts-nothing.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "Run it as root: it reinstalls vsftpd" >&2 && exit 2; }
policy=/usr/sbin/policy-rc.d
work="$(mktemp -d)"
[ ! -e "$policy" ] || cp -p "$policy" "$work/machine-policy"
put_back() {
  if [ -e "$work/machine-policy" ]; then mv -f "$work/machine-policy" "$policy"; else rm -f "$policy"; fi
  rm -rf "$work"
}
trap put_back EXIT
printf '#!/bin/sh\necho "$*" >>%s/asked\nexit 101\n' "$work" >"$policy"
chmod 755 "$policy"
cp -p "$policy" "$work/recording-policy"
problems=0
fail() { echo "FAIL: $*" && problems=$((problems + 1)); }

# Whether something listens on TCP port 21 (0015), IPv4 or IPv6.
ftp_port_open() { awk '$2 ~ /:0015$/ && $4 == "0A"' /proc/net/tcp /proc/net/tcp6 | grep -q .; }

: >"$work/asked"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall vsftpd >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" && exit 1; }
echo "a plain reinstall asked: $(paste -sd';' "$work/asked")"
grep -qE 'vsftpd.*(start|restart)' "$work/asked" || fail "the recording policy saw no start"

: >"$work/asked"
(
  # shellcheck source=install-deps.sh
  source "$root/scripts/install-deps.sh"
  install_without_starting --reinstall vsftpd >"$work/apt.log" 2>&1 || { cat "$work/apt.log" && exit 1; }
  keep_vsftpd_service_off
)
echo "the installer's step asked: $(paste -sd';' "$work/asked")"
[ ! -s "$work/asked" ] || fail "the installer let a package ask for a service action"
cmp -s "$policy" "$work/recording-policy" || fail "the installer did not put the policy back"
enabled="$(systemctl is-enabled vsftpd.service 2>&1 || true)"
echo "vsftpd.service: $enabled"
[ "$enabled" != enabled ] || fail "vsftpd.service is enabled"
if compgen -G "/etc/rc[2-5].d/S*vsftpd" >/dev/null; then
  fail "vsftpd starts at boot: $(echo /etc/rc[2-5].d/S*vsftpd)"
fi
! ftp_port_open || fail "something listens on port 21"
((problems == 0)) && echo "The installer started and enabled no service"
exit $((problems > 0))
