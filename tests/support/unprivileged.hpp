// File permissions are checked against the effective user, and root passes every check. A test
// of a file it may not read holds one of these: run as root (as CI is), the process takes the
// unprivileged user "nobody" as its effective user for the test's span, then takes root back.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace velvetreel::testing {

class Unprivileged {
  public:
    static constexpr uid_t nobody = 65534;

    Unprivileged() {
        if (::geteuid() != 0) {
            active_ = true;
            return;
        }
        group_dropped_ = ::setegid(nobody) == 0;
        user_dropped_ = group_dropped_ && ::seteuid(nobody) == 0;
        active_ = user_dropped_;
    }
    ~Unprivileged() {
        if (user_dropped_ && ::seteuid(0) != 0) std::abort();
        if (group_dropped_ && ::setegid(0) != 0) std::abort();
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // False where root could not give up its rights: the test cannot see a refusal then.
    bool active() const { return active_; }

  private:
    bool active_ = false;
    bool group_dropped_ = false;
    bool user_dropped_ = false;
};

}  // namespace velvetreel::testing
