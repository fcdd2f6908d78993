// dulbet_without_sandbox WHAT PROGRAM ARG...: runs PROGRAM as it would run on
// a kernel that lacks part of the sandbox. WHAT is one of
//   no-filter       seccomp filters cannot be installed
//   no-new-privs    no_new_privs cannot be set
//   no-landlock     there is no Landlock
// It does so with a filter of its own that answers those calls with the
// error such a kernel gives, then executes PROGRAM.
#include <seccomp.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s no-filter|no-new-privs|no-landlock PROGRAM ARG...\n", argv[0]);
        return 2;
    }
    const char *what = argv[1];
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return 3;
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    int rc = -1;
    if (std::strcmp(what, "no-filter") == 0) {
        rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0);
        if (rc == 0)
            rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP));
    } else if (std::strcmp(what, "no-new-privs") == 0) {
        rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1,
                              SCMP_A0(SCMP_CMP_EQ, PR_SET_NO_NEW_PRIVS));
    } else if (std::strcmp(what, "no-landlock") == 0) {
        rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0);
    }
    if (rc != 0 || seccomp_load(ctx) != 0) {
        std::fprintf(stderr, "%s: cannot set up %s\n", argv[0], what);
        return 3;
    }
    seccomp_release(ctx);
    ::execv(argv[2], argv + 2);
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[2], std::strerror(errno));
    return 3;
}
