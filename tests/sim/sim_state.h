// What the simulated controller knows: identity, passwords, task levels, parameters
// (also its edit entries, in list order), alarms and its boot-loader answers.
// Read from a small text file; the built-in defaults are default_state.txt, compiled in.
//
// File format: one item per line, blank lines and lines starting with '#' ignored.
//   version N | issue N | checksum N        packed software identity (10, 7, 16 bits)
//   serial TEXT | contract TEXT              rest of the line, cut to 16 characters
//   password LEVEL TEXT                      LEVEL 1..5, TEXT the rest of the line (<= 20)
//   tasks L L L ...                          one access level per task, in task order
//   param NUMBER CURRENT PRESET LOW HIGH LEVEL
//   move NUMBER MIN MAX PERIOD_MS            current value sweeps MIN..MAX..MIN (triangle)
//   alarm NUMBER STATE DDMMYY HHMMSS TENTHS HUNDREDTHS
//   hardware N                               answer to the boot sync byte (0..255)
//   bootvariant 0|1                          long boot sequence
//   bootversion TEXT                         four characters reported after a load
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kwsim {

struct SimParameter {
    std::uint16_t number = 0;
    std::int64_t current = 0;
    std::int64_t preset = 0;
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::uint8_t level = 0;
    bool moving = false;
    std::int64_t moveMin = 0;
    std::int64_t moveMax = 0;
    int periodMs = 0;
};

struct SimAlarm {
    std::uint16_t number = 0;
    std::uint8_t state = 0;
    std::array<std::uint8_t, 6> date{};
    std::array<std::uint8_t, 6> time{};
    std::uint8_t tenths = 0;
    std::uint8_t hundredths = 0;
};

struct SimState {
    int version = 0;
    int issue = 0;
    int checksum = 0;
    std::string serial;
    std::string contract;
    std::array<std::string, 5> passwords;  // levels 1..5
    std::vector<std::uint8_t> taskLevels;
    std::vector<SimParameter> parameters;
    std::vector<SimAlarm> alarms;
    int hardwareId = 0xC5;
    bool bootVariant = false;
    std::string bootVersion;  // four characters; the version as %04d when the file gives none
    bool engineStopped = false;  // set by REQ_ENGINE_STOP

    SimParameter* Find(std::uint16_t number);
    const SimParameter* Find(std::uint16_t number) const;

    // The built-in defaults (default_state.txt).
    static SimState Defaults();
    static std::string_view DefaultText();
    static bool Parse(std::string_view text, SimState* out, std::string* error);
    static bool Load(const std::string& path, SimState* out, std::string* error);
};

} // namespace kwsim
