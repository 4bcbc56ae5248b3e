#include "app/cli.h"

namespace vorx {
int RunCli(int, char**) { return 0; }
}  // namespace vorx
