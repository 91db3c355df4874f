#include "serial/OpenFailure.h"

#ifdef __unix__
#include <grp.h>
#include <sys/stat.h>
#endif

namespace serial {

namespace {

// The group that may use the device (dialout on Debian), or empty when it cannot be told.
std::string GroupOf(const std::string& device) {
#ifdef __unix__
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return {};
    if (const group* g = ::getgrgid(st.st_gid)) return g->gr_name;
#else
    (void)device;
#endif
    return {};
}

}  // namespace

std::string DescribeOpenFailure(const std::string& device, OpenFailureKind kind, const std::string& systemText) {
    const std::string said = systemText.empty() ? std::string() : " (" + systemText + ")";
    switch (kind) {
        case OpenFailureKind::NoDevice:
            return "no such device" + said + ": check the name and that the adapter is plugged in; "
                   "'cctalk ports' lists the ports";
        case OpenFailureKind::PermissionDenied: {
            std::string group = GroupOf(device);
            if (group.empty() || group == "root") group = "dialout";
            return "permission denied" + said + ": add your user to the group " + group +
                   " (sudo adduser $USER " + group + ") and log in again";
        }
        case OpenFailureKind::Busy:
            return "busy" + said + ": another program holds the port; close it ('fuser " + device +
                   "' shows which) and try again";
        case OpenFailureKind::Other:
            break;
    }
    return systemText.empty() ? std::string("the system gave no reason") : systemText;
}

}  // namespace serial
