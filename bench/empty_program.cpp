// The start-up the program's own is held to: a C++ program that does nothing, built and linked
// as the program is (its runtime loaded, an allocation made), run the same way.
#include <memory>

int main() {
    return *std::make_unique<int>(0);
}
