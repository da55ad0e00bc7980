#!/usr/bin/env bash
# Starts or stops the service stand-in for a test run:
#   dienst.sh start|stop STUB CA-FOLDER PORT [CERT]   (CERT: "dienst", or "fremd" from an untrusted CA)
set -euo pipefail
was=$1 stub=$2 ca=$3 port=$4 zert=${5:-dienst}
pidfile="$ca/dienst-$port.pid"
case "$was" in
  start)
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
    log="$ca/dienst-$port.log"
    setsid "$stub" "$port" "$ca/$zert.pem" "$ca/$zert.key" "https://localhost:$port" >"$log" 2>&1 </dev/null &
    echo $! >"$pidfile"
    for _ in $(seq 100); do grep -q bereit "$log" && exit 0; sleep 0.1; done
    echo "the stand-in did not start" >&2; cat "$log" >&2
    # Who holds the port, for the next reader of a failed run.
    (ss -tanp 2>/dev/null | grep ":$port " >&2) || true
    exit 1 ;;
  stop)
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile" ;;
esac
