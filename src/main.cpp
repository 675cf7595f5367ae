#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fputs("virako-pennwick: the windowed application is not available in this build yet\n",
               stderr);
    return 1;
  }
  std::fputs("virako-pennwick: the command-line tools are not available in this build yet\n",
             stderr);
  return 2;
}
