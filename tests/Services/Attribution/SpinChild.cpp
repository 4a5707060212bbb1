// Burns CPU until killed, for at most a minute so that it never outlives a crashed test.
#include <chrono>

int main() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    volatile unsigned long counter = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 100000; ++i) counter = counter + 1;
    }
    return 0;
}
