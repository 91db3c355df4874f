#include "serial/NativeLine.h"

#include "serial/PortNaming.h"

#ifdef _WIN32
#include "serial/Win32Line.h"
#else
#include "serial/PosixLine.h"
#endif

namespace serial {

std::unique_ptr<Line> MakeNativeLine(const std::string& deviceName) {
#ifdef _WIN32
    return MakeWin32Line(deviceName);
#else
    return MakePosixLine(deviceName);
#endif
}

LineFactory NativeLineFactory() {
    return [](int port) { return MakeNativeLine(PortDeviceName(port)); };
}

}  // namespace serial
