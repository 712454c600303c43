#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly. NO_FAKE_STAT keeps a preloaded libfaketime from making
# Wine think its prefix is out of date and rebuild it in the middle of a run.
export WINEDEBUG=${WINEDEBUG:--all}
export NO_FAKE_STAT=1
exec wine "$@"
