// A stand-in for a network printer: accepts TCP connections on loopback and
// stores the bytes of each one as a job file, so tests can compare them.
//
// Usage: spoolhub_test_sink DIR PORTFILE
// Listens on 127.0.0.1 at a free port and writes the port number to PORTFILE.
// Each connection becomes DIR/job-NNNNNN.bin, renamed into place only once the
// peer has closed, so a file that exists is complete.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<int> JobCount{0};

void Receive(int AFd, std::string ADir) {
  const int number = ++JobCount;
  char name[32];
  std::snprintf(name, sizeof name, "job-%06d", number);
  const std::string part = ADir + "/" + name + ".part";
  const std::string done = ADir + "/" + name + ".bin";
  FILE* out = std::fopen(part.c_str(), "wb");
  if (!out) {
    std::perror(part.c_str());
    ::close(AFd);
    return;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(AFd, buf, sizeof buf, 0);
    if (n > 0) {
      std::fwrite(buf, 1, static_cast<size_t>(n), out);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  std::fclose(out);
  ::close(AFd);
  std::rename(part.c_str(), done.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR PORTFILE\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 64) != 0) {
    std::perror("sink");
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  {
    const std::string tmp = std::string(argv[2]) + ".tmp";
    FILE* pf = std::fopen(tmp.c_str(), "w");
    if (!pf) return 1;
    std::fprintf(pf, "%d\n", ntohs(addr.sin_port));
    std::fclose(pf);
    std::rename(tmp.c_str(), argv[2]);
  }
  for (;;) {
    const int client = ::accept(fd, nullptr, nullptr);
    if (client < 0) {
      if (errno == EINTR) continue;
      std::perror("accept");
      return 1;
    }
    std::thread(Receive, client, dir).detach();
  }
}
