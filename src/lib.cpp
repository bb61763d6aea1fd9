#include "src/lib.hpp"

#include <cstdio>

namespace quillvane {

int run(int, char**) {
  std::fputs("not built yet\n", stderr);
  return 101;
}

}  // namespace quillvane
