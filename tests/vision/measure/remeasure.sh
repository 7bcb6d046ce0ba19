#!/usr/bin/env bash
# Re-measures the hand answers that were measured with measure_outline (see
# the notes at the top of tests/vision/PictureSetAnswers.h and
# AnalogueAnswers.h), printing each measure and drawing each outline into
# OUT (default ./remeasured) for checking by eye.
#
#   tests/vision/measure/remeasure.sh [OUT]
#
# Needs the program built (cmake --build build --target measure_outline) and
# the camera pictures' folder in SMT_CAMERA_PICTURES.
set -euo pipefail
here="$(cd "$(dirname "$0")/../../.." && pwd)"
tool="${MEASURE_OUTLINE:-$here/build/tests/vision/measure_outline}"
pictures="${SMT_CAMERA_PICTURES:?set SMT_CAMERA_PICTURES to the camera pictures folder}"
out="${1:-remeasured}"
mkdir -p "$out"
run() {  # name picture first-outline options...
  local name="$1" picture="$2" first="$3"
  shift 3
  echo "== $name ($picture)"
  "$tool" "$pictures/$picture" "$first" "$@" --overlay "$out/$name.png" || true
}

pink=bottom-pink-ground/Capture_Up_
# DPAKs: the moulding without the tab. The first outline is the moulding
# (the old answers' centre moved 32 px away from the tab).
for d in "dpak1 159502820422660958 402.4,311.4,67.24" "dpak2 1880106093336954043 430.64,327.27,-22.49" \
         "dpak10 5585422056779875854 433.60,322.78,-41.73" "dpak17 7170723309926253890 431.30,275.38,-22.42"; do
  set -- $d
  run "$1" "$pink$2.png" "$3,328,291" --reach 5
  # The tab's side only at its corners / only along its middle, its
  # direction the leads' side's: how far the centre moves across.
  run "$1-cornersonly" "$pink$2.png" "$3,328,291" --reach 5 --parallel L0 --side L0:0.0:0.14 --side L0:0.86:1.0 \
    --ground L0:4:100:255
  run "$1-middleonly" "$pink$2.png" "$3,328,291" --reach 5 --parallel L0 --side L0:0.2:0.8
done
# DPAK 12: the leads' side left of the lead that joins it; the notch line's
# outline, then the corners' (the moulding's corners stand beyond it).
run dpak12 "${pink}6151083447661238644.png" 472.82,329.52,-21.91,328,291 --reach 5 --side L1:0.1:0.6
for reach in 3 4; do
  run "dpak12-cornersonly-$reach" "${pink}6151083447661238644.png" 470.46,323.61,-22.20,326.3,296 --reach $reach \
    --side L1:0.1:0.6 --parallel L0 --side L0:0.0:0.12 --side L0:0.88:1.0
done

# QSOP-20s 0 and 4: the moulding and the lead rows (roots 3-24 px out, feet
# 32-62 px out, dark at grey 70).
for q in "qsop0 1294756592168871654 383.3,314.3,-29.32,407.7,180" "qsop4 2641821462368831431 421.2,321.6,-10.70,407.4,180.5"; do
  set -- $q
  run "$1" "$pink$2.png" "$3" --reach 5 --minlead 40 --leads L0:3:24:70:dark --leads L1:3:24:70:dark \
    --leads L0:32:62:70:dark --leads L1:32:62:70:dark
done

# Kept wide (see the notes): the grey set's chips 1 and 10, whose ends lean
# off their long sides, and the analogue SOT-223 and metal can.
grey=bottom-grey-nozzle/bv_source_
run grey1 "${grey}4361413251124942768.png" 648.3,351.2,-1.39,86.6,49.1 --bright --reach 5 --zoom 6
run grey10 "${grey}5034491501668155601.png" 636.0,360.7,-43.38,61.2,34.6 --bright --reach 5 --zoom 8
analog=bottom-analog/2016-02-05-
while read -r t first; do
  run "sot223-$t" "$analog$t.jpg" "$first,166.9,85.0" --analog --step --anysign --reach 5
done <<'EOF'
232750 401.5,253.2,95.50
232755 401.5,253.2,95.50
232800 401.5,253.2,95.50
232807 401.5,253.2,95.50
232816 425.2,274.3,-5.30
232820 425.2,274.3,-5.30
232825 425.2,274.3,-5.30
232834 425.2,274.3,-5.30
232845 415.3,286.2,53.66
232851 415.3,286.2,53.66
232854 415.3,286.2,53.66
232857 415.3,286.2,53.66
232908 401.3,285.5,103.15
232911 401.3,285.5,103.15
232915 401.3,285.5,103.15
232918 401.3,285.5,103.15
EOF
for t in 232932 232939 232947 232950; do
  run "can-$t" "$analog$t.jpg" 402.8,266.8,90.2,171.5,166.0 --analog --step --anysign --reach 5
done
