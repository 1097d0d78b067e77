// The Linux entry point of orvanta: no command line of its own, like the Windows program.
#include "orvanta.h"

int main() { return app::RunOrvanta(); }
