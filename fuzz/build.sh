#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UBSan): only the
# sources each one needs, against the system's Qt.
#   fuzz/build.sh OUTDIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:?output dir}
mkdir -p "$OUT/moc"
CXX=${CXX_FUZZ:-clang++}
MOC=${MOC:-$(qtpaths6 --query QT_HOST_LIBEXECS 2>/dev/null || echo /usr/lib/qt6/libexec)/moc}
FLAGS=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$ROOT/src")
S=$ROOT/src
# Database access and operator notices, for the routines that sit beside them.
BANCO="$S/common/configuracao.cpp $S/common/avisos.cpp $S/common/thread_ui.cpp $S/common/banco.cpp $S/common/erros.cpp $S/common/sql_parametros.cpp $S/common/formato.cpp"
MOC_BANCO="$S/common/banco.h"
# Per target: the sources it links, then "|" and the Qt modules, then "|" and
# headers that need moc.
declare -A ALVOS=(
  [fuzz_processar_string]="$S/peripherals/balanca.cpp $S/common/formato.cpp $S/peripherals/portas_texto.cpp|Qt6Core|"
  [fuzz_gera_string_leitura]="$S/peripherals/balanca.cpp $S/common/formato.cpp $S/peripherals/portas_texto.cpp|Qt6Core|"
  [fuzz_enquadrador]="$S/peripherals/enquadrador_pacote.cpp $S/common/formato.cpp|Qt6Core|"
  [fuzz_opc]="$S/opc/ua_binario.cpp $S/common/formato.cpp|Qt6Core|"
  [fuzz_zpl]="$S/labels/zpl_render.cpp|Qt6Gui|"
  [fuzz_esteira]="$S/peripherals/enquadrador_esteira.cpp $S/common/buffer_recepcao.cpp $S/production/regras_esteira.cpp $S/production/regras_leitura.cpp $S/production/erros_producao.cpp $S/common/erros.cpp $S/common/formato.cpp|Qt6Core|"
  [fuzz_numedit]="$S/ui/numedit.cpp $S/common/formato.cpp|Qt6Widgets|$S/ui/numedit.h"
  [fuzz_hex_texto]="$S/common/rotinas_banco.cpp $S/labels/pagina_codigo.cpp $BANCO|Qt6Gui Qt6Sql Qt6Network|$MOC_BANCO"
  [fuzz_port_ini]="$S/peripherals/portas.cpp $S/peripherals/portas_texto.cpp $S/peripherals/parametrizacao_periferico.cpp $S/peripherals/com_data_packet.cpp $S/peripherals/enquadrador_pacote.cpp $BANCO|Qt6Gui Qt6Sql Qt6Network Qt6SerialPort|$MOC_BANCO $S/peripherals/com_data_packet.h"
)
EXTRA_LIBS_fuzz_zpl=-lzint
# banco.cpp reads the connection's state through libpq.
EXTRA_LIBS_fuzz_hex_texto=-lpq
EXTRA_LIBS_fuzz_port_ini=-lpq
for alvo in "${!ALVOS[@]}"; do
  IFS='|' read -r fontes modulos mocs <<<"${ALVOS[$alvo]}"
  src="$ROOT/fuzz/$alvo.cpp"
  bin="$OUT/$alvo"
  # Rebuild when any source or header of src/ is newer than the binary.
  if [ -x "$bin" ] && [ -z "$(find "$src" "$S" "$0" -newer "$bin" -name '*.[ch]*' -print -quit)" ]; then
    continue
  fi
  gerados=()
  for h in $mocs; do
    m="$OUT/moc/moc_$(basename "${h%.h}").cpp"
    "$MOC" -I"$S" "$h" -o "$m"
    gerados+=("$m")
  done
  extra=EXTRA_LIBS_$alvo
  echo "fuzz: building $alvo"
  # shellcheck disable=SC2086
  "$CXX" "${FLAGS[@]}" "$src" $fontes "${gerados[@]}" $(pkg-config --cflags --libs $modulos) ${!extra:-} -o "$bin"
done
