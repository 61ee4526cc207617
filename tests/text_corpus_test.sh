#!/bin/bash
# The Windows build decodes and encodes every byte string and character of the corpus exactly as
# the Linux build does. Usage: text_corpus_test.sh WINDOWS_TEXT_CORPUS_EXE SEED...; the Linux
# build's text_corpus is $YPL_LINUX_TEXT_CORPUS (scripts/windows.sh sets it).
set -euo pipefail
windows=$1
shift
if [ -z "${YPL_LINUX_TEXT_CORPUS:-}" ]; then
    echo "SKIP: no Linux text_corpus to compare with (YPL_LINUX_TEXT_CORPUS)"
    exit 77
fi
scratch=$(mktemp -d /tmp/yplconfig-corpus-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
"$YPL_LINUX_TEXT_CORPUS" "$scratch/linux.txt" "$@"
seeds=()
for seed in "$@"; do seeds+=("Z:$seed"); done
bash "$(dirname "$0")/../scripts/wine-run.sh" "$windows" "Z:$scratch/windows.txt" "${seeds[@]}"
if ! cmp -s "$scratch/linux.txt" "$scratch/windows.txt"; then
    echo "FAIL: the builds differ (bytes|shown|encoded, Linux < > Windows):"
    diff "$scratch/linux.txt" "$scratch/windows.txt" | head -20
    exit 1
fi
echo "PASS: $(wc -l <"$scratch/linux.txt") byte strings and characters alike"
