#!/bin/sh
# Runs a command against the sanitized build: every report goes to a file under
# $DULBET_ASAN_LOGS (one per process), which the last test reads back.
# usage: run-asan.sh SUPPRESSIONS_DIR LOG_DIR COMMAND...
supp=$1 logs=$2
shift 2
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:log_path=$logs/asan:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan:suppressions=$supp/ubsan.supp"
exec "$@"
