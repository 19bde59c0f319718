// Stands in for spoolhub.exe and spoolhub-service.exe in the installer's test
// while a build has no such programs: the test checks where files go, not
// what they do.
int main() { return 0; }
