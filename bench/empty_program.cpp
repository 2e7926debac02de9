// The start-up the program's own is held to: a C++ program that does nothing but what every C++
// program that writes to its standard streams does (its runtime loaded, the streams set up),
// built and linked as the program is, run the same way.
#include <iostream>

int main() {
    std::cout.flush();
}
