/* Maps three one-letter names to consecutive numbers, starting at 1, not 0. */
#define A 1
#define B 2
#define C 3
