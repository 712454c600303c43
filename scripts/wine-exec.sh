#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly. NO_FAKE_STAT keeps a preloaded libfaketime from making
# Wine think its prefix is out of date and rebuild it in the middle of a run.
export WINEDEBUG=${WINEDEBUG:--all}
export NO_FAKE_STAT=1
# Debian's Wine starts without its preloader, so nothing holds the addresses a Windows process needs
# (the shared user data at 0x7ffe0000) before Linux places the heap at a random address: now and then
# the heap is there, the process cannot start ("failed to map the shared user data"), and Wine ends
# it with exit code 1 and, its errors silenced, not a word. Without address randomization the heap
# follows Wine's loader, far below. Where the personality cannot be set, Wine runs as it is.
machine=$(uname -m)
if setarch "$machine" -R true 2>/dev/null; then exec setarch "$machine" -R wine "$@"; fi
exec wine "$@"
