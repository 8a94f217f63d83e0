# Fuzz replay of the parsers of outside input without a fuzz target of their own (included by
# tests/fuzz/CMakeLists.txt): wire readers, the stream block reader, RTSP/SDP and the operator
# files and language files. Bounded counts from fixed seeds; one CTest test per parser.
if(TARGET orvane_core AND TARGET devsim_core)
  orvane_add_gtest(parsers_replay_tests
    SOURCES parsers_replay_test.cpp
    LIBS orvane_core korvanet_wire dravonet_wire tevoric_wire murk_rtsp lirapex devsim_core
    LABELS fuzz)
endif()
