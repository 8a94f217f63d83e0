// libdads: LAN discovery of IP cameras beneath the Yuttosdk adapter (our stand-in).
//
// The stand-in probes the device simulator on the loopback address only: it sends the probe
// datagram "DADS-PROBE/1" to 127.0.0.1:<probe port> every half second while the service runs
// and calls the handler once per device that answers (devices are told apart by MAC, address
// and port). It never sends to any other address.
//
// Probe port: DAD_SetProbePort, else the environment variable DADS_PROBE_PORT, else 37020.
//
// Answer datagram (from a 127.x.x.x sender): "DADS-ANSWER/1" then "key=value" lines: mac, ip,
// port, and optionally name, model, serial, firmware, channels. Fields are bounded (63 bytes,
// printable text); an answer without a valid IPv4 ip or a port 1-65535 is ignored.
//
// Threads: DAD_StartService and DAD_StopService may be called from any thread but not from
// inside the handler. The handler runs on the service's thread; its texts are valid only
// during the call.
#pragma once

#include <cstdint>

extern "C" {

// Called once per device found. Texts are NUL-terminated; absent fields are "".
typedef void (*DadDiscoveryHandler)(const char* name, const char* model, const char* mac,
                                    const char* address, const char* mask, const char* gateway,
                                    int32_t port, int32_t httpPort, const char* serial,
                                    const char* firmware, int32_t channels, int32_t deviceType,
                                    const char* dns, int32_t dhcp, const char* extra,
                                    void* reserved);

// Starts probing (restarts it when it runs). Nonzero when the service runs.
int32_t DAD_StartService(DadDiscoveryHandler handler);
// Stops probing and joins the service's thread: no handler call runs once it returns.
// Nonzero when a service was running.
int32_t DAD_StopService();

// Stand-in extra: the loopback port probed (0 restores the default).
int32_t DAD_SetProbePort(uint16_t port);

}  // extern "C"

// The probe and answer texts, for responders.
inline constexpr const char* kDadsProbe = "DADS-PROBE/1";
inline constexpr const char* kDadsAnswer = "DADS-ANSWER/1";
inline constexpr uint16_t kDadsDefaultProbePort = 37020;
