#!/bin/sh
# Fails when a library's object code holds a fused multiply-add: results must
# not depend on the machine, so the wide-vector paths of the search kernels
# are built without FMA (and the build refuses Eigen's).
# Usage: no_fused_multiply_add.sh <library file>...
status=0
for lib in "$@"; do
  hits=$(objdump -d --no-show-raw-insn "$lib" | grep -cE '\bv?f(n)?m(add|sub)[0-9]{3}')
  if [ "$hits" -ne 0 ]; then
    echo "$lib: $hits fused multiply-add instructions"
    status=1
  fi
done
exit $status
