// Host errno values as the DOS codes a DOS program would have met for the same failure.
#include "platform/dos_error.h"

#include <cerrno>

namespace timbrel::dos {

int FromErrno(int err) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EAGAIN:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EEXIST:
      return kAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kWriteFault;
    case EXDEV:
      return 17;  // not the same device
    case EBADF:
      return kFileNotOpen;
    case ENOMEM:
      return kOutOfMemory;
    default:
      // EIO and whatever else the host reports: what DOS's critical-error path would give.
      return kGeneralFailure;
  }
}

}  // namespace timbrel::dos
