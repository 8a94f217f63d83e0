// The answer datagram of the discovery stand-in: parsing with every field bounded, and
// building (for the simulator's responder).
#pragma once

#include <string>

struct DadsAnswer {
    static constexpr size_t kMaxField = 63;

    std::string mac;
    std::string ip;
    int port = 0;
    std::string name;
    std::string model;
    std::string serial;
    std::string firmware;
    int channels = 0;
};

// False when the text is not an answer or lacks a valid ip, mac or port. Fields longer than
// kMaxField are cut, characters outside printable ASCII make the field empty.
bool ParseDadsAnswer(const std::string& datagram, DadsAnswer& answer);
std::string BuildDadsAnswer(const DadsAnswer& answer);
