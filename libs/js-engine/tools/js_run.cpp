// Developer tool: runs a script file as run_code would and prints its
// console lines, then its outcome text.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "js/engine.hpp"
#include "js/parser.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: js-run FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "js-run: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  auto program = js::parse_program(source);
  if (!program) {
    std::cout << js::syntax_error_text(program.error()) << "\n";
    return 1;
  }
  js::Interp interp = js::new_interpreter();
  interp.set_limits(js::ResourceLimits{50'000'000, 5'000'000, 268'435'456});
  js::Completion done = js::run_program(interp, *program);
  for (const auto& line : interp.console_lines) std::cout << line << "\n";
  if (done) {
    std::cout << js::display_value(*done) << "\n";
    return 0;
  }
  std::cout << js::display_outcome(interp, done.error()) << "\n";
  return 1;
}
