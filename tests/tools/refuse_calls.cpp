// refuse_calls NUMBERS PROGRAM [ARGUMENT...]: runs the program with the system calls of the numbers
// given (comma-separated) refused with ENOSYS, as a kernel that does not have them refuses them, so
// that the tests can run the programs as on an older kernel. A seccomp filter does the refusing; it
// stays on the program and everything it starts.
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: refuse_calls NUMBERS PROGRAM [ARGUMENT...]\n");
    return 127;
  }
  std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (std::string rest = argv[1]; !rest.empty();) {
    const size_t comma = rest.find(',');
    const auto number = static_cast<unsigned>(std::stoul(rest.substr(0, comma)));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    perror("refuse_calls: seccomp");
    return 127;
  }
  execv(argv[2], argv + 2);
  perror("refuse_calls: exec");
  return 127;
}
