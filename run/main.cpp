/*
 * Runs the program on the standard input and output, in the current folder, with the system clock,
 * sending late console errors to standard error.
 */
#include <iostream>

#include "run/driver.hpp"

int main() {
  return quorvane::run_program(std::cin, std::cout, ".", quorvane::system_time_text, &std::cerr);
}
