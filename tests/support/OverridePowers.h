#pragma once
// Root passes over a file's or folder's permissions by its powers to override them. While a
// WithoutOverridePowers lives, the thread goes without them, as a user's account does, so that a
// test of a read-only folder means the same as root and as any other user, wherever the checkout
// lies.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mgtest {

class WithoutOverridePowers {
public:
    WithoutOverridePowers()
    {
        if (syscall(SYS_capget, &header, kept) != 0)
            return;
        __user_cap_data_struct fewer[2] = {kept[0], kept[1]};
        fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = syscall(SYS_capset, &header, fewer) == 0;
    }
    ~WithoutOverridePowers()
    {
        if (dropped)
            syscall(SYS_capset, &header, kept);
    }
    WithoutOverridePowers(const WithoutOverridePowers&) = delete;
    WithoutOverridePowers& operator=(const WithoutOverridePowers&) = delete;

private:
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct kept[2] = {};
    bool dropped = false;
};

} // namespace mgtest
