#include "libjpeg/jpeg_error_trap.h"

#include <jerror.h>

namespace {

// libjpeg's error_exit must not return. The message is formatted, as the
// library expects, and dropped: a failed operation only answers 0.
[[noreturn]] void formatErrorAndJump(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jumpTarget, 1);
}

// Warnings (level -1) tell of damaged data; they are collected for the
// reader instead of being printed. Trace messages are dropped.
void collectWarning(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    const int code = trap->manager.msg_code;
    trap->warnings |= code == JWRN_JPEG_EOF ? kEndedEarly : code == JWRN_EXTRANEOUS_DATA ? kExtraneousBytes : kCorrupt;
    ++trap->manager.num_warnings;
}

} // namespace

jpeg_error_mgr* armTrap(JpegErrorTrap& trap)
{
    jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = formatErrorAndJump;
    trap.manager.emit_message = collectWarning;
    return manager;
}
