/*
 * Turns an errno value into a short reason through CommonText, grouping codes that mean the same
 * thing to the operator. A code not listed gives the generic text with the number filled in for
 * %1.
 */
#include "platform/SystemErrorText.h"

#include <cerrno>

#include "platform/RefusalTexts.h"

namespace smt::platform {

std::string SystemErrorText(int error) {
  switch (error) {
    // A full disk and a used-up quota are reported alike.
    case ENOSPC:
    case EDQUOT: return CommonText("Common.c_SysDiskFull", "磁盘已满");
    case EFBIG: return CommonText("Common.c_SysTooLarge", "文件超出了允许的大小");
    case EACCES:
    case EPERM: return CommonText("Common.c_SysNoPermission", "没有写入权限");
    case EROFS: return CommonText("Common.c_SysReadOnly", "磁盘是只读的");
    // Each of these means a folder or file already stands where the name was to go.
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST: return CommonText("Common.c_SysFolderInWay", "已有同名的文件夹");
    case ENOENT:
    case ENOTDIR: return CommonText("Common.c_SysNoFolder", "所在的文件夹不存在");
    case EIO: return CommonText("Common.c_SysDiskError", "磁盘错误");
    default: return FillText(CommonText("Common.c_SysOther", "系统错误 %1"), {std::to_string(error)});
  }
}

}  // namespace smt::platform
