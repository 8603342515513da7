// How a modem module opens its serial port for a call; tests put a scripted
// line in its place.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/serial/serial.h"

namespace qor::connectors::modem {

// Opens COM<n> with the settings; tracePath empty: no trace. Null on failure.
using PortOpener = std::function<std::unique_ptr<platform::serial::Line>(
    int comNumber, const platform::serial::LineSettings& settings, const std::string& tracePath)>;

// The serial port itself.
std::unique_ptr<platform::serial::Line> OpenSerialPort(int comNumber, const platform::serial::LineSettings& settings,
                                                       const std::string& tracePath);

// The port number of a port name: its fourth character ("COM2" -> 2), 0 when
// that is no digit.
int ComNumberOf(const std::string& port);

}  // namespace qor::connectors::modem
