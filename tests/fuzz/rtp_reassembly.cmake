# The RTP reassembly fuzz target (included by tests/fuzz/CMakeLists.txt).
#
# Every build: rtp_reassembly_replay runs the fuzz body over generated inputs as a test.
# Under clang: rtp_reassembly_fuzzer, a libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer, run for a bounded time by the test rtp_reassembly_fuzz.
# tests/fuzz/run_rtp_reassembly_fuzz.sh makes a clang build of it beside the normal one.
add_executable(rtp_reassembly_replay rtp_reassembly_replay.cpp rtp_reassembly_fuzz.cpp)
target_link_libraries(rtp_reassembly_replay PRIVATE yuttosdk_rtp)
orvane_own_code(rtp_reassembly_replay)
add_test(NAME rtp_reassembly_replay COMMAND rtp_reassembly_replay 1500)
set_tests_properties(rtp_reassembly_replay PROPERTIES LABELS "adapters;fuzz" TIMEOUT 120)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ORVANE_FUZZ_SECONDS 30 CACHE STRING "Seconds each libFuzzer test runs")
  get_target_property(rtp_sources yuttosdk_rtp SOURCES)
  list(TRANSFORM rtp_sources PREPEND "${ORVANE_SOURCE_ROOT}/adapters/yuttosdk/")
  add_executable(rtp_reassembly_fuzzer rtp_reassembly_fuzz.cpp ${rtp_sources})
  target_include_directories(rtp_reassembly_fuzzer PRIVATE "${ORVANE_SOURCE_ROOT}")
  target_compile_options(rtp_reassembly_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(rtp_reassembly_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(rtp_reassembly_fuzzer PRIVATE orvane_framing Qt6::Core Threads::Threads)
  orvane_own_code(rtp_reassembly_fuzzer)
  add_test(NAME rtp_reassembly_fuzz
           COMMAND rtp_reassembly_fuzzer -max_total_time=${ORVANE_FUZZ_SECONDS} -rss_limit_mb=2048 -print_final_stats=1)
  set_tests_properties(rtp_reassembly_fuzz PROPERTIES LABELS "fuzz" TIMEOUT 600)
endif()
