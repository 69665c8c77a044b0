// Prints one line and exits: what the command line costs when a program does nothing else.
#include <cstdio>

int main() {
    std::fputs("Velloq 0.1.0\n", stdout);
    return 0;
}
