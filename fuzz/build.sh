# Sourced by run.sh and long.sh: the targets, built in $build (made with clang when it is new),
# and TMPDIR in memory where there is some, as the targets write their drive C: below it.
targets=(server_config path_list alias_list security_list description bbs_records file_base_run kemdump text_output)
if [[ ! -f $build/CMakeCache.txt ]]; then
  CXX=clang++ cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIMBREL_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
