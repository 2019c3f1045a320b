#!/bin/bash
# The layering the build enforces: each layer compiles against its own headers, and an include of a
# header of the layer just above it fails with the header not found. Arguments: the build folder,
# then layer:header-above pairs, bottom first (no header above the top layer).
build="$1"; shift
fail=0
for pair in "$@"; do
    layer=${pair%%:*}; above=${pair#*:}
    if ! out=$(cmake --build "$build" --target "osl_layer_own_$layer" 2>&1); then
        echo "$layer: its own headers do not compile:"; echo "$out"; fail=1
    fi
    [ -n "$above" ] || continue
    if out=$(cmake --build "$build" --target "osl_layer_up_$layer" 2>&1); then
        echo "$layer: an include of $above compiled"; fail=1
    elif ! grep -q "$above: No such file" <<<"$out"; then
        echo "$layer: the include of $above failed for another reason:"; echo "$out"; fail=1
    else
        echo "$layer: sees no header of ${above%%/*}"
    fi
done
[ $fail = 0 ] && echo "layers: every layer's include root holds only itself and the layers below it"
exit $fail
