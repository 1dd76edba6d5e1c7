#!/usr/bin/env bash
# cli_snapshot.sh VAT7_CLI OUT: a snapshot of what vat7-cli does, for a refactoring that
# must change no byte of it. Runs about fifty commands on fresh copies of the demo
# (lists; build of both form versions, several months and corrections; preview and print
# with --trace and --metrics fixed in every margin mode and landscape; the usage and error
# cases) and batch --csv on a generated office (office_clients.sh), and keeps in OUT, per
# command, its standard output, standard error, exit status and every file it left in its
# working directory. Take one snapshot with the program before the change, one after, and
# compare them with `diff -r`. A PDF file keeps its creation date out of the snapshot.
#   tests/support/cli_snapshot.sh build/bin/vat7-cli /tmp/snapshot-before
set -uo pipefail
# Qt embeds the fonts of a PDF file in the order of a hash table: a fixed seed fixes it.
export QT_HASH_SEED=0
root="$(cd "$(dirname "$0")/../.." && pwd)"
cli="$(cd "$(dirname "${1:?usage: cli_snapshot.sh VAT7_CLI OUT}")" && pwd)/$(basename "$1")"
out="${2:?usage: cli_snapshot.sh VAT7_CLI OUT}"
rm -rf "$out"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

n=0
# run NAME ARG...: vat7-cli ARG... in a fresh copy of the demo (the templates laid).
run() {
  local name="$1" dir
  shift
  n=$((n + 1))
  dir="$work/$name"
  mkdir -p "$dir"
  cp "$root"/examples/demo/* "$dir/"
  cp "$root"/forms/*.7TF "$dir/"
  local keep="$out/$(printf '%02d' "$n")-$name"
  mkdir -p "$keep"
  (cd "$dir" && "$cli" --date 14-01-2017 "$@" >"$keep/stdout" 2>"$keep/stderr")
  echo $? >"$keep/exit"
  for f in "$dir"/*; do
    case "$(basename "$f")" in *.7TF | Pod.7QM | VAT.7QM | VAT-7-*.7TD) cmp -s "$f" "$root/examples/demo/$(basename "$f")" 2>/dev/null && continue ;; esac
    [ -f "$f" ] || continue
    case "$(basename "$f")" in *.7TF) cmp -s "$f" "$root/forms/$(basename "$f")" && continue ;; esac
    if [[ "$f" == *.pdf ]]; then
      sed -e 's|/CreationDate ([^)]*)||' "$f" >"$keep/file-$(basename "$f")"
    else
      cp "$f" "$keep/file-$(basename "$f")"
    fi
  done
}

run lists lists
run help --help
run help-short -h
run version --version
for m in 09 10 11 12; do run "build-2016-$m-00-17" build 2016 "$m" 00 17; done
run build-2016-12-01-17 build 2016 12 01 17
run build-2016-12-00-16 build 2016 12 00 16
run build-2016-11-00-16 build 2016 11 00 16
run build-no-layout build 2016 12 00 18
run build-missing-period build 2015 01 00 17
for p in 1 2; do
  run "preview-p$p" preview 2016 12 00 17 "$p" out.png --trace trace.txt --metrics fixed
  run "preview-p$p-600" preview 2016 12 00 16 "$p" out.png --height 600 --trace trace.txt --metrics fixed
done
for mode in 1 2 3; do
  for p in 1 2; do
    run "print-m$mode-p$p" print 2016 12 00 17 "$p" out.pdf --margins "$mode" --resolution 150 --trace trace.txt --metrics fixed
  done
done
run print-landscape print 2016 12 00 17 1 - --page-size 1200 800 --trace trace.txt --metrics fixed
run print-virtual print 2016 12 01 16 2 - --page-size 800 1200 --margins 3 --trace trace.txt --metrics fixed
run print-720dpi print 2016 12 00 17 1 - --page-size 5950 8420 --trace trace.txt --metrics fixed
run err-no-command
run err-unknown-command frobnicate
run err-unknown-option --colour red lists
run err-date build 2016 12 00 17 --date x
run err-bad-date --date 31-02-2017 lists
run err-build-args build 2016 12 00
run err-lists-args lists extra
run err-preview-args preview 2016 12 00 17 1
run err-preview-height preview 2016 12 00 17 1 out.png --height 1
run err-preview-metrics preview 2016 12 00 17 1 out.png --metrics real
run err-print-margins print 2016 12 00 17 1 out.pdf --margins 4
run err-print-twice print 2016 12 00 17 1 out.pdf --margins 1 --margins 2
run err-print-dash print 2016 12 00 17 1 - 
run err-print-pagesize print 2016 12 00 17 1 - --page-size 100
run err-missing-dir --dir nowhere build 2016 12 00 17
run err-batch-args batch 2016
run err-batch-jobs batch 2016 12 --jobs 0 .
run err-batch-option batch 2016 12 --frob .
run err-batch-version batch 2016 12 --version "" .
run err-batch-send-key batch 2016 12 --send .
run err-batch-send-authorization batch 2016 12 --send --authorization .
run err-batch-key-alone batch 2016 12 --pkcs12 key.p12 .
run err-init-option init --help
run batch-demo batch 2016 12 --jobs 2 --csv demo.csv . nowhere
run batch-demo-16 batch 2016 11 --version 16 -- .

# batch --csv on a generated office with every kind of result.
n=$((n + 1))
office="$work/office"
bash "$root/tests/support/office_clients.sh" "$office" 2016 09 >/dev/null
keep="$out/$(printf '%02d' "$n")-batch-office"
mkdir -p "$keep"
mapfile -t clients < <(cd "$office" && ls)
for jobs in 1 3; do
  (cd "$office" && "$cli" --date 14-10-2016 batch 2016 09 --jobs "$jobs" --csv "office-$jobs.csv" "${clients[@]}" \
    >"$keep/stdout-$jobs" 2>"$keep/stderr-$jobs")
  echo $? >"$keep/exit-$jobs"
  cp "$office/office-$jobs.csv" "$keep/"
done
(cd "$office" && find . -name '*.xml' | sort | xargs sha256sum) >"$keep/xml-files"
echo "$n commands; snapshot in $out"
