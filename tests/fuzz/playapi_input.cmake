# The play library's stream input fuzz target (included by tests/fuzz/CMakeLists.txt).
#
# Every build: playapi_input_replay runs the fuzz body as a test over a seed corpus made on the
# spot with libavcodec's encoders, then a bounded number of random and mutated inputs.
# Under clang: playapi_input_fuzzer, a libFuzzer target, run for a bounded time by the test
# playapi_input_fuzz (a clang build beside the normal one:
#   CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja
#   cmake --build build-clang --target playapi_input_fuzzer).
if(TARGET playapi_core)
  set(PLAYAPI_TEST_STREAM_DIR "${ORVANE_SOURCE_ROOT}/tests/platform/playapi")

  add_library(playapi_fuzz_body STATIC PlayApiFuzzBody.cpp)
  target_include_directories(playapi_fuzz_body PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(playapi_fuzz_body PUBLIC playapi_core)
  orvane_own_code(playapi_fuzz_body)

  add_executable(playapi_input_replay playapi_input_replay.cpp
                 $<TARGET_OBJECTS:orvane_leak_suppressions>
                 "${PLAYAPI_TEST_STREAM_DIR}/TestStreamEncoder.cpp")
  target_include_directories(playapi_input_replay PRIVATE "${PLAYAPI_TEST_STREAM_DIR}")
  target_link_libraries(playapi_input_replay PRIVATE playapi_fuzz_body PkgConfig::FFMPEG)
  orvane_own_code(playapi_input_replay)
  add_test(NAME playapi_input_replay COMMAND playapi_input_replay 200)
  set_tests_properties(playapi_input_replay PROPERTIES LABELS "platform;fuzz" TIMEOUT 300)

  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(ORVANE_FUZZ_SECONDS 30 CACHE STRING "Seconds each libFuzzer test runs")
    # Coverage feedback from the library itself, not only from the entry point.
    target_compile_options(playapi_core PRIVATE -fsanitize=fuzzer-no-link)
    target_compile_options(playapi_fuzz_body PRIVATE -fsanitize=fuzzer-no-link)
    add_executable(playapi_input_fuzzer playapi_input_fuzzer.cpp)
    target_compile_options(playapi_input_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(playapi_input_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(playapi_input_fuzzer PRIVATE playapi_fuzz_body)
    orvane_own_code(playapi_input_fuzzer)
    add_test(NAME playapi_input_fuzz
             COMMAND playapi_input_fuzzer -max_total_time=${ORVANE_FUZZ_SECONDS} -rss_limit_mb=2048)
    set_tests_properties(playapi_input_fuzz PROPERTIES LABELS "fuzz" TIMEOUT 600)
  endif()
endif()
