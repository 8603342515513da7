/*
 * Takes the number out of a port name and opens that serial port; the error text of a failed open
 * is dropped, so a caller sees only null.
 */
#include "connectors/modem/common/port_opener.h"

namespace qor::connectors::modem {

std::unique_ptr<platform::serial::Line> OpenSerialPort(int comNumber, const platform::serial::LineSettings& settings,
                                                       const std::string& tracePath) {
  std::string error;
  return platform::serial::Port::Open(comNumber, settings, tracePath, &error);
}

int ComNumberOf(const std::string& port) {
  return port.size() >= 4 && port[3] >= '0' && port[3] <= '9' ? port[3] - '0' : 0;
}

}  // namespace qor::connectors::modem
