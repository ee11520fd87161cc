#!/usr/bin/env bash
# The folders' layers, checked on the sources' includes: a folder includes only the headers of the
# folders below it, as README.md's layout draws them, and every project header is named by its
# path from the repository's root. Prints each include that breaks either rule and fails on any.
set -euo pipefail
root=${1:?give the repository root}
cd "$root"

# The folders each folder may include, besides its own. Tests, benchmarks and fuzzers stand on
# anything.
declare -A below=(
  [platform/settings]=""
  [platform/dataset]=""
  [platform/ui]="platform/dataset"
  [platform/rpc]="platform/dataset platform/settings"
  [contracts]="platform/rpc platform/dataset"
  [host]="platform/ui platform/rpc platform/dataset"
  [clients]="contracts host platform/rpc platform/dataset"
  [filters]="clients contracts host platform/ui platform/dataset"
  [restrictions]="clients contracts host platform/ui platform/dataset"
  [report]="filters clients contracts host platform/ui platform/dataset"
  [approval]="report filters clients contracts host platform/ui platform/dataset"
  [packages/frame]="host platform/ui"
  [packages/qmv31500]="approval report packages/frame host platform/ui"
  [packages/qmv28146]="restrictions packages/frame host platform/ui"
  [reporting]="clients contracts host platform/ui platform/dataset platform/settings"
  [shell]="reporting contracts host platform/ui platform/rpc platform/dataset platform/settings"
  [appserver]="contracts platform/rpc platform/dataset platform/settings"
)

folder_of() { # the layout's folder a path lies in, or nothing outside the layers
  local path=$1 f
  for f in "${!below[@]}"; do
    [[ $path == "$f"/* ]] && { echo "$f"; return; }
  done
  return 0
}

mapfile -t sources < <(find . -path ./build -prune -o -path './build-*' -prune -o \
  \( -name '*.h' -o -name '*.cpp' \) -print | sed 's#^\./##' | sort)
declare -A header=()
for s in "${sources[@]}"; do [[ $s == *.h ]] && header[${s##*/}]=$s; done

faults=0
for s in "${sources[@]}"; do
  from=$(folder_of "$s")
  while IFS= read -r included; do
    if [[ $included != */* ]]; then
      if [[ -n ${header[$included]:-} ]]; then
        echo "$s: includes \"$included\" by its bare name; name it \"${header[$included]}\""
        faults=$((faults + 1))
      fi
      continue
    fi
    [[ -z $from || ! -f $included ]] && continue
    to=$(folder_of "$included")
    [[ -z $to || $to == "$from" ]] && continue
    if [[ " ${below[$from]} " != *" $to "* ]]; then
      echo "$s: $from includes $included, of $to, which is not below it"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$s")
done
if ((faults > 0)); then
  echo "$faults includes break the layers"
  exit 1
fi
echo "${#sources[@]} sources: every include names its header's path and points down"
