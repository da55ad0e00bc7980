#!/bin/bash
# Runs a test program in a process namespace of its own with its own /proc,
# so that it sees only the processes it starts: another test run, a
# developer's OBS or any obs64.exe elsewhere on the machine never changes its
# answers. A shell is the namespace's first process (which ignores signals it
# has no handler for), the test its child. Where the system does not allow
# the namespace, the test runs as it is.
#   getrennt.sh PROGRAMM [ARGUMENTE…]
if unshare --pid --fork --mount-proc true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc --kill-child bash -c '"$@"; status=$?; exit $status' getrennt "$@"
fi
echo "getrennt.sh: no process namespace here; the test sees every process of the machine" >&2
exec "$@"
