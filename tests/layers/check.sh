#!/bin/bash
# The layering the build enforces: a layer compiles against its own headers, and an include of a
# program header from it fails with the header not found.
build="$1"
fail=0
for layer in controls platform; do
    if ! out=$(cmake --build "$build" --target "osl_layer_own_$layer" 2>&1); then
        echo "$layer: its own headers do not compile:"; echo "$out"; fail=1
    fi
    if out=$(cmake --build "$build" --target "osl_layer_up_$layer" 2>&1); then
        echo "$layer: an include of a program header compiled"; fail=1
    elif ! grep -q 'startup/ProgramState.h: No such file' <<<"$out"; then
        echo "$layer: the upward include failed for another reason:"; echo "$out"; fail=1
    fi
done
[ $fail = 0 ] && echo "layers: the controls and the platform see no program header"
exit $fail
