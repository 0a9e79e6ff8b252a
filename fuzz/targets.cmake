# The fuzz targets: one name per line. Target NAME is fuzz/targets/NAME.cpp
# (it defines LLVMFuzzerTestOneInput), its seeds are in fuzz/corpus/NAME/ and
# an optional libFuzzer dictionary is fuzz/NAME.dict. Adding a name here is
# all it takes for scripts/fuzz.sh to build and run it and for the normal
# build to replay its corpus as a test (tests/fuzz).
set(VELATRIX_FUZZ_TARGETS
  assemble
  run
  disassemble
  expectation
  session
)
