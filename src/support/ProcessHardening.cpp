/*
 * Prepares the process before it handles passwords: a 077 umask, a zero core-size limit and a
 * non-dumpable flag, with each failure's errno text gathered into one result. A separate helper
 * reports whether a folder's mode lets group or others in.
 */
#include "support/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace qm {

HardeningResult HardenProcess()
{
    HardeningResult result;
    ::umask(077);
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0) {
        result.ok = false;
        result.problem = std::string("core size limit: ") + std::strerror(errno);
    }
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        result.ok = false;
        // A second failure is joined to the first with "; " so both reach the log.
        result.problem += (result.problem.empty() ? "" : "; ") + std::string("not dumpable: ") + std::strerror(errno);
    }
    return result;
}

bool OthersCanReadFolder(const std::filesystem::path& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return false;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

}  // namespace qm
