#!/usr/bin/env bash
# Builds the libFuzzer targets with clang: only the pure sources they need,
# against the system's Qt Core.
#   fuzz/build.sh OUTDIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:?output dir}
mkdir -p "$OUT"
CXX=${CXX_FUZZ:-clang++}
QT_FLAGS=$(pkg-config --cflags --libs Qt6Core)
FLAGS=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$ROOT/src")
COMUNS=("$ROOT/src/common/formato.cpp" "$ROOT/src/common/portas_texto.cpp")
declare -A ALVOS=(
  [fuzz_processar_string]="$ROOT/src/peripherals/balanca.cpp"
  [fuzz_gera_string_leitura]="$ROOT/src/peripherals/balanca.cpp"
  [fuzz_enquadrador]="$ROOT/src/peripherals/enquadrador_pacote.cpp"
  [fuzz_opc]="$ROOT/src/opc/ua_binario.cpp"
)
for alvo in "${!ALVOS[@]}"; do
  src="$ROOT/fuzz/$alvo.cpp"
  bin="$OUT/$alvo"
  # Rebuild only when a source is newer than the binary.
  if [ -x "$bin" ] && [ -z "$(find "$src" ${ALVOS[$alvo]} "${COMUNS[@]}" "$ROOT/src/peripherals" "$ROOT/src/common/formato.h" "$ROOT/src/common/portas_texto.h" "$ROOT/src/opc/ua_binario.h" -newer "$bin" -print -quit)" ]; then
    continue
  fi
  # shellcheck disable=SC2086
  "$CXX" "${FLAGS[@]}" "$src" ${ALVOS[$alvo]} "${COMUNS[@]}" $QT_FLAGS -o "$bin"
done
# The ZPL renderer draws with Qt Gui and libzint.
ZPL_SRC="$ROOT/src/labels/zpl_render.cpp"
if [ ! -x "$OUT/fuzz_zpl" ] || [ -n "$(find "$ROOT/fuzz/fuzz_zpl.cpp" "$ZPL_SRC" "$ROOT/src/labels/zpl_render.h" -newer "$OUT/fuzz_zpl" -print -quit)" ]; then
  # shellcheck disable=SC2086
  "$CXX" "${FLAGS[@]}" "$ROOT/fuzz/fuzz_zpl.cpp" "$ZPL_SRC" $(pkg-config --cflags --libs Qt6Gui) -lzint -o "$OUT/fuzz_zpl"
fi
