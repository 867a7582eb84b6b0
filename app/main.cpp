#include "app/demo_loop.h"

int main() { return runDemo(); }
