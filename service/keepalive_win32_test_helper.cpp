// Test helper: a Windows process that does nothing for up to ten minutes.
// Wine ends its services when its last user process exits, so a test of the
// service keeps one of these running while the service manager is at work.
#include <windows.h>

int main() {
  ::Sleep(10 * 60 * 1000);
  return 0;
}
