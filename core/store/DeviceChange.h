#pragma once

// What became of a device change the operator asked for: made and in the device file, or why
// nothing was changed.
enum class DeviceChange {
    Done,
    NameTaken,      // another device has the name
    AddressTaken,   // another device has the address
    SerialTaken,    // another device logs in by that serial
    NotEnciphered,  // the password cannot be enciphered (no installation key)
    NotWritten,     // the device file cannot be written
    NotStored,      // the device is not (or no longer) in the list or its file
};
