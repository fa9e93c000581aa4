#pragma once

#include <linux/magic.h>
#include <sys/statfs.h>

// File systems whose files the kernel makes up as they are read (process
// environments, kernel settings, control groups): they look like regular
// files of size 0, yet reading one gives away the reader's own state, and
// no document lives there. Header-only, so that the core can ask it too.
namespace PseudoFileSystem {

// The short name of the pseudo file system `type` (a statfs f_type), or null
// for a file system that stores files. devtmpfs reports itself as tmpfs and
// cannot be told apart; what it holds are devices, refused as such.
inline const char *name(decltype(statfs::f_type) type)
{
    switch (static_cast<unsigned long>(type)) {
    case PROC_SUPER_MAGIC: return "proc";
    case SYSFS_MAGIC: return "sysfs";
    case DEVPTS_SUPER_MAGIC: return "devpts";
    case DEBUGFS_MAGIC: return "debugfs";
    case TRACEFS_MAGIC: return "tracefs";
    case SECURITYFS_MAGIC: return "securityfs";
    case SELINUX_MAGIC: return "selinuxfs";
    case SMACK_MAGIC: return "smackfs";
    case CGROUP_SUPER_MAGIC: return "cgroup";
    case CGROUP2_SUPER_MAGIC: return "cgroup2";
    case BPF_FS_MAGIC: return "bpf";
    case PSTOREFS_MAGIC: return "pstore";
    case EFIVARFS_MAGIC: return "efivarfs";
    case BINFMTFS_MAGIC: return "binfmt_misc";
    case NSFS_MAGIC: return "nsfs";
    case RDTGROUP_SUPER_MAGIC: return "resctrl";
    case 0x62656570: return "configfs"; // not in <linux/magic.h>
    case 0x19800202: return "mqueue";   // not in <linux/magic.h>
    default: break;
    }
    return nullptr;
}

// The pseudo file system an open file lies on, or null.
inline const char *ofDescriptor(int fd)
{
    struct statfs info;
    return ::fstatfs(fd, &info) == 0 ? name(info.f_type) : nullptr;
}

// The pseudo file system `path` lies on once links are followed, or null
// (also when it cannot be looked at: the reader then reports that).
inline const char *ofPath(const char *path)
{
    struct statfs info;
    return ::statfs(path, &info) == 0 ? name(info.f_type) : nullptr;
}

} // namespace PseudoFileSystem
