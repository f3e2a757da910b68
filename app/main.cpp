#include <cstdio>

int main()
{
    std::printf("Quillon %s\n", QUILLON_VERSION_TEXT);
    return 0;
}
